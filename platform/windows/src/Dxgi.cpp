#include "ComObjects.h"

#include <dxgi1_4.h>

#include <new>

using namespace WindowsStandIn;

namespace {

constexpr UINT kAdapterCount = 1;

class Factory final : public ComObject<IDXGIFactory4> {
public:
    Factory()
        : ComObject(kDXGIFactory, {&IID_IDXGIFactory4, &IID_IDXGIFactory3, &IID_IDXGIFactory2, &IID_IDXGIFactory1,
                                   &IID_IDXGIFactory, &IID_IDXGIObject})
    {
    }

    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT Adapter, IDXGIAdapter1** ppAdapter) override;
};

// An adapter holds a reference to the factory that enumerated it.
class AdapterObject final : public ComObject<IDXGIAdapter1> {
public:
    explicit AdapterObject(IDXGIFactory1* inFactory)
        : ComObject(kDXGIAdapter, {&IID_IDXGIAdapter1, &IID_IDXGIAdapter, &IID_IDXGIObject}), mFactory(inFactory)
    {
        mFactory->AddRef();
    }
    ~AdapterObject() override { mFactory->Release(); }

private:
    IDXGIFactory1* mFactory;
};

HRESULT Factory::EnumAdapters1(UINT Adapter, IDXGIAdapter1** ppAdapter)
{
    if (!ppAdapter)
        return Fail(DXGI_ERROR_INVALID_CALL, "IDXGIFactory1::EnumAdapters1", ERROR_INVALID_PARAMETER,
                    "no place for the adapter");
    *ppAdapter = nullptr;
    if (Adapter >= kAdapterCount)
        return DXGI_ERROR_NOT_FOUND;
    *ppAdapter = new (std::nothrow) AdapterObject(this);
    return *ppAdapter ? S_OK : E_OUTOFMEMORY;
}

bool IsFactoryInterface(REFIID inInterface)
{
    for (IID const* const iid : {&IID_IUnknown, &IID_IDXGIFactory, &IID_IDXGIFactory1, &IID_IDXGIFactory2,
                                 &IID_IDXGIFactory3, &IID_IDXGIFactory4})
        if (*iid == inInterface)
            return true;
    return false;
}

} // namespace

HRESULT WINAPI CreateDXGIFactory2(UINT Flags, REFIID riid, void** ppFactory)
{
    if (!ppFactory)
        return Fail(E_POINTER, __func__, ERROR_INVALID_PARAMETER, "no place for the factory");
    *ppFactory = nullptr;
    if (Flags & ~UINT{DXGI_CREATE_FACTORY_DEBUG})
        return Fail(E_INVALIDARG, __func__, ERROR_INVALID_PARAMETER, "unknown flags " + std::to_string(Flags));
    if (Flags & DXGI_CREATE_FACTORY_DEBUG)
        return DXGI_ERROR_SDK_COMPONENT_MISSING; // no graphics debug layer is installed
    if (!IsFactoryInterface(riid))
        return E_NOINTERFACE;
    auto* const factory = new (std::nothrow) Factory;
    if (!factory)
        return E_OUTOFMEMORY;
    *ppFactory = static_cast<IDXGIFactory4*>(factory);
    return S_OK;
}
