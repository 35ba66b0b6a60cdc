/*
 * Launches kernels on fake devices and checks what reached the fake command: which calls, in which
 * order, with which bytes. ScalarByteCount is checked at compile time, then the argument calls for
 * each framework, and then the paths that must end without a launch. The fake queue keeps each
 * launch with its command, so a test sets the queue on the device, launches, and reads mLaunches
 * afterwards. The last test covers the default local size, which needs no queue.
 */
#include "support/FakeDevice.h"

#include "core/queue/LaunchKernel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace KR::Testing {
namespace {

struct Float4 {
    float x, y, z, w;
};
struct UInt2 {
    u32 x, y;
};

// Its handle is its own address, so a binding that passes the platform handle can be recognised by
// comparing pointers.
class TestTexture : public TextureImpl {
public:
    void* GetPlatformHandle() override { return this; }
};

using qelmediatypes::PixelFormat;
namespace props = qelmediatypes::properties;

// Builds a test format from a depth code moved to its bit position and an optional float flag; the
// pixel format tests vary just these two.
constexpr PixelFormat FormatWithDepth(u32 inDepthCode, bool inFloat)
{
    return qelmediatypes::MakePixelFormat("@TST", props::kRegular | (inDepthCode << props::kDepthShift) |
                                                      (inFloat ? props::kIsFloat : 0u));
}

TEST(LaunchBinding, ScalarByteCountFollowsThePack)
{
    using Buffer = void*;
    using Resource = boost::shared_ptr<void>;
    // The buffer write check: B; three ints.
    static_assert(ScalarByteCount<Buffer, int, int, int>() == 12);
    // Kernel-memory checks: B, B; an extra of 4, 8 or 16 bytes; seven ints.
    static_assert(ScalarByteCount<Buffer, Buffer, int, int, int, int, int, int, int, int>() == 32);
    // Buffers add nothing: 8 bytes for the UInt2 and 7 * 4 = 28 for the ints make 36.
    static_assert(ScalarByteCount<Buffer, Buffer, UInt2, int, int, int, int, int, int, int>() == 36);
    static_assert(ScalarByteCount<Buffer, Buffer, Float4, int, int, int, int, int, int, int>() == 44);
    // A 16-byte vector after five 4-byte values starts at 32.
    static_assert(ScalarByteCount<int, int, int, float, unsigned, Float4>() == 48);
    // Four ints end at 16, already a multiple of the vector's alignment, so no padding is added
    // and the total is 16 + 16 = 32. With five values the end at 20 is rounded up to 32 first.
    static_assert(ScalarByteCount<int, int, int, int, Float4>() == 32);
    // Rectangle copy: a pixel format counts 4; texture read: resources count nothing.
    static_assert(ScalarByteCount<Buffer, Buffer, int, int, PixelFormat, int, int, int, int, int, int>() == 36);
    // The int, the pixel format and the last two ints take 4 bytes each; the resource and the
    // buffer take none.
    static_assert(ScalarByteCount<Resource, Buffer, int, PixelFormat, int, int>() == 16);
    // An argument that CUDA kernels lack still takes its place in the constant block, which only the
    // Direct3D 12 queue sizes from this count.
    static_assert(ScalarByteCount<bool, LocalMemory, OpenCLOnly<int>, Texture>() == 8);
}

// One expected call on the command. Commits and shared resources carry no size and are listed with
// 0.
struct Expected {
    FakeArgument::Kind mKind;
    u64 mSize; // bytes of an argument, bytes of local memory, offset of a buffer
};

// Makes one launch with every kind of argument on each framework. CUDA and OpenCL take buffers and
// textures as 8-byte pointer arguments, the others through buffer and resource calls. Local memory
// is expected on CUDA, OpenCL and Metal only, and the OpenCL-only value everywhere but on CUDA and
// Vulkan. The commit is the last call in each row.
TEST(LaunchBinding, EachKindReachesEachFrameworkInOrder)
{
    using K = FakeArgument;
    Expected const value4{K::kArgument, 4}, value8{K::kArgument, 8}, value16{K::kArgument, 16};
    Expected const local{K::kSharedSize, 64}, commit{K::kCommit, 0};
    Expected const buffer{K::kBuffer, 0}, resource{K::kSharedResource, 0};
    struct Case {
        DeviceFramework mFramework;
        std::vector<Expected> mCalls;
    };
    Case const cases[] = {
        {kDeviceFramework_CUDA, {value8, value8, value8, value4, value4, value4, value16, local, commit}},
        {kDeviceFramework_OpenCL, {value8, value8, value8, value4, value4, value4, value16, local, value4, commit}},
        {kDeviceFramework_Metal, {buffer, resource, resource, value4, value4, value4, value16, local, value4, commit}},
        {kDeviceFramework_Vulkan, {buffer, resource, resource, value4, value4, value4, value16, commit}},
        {kDeviceFramework_DirectX, {buffer, resource, resource, value4, value4, value4, value16, value4, commit}},
    };
    float buffer0[4] = {};
    auto const image = boost::make_shared<TestTexture>();
    Texture texture;
    texture.mImpl = boost::make_shared<TestTexture>();
    for (Case const& testCase : cases) {
        SCOPED_TRACE(testCase.mFramework);
        auto device = MakeFakeDevice(0, 0, testCase.mFramework);
        auto queue = boost::make_shared<FakeQueue>();
        device->mDefaultCommandQueue = queue;
        // Only an address to compare with. It differs from the buffer argument's, so mixing up the
        // two would show.
        void* const kernel = &buffer0[1];

        i32 const result =
            LaunchKernel2D(device, kernel, {3, 4}, {16, 8}, &buffer0[0], image, texture, FormatWithDepth(3, true), 42,
                           true, Float4{1, 2, 3, 4}, LocalMemory{64}, OpenCLOnly{7});

        EXPECT_EQ(result, kResult_Success);
        ASSERT_EQ(queue->mLaunches.size(), 1u);
        FakeLaunch const& launch = queue->mLaunches[0];
        EXPECT_EQ(launch.mKernel, kernel);
        EXPECT_EQ((std::array{launch.mGroupsX, launch.mGroupsY, launch.mLocalX, launch.mLocalY}),
                  (std::array{3, 4, 16, 8}));
        std::vector<FakeArgument> const& calls = launch.mCommand->mCalls;
        // Format, int and bool take 12 bytes, the vector starts at 16 and ends at 32, and the
        // OpenCL-only value brings the total to 36. The count is the same for each framework, also
        // where that last value is not passed.
        EXPECT_EQ(launch.mCommand->mScalarBytes, 36u);
        // Must stop the test on a mismatch, because the loops below index both lists by the same
        // position.
        ASSERT_EQ(calls.size(), testCase.mCalls.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].mKind, testCase.mCalls[i].mKind) << "call " << i;
            EXPECT_EQ(calls[i].mSize, testCase.mCalls[i].mSize) << "call " << i;
            // Scalars, pointers and vectors are each aligned to their own size: 4, 8 or 16 bytes.
            if (calls[i].mKind == K::kArgument) {
                EXPECT_EQ(calls[i].mAlignment, calls[i].mSize) << "call " << i;
            }
        }
        // The buffer, the image and the texture as their pointers; bool as 1; the OpenCL-only value last.
        void* const pointers[] = {&buffer0[0], image.get(), texture.mImpl.get()};
        // The first three calls are the buffer, the image and the texture. Where they went as
        // plain arguments the pointer is read back from the copied bytes, otherwise from the
        // recorded pointer.
        for (std::size_t i = 0; i < 3; ++i) {
            void* seen = calls[i].mPointer;
            if (calls[i].mKind == K::kArgument)
                std::memcpy(&seen, calls[i].mBytes.data(), sizeof seen);
            EXPECT_EQ(seen, pointers[i]) << "call " << i;
        }
        i32 flag = 0;
        // Call 5 is the bool, after three pointers, the format and the 42. It arrives widened to 4
        // bytes.
        std::memcpy(&flag, calls[5].mBytes.data(), 4);
        EXPECT_EQ(flag, 1);
    }
}

