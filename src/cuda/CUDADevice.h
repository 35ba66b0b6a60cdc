#pragma once
// A device of the CUDA framework: its driver handle, its context, and the DXGI adapter and Direct3D 11
// device beside it for interop.
//
// Discovery (CUDADevice::Create) fills the fields the requirement checks and the pools read. CreateContext
// looks for OpenGL sharing only on the first device of the framework and outside TCC mode, creates the
// context (current on the calling thread) and then, without failing the context, the Direct3D 11 device on
// the matched adapter, or on the default one. MakeContextCurrent re-binds the context on every thread that
// takes the device's exclusive access. InitializeResources makes the module manager and the default queue,
// then keeps or makes the memory managers (a virtual GPU's device pool derated by
// "KR.CUDA.vGPU.DeratePoolPercent"), makes kept ones forget the previous context's blocks, links the device
// pool to the queue and makes a texture handler.

#include <Korrin/Device.h>

#include "cuda/CUDADriverApi.h"

#include <qelcore/Allocator.h>
#include <qelcore/String.h>

#include <vector>

struct ID3D11DeviceContext;

namespace KR {

class CUDADevice : public qelcore::allocator::Allocated<CUDADevice>, public Device {
public:
    CUDADevice(u32 inIndexInFramework, u32 inGlobalIndex, CUdevice inDevice);
    ~CUDADevice() override;

    // Enumerates the driver's devices into the cleared outDevices, with global indices from inGlobalBase,
    // and writes the enumeration to ioLog. The driver's table must be loaded.
    static void Create(std::vector<DevicePtr>& outDevices, u32 inGlobalBase, qelcore::UTF8StringStream& ioLog);
    // "KR.CUDA.vGPU.isVGPU", by default whether the name holds "GRID".
    static bool IsVGPU(Device const& inDevice);

    void* GetDeviceHandle() override;
    void* GetContextHandle() override { return mContext; }
    void* GetD3D11Device() override;
    void* GetD3D11DeviceContext() override;
    bool CreateD3D11Device(ID3D11Device** outDevice, ID3D11DeviceContext** outContext) override;
    bool MeetsMinimumDriverRequirements() override { return mDriverVersion >= 10.1; }
    bool MeetsMinimumComputeCapability() override { return mComputeCapability >= 3.0; }
    void MakeContextCurrent() override;
    bool HasContext() override { return mContext != nullptr; }
    void Synchronize() override;
    bool CreateContext(bool inFirstOfFramework) override;
    void DestroyContext() override;
    void InitializeResources(u64 inDeviceSoftLimit, u64 inDeviceHardLimit, u64 inHostSoftLimit,
                             u64 inHostHardLimit) override;

    CUdevice mCUDADevice;
    CUcontext mContext = nullptr;
    IDXGIAdapter* mAdapter = nullptr;                   // one reference owned, or null
    ID3D11Device* mD3D11Device = nullptr;               // one reference owned, or null
    ID3D11DeviceContext* mD3D11DeviceContext = nullptr; // one reference owned, or null

private:
    bool SharesCurrentOpenGLContext();
};

// "KR.GPUValidationLayers": DXGI factories and Direct3D 11 devices with their debug layers.
bool UseGPUValidationLayers();

// The adapter that drives the CUDA device of inOrdinal, asked of the driver adapter by adapter in order of
// preference; the adapter held in ioAdapter before is released when one is found.
bool FindDXGIAdapterForCUDADevice(int inOrdinal, IDXGIAdapter*& ioAdapter, bool inDebug);

// The budget of the local memory of the adapter that drives the CUDA device of inOrdinal, valid only when the
// adapter answers the query; the budget and the adapter's memory go to ioLog.
struct AdapterMemoryBudget {
    bool mValid = false;
    u64 mBudget = 0; // bytes
};
AdapterMemoryBudget QueryAdapterMemoryBudget(int inOrdinal, qelcore::UTF8StringStream& ioLog);

// A Direct3D 11 device and its immediate context on inAdapter (the default hardware adapter when null). Takes
// over the caller's reference to inAdapter.
bool CreateD3D11DeviceOnAdapter(IDXGIAdapter* inAdapter, ID3D11Device** outDevice, ID3D11DeviceContext** outContext);

} // namespace KR
