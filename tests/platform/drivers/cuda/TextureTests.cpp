// Fetches through a module's texture reference on the software CUDA driver.
#include "CudaDriver.h"

#include <cmath>

namespace KR::Testing {
namespace {

// Each test binds an array, device memory or registered host memory to the module's texture
// reference, runs one kernel that writes a fetched texel per work item, and compares the copied
// results with values computed on the host. The binding, address modes, filter and flags are state
// of the reference, so they must be set before Sample launches the kernel and stay in force for
// later launches. One test leaves the reference unbound to follow the error of a failed launch.
constexpr unsigned kWidth = 5, kHeight = 3;

// The host's view of one result in mOut: four packed floats, 16 bytes. Size and order must stay as
// the kernel writes them.
struct Float4 {
    float x, y, z, w;
};

class CudaDriverTextures : public CudaDriverTest {
protected:
    void SetUp() override
    {
        CudaDriverTest::SetUp();
        mKernel = Kernel("SampleTexture");
        ASSERT_EQ(mDriver.cuModuleGetTexRef(&mTexture, mModule, "gSource"), CUDA_SUCCESS);
        ASSERT_EQ(mDriver.cuMemAlloc(&mOut, kWidth * kHeight * sizeof(Float4)), CUDA_SUCCESS);
    }

    void TearDown() override
    {
        // Freeing must succeed even after the test whose launch fails.
        EXPECT_EQ(mDriver.cuMemFree(mOut), CUDA_SUCCESS);
        CudaDriverTest::TearDown();
    }

    // One fetch per texel at (x + inOffset, y + inOffset).
    std::vector<Float4> Sample(float inOffset)
    {
        unsigned width = kWidth, height = kHeight;
        // The launch takes the addresses of the argument values, in the kernel's parameter order;
        // &mOut therefore passes the device address held in mOut.
        void* arguments[] = {&mOut, &width, &height, &inOffset};
        // One block of 8 by 4 work items covers the 5 by 3 texels. mOut has room for 15 results,
        // not 32, so the width and height go along as arguments.
        EXPECT_EQ(mDriver.cuLaunchKernel(mKernel, 1, 1, 1, 8, 4, 1, 0, nullptr, arguments, nullptr), CUDA_SUCCESS);
        std::vector<Float4> result(kWidth * kHeight);
        // This copy waits for the launch, so a caller may change the texture reference or free its
        // memory once Sample returns.
        EXPECT_EQ(mDriver.cuMemcpyDtoH(result.data(), mOut, result.size() * sizeof(Float4)), CUDA_SUCCESS);
        return result;
    }

    CUfunction mKernel = nullptr;
    CUtexref mTexture = nullptr;
    CUdeviceptr mOut = 0;
};

// Row, column and channel can be read off the decimal digits: (4, 2, 3) gives 243. Such small
// whole numbers are exact in a float, so point samples can be compared with EXPECT_EQ.
float Texel(int inX, int inY, int inChannel) { return float(inY * 100 + inX * 10 + inChannel); }

TEST_F(CudaDriverTextures, ArraysSampleByPointAndLinearFilteringWithClampedEdges)
{
    // Depth 0 makes it a two-dimensional array. A texel is four floats, hence the 16 bytes per
    // texel in the copy below.
    CUDA_ARRAY3D_DESCRIPTOR descriptor{kWidth, kHeight, 0, CU_AD_FORMAT_FLOAT, 4, 0};
    CUarray array = nullptr;
    ASSERT_EQ(mDriver.cuArray3DCreate(&array, &descriptor), CUDA_SUCCESS);
    std::vector<float> texels;
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c)
                texels.push_back(Texel(int(x), int(y), c));
    CUDA_MEMCPY3D copy{};
    copy.srcMemoryType = CU_MEMORYTYPE_HOST, copy.srcHost = texels.data();
    copy.srcPitch = kWidth * 16, copy.srcHeight = kHeight;
    copy.dstMemoryType = CU_MEMORYTYPE_ARRAY, copy.dstArray = array;
    copy.WidthInBytes = kWidth * 16, copy.Height = kHeight, copy.Depth = 1;
    ASSERT_EQ(mDriver.cuMemcpy3D(&copy), CUDA_SUCCESS);
    // 96 bytes would be six texels in a row of five; the copy must be refused, not cut to fit.
    copy.WidthInBytes += 16;
    EXPECT_EQ(mDriver.cuMemcpy3D(&copy), CUDA_ERROR_INVALID_VALUE) << "wider than the array";
    copy.WidthInBytes -= 16;

