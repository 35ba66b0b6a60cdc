// Library-level facts of the machine the checks run on: no usable device asks for a newer driver, every
// device can be listed and described, which frameworks have a primary device, texture binding honours the
// access modes a device reports, and an OpenCL device can be had. Descriptions go to standard error.

#include "checks/harness/CheckHarness.h"
#include "checks/harness/CheckNames.h"

#include <Korrin/MemoryManager.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/Transfers.h>

#include <iostream>
#include <vector>

namespace KR::Test {

// Both start the library around every case, preloading every module.
class TestKorrin : public provix::TestBase {
protected:
    void SetUp() override
    {
        ::testing::Test::SetUp();
        InitializeForCheck(kKernelLoadAction_Preload);
    }
    void TearDown() override
    {
        TerminateForCheck();
        ::testing::Test::TearDown();
    }
};

class TestDevice : public TestKorrin {};

namespace {

// Binds a bare texture over a fresh block in inMode; the block goes back and the texture is reset on every
// way out. A CUDA bind works on a texture reference that only LoadTexture makes, so there it must fail.
void CheckTextureBind(DevicePtr const& inDevice, AccessMode inMode)
{
    std::cerr << (inMode == kAccessMode_Read ? "Texture Read Test: " : "Texture Write Test: ");
    qelmediatypes::PixelFormat const format = kPixelFormat_GPU_BGRX_4444_16f;
    int const side = std::max(static_cast<int>(inDevice->mTextureHandler->GetRowPixelAlignment(inDevice, format)), 16);
    int const rowBytes = BytesPerPixel(format) * side;
    MemoryManagerPtr const manager = inDevice->mDeviceMemoryManager;
    boost::shared_ptr<void> const block(manager->Allocate(static_cast<u64>(rowBytes * side), nullptr, 0),
                                        [manager](void* inBlock) {
                                            if (inBlock)
                                                manager->Release(inBlock, {});
                                        });
    ASSERT_TRUE(block);
    Texture outputTexture;
    int const bindRes = BindTextureCommon(inDevice->mTextureHandler, inDevice, outputTexture, block.get(), 0, rowBytes,
                                          side, side, 1, format, 1, inMode);
    bool const bound = static_cast<bool>(outputTexture.mImpl.get());
    if (inDevice->mFramework != kDeviceFramework_CUDA) {
        std::cerr << (bound ? "Success" : "Failure") << "\n";
        ASSERT_TRUE(qelcore::ResultSucceeded(bindRes)) << "Texture Bind failed.  Possible problem with AccessMode.";
        ASSERT_TRUE(outputTexture.mImpl.get()) << "Texture Bind failed.  Possible problem with AccessMode.";
    } else {
        std::cerr << (bound ? "Success (UNEXPECTED!!!)" : "Failure (as expected)") << "\n";
        ASSERT_TRUE(!outputTexture.mImpl.get()) << "Texture Bind unexpectedly succeeded.  Possible problem with "
                                                   "AccessMode.";
    }
}

} // namespace

PROVIX_TEST_F("Korrin.TestKorrin", TestGeneral, TestKorrin)
{
    bool const requiresUpdateDriver = RequiresUpdatedDriver();
    ASSERT_TRUE(!requiresUpdateDriver) << "Driver needs to be updated";
}

PROVIX_TEST_F("Korrin.TestKorrin", TestDeviceIteration, TestKorrin)
{
    unsigned const count = GetDeviceCount();
    for (unsigned index = 0; index < count; ++index)
        PrintDeviceInfo(GetDevice(index));
}

// No line end follows a text: the description begins right behind it.
PROVIX_TEST_F("Korrin.TestKorrin", TestDeviceFrameworks, TestKorrin)
{
    struct Availability {
        DeviceFramework mFramework;
        char const* mAvailable;
        char const* mMissing;
    };
    static constexpr Availability kFrameworks[] = {
        {kDeviceFramework_CUDA, "Primary CUDA Device is available", "CUDA Device is NOT available"},
        {kDeviceFramework_OpenCL, "Primary OpenCL Device is available", "OpenCL Device is NOT available"},
        {kDeviceFramework_Metal, "Primary Metal Device is available", "Metal Device is NOT available"},
    };
    std::vector<DevicePtr> devices; // held to the end of the case
    for (Availability const& framework : kFrameworks) {
        devices.push_back(GetPrimaryDevice(framework.mFramework));
        if (devices.back()) {
            std::cerr << framework.mAvailable;
            PrintDeviceInfo(devices.back());
        } else {
            std::cerr << framework.mMissing;
        }
    }
}

PROVIX_TEST_F("Korrin.TestKorrin", TestTextureAccessModes, TestKorrin)
{
    unsigned const count = GetDeviceCount();
    for (unsigned index = 0; index < count; ++index) {
        DevicePtr const device = GetDevice(index);
        if (!device || !device->mTextureHandler)
            continue;
        std::cerr << "Device " << index << ", Framework type " << static_cast<u32>(device->mFramework) << ": "
                  << device->mName.c_str() << "\n";
        ScopedExclusiveDeviceAccess const access(device);
        for (AccessMode const mode : {kAccessMode_Read, kAccessMode_Write})
            if (device->SupportsTextureAccessMode(mode)) {
                CheckTextureBind(device, mode);
                if (HasFatalFailure())
                    return;
            }
    }
}

PROVIX_TEST_F("Korrin.Device", TestOpenCLDevice, TestDevice)
{
    if (!GetPrimaryDevice(kDeviceFramework_OpenCL))
        GTEST_SKIP() << "Skipped";
}

} // namespace KR::Test
