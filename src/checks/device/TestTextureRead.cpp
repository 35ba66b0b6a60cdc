// Device memory bound as a texture reads back through a kernel as the binding promises: nearest and
// bilinear reads of a float image, and two-component reads of a chroma plane. A kernel samples the
// texture once per output element into a buffer that held the marker, and the buffer must then hold
// the expected image.

#include "checks/device/CommonKernelLaunch.h"
#include "checks/device/TestTexture.h"

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckImage.h"

#include "core/queue/LaunchKernel.h"
#include "image/frame/KernelCache.h"
#include "image/frame/TextureCache.h"

#include <Korrin/MemoryLoading.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>
#include <Korrin/Transfers.h>

#include <qelcore/Utility.h>

#include <cmath>
#include <cstring>

namespace KR::Test {
namespace {

constexpr char kModule[] = "TestTextureRead";

// The kernels read Direct3D 12 textures by loading texels, which these reads do not cover.
bool ReadsTextures(DeviceFramework inFramework)
{
    return inFramework != kDeviceFramework_DirectX && inFramework != kDeviceFramework_Vulkan;
}

// The bilinear read at (x, y) of a width-W counting image, generated row by row: the mean of texels
// x - 1 .. x and y - 1 .. y, a neighbour left of column 0 or above row 0 replaced by the one on the edge.
std::function<float4()> MakeBilinearExpectation(u32 inWidth)
{
    return [inWidth, count = 0.0f]() mutable {
        float const width = static_cast<float>(inWidth);
        float const top = width > count ? count : count - width;
        bool const leftColumn = std::fmod(static_cast<double>(count), static_cast<double>(inWidth)) == 0.0;
        float const left = leftColumn ? count : count - 1.0f;
        float const topLeft = leftColumn ? top : top - 1.0f;
        float4 const pixel = CountingPixel((top + count + left + topLeft) * 0.25f);
        count += 1.0f;
        return pixel;
    };
}

// Element n of a chroma plane, row by row: n modulo 251 in bytes (a prime, so that the rows of a
// power-of-two width differ), n modulo 65536 in 16-bit words.
void FillPlane(void* outPlane, u32 inWidth, u32 inHeight, u32 inRowBytes, u32 inBytesPerComponent)
{
    u32 count = 0;
    for (u32 y = 0; y < inHeight; ++y) {
        u8* const row = static_cast<u8*>(outPlane) + u64{y} * inRowBytes;
        for (u32 x = 0; x < inWidth; ++x, ++count) {
            if (inBytesPerComponent == 1) {
                row[x] = static_cast<u8>(count % 251);
            } else {
                u16 const word = static_cast<u16>(count);
                std::memcpy(row + 2 * x, &word, sizeof(word));
            }
        }
    }
}

} // namespace

class TextureReadCheck : public ParamTestBase<TextureReadParam> {
protected:
    // Uploads the counting image, binds it as inTextures' texture and runs inKernel over it; the result
    // must equal the image that inExpected generates, or the source when inExpected is empty.
    void ReadFloatTexture(TextureCache& ioTextures, KernelCache& ioKernel, char const* inKernel,
                          std::function<float4()> const& inExpected)
    {
        auto const [framework, format, size] = GetParam();
        auto const [width, height] = size;
        DevicePtr const device = GetPrimaryDevice(framework);
        if (!device || !ReadsTextures(framework))
            GTEST_SKIP() << "Skipped";
        ScopedExclusiveDeviceAccess const access(device);

        u32 const rowBytes = static_cast<u32>(qelmediatypes::UncompressedPixelFormatRowBytes(format, width));
        u32 const bytesPerPixel = static_cast<u32>(BytesPerPixel(format));
        u64 bytes = 0;
        boost::shared_ptr<void> cpuBufferPtr;
        int allocRes = CreateSourceImage(width, height, rowBytes, MakeCountingFloat4(), bytes, cpuBufferPtr);
        ASSERT_TRUE(qelcore::ResultSucceeded(allocRes));
        ASSERT_TRUE(!!cpuBufferPtr);
        boost::shared_ptr<void> expectedBufferPtr = cpuBufferPtr;
        if (inExpected) {
            allocRes = CreateSourceImage(width, height, rowBytes, inExpected, bytes, expectedBufferPtr);
            ASSERT_TRUE(qelcore::ResultSucceeded(allocRes));
            ASSERT_TRUE(!!expectedBufferPtr);
        }
        boost::shared_ptr<void> deviceBufferPtr;
        int const loadDeviceMemRes = LoadDeviceMemory(device, deviceBufferPtr, cpuBufferPtr.get(), bytes,
                                                      qelcore::utility::Guid{}, &DeviceBufferAllocator);
        ASSERT_TRUE(qelcore::ResultSucceeded(loadDeviceMemRes));
        ASSERT_TRUE(deviceBufferPtr);
        WaitForQueue(device);

        Texture texture = ioTextures.Copy(device);
        int const bindRes = BindTextureCommon(device->mTextureHandler, device, texture, deviceBufferPtr.get(), 0,
                                              static_cast<int>(rowBytes), static_cast<int>(width),
                                              static_cast<int>(height), 1, format, 0, kAccessMode_Read);
        ASSERT_TRUE(qelcore::ResultSucceeded(bindRes));
        boost::shared_ptr<void> const destDeviceMemoryPtr = AllocateSharedDeviceMemory(device, bytes, 0);
        ASSERT_TRUE(destDeviceMemoryPtr);
        int const markerRes = FillWithMarker(device, destDeviceMemoryPtr, bytes);
        ASSERT_TRUE(qelcore::ResultSucceeded(markerRes));

        void* const kernel = ioKernel.Find(device);
        ASSERT_TRUE(kernel) << "No kernel found for " << kModule << "::" << inKernel;
        CheckGrid const grid = GridFor(device, width, height);
        int const launchRes = LaunchKernel(device, kernel, nullptr, grid.mGroups, grid.mLocal, texture,
                                           destDeviceMemoryPtr.get(), static_cast<int>(rowBytes / bytesPerPixel),
                                           format, static_cast<int>(width), static_cast<int>(height));
        ASSERT_TRUE(qelcore::ResultSucceeded(launchRes));
        WaitForQueue(device);

        boost::shared_ptr<void> const readbackSystemMemoryPtr =
            ReadbackDeviceBuffer(device, destDeviceMemoryPtr, bytes);
        ASSERT_TRUE(readbackSystemMemoryPtr);
        PairIterator2D const start(Iterator2D(readbackSystemMemoryPtr.get(), bytesPerPixel, rowBytes, width),
                                   Iterator2D(expectedBufferPtr.get(), bytesPerPixel, rowBytes, width));
        auto const foundError = FindFirstErrorPair(start, width, height, [](PairIterator2D::PairPtr const& inPair) {
            return Float4RelativeErrorExceeds(inPair, kFloat4Tolerance);
        });
        ASSERT_TRUE(!foundError) << ErrorPosition{foundError ? foundError->mX : 0, foundError ? foundError->mY : 0};
    }
};

class TestTextureRead : public TextureReadCheck {};
class TestTextureReadLinear : public TextureReadCheck {};
class TestTextureRead2U : public TextureReadCheck {};

// A nearest read at (x, y) itself returns texel (x, y).
TEST_P(TestTextureRead, BindReadBack)
{
    static TextureCache sTextures{kModule, "inPointSrc", kTextureAddress_Clamp, kTextureFilter_Point};
    static KernelCache sKernel{kModule, "TextureRead"};
    ReadFloatTexture(sTextures, sKernel, "TextureRead", {});
}

// A bilinear read at (x, y) weighs texels x - 1 .. x and y - 1 .. y by a quarter each.
TEST_P(TestTextureReadLinear, BindReadBack)
{
    static TextureCache sTextures{kModule, "inBilinearSrc", kTextureAddress_Clamp, kTextureFilter_Linear};
    static KernelCache sKernel{kModule, "TextureReadLinear"};
    ReadFloatTexture(sTextures, sKernel, "TextureReadLinear",
                     MakeBilinearExpectation(std::get<0>(std::get<2>(GetParam()))));
}

// The interleaved chroma plane, bound as width / 2 texels of two components a row, read at each texel's
// centre into bytes or 16-bit words: the plane must come back unchanged.
TEST_P(TestTextureRead2U, BindReadBack)
{
    static TextureCache sTextures{kModule, "inPointSrc", kTextureAddress_Clamp, kTextureFilter_Point};
    static KernelCache sKernel{kModule, "TextureRead2U"};
    auto const [framework, format, size] = GetParam();
    auto const [width, height] = size;
    DevicePtr const device = GetPrimaryDevice(framework);
    if (!device || !ReadsTextures(framework))
        GTEST_SKIP() << "Skipped";
    ScopedExclusiveDeviceAccess const access(device);

    u32 const bytesPerComponent = static_cast<u32>(GroupInfo(format).BytesPerComponent());
    u32 const rowBytes = bytesPerComponent * width;
    u64 const bytes = u64{height} * rowBytes;
    boost::shared_ptr<void> const cpuBufferPtr = AllocateCPUBuffer(bytes);
    int const allocRes = cpuBufferPtr ? kResult_Success : kResult_OutOfMemory;
    ASSERT_TRUE(qelcore::ResultSucceeded(allocRes));
    ASSERT_TRUE(!!cpuBufferPtr);
    FillPlane(cpuBufferPtr.get(), width, height, rowBytes, bytesPerComponent);
    boost::shared_ptr<void> deviceBufferPtr;
    int const loadDeviceMemRes = LoadDeviceMemory(device, deviceBufferPtr, cpuBufferPtr.get(), bytes,
                                                  qelcore::utility::Guid{}, &DeviceBufferAllocator);
    ASSERT_TRUE(qelcore::ResultSucceeded(loadDeviceMemRes));
    ASSERT_TRUE(deviceBufferPtr);
    WaitForQueue(device);

    int const texels = static_cast<int>(width / 2);
    Texture texture = sTextures.Copy(device);
    int const bindRes =
        BindTextureCommon(device->mTextureHandler, device, texture, deviceBufferPtr.get(), 0,
                          static_cast<int>(rowBytes), texels, static_cast<int>(height), 1, format, 0, kAccessMode_Read);
    ASSERT_TRUE(qelcore::ResultSucceeded(bindRes));
    boost::shared_ptr<void> const destDeviceMemoryPtr = AllocateSharedDeviceMemory(device, bytes, 0);
    ASSERT_TRUE(destDeviceMemoryPtr);
    int const markerRes = FillWithMarker(device, destDeviceMemoryPtr, bytes);
    ASSERT_TRUE(qelcore::ResultSucceeded(markerRes));

    void* const kernel = sKernel.Find(device);
    ASSERT_TRUE(kernel) << "No kernel found for " << kModule << "::TextureRead2U";
    CheckGrid const grid = GridFor(device, static_cast<u32>(texels), height);
    int const launchRes = LaunchKernel(device, kernel, nullptr, grid.mGroups, grid.mLocal, texture,
                                       destDeviceMemoryPtr.get(), static_cast<int>(rowBytes / bytesPerComponent),
                                       static_cast<int>(8 * bytesPerComponent), texels, static_cast<int>(height));
    ASSERT_TRUE(qelcore::ResultSucceeded(launchRes));
    WaitForQueue(device);

    boost::shared_ptr<void> const readbackSystemMemoryPtr = ReadbackDeviceBuffer(device, destDeviceMemoryPtr, bytes);
    ASSERT_TRUE(readbackSystemMemoryPtr);
    PairIterator2D const start(Iterator2D(readbackSystemMemoryPtr.get(), bytesPerComponent, rowBytes, width),
                               Iterator2D(cpuBufferPtr.get(), bytesPerComponent, rowBytes, width));
    ElementPredicate const differs = bytesPerComponent == 1 ? &UCharMismatch : &UShortMismatch;
    auto const foundError = FindFirstErrorPair(start, width, height, differs);
    ASSERT_TRUE(!foundError) << ErrorPosition{foundError ? foundError->mX : 0, foundError ? foundError->mY : 0};
}

INSTANTIATE_TEST_SUITE_P(Korrin, TestTextureRead,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks),
                                            ::testing::ValuesIn(kTextureFloatFormats),
                                            ::testing::ValuesIn(kTextureSizes)),
                         TextureReadParamName);
INSTANTIATE_TEST_SUITE_P(Korrin, TestTextureReadLinear,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks),
                                            ::testing::ValuesIn(kTextureFloatFormats),
                                            ::testing::ValuesIn(kTextureSizes)),
                         TextureReadParamName);
INSTANTIATE_TEST_SUITE_P(Korrin, TestTextureRead2U,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks),
                                            ::testing::ValuesIn(kTextureBiPlanarFormats),
                                            ::testing::ValuesIn(kTextureBiPlanarSizes)),
                         TextureReadParamName);

} // namespace KR::Test