    // CU_TRSA_OVERRIDE_FORMAT makes the reference take its format and channel count from the
    // array.
    ASSERT_EQ(mDriver.cuTexRefSetArray(mTexture, array, CU_TRSA_OVERRIDE_FORMAT), CUDA_SUCCESS);
    for (int d = 0; d < 2; ++d)
        ASSERT_EQ(mDriver.cuTexRefSetAddressMode(mTexture, d, CU_TR_ADDRESS_MODE_CLAMP), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuTexRefSetFilterMode(mTexture, CU_TR_FILTER_MODE_POINT), CUDA_SUCCESS);
    std::vector<Float4> point = Sample(0.5f);
    ASSERT_EQ(mDriver.cuTexRefSetFilterMode(mTexture, CU_TR_FILTER_MODE_LINEAR), CUDA_SUCCESS);
    std::vector<Float4> linear = Sample(1.0f); // half-way to the next texel in x and y
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x) {
            Float4 const& p = point[y * kWidth + x];
            EXPECT_EQ(p.x, Texel(int(x), int(y), 0));
            EXPECT_EQ(p.w, Texel(int(x), int(y), 3));
            // The neighbours clamp as the fetch does. For channel 1, texel (1, 1) averages 111,
            // 121, 211 and 221 to 166; at (4, 0) the right neighbour is the texel itself, so 41,
            // 41, 141 and 141 give 91.
            int x1 = std::min<int>(int(x) + 1, kWidth - 1), y1 = std::min<int>(int(y) + 1, kHeight - 1);
            float expected =
                (Texel(int(x), int(y), 1) + Texel(x1, int(y), 1) + Texel(int(x), y1, 1) + Texel(x1, y1, 1)) / 4.0f;
            EXPECT_NEAR(linear[y * kWidth + x].y, expected, 1e-4f) << x << "," << y;
        }
    EXPECT_EQ(mDriver.cuArrayDestroy(array), CUDA_SUCCESS);
}

TEST_F(CudaDriverTextures, PitchedBytesReadNormalizedOrAsIntegersAndBordersReadZero)
{
    constexpr size_t kPitch = 64;
    CUdeviceptr memory = 0;
    ASSERT_EQ(mDriver.cuMemAlloc(&memory, kPitch * kHeight), CUDA_SUCCESS);
    std::vector<unsigned char> bytes(kPitch * kHeight);
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x)
            bytes[y * kPitch + x] = static_cast<unsigned char>(50 * y + 10 * x + 5);
    ASSERT_EQ(mDriver.cuMemcpyHtoD(memory, bytes.data(), bytes.size()), CUDA_SUCCESS);
    CUDA_ARRAY_DESCRIPTOR descriptor{kWidth, kHeight, CU_AD_FORMAT_UNSIGNED_INT8, 1};
    EXPECT_EQ(mDriver.cuTexRefSetAddress2D(mTexture, &descriptor, memory + 4, kPitch), CUDA_ERROR_INVALID_VALUE)
        << "the base must be aligned to the texture alignment";
    ASSERT_EQ(mDriver.cuTexRefSetAddress2D(mTexture, &descriptor, memory, kPitch), CUDA_SUCCESS);
    // Dimension 0 is x and 1 is y: fetches beyond the right edge give zero, those below the last
    // row repeat it.
    ASSERT_EQ(mDriver.cuTexRefSetAddressMode(mTexture, 0, CU_TR_ADDRESS_MODE_BORDER), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuTexRefSetAddressMode(mTexture, 1, CU_TR_ADDRESS_MODE_CLAMP), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuTexRefSetFilterMode(mTexture, CU_TR_FILTER_MODE_POINT), CUDA_SUCCESS);
    // Sampled before the flag is set, while bytes still come back divided by 255: 145 reads as
    // about 0.569.
    std::vector<Float4> normalized = Sample(0.5f);
    ASSERT_EQ(mDriver.cuTexRefSetFlags(mTexture, CU_TRSF_READ_AS_INTEGER), CUDA_SUCCESS);
    std::vector<Float4> integers = Sample(2.5f); // two texels on: past the right edge reads the border
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x) {
            EXPECT_FLOAT_EQ(normalized[y * kWidth + x].x, bytes[y * kPitch + x] / 255.0f);
            EXPECT_EQ(normalized[y * kWidth + x].y, 0.0f) << "one channel";
            // The offset moves y too, so each row ends up on row 2. Item (1, 0) reads texel (3,
            // 2), which is 135; item (3, 0) would need column 5 and gets 0.
            unsigned sx = x + 2, sy = std::min(y + 2, kHeight - 1);
            float expected = sx < kWidth ? float(bytes[sy * kPitch + sx]) : 0.0f;
            EXPECT_EQ(integers[y * kWidth + x].x, expected) << x << "," << y;
        }
    EXPECT_EQ(mDriver.cuMemFree(memory), CUDA_SUCCESS);
}

