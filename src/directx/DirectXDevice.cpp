/*
 * Ties a Direct3D 12 device to the managers and the default command queue that work on it.
 * CreateContext reports whether mD3D12Device is set, InitializeResources builds the queue and the
 * managers around a shared pointer to this object, and Synchronize waits on that queue.
 */
#include "directx/DirectXDevice.h"

#include "core/memory/TemplateMemoryManager.h"
#include "directx/DirectXBufferManager.h"
#include "directx/DirectXCommandQueue.h"
#include "directx/DirectXMemory.h"
#include "directx/DirectXModuleManager.h"
#include "directx/DirectXTextureHandler.h"

#include <Korrin/CommandQueue.h>

#include <boost/make_shared.hpp>

namespace KR {
namespace {

using DevicePoolManager = TemplateMemoryManager<DirectXDeviceMemoryPoolManager>;
using HostPoolManager = TemplateMemoryManager<DirectXHostMemoryPoolManager>;

} // namespace

DirectXDevice::DirectXDevice(u32 inIndexInFramework, u32 inGlobalIndex, u32 inAdapterIndex)
    : Device(inIndexInFramework, inGlobalIndex), mAdapterIndex(inAdapterIndex)
{
    mFramework = kDeviceFramework_DirectX;
    // Gets the raw pointer, since shared_from_this cannot be used before a shared pointer owns the
    // object.
    mBufferManager = boost::shared_ptr<DirectXDeviceBufferManager>(new DirectXDeviceBufferManager(this));
}

DirectXDevice::~DirectXDevice()
{
    // Runs while mD3D12Device is still held; the reference is dropped only afterwards.
    Shutdown(false);
    mD3D12Device.Reset();
}

bool DirectXDevice::CreateContext(bool)
{
    mContextDestroyed = false;
    mContextOpen = static_cast<bool>(mD3D12Device);
    return mContextOpen;
}

void DirectXDevice::Synchronize()
{
    if (!mDefaultCommandQueue)
        return;
    // Waits for an event recorded behind the work already given to the default queue.
    if (EventPtr const event = mDefaultCommandQueue->RecordEvent())
        event->Wait();
}

// A re-initialisation replaces the module manager, the queue and the texture handler and keeps both memory
// managers with their pooled memory.
void DirectXDevice::InitializeResources(u64 inDeviceSoftLimit, u64 inDeviceHardLimit, u64 inHostSoftLimit,
                                        u64 inHostHardLimit)
{
    DevicePtr const self = shared_from_this();
    mModuleManager.reset(new DirectXDeviceModuleManager(self));
    mDefaultCommandQueue = DirectXCommandQueue::Create(self);
    // On failure the module manager has already been replaced, while the memory managers and the
    // texture handler stay as they were.
    if (!mDefaultCommandQueue)
        return;
    // Both memory managers are made together, so testing one is enough. Limits passed to a later
    // call have no effect.
    if (!mDeviceMemoryManager) {
        auto const device = boost::make_shared<DevicePoolManager>("device", inDeviceSoftLimit, inDeviceHardLimit, self);
        device->DirectXDeviceMemoryPoolManager::mDevice = self;
        mDeviceMemoryManager = device;
        auto const host = boost::make_shared<HostPoolManager>("host", inHostSoftLimit, inHostHardLimit, self);
        host->DirectXHostMemoryPoolManager::mDevice = self;
        mHostMemoryManager = host;
    }
    mTextureHandler = boost::make_shared<DirectXTextureHandler>();
}

} // namespace KR
