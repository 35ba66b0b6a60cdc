// The operation frame on fake devices: what it looks up, refuses and launches.
#include "image/frame/LaunchPerPixel.h"
#include "support/FakeDevice.h"
#include "support/HeapPoolManager.h"

#include <Korrin/Fills.h>
#include <Korrin/PixelFormats.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace KR::Testing {
namespace {

// Knows the module "Fills" and makes a kernel handle at every lookup.
class CountingModuleManager : public FakeModuleManager {
public:
    // The name is recorded before the answer is chosen, so failed lookups are counted too. The
    // returned pointer merely serves as a handle that is not null.
    void* FindModule(std::string inName) override
    {
        mFound.push_back(inName);
        return mHasModule ? this : nullptr;
    }
    // This lookup cannot fail: the address of mKernels stands for any kernel, and the tests look
    // only at the recorded names.
    void* GetKernel(void*, void*, char const* inKernelName, char const*) override
    {
        mKernels.push_back(inKernelName);
        return &mKernels;
    }

    bool mHasModule = true;
    std::vector<std::string> mFound;
    std::vector<std::string> mKernels;
};

// A fake device with its own queue and module manager. The struct keeps its own pointers to both,
// so a test can read the recorded launches and lookups, or take a part away from the device, after
// construction.
struct FrameDevice {
    explicit FrameDevice(DeviceVendor inVendor, DeviceFramework inFramework = kDeviceFramework_OpenCL, u32 inIndex = 0)
        : mDevice(MakeFakeDevice(inIndex, 0, inFramework)), mQueue(boost::make_shared<FakeQueue>()),
          mModules(boost::make_shared<CountingModuleManager>())
    {
        mDevice->mVendor = inVendor;
        mDevice->mType = kDeviceType_GPU;
        mDevice->mDefaultCommandQueue = mQueue;
        mDevice->mModuleManager = mModules;
        // The generation tells one initialisation of a device from the next. A test raises it to
        // imitate a new initialisation.
        mDevice->mContextGeneration = 1000 + inIndex;
        mDevice->mInitialized = true;
    }

    int Fill(qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight, int inRowBytes = 4096)
    {
        // Only the address is of use: an 8 x 8 fill of 16-byte pixels would need 1024 bytes. Tests
        // that call Fill look at results, lookups and launches, never at this array.
        static char sImage[16];
        return FillWithColor(mDevice, sImage, inRowBytes, inFormat, 0, 0, inWidth, inHeight, {1, 2, 3, 4});
    }

    boost::shared_ptr<FakeDevice> mDevice;
    boost::shared_ptr<FakeQueue> mQueue;
    boost::shared_ptr<CountingModuleManager> mModules;
};

TEST(OperationFrame, AFailedLookupIsRememberedUntilTheDeviceIsInitialisedAgain)
{
    // No other test in this file uses index 1. A remembered lookup outlives the call that made it,
    // so an index of its own keeps this test apart from the others.
    FrameDevice device(kDeviceVendor_NVIDIA, kDeviceFramework_OpenCL, 1);
    device.mModules->mHasModule = false;
    EXPECT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_32f, 8, 8), kResult_Failure);
    EXPECT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_32f, 8, 8), kResult_Failure);
    // Two failed fills but a single lookup: the second call answers from the remembered failure.
    ASSERT_EQ(device.mModules->mFound.size(), 1u);
    EXPECT_EQ(device.mModules->mFound[0], "..\\..\\Src\\ImageProcessing\\Fills");

    device.mModules->mHasModule = true;
    // Making the module available is not enough, because the failure is still remembered. The
    // generation moves from 1001 to 1008, and that brings about the second lookup.
    device.mDevice->mContextGeneration += 7;
    EXPECT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_32f, 8, 8), kResult_Success);
    EXPECT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_32f, 8, 8), kResult_Success);
    // One lookup failed and one succeeded, and the fourth fill needed none. The kernel was asked
    // for once, and only the two successful fills were launched.
    EXPECT_EQ(device.mModules->mFound.size(), 2u);
    EXPECT_EQ(device.mModules->mKernels, std::vector<std::string>{"FillWithColorKernel_32"});
    EXPECT_EQ(device.mQueue->mLaunches.size(), 2u);
}