// As the library binds data at an unaligned address: from the aligned base before it, with the misalignment
// added to the width and to every x coordinate.
TEST_F(CudaDriverTextures, RegisteredHostMemoryBindsFromTheAlignedBaseBeforeIt)
{
    constexpr size_t kPitch = 64, kMisalignment = 200;
    std::vector<unsigned char> storage(2048);
    // Rounds up to a multiple of 512, skipping at most 511 bytes. With 200 more and the 64 * 3
    // bytes of data, at most 903 of the 2048 bytes are needed.
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(storage.data()) + 511) & ~uintptr_t{511};
    auto* data = reinterpret_cast<unsigned char*>(aligned + kMisalignment);
    for (size_t i = 0; i < kPitch * kHeight; ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    ASSERT_EQ(mDriver.cuMemHostRegister(data, kPitch * kHeight, 0), CUDA_SUCCESS);
    CUdeviceptr address = 0;
    ASSERT_EQ(mDriver.cuMemHostGetDevicePointer(&address, data, 0), CUDA_SUCCESS);
    // The width of 205 is larger than the pitch of 64. That works out because x = 200 + n in row y
    // lies at base + y * 64 + 200 + n, which is data[y * 64 + n].
    CUDA_ARRAY_DESCRIPTOR descriptor{kWidth + kMisalignment, kHeight, CU_AD_FORMAT_UNSIGNED_INT8, 1};
    // The base lies before the registered range, yet the texels fetched are inside it. It is
    // aligned only if the device address has the same offset from a 512-byte boundary as data.
    ASSERT_EQ(mDriver.cuTexRefSetAddress2D(mTexture, &descriptor, address - kMisalignment, kPitch), CUDA_SUCCESS);
    for (int d = 0; d < 2; ++d)
        ASSERT_EQ(mDriver.cuTexRefSetAddressMode(mTexture, d, CU_TR_ADDRESS_MODE_CLAMP), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuTexRefSetFlags(mTexture, CU_TRSF_READ_AS_INTEGER), CUDA_SUCCESS);
    std::vector<Float4> result = Sample(float(kMisalignment) + 0.5f); // y clamps to the last row
    // One row is enough, as all rows clamp to the last. For x = 3 the byte is data[131], and 131 *
    // 7 = 917 wraps to 149.
    for (unsigned x = 0; x < kWidth; ++x)
        EXPECT_EQ(result[x].x, float(data[(kHeight - 1) * kPitch + x])) << x;
    // Must come before storage goes out of scope and frees the registered memory.
    EXPECT_EQ(mDriver.cuMemHostUnregister(data), CUDA_SUCCESS);
}

// Nothing is bound here, so the test depends on SetUp handing out a reference that no earlier test
// has left bound.
TEST_F(CudaDriverTextures, AFetchThroughAnUnboundReferenceFailsTheLaunch)
{
    unsigned width = kWidth, height = kHeight;
    float offset = 0.5f;
    void* arguments[] = {&mOut, &width, &height, &offset};
    // The launch only queues the kernel and so reports success; the error comes with the calls
    // that wait for it.
    ASSERT_EQ(mDriver.cuLaunchKernel(mKernel, 1, 1, 1, 8, 4, 1, 0, nullptr, arguments, nullptr), CUDA_SUCCESS);
    Float4 first{};
    EXPECT_EQ(mDriver.cuMemcpyDtoH(&first, mOut, sizeof first), CUDA_ERROR_LAUNCH_FAILED)
        << "the copy after the launch on the same stream shows its failure";
    // The failure isn't used up by the copy that reported it: the next call on the context returns
    // it again.
    EXPECT_EQ(mDriver.cuCtxSynchronize(), CUDA_ERROR_LAUNCH_FAILED);
    char fault[256];
    mDriver.LastFault(fault, sizeof fault);
    EXPECT_NE(std::string(fault).find("texture gSource is not bound"), std::string::npos) << fault;
}

} // namespace
} // namespace KR::Testing
