#include "directx/DirectXCommandQueue.h"
#include "directx/DirectXDevice.h"
#include "directx/DirectXDeviceModuleManager.h"
#include "directx/DirectXMemory.h"
#include "directx/DirectXTextureHandler.h"
#include "memory/TemplateMemoryManager.h"

#include <boost/make_shared.hpp>

namespace KR {

// A re-initialisation replaces the module manager, the queue and the texture handler and keeps both memory
// managers with their pooled memory.
void DirectXDevice::InitializeResources(u64 inDeviceSoftLimit, u64 inDeviceHardLimit, u64 inHostSoftLimit,
                                        u64 inHostHardLimit)
{
    using DevicePool = TemplateMemoryManager<DirectXDeviceMemoryPoolManager>;
    using HostPool = TemplateMemoryManager<DirectXHostMemoryPoolManager>;
    DevicePtr const self = shared_from_this();
    mModuleManager = boost::shared_ptr<DirectXDeviceModuleManager>(new DirectXDeviceModuleManager(self));
    mDefaultCommandQueue = DirectXCommandQueue::Create(self);
    if (!mDefaultCommandQueue)
        return;
    if (!mDeviceMemoryManager) {
        auto const device = boost::make_shared<DevicePool>("device", inDeviceSoftLimit, inDeviceHardLimit, self);
        device->DirectXDeviceMemoryPoolManager::mDevice = self;
        mDeviceMemoryManager = device;
        auto const host = boost::make_shared<HostPool>("host", inHostSoftLimit, inHostHardLimit, self);
        host->DirectXHostMemoryPoolManager::mDevice = self;
        mHostMemoryManager = host;
    }
    mTextureHandler = boost::make_shared<DirectXTextureHandler>();
}

} // namespace KR
