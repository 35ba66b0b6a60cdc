#pragma once
// A device of the OpenCL framework: its context, its sharing with OpenGL and Direct3D 11, and the
// resources it makes at initialisation.
//
// CreateContext rebuilds mExtensions from the device's list, asks for OpenGL sharing only for the first
// device of the framework (and for an Intel device only while the current OpenGL context is Intel's),
// retries once without OpenGL when the first attempt fails, and reports a failure of both as an
// assertion. The context's notify function is OpenCLErrorReporter::Report. InitializeResources makes the
// module manager and the default queue, then (only with a queue) keeps or makes the memory managers,
// links their policies to the queue and context, and makes a new texture handler.

#include <Korrin/Device.h>

#include "opencl/OpenCLApi.h"

#include <qelcore/Allocator.h>

#include <memory>

namespace KR {

class OpenCLDevice : public qelcore::allocator::Allocated<OpenCLDevice>, public Device {
public:
    OpenCLDevice(u32 inIndexInFramework, u32 inGlobalIndex, cl_device_id inDeviceId);
    ~OpenCLDevice() override;

    bool SupportsTextureAccessMode(AccessMode inMode) override;
    void* GetPlatformHandle() override { return mPlatform; }
    void* GetDeviceHandle() override { return mDeviceId; }
    void* GetContextHandle() override { return mContext; }
    void* GetD3D11Device() override;
    void* GetD3D11DeviceContext() override;
    std::shared_ptr<qelcore::threads::RecursiveMutex> GetD3D11ContextMutex() override { return mD3D11ContextMutex; }
    bool SupportsIntelSubgroups() override { return mSimultaneousSharing; }
    bool CreateD3D11Device(ID3D11Device** outDevice, ID3D11DeviceContext** outContext) override;
    bool MeetsMinimumDriverRequirements() override { return mDriverVersion >= 1.0; }
    bool MeetsMinimumComputeCapability() override { return mComputeCapability >= 1.0; }
    bool HasContext() override { return mContext != nullptr; }
    void Synchronize() override;
    bool CreateContext(bool inFirstOfFramework) override;
    void DestroyContext() override;
    void InitializeResources(u64 inDeviceSoftLimit, u64 inDeviceHardLimit, u64 inHostSoftLimit,
                             u64 inHostHardLimit) override;

    bool HasExtension(char const* inName) const { return mExtensions.count(inName) != 0; }

    cl_platform_id mPlatform = nullptr; // set by enumeration
    cl_device_id mDeviceId;
    cl_context mContext = nullptr;
    bool mSimultaneousSharing = false;
    bool mForceHostMemory = false;
    ID3D11Device* mD3D11Device = nullptr;               // one reference owned
    ID3D11DeviceContext* mD3D11DeviceContext = nullptr; // one reference owned
    std::shared_ptr<qelcore::threads::RecursiveMutex> mD3D11ContextMutex;

private:
    cl_int MakeContext(bool inTryGL);
    void AdoptContextDevice();
};

} // namespace KR
