#pragma once
// Media Foundation for one debayer instance and, for a CUDA device, the Direct3D 11 device on the very
// adapter that backs it, with the DXGI device manager that the decoder transform writes its output
// through. Everything runs on the caller's thread; nothing here takes a lock.

#include "raw/prores/ComSupport.h"

#include <Korrin/Device.h>

#include <d3d11.h>
#include <dxgi.h>
#include <mfobjects.h>

namespace ProResRawUtils {

class MFInitializer {
public:
    // Starts Media Foundation; IsInitialized tells whether it did.
    MFInitializer();
    // Ends the start, if there was one, then releases the Direct3D objects.
    ~MFInitializer();
    MFInitializer(MFInitializer const&) = delete;
    MFInitializer& operator=(MFInitializer const&) = delete;

    bool IsInitialized() const { return mMFStarted; }

    // The Direct3D 11 device for inDevice (a CUDA device) and the manager that holds it. A failure leaves
    // nothing behind, so that a later call runs the whole creation again; a second call after success is
    // reported and answers S_FALSE.
    HRESULT CreateDirectXDeviceManager(KR::DevicePtr const& inDevice);
    // S_FALSE, with no device, when no NVIDIA adapter drives inDevice.
    HRESULT CreateD3D11Device(KR::DevicePtr const& inDevice);
    HRESULT CreateDXGIDeviceManager();

    ComRef<ID3D11Device> GetD3D11Device() const { return mD3D11Device; }
    ComRef<IMFDXGIDeviceManager> GetDeviceManager() const { return mDeviceManager; }

    // Drops the Direct3D objects (when a device was made) and forgets the start; the destructor still
    // ends it.
    void ReleaseResources();

private:
    void ReleaseDirectX();

    bool mMFStarted = false;
    // Destroyed in the reverse order: factory, adapter, manager, context, device.
    ComRef<ID3D11Device> mD3D11Device;
    ComRef<ID3D11DeviceContext> mD3D11Context;
    ComRef<IMFDXGIDeviceManager> mDeviceManager;
    ComRef<IDXGIAdapter> mDXGIAdapter;
    ComRef<IDXGIFactory> mDXGIFactory;
    bool mShutdownOwed = false; // a successful start, which the destructor ends
};

} // namespace ProResRawUtils