TEST(OperationFrame, LaunchShapesFollowTheFrameworkAndVendor)
{
    struct Case {
        DeviceVendor mVendor;
        DeviceFramework mFramework;
        int mWidth, mHeight;
        std::array<i32, 4> mLaunch; // groups x, y, local x, y
    };
    // Group counts are rounded up: 65 pixels in groups of 64 need 2, and 17 in groups of 16 also
    // need 2. With groups of one pixel, as for Intel and for both vendors on DirectX, the counts
    // equal the image size.
    for (Case const& c : {Case{kDeviceVendor_AMD, kDeviceFramework_OpenCL, 65, 9, {2, 9, 64, 1}},
                          Case{kDeviceVendor_NVIDIA, kDeviceFramework_OpenCL, 17, 16, {2, 1, 16, 16}},
                          Case{kDeviceVendor_Intel, kDeviceFramework_OpenCL, 17, 5, {17, 5, 1, 1}},
                          Case{kDeviceVendor_NVIDIA, kDeviceFramework_DirectX, 17, 5, {17, 5, 1, 1}},
                          Case{kDeviceVendor_AMD, kDeviceFramework_DirectX, 65, 3, {65, 3, 1, 1}}}) {
        // A new device for each case starts with an empty queue, so the launch inspected below
        // belongs to this case.
        FrameDevice device(c.mVendor, c.mFramework);
        ASSERT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_32f, c.mWidth, c.mHeight), kResult_Success);
        ASSERT_EQ(device.mQueue->mLaunches.size(), 1u);
        FakeLaunch const& launch = device.mQueue->mLaunches[0];
        EXPECT_EQ((std::array{launch.mGroupsX, launch.mGroupsY, launch.mLocalX, launch.mLocalY}), c.mLaunch)
            << "vendor " << c.mVendor << ", framework " << c.mFramework;
    }
}

TEST(OperationFrame, PitchesReachTheKernelInPixelsAndFormatsAsTheirStorage)
{
    FrameDevice device(kDeviceVendor_NVIDIA);
    // Three pixels take 48 bytes, so a pitch of 100 is long enough, yet it is a multiple of
    // neither pixel size.
    ASSERT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_32f, 3, 3, 100), kResult_Success);
    ASSERT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_16f, 3, 3, 100), kResult_Success);
    ASSERT_EQ(device.mQueue->mLaunches.size(), 2u);
    // Reads one recorded kernel argument as a 32-bit integer. The argument is stored as raw bytes,
    // so it is copied out rather than read through a cast pointer.
    auto value = [&](size_t inLaunch, size_t inCall) {
        FakeArgument const& call = device.mQueue->mLaunches[inLaunch].mCommand->mCalls[inCall];
        i32 v = 0;
        std::memcpy(&v, call.mBytes.data(), sizeof(v));
        return v;
    };
    EXPECT_EQ(value(0, 1), 6);  // 100 bytes of 16-byte pixels, truncated
    EXPECT_EQ(value(0, 2), 1);  // kDevicePixelFormat_BGRA_4444_32f
    EXPECT_EQ(value(1, 1), 12); // 100 bytes of 8-byte pixels
    EXPECT_EQ(value(1, 2), 0);  // kDevicePixelFormat_BGRA_4444_16f
    EXPECT_EQ(device.mQueue->mLaunches[0].mCommand->mScalarBytes, 48u);
}

