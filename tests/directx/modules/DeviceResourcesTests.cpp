// What a Direct3D 12 device gets when its resources are made, made again, or made without a queue.
#include "core/memory/TemplateMemoryManager.h"
#include "directx/backend/DirectXTestSupport.h"
#include "directx/DirectXMemory.h"
#include "directx/DirectXModuleManager.h"

#include <Korrin/CommandQueue.h>

namespace KR::Testing {
namespace {

constexpr u64 kLimit = u64{64} << 20;

using DevicePool = TemplateMemoryManager<DirectXDeviceMemoryPoolManager>;

using DirectXDeviceResourcesTest = DirectXTest;

// A second call keeps both memory managers and replaces queue, module manager and texture handler.
TEST_F(DirectXDeviceResourcesTest, ReinitialisationKeepsThePoolsAndReplacesTheRest)
{
    SoftwareDevice software;
    ASSERT_TRUE(software.mDevice);
    Device& device = *software.mDevice;
    auto const* const devicePool = dynamic_cast<DevicePool*>(device.mDeviceMemoryManager.get());
    ASSERT_NE(devicePool, nullptr);
    ASSERT_TRUE(device.mHostMemoryManager);
    MemoryManager const* const hostPool = device.mHostMemoryManager.get();
    boost::shared_ptr<CommandQueue> const queue = device.mDefaultCommandQueue;
    boost::shared_ptr<DeviceModuleManager> const modules = device.mModuleManager;
    boost::shared_ptr<TextureHandler> const textures = device.mTextureHandler;
    ASSERT_TRUE(queue && modules && textures);
    EXPECT_NE(dynamic_cast<DirectXDeviceModuleManager*>(modules.get()), nullptr);

    software.Device().InitializeResources(kLimit, kLimit, kLimit, kLimit);
    EXPECT_EQ(device.mDeviceMemoryManager.get(), devicePool);
    EXPECT_EQ(device.mHostMemoryManager.get(), hostPool);
    ASSERT_TRUE(device.mDefaultCommandQueue && device.mModuleManager && device.mTextureHandler);
    EXPECT_NE(device.mDefaultCommandQueue, queue);
    EXPECT_NE(device.mModuleManager, modules);
    EXPECT_NE(device.mTextureHandler, textures);
    EXPECT_NE(dynamic_cast<DirectXDeviceModuleManager*>(device.mModuleManager.get()), nullptr);
}

// When the queue cannot be made, the device keeps its new module manager and gets no queue; a device that
// had none keeps no pools and no texture handler either.
TEST_F(DirectXDeviceResourcesTest, AFailedQueueLeavesOnlyTheModuleManager)
{
    SoftwareDevice software;
    ASSERT_TRUE(software.mDevice);
    Device& device = *software.mDevice;
    boost::shared_ptr<DeviceModuleManager> const modules = device.mModuleManager;
    device.mDeviceMemoryManager.reset();
    device.mHostMemoryManager.reset();
    device.mTextureHandler.reset();
    mDriver.FailCall("CreateCommandQueue", 1);
    software.Device().InitializeResources(kLimit, kLimit, kLimit, kLimit);
    mDriver.FailCall("CreateCommandQueue", 0);
    EXPECT_NE(dynamic_cast<DirectXDeviceModuleManager*>(device.mModuleManager.get()), nullptr);
    EXPECT_NE(device.mModuleManager, modules);
    EXPECT_FALSE(device.mDefaultCommandQueue);
    EXPECT_FALSE(device.mDeviceMemoryManager);
    EXPECT_FALSE(device.mHostMemoryManager);
    EXPECT_FALSE(device.mTextureHandler);
}

} // namespace
} // namespace KR::Testing
