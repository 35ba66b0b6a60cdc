// A host that keeps what the library gave it past Terminate: the DevicePtr, its blocks, a mapped staging
// block, an event, a bound texture, the queue. Every exported call that takes such a device, or an empty
// one, refuses and writes nothing; a block of the old device is no block of a device initialised later;
// and what is kept goes when the host drops it, touching nothing that went with the device, so that the
// drivers hold nothing alive and report nothing.

#include "SystemSupport.h"

#include "support/Assertions.h"
#include "support/ScopedFlags.h"

#include <Korrin/AssetCache.h>
#include <Korrin/Fills.h>
#include <Korrin/Korrin.h>
#include <Korrin/MemoryLoading.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/PixelFormatConvert_Raw.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>
#include <Korrin/Transfers.h>

#include <qelcore/Utility.h>
#include <qelmediatypes/NamedFormats.h>

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KR::Testing {
namespace {

namespace mt = qelmediatypes;

constexpr qelmediatypes::PixelFormat kFloats = kPixelFormat_GPU_BGRA_4444_32f;
constexpr int kWidth = 16;
constexpr int kHeight = 8;
constexpr int kRowBytes = kWidth * 16;
// A pixel of four 32-bit floats takes 16 bytes, so a row is 16 * 16 = 256 bytes and the block 256
// * 8 = 2048.
constexpr u64 kBytes = u64{kRowBytes} * kHeight;

// A device's block and what a call takes beside the device: on an empty device, host memory.
struct Kept {
    DevicePtr mDevice;
    // Not owned: the test keeps the vector or shared pointer behind it alive while the calls run.
    void* mBlock;
};

// One exported call; it answers what it did that it must not, or nothing.
struct KeptCall {
    char const* mName;
    std::function<std::string(Kept const&)> mRun;
};

// An empty answer means the call refused, which is what ExpectEveryCallRefuses compares with;
// otherwise the text names what went wrong.
std::string Unless(bool inRefused, char const* inWhat) { return inRefused ? std::string() : inWhat; }

std::string RefusesBlock(boost::shared_ptr<void> const& inBlock) { return Unless(!inBlock, "gave a block"); }

// The caches are handed out by reference, so a refusal can't be seen in the return value. It shows
// in what follows: a buffer inserted under a fresh identifier must not be found again.
std::string RefusesCache(AssetCache& ioCache)
{
    qelcore::utility::Guid const guid = qelcore::utility::Guid::CreateUnique();
    ioCache.Insert(guid, boost::make_shared<int>(7), 64, {});
    u64 size = 0;
    return Unless(!ioCache.Find(guid, size), "stored a buffer");
}

// The table is built once and serves every kind of refused device, so a row may assume neither
// that mDevice is set nor that it is empty. A new exported call needs one row that answers with an
// empty string when it refuses.
std::vector<KeptCall> const& KeptCalls()
{
    static std::vector<KeptCall> const sCalls = {
        {"AllocateSharedDeviceMemory",
         [](Kept const& k) { return RefusesBlock(AllocateSharedDeviceMemory(k.mDevice, 256, 0)); }},
        {"AllocateSharedHostMemory",
         [](Kept const& k) { return RefusesBlock(AllocateSharedHostMemory(k.mDevice, 256, 0)); }},
        {"AllocateSharedDeviceImage",
         [](Kept const& k) { return RefusesBlock(AllocateSharedDeviceImage(k.mDevice, kWidth, kHeight, kFloats)); }},
        {"ScopedRecordedHostMemory",
         [](Kept const& k) {
             ScopedRecordedHostMemory staging(k.mDevice, 256, 0);
             // A constructor returns no result, so the refusal is read from the object: no memory,
             // a negative result from Map and no address.
             return Unless(!staging.mHostMemory && staging.Map() < 0 && !staging.GetCPUAddress(), "gave a block");
         }},
        {"LoadHostMemory",
         [](Kept const& k) {
             bool filled = false;
             // The buffer starts out set, so that the check proves the call cleared it; filled
             // shows whether the callback ran in spite of the refusal.
             boost::shared_ptr<void> buffer = boost::make_shared<int>(1);
             int const result =
                 LoadHostMemory(k.mDevice, [&](void*, unsigned long long) { filled = true; }, buffer, 256, {});
             return Unless(result < 0 && !buffer && !filled, "loaded");
         }},
        {"LoadDeviceMemory",
         [](Kept const& k) {
             std::vector<char> const source(256, 'k');
             // This one starts empty and an allocator is supplied, so a call that went ahead would
             // have the means to fill it.
             boost::shared_ptr<void> buffer;
             int const result = LoadDeviceMemory(k.mDevice, buffer, source.data(), source.size(), {},
                                                 [](DevicePtr const& inDevice, unsigned long long inSize) {
                                                     return AllocateSharedDeviceMemory(inDevice, inSize, 0);
                                                 });
             return Unless(result < 0 && !buffer, "loaded");
         }},
        {"GetDeviceAssetCache", [](Kept const& k) { return RefusesCache(GetDeviceAssetCache(k.mDevice)); }},
        {"GetHostAssetCache", [](Kept const& k) { return RefusesCache(GetHostAssetCache(k.mDevice)); }},
        {"FillWithColor",
         [](Kept const& k) {
             // Rectangle, row size and format fit the block exactly, so the arguments other than
             // the device and its block give no reason to refuse.
             return Unless(FillWithColor(k.mDevice, k.mBlock, kRowBytes, kFloats, 0, 0, kWidth, kHeight,
                                         {0.25f, 0.5f, 0.75f, 1.0f}) < 0,
                           "filled");
         }},
        {"FastDeviceMemcpy2D",
         [](Kept const& k) {
             // Both sides are the same block; four of its eight rows are enough and stay inside
             // it.
             return Unless(FastDeviceMemcpy2D(k.mDevice, k.mBlock, kRowBytes, k.mBlock, kRowBytes, kFloats, kWidth,
                                              kHeight / 2) < 0,
                           "copied");
         }},
        {"PixelFormatConvert",
         [](Kept const& k) {
             // The second format has half the bytes per channel, 8 a pixel, hence rows of 128
             // bytes, half of kRowBytes.
             return Unless(PixelFormatConvert(k.mDevice, k.mBlock, kRowBytes, kFloats, k.mBlock, kRowBytes / 2,
                                              kPixelFormat_GPU_BGRA_4444_16f, kWidth, kHeight, mt::kRenderQuality_High,
                                              false, {}, {}, {}) < 0,
                           "converted");
         }},
        {"BindTexture",
         [](Kept const& k) {
             Texture texture;
             int const result = BindTexture(k.mDevice, texture, k.mBlock, 0, kRowBytes, kWidth, kHeight, kFloats, 0);
             return Unless(result < 0 && !texture.mImpl, "bound");
         }},
        {"LoadTexture",
         [](Kept const& k) {
             // LoadTexture gives no result code, so both the implementation and the native handle
             // must be empty.
             Texture const texture = LoadTexture(k.mDevice, "TransformKernels", "TransformTexture", 1, 1);
             return Unless(!texture.mImpl && texture.mNativeHandle == 0, "loaded a texture");
         }},
        {"Device::FindModule",
         [](Kept const& k) {
             // A member function can't be called through an empty pointer, so an empty device
             // counts as refused without a call.
             return Unless(!k.mDevice || !k.mDevice->FindModule("..\\..\\Src\\Transfer\\Memory"), "found a module");
         }},
        {"GetModuleGlobal",
         [](Kept const& k) {
             return Unless(GetModuleGlobal(k.mDevice, "ColorConvert", "gColorParams") == 0, "found");
         }},
        {"ExistsGPUToBiPlanarConversion",
         [](Kept const& k) {
             return Unless(!ExistsGPUToBiPlanarConversion(k.mDevice, kFloats,
                                                          mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709),
                           "found a kernel");
         }},
        {"RedCapable",
         [](Kept const& k) {
             // Starts true, so that the check also proves the call wrote false.
             bool onGPU = true;
             return Unless(!RedCapable(k.mDevice, onGPU) && !onGPU, "capable");
         }},
        {"ProResRawDebayerTest",
         [](Kept const& k) { return Unless(!ProResRawDebayerTest(kWidth, kHeight, k.mDevice), "initialised"); }},
    };
    return sCalls;
}

void ExpectEveryCallRefuses(Kept const& inKept, char const* inDevice)
{
    for (KeptCall const& call : KeptCalls()) {
        // EXPECT rather than ASSERT: one call that doesn't refuse leaves the rest of the table to
        // run, and the message names the call and the state of the device.
        EXPECT_EQ(call.mRun(inKept), "") << call.mName << " on " << inDevice;
    }
}

// Each test runs once per framework. SetUp picks the software driver, the test calls Start and
// TerminateKeeping as often as it needs, and TearDown checks the driver after the test's own
// variables are gone. The checks for live objects thus cover whatever the test kept and dropped.
class KeptObjectsTest : public ::testing::TestWithParam<DeviceFramework> {
protected:
    void SetUp() override
    {
        switch (GetParam()) {
        case kDeviceFramework_CUDA:
            SelectSoftwareCUDADriver();
            break;
        case kDeviceFramework_DirectX:
            SelectSoftwareDirectXDriver();
            break;
        default:
            SelectOpenCLLayer("amd");
            break;
        }
    }

    void TearDown() override
    {
        // A test may end with the library still initialised, as after a second Start, so this goes
        // on until nothing is left to terminate. Only then must the driver's list be empty.
        while (IsInitialized())
            Terminate();
        EXPECT_EQ(LiveObjects(), "") << "alive once all is dropped";
        if (GetParam() == kDeviceFramework_DirectX) {
            EXPECT_EQ(TakeDirectXMessages(), "") << "the driver's reports";
        }
    }

    // Terminate while the host still holds DevicePtrs, which the library reports.
    static void TerminateKeeping()
    {
        ExpectAssertions const outstanding;
        Terminate();
    }

    DevicePtr Start()
    {
        InitializeFor(GetParam());
        DevicePtr device = GetPrimaryDevice(GetParam());
        // ASSERT can't be used in a function that returns a value, so callers test the device
        // themselves before using it.
        EXPECT_TRUE(device) << GetInitializationLog();
        return device;
    }

    std::string LiveObjects() const
    {
        switch (GetParam()) {
        case kDeviceFramework_CUDA:
            return CUDALiveObjects();
        case kDeviceFramework_DirectX:
            return DirectXLiveObjects();
        default:
            return OpenCLLiveObjects();
        }
    }

    // A block of the device, taken under its access as a render thread takes it.
    static boost::shared_ptr<void> Block(DevicePtr const& inDevice)
    {
        // The access ends with this function, while the block returned lives on without it.
        ScopedExclusiveDeviceAccess const access(inDevice);
        return AllocateSharedDeviceMemory(inDevice, kBytes, 0);
    }

    // As a member it is made before SetUp and destroyed after TearDown, so the flags hold through
    // every Initialize and Terminate of a test.
    ScopedFlags const mFlags{FlagMap{{"KR.SupportCPUDevices", "true"}, {"KR.DirectX", "true"}}};
};

TEST_P(KeptObjectsTest, EveryCallRefusesAnEmptyOrTerminatedDeviceAndWritesNothing)
{
    std::vector<char> host(kBytes, 'h');
    // Nothing has been initialised by this test yet, so the calls must cope with an empty device
    // without any set-up.
    ExpectEveryCallRefuses({DevicePtr(), host.data()}, "an empty device before Initialize");
    for (auto const check : {MeetsDeviceCount, MeetsMinimumComputeCapability, MeetsMinimumComputeUnitRequirements,
                             MeetsMinimumDriverRequirements, MeetsMinimumMemoryRequirements}) {
        EXPECT_FALSE(check(DevicePtr()));
    }
    EXPECT_FALSE(MeetsAllRequirements(DevicePtr(), false));

    DevicePtr const old = Start();
    ASSERT_TRUE(old);
    boost::shared_ptr<void> const block = Block(old);
    ASSERT_TRUE(block);
    TerminateKeeping();
    // The shared pointer still holds the block, but its device has been terminated; the address is
    // passed on only to be refused.
    ExpectEveryCallRefuses({old, block.get()}, "a terminated device");
    ExpectEveryCallRefuses({DevicePtr(), host.data()}, "an empty device after Terminate");

    // The old device's slot is the new device's now: nothing of the old one may reach it.
    DevicePtr const renewed = Start();
    ASSERT_TRUE(renewed);
    // The old device object is still held here, so its address can't have been used again, and
    // equal pointers would mean that the library gave back the terminated device.
    ASSERT_NE(renewed, old);
    ExpectEveryCallRefuses({old, block.get()}, "a terminated device, once another is initialised");
    // Shows that the new device works, so the refusals just before it belong to the old device and
    // not to a library that refuses everything.
    EXPECT_TRUE(AllocateSharedDeviceMemory(renewed, 256, 0)) << "the new device allocates";
}

// A staging block that a render thread still holds, mapped, when the application quits.
TEST_P(KeptObjectsTest, AMappedStagingBlockKeptPastTerminateGoesWithoutTheDevice)
{
    for (bool const renewed : {false, true}) {
        SCOPED_TRACE(renewed ? "dropped after a new Initialize" : "dropped after Terminate");
        {
            // The DevicePtr from Start is a temporary, so the staging block's mDevice is the only
            // one the test keeps. It is also how a failed start shows.
            auto staging = std::make_unique<ScopedRecordedHostMemory>(Start(), kBytes, 0);
            ASSERT_TRUE(staging->mDevice);
            {
                // The access is given up before Terminate; the mapping is not, since nothing here
                // unmaps it.
                ScopedExclusiveDeviceAccess const access(staging->mDevice);
                ASSERT_EQ(staging->Map(), 0);
                std::memset(staging->GetCPUAddress(), 0x5a, kBytes);
            }
            TerminateKeeping();
            if (renewed) {
                // The new DevicePtr is dropped at once, but the library stays initialised, so the
                // staging block goes at the end of this scope while another device is in place.
                ASSERT_TRUE(Start());
            }
        }
        // Comes after the scope, when the staging block is gone; on the second pass it ends the
        // renewed Initialize. The driver's list is checked in each pass, so a leftover is traced
        // to its case.
        Terminate();
        EXPECT_EQ(LiveObjects(), "");
    }
}

// Filling a block kept from before on the device initialised after: the block is the old device's.
TEST_P(KeptObjectsTest, ABlockOfTheOldDeviceIsRefusedByTheNewOne)
{
    DevicePtr old = Start();
    ASSERT_TRUE(old);
    boost::shared_ptr<void> kept = Block(old);
    ASSERT_TRUE(kept);
    // With the DevicePtr gone, the block is all the test itself keeps from the first Initialize.
    old.reset();
    TerminateKeeping();
    DevicePtr const device = Start();
    ASSERT_TRUE(device);
    // A block of the new device, needed as the valid side of the copies and for the fill that has
    // to succeed.
    boost::shared_ptr<void> const own = Block(device);
    ASSERT_TRUE(own);
    {
        ScopedExclusiveDeviceAccess const access(device);
        EXPECT_LT(FillWithColor(device, kept.get(), kRowBytes, kFloats, 0, 0, kWidth, kHeight, {1, 0, 0, 1}), 0);
        // The old block is tried on each side of the copy in turn, with a valid block on the
        // other, so that both arguments are shown to be checked.
        EXPECT_LT(FastDeviceMemcpy2D(device, own.get(), kRowBytes, kept.get(), kRowBytes, kFloats, kWidth, kHeight), 0);
        EXPECT_LT(FastDeviceMemcpy2D(device, kept.get(), kRowBytes, own.get(), kRowBytes, kFloats, kWidth, kHeight), 0);
        std::vector<char> const source(kBytes, 's');
        // A second owner of the old block: the refused load must clear this pointer, while kept
        // still holds the block for its release at the end.
        boost::shared_ptr<void> loaded = kept;
        {
            ExpectAssertions const refused; // Direct3D 12's queue reports a copy into no buffer of its own
            EXPECT_LT(LoadDeviceMemory(device, loaded, source.data(), kBytes, {}, {}), 0);
        }
        EXPECT_FALSE(loaded);
        // The same fill as the refused one, on the device's own block: it succeeds, so the block
        // was the reason for the refusal.
        EXPECT_EQ(FillWithColor(device, own.get(), kRowBytes, kFloats, 0, 0, kWidth, kHeight, {1, 0, 0, 1}), 0);
        // The event is recorded after the fill, so waiting for it lets the fill finish before the
        // access ends and the blocks are released.
        device->mDefaultCommandQueue->RecordEvent()->Wait();
    }
    // The old block is released while the new device is alive and outside its access; TearDown
    // then checks that nothing stayed behind.
    kept.reset();
}

// What a render thread may hold when the application quits, dropped after Terminate and after a new
// Initialize: the device, its blocks, an event of its queue, a texture bound over its memory, the queue.
TEST_P(KeptObjectsTest, ObjectsKeptPastTerminateGoWithoutTheDevice)
{
    for (bool const renewed : {false, true}) {
        SCOPED_TRACE(renewed ? "dropped after a new Initialize" : "dropped after Terminate");
        {
            // The order of these declarations decides the order of release: variables go in
            // reverse, the queue first and the device last, all at the end of this scope and so
            // after TerminateKeeping.
            DevicePtr const device = Start();
            ASSERT_TRUE(device);
            boost::shared_ptr<void> const block = Block(device);
            boost::shared_ptr<void> host;
            boost::shared_ptr<void> image;
            // On CUDA a texture is a reference of a module, which binding points at the memory.
            Texture texture = LoadTexture(device, "PixelFormatConvert_BiPlanar", "inTexture", 1, 1);
            EventPtr event;
            CommandQueuePtr queue;
            {
                ScopedExclusiveDeviceAccess const access(device);
                host = AllocateSharedHostMemory(device, kBytes, 0);
                image = AllocateSharedDeviceImage(device, kWidth, kHeight, kFloats);
                // Gives the queue real work ahead of the event recorded below.
                ASSERT_EQ(FillWithColor(device, block.get(), kRowBytes, kFloats, 0, 0, kWidth, kHeight, {1, 0, 0, 1}),
                          0);
                ASSERT_EQ(BindTexture(device, texture, block.get(), 0, kRowBytes, kWidth, kHeight, kFloats, 0), 0);
                queue = device->mDefaultCommandQueue;
                event = queue->RecordEvent();
            }
            ASSERT_TRUE(block && host && image && event);
            TerminateKeeping();
            // Asked before Wait, so that completion is seen to come from Terminate and not from
            // waiting. The Wait that follows must return although the device is gone.
            EXPECT_TRUE(event->IsComplete()) << "the device's work ended with it";
            event->Wait();
            if (renewed) {
                ASSERT_TRUE(Start());
            }
        }
        Terminate();
        EXPECT_EQ(LiveObjects(), "");
    }
}

// GoogleTest takes only letters, digits and underscores in these names, and each must be unique
// within the suite.
std::string FrameworkName(::testing::TestParamInfo<DeviceFramework> const& inInfo)
{
    return GetDeviceFrameworkName(inInfo.param);
}

// Four tests on three frameworks make twelve runs.
INSTANTIATE_TEST_SUITE_P(Frameworks, KeptObjectsTest,
                         ::testing::Values(kDeviceFramework_OpenCL, kDeviceFramework_CUDA, kDeviceFramework_DirectX),
                         FrameworkName);

} // namespace
} // namespace KR::Testing