TEST(OperationFrame, RefusesWhatTheKernelCannotStoreBeforeAnyLookup)
{
    FrameDevice device(kDeviceVendor_AMD);
    device.mDevice->mInstructionWidth = 4; // an AMD device of this kind stores no halves
    // Guards the set-up: if the device did support halves, the first refusal below would no longer
    // test what it is meant to.
    ASSERT_FALSE(device.mDevice->Supports16F());
    // The first fill is refused because of the device, the next two because of their formats,
    // which no device setting here affects.
    EXPECT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_16f, 8, 8), kResult_Failure);
    EXPECT_EQ(device.Fill(kPixelFormat_GPU_YUV_422_16u, 8, 8), kResult_Failure);
    EXPECT_EQ(device.Fill(kPixelFormat_RGB_444_12u_PQ_709, 8, 8), kResult_Failure);
    EXPECT_TRUE(device.mModules->mFound.empty());
    // An empty fill succeeds without a launch. It comes after the check of mFound, so this test
    // leaves open whether it looks anything up.
    EXPECT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_32f, 0, 8), kResult_Success);
    EXPECT_TRUE(device.mQueue->mLaunches.empty());
}

TEST(OperationFrame, ADeviceWithoutASlotGetsNoKernel)
{
    FrameDevice device(kDeviceVendor_NVIDIA, kDeviceFramework_DirectX, 4); // slot 4 * 4 + 4 = 20
    EXPECT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_32f, 8, 8), kResult_Failure);
    // The refusal comes before the module manager is asked.
    EXPECT_TRUE(device.mModules->mFound.empty());
}

