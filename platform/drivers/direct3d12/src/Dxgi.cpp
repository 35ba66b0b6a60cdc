// The driver's DXGI factory: the adapters of its configuration, in order of GPU preference.
#include "Device.h"

#include <boost/locale/encoding_utf.hpp>

#include <algorithm>
#include <map>

namespace KorrinD3D12 {
namespace {

class Factory;

// An adapter keeps its factory alive, as on Windows.
class Adapter final : public Object<IDXGIAdapter1> {
public:
    Adapter(IDXGIFactory6* inFactory, AdapterConfig inConfig, UINT inIndex);
    ~Adapter() override;

    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* pDesc) override;
    AdapterConfig const& Config() const { return mConfig; }

private:
    // Holds a reference, taken by AddRef in the constructor and given back in the destructor.
    IDXGIFactory6* mFactory;
    AdapterConfig mConfig;
    UINT mIndex;
};

// Lets FindAdapter recognise the driver's own adapters by address, without calling or casting a
// pointer it does not know. The entries own nothing; each adapter adds and removes itself.
struct Registry {
    std::mutex mMutex;
    std::map<IUnknown const*, Adapter*> mAdapters; // by IUnknown
};

// Never destroyed, so an adapter released during static destruction still finds it.
Registry& GetRegistry()
{
    static Registry* sRegistry = new Registry;
    return *sRegistry;
}

class Factory final : public Object<IDXGIFactory6> {
public:
    Factory()
        : Object("DXGI factory", {IID_IDXGIFactory6, IID_IDXGIFactory5, IID_IDXGIFactory4, IID_IDXGIFactory3,
                                  IID_IDXGIFactory2, IID_IDXGIFactory1, IID_IDXGIFactory, IID_IDXGIObject}),
          mAdapters(Adapters())
    {
    }

    // Forwards, so these calls are counted, and can be made to fail, under
    // "EnumAdapterByGpuPreference".
    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT Adapter, IDXGIAdapter1** ppAdapter) override
    {
        return EnumAdapterByGpuPreference(Adapter, DXGI_GPU_PREFERENCE_UNSPECIFIED, IID_IDXGIAdapter1,
                                          reinterpret_cast<void**>(ppAdapter));
    }

    HRESULT STDMETHODCALLTYPE EnumAdapterByGpuPreference(UINT Adapter, DXGI_GPU_PREFERENCE GpuPreference, REFIID riid,
                                                         void** ppvAdapter) override
    {
        if (!ppvAdapter)
            return DXGI_ERROR_INVALID_CALL;
        *ppvAdapter = nullptr;
        // The preference is only checked for range. Each valid value gets the same order, that of
        // the configuration.
        if (GpuPreference > DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE)
            return DXGI_ERROR_INVALID_CALL;
        if (HRESULT const injected = Injected("EnumAdapterByGpuPreference"))
            return injected;
        // Ends a caller's enumeration loop: with two adapters, index 2 is the first not found.
        if (Adapter >= mAdapters.size())
            return DXGI_ERROR_NOT_FOUND;
        // The parameter Adapter hides the class, hence "class Adapter". Each call makes a new
        // object, so asking twice for one index gives two adapters with the same LUID.
        return HandOut(new class Adapter(this, mAdapters[Adapter], Adapter), riid, ppvAdapter);
    }

private:
    std::vector<AdapterConfig> mAdapters; // as configured when the factory was made
};

Adapter::Adapter(IDXGIFactory6* inFactory, AdapterConfig inConfig, UINT inIndex)
    : Object("DXGI adapter", {IID_IDXGIAdapter1, IID_IDXGIAdapter, IID_IDXGIObject}), mFactory(inFactory),
      mConfig(std::move(inConfig)), mIndex(inIndex)
{
    Rename(mConfig.mName);
    mFactory->AddRef();
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    // Done last, when mConfig is complete, since another thread can find the adapter from here on.
    // The destructor has to erase with the same cast, or the key could differ.
    registry.mAdapters[static_cast<IDXGIAdapter1*>(this)] = this;
}

Adapter::~Adapter()
{
    {
        // Leaves the registry before anything is torn down, so FindAdapter cannot return a dying
        // adapter. The inner scope frees the lock before the factory is released, which may
        // destroy the factory.
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mMutex);
        registry.mAdapters.erase(static_cast<IDXGIAdapter1*>(this));
    }
    mFactory->Release();
}

HRESULT Adapter::GetDesc1(DXGI_ADAPTER_DESC1* pDesc)
{
    if (!pDesc)
        return E_INVALIDARG;
    if (HRESULT const injected = Injected("GetDesc1"))
        return injected;
    *pDesc = {};
    std::wstring const name = boost::locale::conv::utf_to_utf<wchar_t>(mConfig.mName);
    // Longer names are cut one short of the limit, which leaves the last element at the zero set
    // above as terminator.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), DXGI_MAX_ADAPTER_DESCRIPTION - 1), pDesc->Description);
    pDesc->VendorId = 0x1414; // the system's own vendor: the name tells the kind
    // The index keeps adapters of one factory apart: index 1 gives device 0x4B53 and, below, the
    // low LUID part 0x4B520001.
    pDesc->DeviceId = 0x4B52 + mIndex;
    pDesc->DedicatedVideoMemory = mConfig.mMemory;
    pDesc->SharedSystemMemory = mConfig.mMemory;
    pDesc->AdapterLuid = {0x4B520000u + mIndex, 0};
    pDesc->Flags = mConfig.mSoftware ? DXGI_ADAPTER_FLAG_SOFTWARE : DXGI_ADAPTER_FLAG_NONE;
    return S_OK;
}

bool IsFactoryInterface(REFIID inInterface)
{
    for (IID const* iid : {&IID_IUnknown, &IID_IDXGIFactory, &IID_IDXGIFactory1, &IID_IDXGIFactory2, &IID_IDXGIFactory3,
                           &IID_IDXGIFactory4, &IID_IDXGIFactory5, &IID_IDXGIFactory6})
        if (*iid == inInterface)
            return true;
    return false;
}

} // namespace

// Null, or a pointer that is not a registered adapter, gives nullptr. The result points into the
// adapter and the lock is gone on return, so the caller must hold a reference to the adapter while
// using it.
AdapterConfig const* FindAdapter(IUnknown* inAdapter)
{
    if (!inAdapter)
        return nullptr;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    auto const adapter = registry.mAdapters.find(inAdapter);
    return adapter == registry.mAdapters.end() ? nullptr : &adapter->second->Config();
}

} // namespace KorrinD3D12

using namespace KorrinD3D12;

HRESULT WINAPI CreateDXGIFactory2(UINT Flags, REFIID riid, void** ppFactory)
{
    if (!ppFactory)
        return E_POINTER;
    *ppFactory = nullptr;
    if (Flags & ~UINT{DXGI_CREATE_FACTORY_DEBUG})
        return E_INVALIDARG;
    if (!IsFactoryInterface(riid))
        return E_NOINTERFACE;
    // Asked after the argument checks, so a call with bad arguments neither counts nor uses up a
    // pending failure.
    if (HRESULT const injected = Injected("CreateDXGIFactory2"))
        return injected;
    return Creating([&] { return HandOut(new Factory, riid, ppFactory); });
}