// The kernel sees a 4-byte code, not the format itself: 0 for depth code 3, whether or not the
// float flag is set, and 1 for the other depths tried here.
TEST(LaunchBinding, PixelFormatsReachKernelsAsHalfOrFloat)
{
    struct Case {
        PixelFormat mFormat;
        i32 mDevicePixelFormat;
    };
    Case const cases[] = {
        {FormatWithDepth(3, true), 0},  // 16-bit float
        {FormatWithDepth(3, false), 0}, // 16-bit components, read as half floats too
        {FormatWithDepth(5, true), 1},  // 32-bit float
        {FormatWithDepth(0, false), 1}, // 8-bit
        {FormatWithDepth(2, false), 1}, // 15-bit
    };
    for (Case const& testCase : cases) {
        auto command = boost::make_shared<FakeComputeCommand>();
        auto device = MakeFakeDevice(0, 0, kDeviceFramework_DirectX);
        ASSERT_EQ(BindKernelArguments(device, nullptr, command, testCase.mFormat), kResult_Success);
        // The format's argument and the commit.
        ASSERT_EQ(command->mCalls.size(), 2u);
        ASSERT_EQ(command->mCalls[0].mBytes.size(), 4u);
        // Starts at a value that neither expected code has.
        i32 value = -1;
        std::memcpy(&value, command->mCalls[0].mBytes.data(), 4);
        EXPECT_EQ(value, testCase.mDevicePixelFormat) << "depth code " << qelmediatypes::DepthCode(testCase.mFormat);
    }
}