// A 32 x 16 image of 16-byte pixels fills a pooled block of 8192 bytes exactly. On CUDA a pointer inside a
// block names the block; on OpenCL only the block's own handle does, and a pointer of no pool is refused.
// (CUDA asks its driver about memory of no pool, which a fake device cannot answer: kUnasked.)
TEST(OperationFrame, AnImageMustLieInsideItsBlockBeforeAnythingIsLaunched)
{
    constexpr int kRow = 32 * 16;
    constexpr i32 kFailure = kResult_Failure;
    // Expected in the two cases whose right edge, counted in 16-byte pixels, lies past what 32
    // bits can hold in bytes. A width of 65536 is 1048576 bytes a row, which still fits, so it is
    // an ordinary failure.
    constexpr i32 kOverflow = kResult_ArgumentOverflow;
    constexpr i32 kUnasked = 1;
    struct Case {
        char const* mName;
        int mInto; // bytes into the block; -1: null, -2: memory of no pool
        int mRowBytes, mX, mY, mWidth, mHeight;
        i32 mOpenCL, mCUDA;
    };
    // A row is 512 bytes. Starting one row in, 15 rows end at 512 + 7680 = 8192, exactly the end
    // of the block, while 16 rows would end at 8704. The cases past the edges miss by one pixel:
    // 25 + 8 = 33 columns of 32, and 9 + 8 = 17 rows of 16.
    for (Case const& c :
         {Case{"the whole block", 0, kRow, 0, 0, 32, 16, 0, 0}, Case{"its last pixel", 0, kRow, 31, 15, 1, 1, 0, 0},
          Case{"a null image", -1, kRow, 0, 0, 32, 16, kFailure, kFailure},
          Case{"memory of no pool", -2, kRow, 0, 0, 1, 1, kFailure, kUnasked},
          Case{"a pointer inside the block", kRow, kRow, 0, 0, 32, 15, kFailure, 0},
          Case{"the block's second row, one row too many", kRow, kRow, 0, 0, 32, 16, kFailure, kFailure},
          Case{"pitch 0", 0, 0, 0, 0, 32, 16, kFailure, kFailure},
          Case{"pitch negative", 0, -kRow, 0, 0, 32, 16, kFailure, kFailure},
          Case{"pitch one byte below a row", 0, kRow - 1, 0, 0, 32, 16, kFailure, kFailure},
          Case{"pitch INT_MIN", 0, INT_MIN, 0, 0, 32, 16, kFailure, kFailure},
          Case{"pitch INT_MAX", 0, INT_MAX, 0, 0, 32, 16, kFailure, kFailure},
          Case{"x negative", 0, kRow, -1, 0, 8, 8, kFailure, kFailure},
          Case{"y INT_MIN", 0, kRow, 0, INT_MIN, 8, 8, kFailure, kFailure},
          Case{"past the right edge", 0, kRow, 25, 0, 8, 8, kFailure, kFailure},
          Case{"past the last row", 0, kRow, 0, 9, 8, 8, kFailure, kFailure},
          Case{"65536 wide", 0, kRow, 0, 0, 65536, 16, kFailure, kFailure},
          Case{"INT_MAX high", 0, kRow, 0, 0, 32, INT_MAX, kFailure, kFailure},
          Case{"INT_MAX wide", 0, INT_MAX, 0, 0, INT_MAX, 1, kOverflow, kOverflow},
          Case{"x INT_MAX", 0, INT_MAX, INT_MAX, 0, 8, 8, kOverflow, kOverflow}}) {
        for (DeviceFramework const framework : {kDeviceFramework_OpenCL, kDeviceFramework_CUDA}) {
            FrameDevice device(kDeviceVendor_NVIDIA, framework);
            auto const pool = MakeHeapDeviceMemoryManager(u64{1} << 20, u64{1} << 20);
            // The pool must belong to the device before the fill, since the block is looked up
            // through the device.
            device.mDevice->mDeviceMemoryManager = pool;
            char* const block = static_cast<char*>(pool->Allocate(kRow * 16, nullptr, 0));
            ASSERT_TRUE(block);
            // Memory on the stack, which the pool has never handed out.
            char foreign[16];
            void* const image = c.mInto == -1 ? nullptr : c.mInto == -2 ? foreign : block + c.mInto;
            i32 const expected = framework == kDeviceFramework_CUDA ? c.mCUDA : c.mOpenCL;
            if (expected == kUnasked)
                continue;
            EXPECT_EQ(FillWithColor(device.mDevice, image, c.mRowBytes, kPixelFormat_GPU_BGRA_4444_32f, c.mX, c.mY,
                                    c.mWidth, c.mHeight, {1, 2, 3, 4}),
                      expected)
                << c.mName << " on framework " << framework;
            // A refusal must leave the queue empty, and a success must add exactly one launch.
            EXPECT_EQ(device.mQueue->mLaunches.size(), expected == 0 ? 1u : 0u) << c.mName;
        }
    }
}

TEST(OperationFrame, ADeviceThatIsMissingOrNotReadyIsRefused)
{
    static char sImage[64];
    EXPECT_EQ(FillWithColor(nullptr, sImage, 64, kPixelFormat_GPU_BGRA_4444_32f, 0, 0, 1, 1, {}), kResult_Failure);
    // The same null device is accepted once the width is 0, so the empty size is decided before
    // the device is examined.
    EXPECT_EQ(FillWithColor(nullptr, sImage, 64, kPixelFormat_GPU_BGRA_4444_32f, 0, 0, 0, 1, {}), kResult_Success);
    // Each of the two devices lacks just one thing, initialisation or a queue, so each refusal has
    // a single cause.
    FrameDevice uninitialised(kDeviceVendor_NVIDIA);
    uninitialised.mDevice->mInitialized = false;
    FrameDevice queueless(kDeviceVendor_NVIDIA);
    queueless.mDevice->mDefaultCommandQueue.reset();
    for (FrameDevice* device : {&uninitialised, &queueless}) {
        EXPECT_EQ(FillWithColor(device->mDevice, sImage, 64, kPixelFormat_GPU_BGRA_4444_32f, 0, 0, 1, 1, {}),
                  kResult_Failure);
        // Both are turned away before any module is looked up.
        EXPECT_TRUE(device->mModules->mFound.empty());
    }
}

} // namespace
} // namespace KR::Testing
