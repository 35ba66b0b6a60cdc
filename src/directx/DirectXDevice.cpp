#include "directx/DirectXDevice.h"

#include "directx/DirectXBufferManager.h"

#include <Korrin/CommandQueue.h>

namespace KR {

DirectXDevice::DirectXDevice(u32 inIndexInFramework, u32 inGlobalIndex, u32 inAdapterIndex)
    : Device(inIndexInFramework, inGlobalIndex), mAdapterIndex(inAdapterIndex)
{
    mFramework = kDeviceFramework_DirectX;
    mBufferManager = boost::shared_ptr<DirectXDeviceBufferManager>(new DirectXDeviceBufferManager(this));
}

DirectXDevice::~DirectXDevice()
{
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
    if (EventPtr const event = mDefaultCommandQueue->RecordEvent())
        event->Wait();
}

} // namespace KR