// A queue whose compute commands refuse one call.
class RefusingQueue : public FakeQueue {
public:
    // Lets the base class make the command and then arms it. The cast relies on the base handing
    // out a FakeComputeCommand.
    ComputeCommandPtr GetComputeCommand(void* inKernel, u64 inScalarBytes) override
    {
        ComputeCommandPtr command = FakeQueue::GetComputeCommand(inKernel, inScalarBytes);
        static_cast<FakeComputeCommand&>(*command).mFailAtCall = mFailAtCall;
        return command;
    }
    // Zero-based index of the call to refuse; the refused call is still recorded.
    int mFailAtCall = -1;
};

// With index 2 the two buffers are accepted and the int 1 is refused, so three calls are on
// record. The values 2 and 3.0f never arrive, and the command's own error comes back to the caller
// unchanged.
TEST(LaunchBinding, FirstRefusalStopsBindingAndLaunchesNothing)
{
    for (DeviceFramework framework : {kDeviceFramework_OpenCL, kDeviceFramework_DirectX}) {
        auto device = MakeFakeDevice(0, 0, framework);
        auto queue = boost::make_shared<RefusingQueue>();
        queue->mFailAtCall = 2;
        device->mDefaultCommandQueue = queue;
        int buffer = 0;

        i32 const result = LaunchKernel2D(device, &buffer, {1, 1}, {1, 1}, &buffer, &buffer, 1, 2, 3.0f);

        EXPECT_EQ(result, kResult_ArgumentOverflow);
        EXPECT_EQ(queue->mLastCommand->mCalls.size(), 3u) << "no argument after the refused one, no commit";
        EXPECT_TRUE(queue->mLaunches.empty());
    }
}

