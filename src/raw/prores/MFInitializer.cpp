/*
 * Starts Media Foundation and builds the Direct3D 11 device and DXGI manager for one CUDA device.
 * CreateDirectXDeviceManager is the entry for the second part: it finds the adapter behind the
 * CUDA ordinal, creates the device there and hands it to a new manager. The presence of
 * mD3D11Device marks the set-up as done, which is why failures go through ReleaseDirectX. The
 * start of Media Foundation is tracked apart from this, in two flags.
 */
#include "raw/prores/MFInitializer.h"

#include "core/config/Trace.h"

#include <cuda_d3d11_interop.h>

#include <d3d10.h>
#include <mfapi.h>

#include <cstdint>

namespace ProResRawUtils {
namespace {

constexpr char const* kCategory = "MFInitializer";
constexpr UINT kVendorNVIDIA = 0x10DE;
constexpr D3D_FEATURE_LEVEL kFeatureLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                D3D_FEATURE_LEVEL_10_0};

// Whether the adapter is an NVIDIA one that drives the CUDA device of ordinal inOrdinal.
bool DrivesDevice(IDXGIAdapter* inAdapter, std::int32_t inOrdinal)
{
    DXGI_ADAPTER_DESC desc{};
    if (FAILED(inAdapter->GetDesc(&desc)) || desc.VendorId != kVendorNVIDIA)
        return false;
    // The vendor test comes first, so CUDA is asked about NVIDIA adapters only. One that CUDA does
    // not know fails the call and is passed over.
    int cudaDevice = -1;
    return cudaD3D11GetDevice(&cudaDevice, inAdapter) == cudaSuccess && cudaDevice == inOrdinal;
}

} // namespace

MFInitializer::MFInitializer()
{
    mMFStarted = MFStartup(MF_VERSION, MFSTARTUP_LITE) >= 0;
    // Kept apart from mMFStarted, which ReleaseResources clears while the shutdown is still due.
    mShutdownOwed = mMFStarted;
}

MFInitializer::~MFInitializer()
{
    if (mShutdownOwed)
        MFShutdown();
}

HRESULT MFInitializer::CreateD3D11Device(KR::DevicePtr const& inDevice)
{
    if (HRESULT const hr = CreateDXGIFactory(IID_IDXGIFactory, mDXGIFactory.Out()); FAILED(hr)) {
        KR_TRACE(kCategory, 5, "CreateDXGIFactory failed, hr = 0x" << Hex{hr} << KR::TraceEndl);
        return hr;
    }
    // For a CUDA device the handle is the ordinal itself carried in a pointer, so it is converted
    // and not dereferenced.
    auto const ordinal = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(inDevice->GetDeviceHandle()));
    ComRef<IDXGIAdapter> taken;
    for (UINT index = 0; !taken; ++index) {
        ComRef<IDXGIAdapter> adapter;
        // Past the last adapter the factory answers DXGI_ERROR_NOT_FOUND; any other failure ends the walk too.
        if (FAILED(mDXGIFactory->EnumAdapters(index, adapter.OutTyped())) || !adapter)
            break;
        if (DrivesDevice(adapter.Get(), ordinal))
            taken = adapter;
    }
    mDXGIAdapter = taken;
    if (!mDXGIAdapter) {
        KR_TRACE(kCategory, 5, "mDXGIAdapter is NULL, ProResRaw is only supported on NVIDIA" << KR::TraceEndl);
        return S_FALSE;
    }
    // An explicit adapter requires the UNKNOWN driver type; with HARDWARE the call would be
    // refused. The feature levels are tried in array order, highest first.
    HRESULT const hr = D3D11CreateDevice(mDXGIAdapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, kFeatureLevels,
                                         static_cast<UINT>(std::size(kFeatureLevels)), D3D11_SDK_VERSION,
                                         mD3D11Device.OutTyped(), nullptr, mD3D11Context.OutTyped());
    if (mD3D11Context) {
        // Media Foundation may use the device from its own threads while the caller does too, so
        // the context has to serialise its calls.
        if (ComRef<ID3D10Multithread> const multithread = mD3D11Context.Query<ID3D10Multithread>(IID_ID3D10Multithread))
            multithread->SetMultithreadProtected(TRUE);
    }
    return hr;
}

HRESULT MFInitializer::CreateDXGIDeviceManager()
{
    UINT resetToken = 0;
    if (HRESULT const hr = MFCreateDXGIDeviceManager(&resetToken, mDeviceManager.OutTyped()); FAILED(hr)) {
        KR_TRACE("MFDecoder", 5, "MFCreateDXGIDeviceManager failed, hr = 0x" << Hex{hr} << KR::TraceEndl);
        return hr;
    }
    // The token from the creation call proves the right to set the manager's device.
    HRESULT const hr = mDeviceManager->ResetDevice(mD3D11Device.Get(), resetToken);
    if (FAILED(hr))
        KR_TRACE("MFDecoder", 5, "ResetDevice failed, hr = 0x" << Hex{hr} << KR::TraceEndl);
    return hr;
}

HRESULT MFInitializer::CreateDirectXDeviceManager(KR::DevicePtr const& inDevice)
{
    if (mD3D11Device) {
        KR_ASSERT_AS("0", false, " D3D11 device already created ");
        return S_FALSE;
    }
    // Only negative codes stop here. S_FALSE goes on, and the result of the manager step then
    // decides.
    if (HRESULT const hr = CreateD3D11Device(inDevice); hr < 0) {
        ReleaseDirectX();
        return hr;
    }
    HRESULT const hr = CreateDXGIDeviceManager();
    if (hr < 0) {
        // A device kept from here would make the next call report success without a manager.
        ReleaseDirectX();
        return hr;
    }
    KR_TRACE("ProResRaw", 7, "CreateDirectXDeviceManager Successful " << KR::TraceEndl);
    return hr;
}

void MFInitializer::ReleaseResources()
{
    if (mMFStarted && mD3D11Device)
        ReleaseDirectX();
    mMFStarted = false;
}

void MFInitializer::ReleaseDirectX()
{
    mD3D11Device.Reset();
    mD3D11Context.Reset();
    mDeviceManager.Reset();
    mDXGIAdapter.Reset();
    mDXGIFactory.Reset();
}

} // namespace ProResRawUtils
