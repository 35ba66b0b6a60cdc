#pragma once
// A device of the Direct3D 12 framework: one hardware adapter's ID3D12Device, which is also its context.
//
// Discovery (DirectXDiscovery.cpp) creates the ID3D12Device and fills the fields the requirement checks
// and the pools read: the shader model as compute capability, the feature level as driver version.
// CreateContext only reports whether the device is held. DestroyContext hides the device without
// releasing it, so that a device that is shut down can be initialised again; it goes with the DirectXDevice.
// InitializeResources makes the module manager and the default queue, keeps or makes the two memory
// managers and makes a texture handler.

#include <Korrin/Device.h>

#include "core/platform/ComRef.h"

#include <d3d12.h>

#include <qelcore/Allocator.h>

namespace KR {

class DirectXDevice : public qelcore::allocator::Allocated<DirectXDevice>, public Device {
public:
    DirectXDevice(u32 inIndexInFramework, u32 inGlobalIndex, u32 inAdapterIndex);
    ~DirectXDevice() override;

    // The ID3D12Device, not counted; null from DestroyContext until CreateContext.
    void* GetDeviceHandle() override { return mContextDestroyed ? nullptr : mD3D12Device.Get(); }
    void* GetContextHandle() override { return GetDeviceHandle(); }
    // Feature level 12.0 and shader model 6.0 at least.
    bool MeetsMinimumDriverRequirements() override { return mDriverVersion >= 12.0; }
    bool MeetsMinimumComputeCapability() override { return mComputeCapability >= 6.0; }
    // From CreateContext to DestroyContext: a device that was never initialised has nothing to shut down.
    bool HasContext() override { return mContextOpen; }
    // Submits the queue's lists and waits for the last submission.
    void Synchronize() override;
    bool CreateContext(bool) override;
    void DestroyContext() override
    {
        mContextOpen = false;
        mContextDestroyed = true;
    }
    void InitializeResources(u64 inDeviceSoftLimit, u64 inDeviceHardLimit, u64 inHostSoftLimit,
                             u64 inHostHardLimit) override;

    ComRef<ID3D12Device> mD3D12Device;
    u32 mAdapterIndex; // in the high-performance order, skipped adapters included
    bool mContextOpen = false;
    bool mContextDestroyed = false;
};

} // namespace KR