// Both gaps give the same kResult_Failure: a device with no queue at all, and a queue that hands
// out no command.
TEST(LaunchBinding, NoComputeCommandOrQueueLaunchesNothing)
{
    auto device = MakeFakeDevice(0, 0, kDeviceFramework_DirectX);
    int buffer = 0;
    EXPECT_EQ(LaunchKernel2D(device, &buffer, {1, 1}, {1, 1}, &buffer, 1), kResult_Failure) << "no queue";

    auto queue = boost::make_shared<FakeQueue>();
    queue->mGiveCommands = false;
    device->mDefaultCommandQueue = queue;
    EXPECT_EQ(LaunchKernel(device, &buffer, nullptr, {1, 1, 1}, {1, 1, 1}, &buffer, 1), kResult_Failure);
    EXPECT_TRUE(queue->mLaunches.empty());
}

// The sizes have three components here, but the fake launch is compared on x and y only; z is 1 in
// both.
TEST(LaunchBinding, LaunchKernelPassesXAndY)
{
    auto device = MakeFakeDevice(0, 0, kDeviceFramework_CUDA);
    auto queue = boost::make_shared<FakeQueue>();
    device->mDefaultCommandQueue = queue;
    int buffer = 0;
    EXPECT_EQ(LaunchKernel(
                  device, &buffer, [] {}, {5, 6, 1}, {16, 16, 1}, &buffer),
              kResult_Success);
    ASSERT_EQ(queue->mLaunches.size(), 1u);
    FakeLaunch const& launch = queue->mLaunches[0];
    EXPECT_EQ((std::array{launch.mGroupsX, launch.mGroupsY, launch.mLocalX, launch.mLocalY}),
              (std::array{5, 6, 16, 16}));
}

// The vendor alone does not decide: AMD gets 64 on OpenCL but 1 on Metal, and NVIDIA gets 16 by 16
// on CUDA but 1 on DirectX. The device type matters too, since an unknown vendor on OpenCL gets 64
// as a CPU and 1 as a GPU.
TEST(LaunchBinding, DefaultLocalSizeByFrameworkThenVendor)
{
    struct Case {
        DeviceFramework mFramework;
        DeviceVendor mVendor;
        std::array<u32, 3> mSize;
        // Kept last with a default, so that only the CPU rows have to name a type.
        DeviceType mType = kDeviceType_GPU;
    };
    Case const cases[] = {
        {kDeviceFramework_OpenCL, kDeviceVendor_AMD, {64, 1, 1}},
        {kDeviceFramework_OpenCL, kDeviceVendor_Unknown, {64, 1, 1}, kDeviceType_CPU},
        {kDeviceFramework_OpenCL, kDeviceVendor_Unknown, {1, 1, 1}},
        {kDeviceFramework_OpenCL, kDeviceVendor_Intel, {1, 1, 1}, kDeviceType_CPU},
        {kDeviceFramework_CUDA, kDeviceVendor_Unknown, {1, 1, 1}, kDeviceType_CPU},
        {kDeviceFramework_CUDA, kDeviceVendor_NVIDIA, {16, 16, 1}},
        {kDeviceFramework_OpenCL, kDeviceVendor_Mali, {16, 16, 1}},
        {kDeviceFramework_OpenCL, kDeviceVendor_Adreno, {16, 16, 1}},
        {kDeviceFramework_OpenCL, kDeviceVendor_Intel, {1, 1, 1}},
        {kDeviceFramework_OpenCL, kDeviceVendor_NotSet, {1, 1, 1}},
        {kDeviceFramework_DirectX, kDeviceVendor_NVIDIA, {1, 1, 1}},
        {kDeviceFramework_Metal, kDeviceVendor_AMD, {1, 1, 1}},
    };
    for (Case const& testCase : cases) {
        auto device = MakeFakeDevice(0, 0, testCase.mFramework);
        device->mVendor = testCase.mVendor;
        device->mType = testCase.mType;
        EXPECT_EQ(GetDefaultLocalSize(device), testCase.mSize)
            << "framework " << testCase.mFramework << ", vendor " << testCase.mVendor << ", type " << testCase.mType;
    }
}

} // namespace
} // namespace KR::Testing
