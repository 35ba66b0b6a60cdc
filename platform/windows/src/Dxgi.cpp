/*
 * Provides a DXGI factory and the one display adapter that it enumerates. The CreateDXGIFactory
 * functions check the flags and the interface and return a new factory; the other enumeration
 * methods go through its EnumAdapters1, which makes a new adapter object on each success. The
 * adapter's descriptions and memory figures are worked out anew at every query, from the
 * environment and from whether the CUDA driver can be loaded, so nothing is cached between calls.
 */
#include "ComObjects.h"

#include <dxgi1_6.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <new>

using namespace WindowsStandIn;

namespace {

constexpr UINT kAdapterCount = 1;
constexpr UINT kNvidiaVendor = 0x10DE;
// The same for every adapter object, so two enumerations give different pointers but descriptions
// with one identifier.
constexpr DWORD kAdapterLuid = 0x4B52; // the adapter's locally unique identifier, low part
constexpr wchar_t kAdapterName[] = L"Korrin display adapter";

class Factory final : public ComObject<IDXGIFactory6> {
public:
    Factory()
        : ComObject(kDXGIFactory, {&IID_IDXGIFactory6, &IID_IDXGIFactory5, &IID_IDXGIFactory4, &IID_IDXGIFactory3,
                                   &IID_IDXGIFactory2, &IID_IDXGIFactory1, &IID_IDXGIFactory, &IID_IDXGIObject})
    {
    }

    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT Adapter, IDXGIAdapter** ppAdapter) override;
    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT Adapter, IDXGIAdapter1** ppAdapter) override;
    HRESULT STDMETHODCALLTYPE EnumAdapterByGpuPreference(UINT Adapter, DXGI_GPU_PREFERENCE GpuPreference, REFIID riid,
                                                         void** ppvAdapter) override;
};

// An adapter holds a reference to the factory that enumerated it.
class AdapterObject final : public ComObject<IDXGIAdapter4> {
public:
    explicit AdapterObject(IDXGIFactory1* inFactory)
        : ComObject(kDXGIAdapter, {&IID_IDXGIAdapter4, &IID_IDXGIAdapter3, &IID_IDXGIAdapter2, &IID_IDXGIAdapter1,
                                   &IID_IDXGIAdapter, &IID_IDXGIObject}),
          mFactory(inFactory)
    {
        mFactory->AddRef();
    }
    ~AdapterObject() override { mFactory->Release(); }

    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* pDesc) override;
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* pDesc) override;
    HRESULT STDMETHODCALLTYPE GetDesc2(DXGI_ADAPTER_DESC2* pDesc) override;
    HRESULT STDMETHODCALLTYPE QueryVideoMemoryInfo(UINT NodeIndex, DXGI_MEMORY_SEGMENT_GROUP MemorySegmentGroup,
                                                   DXGI_QUERY_VIDEO_MEMORY_INFO* pVideoMemoryInfo) override;

private:
    IDXGIFactory1* mFactory;
};

// The adapter's memory in bytes: KORRIN_DXGI_ADAPTER_MEMORY "<dedicated MiB>,<budget MiB>", else 4096 and 3584.
struct AdapterMemory {
    UINT64 mDedicated = UINT64{4096} << 20;
    UINT64 mBudget = UINT64{3584} << 20;
};

AdapterMemory ReadAdapterMemory()
{
    AdapterMemory memory;
    char const* const text = std::getenv("KORRIN_DXGI_ADAPTER_MEMORY");
    unsigned long long dedicated = 0, budget = 0;
    // Both numbers must be read, and the budget may not exceed the dedicated memory. "2048,1024"
    // gives 2147483648 and 1073741824 bytes; "1024,2048" and "2048" are reported and leave the
    // defaults. An unset variable leaves them without a report.
    if (text && std::sscanf(text, "%llu,%llu", &dedicated, &budget) == 2 && budget <= dedicated)
        memory = {dedicated << 20, budget << 20};
    else if (text)
        ReportMisuse("KORRIN_DXGI_ADAPTER_MEMORY",
                     std::string("\"") + text + "\" is not \"<dedicated MiB>,<budget MiB>\"");
    return memory;
}

// The vendor is the one of the CUDA driver while one can be loaded: its device drives this adapter.
UINT AdapterVendor()
{
    // Loading is only a test of presence. FreeLibrary gives back the reference taken here, so the
    // library does not stay loaded on account of this call.
    HMODULE const driver = LoadLibraryW(L"nvcuda.dll");
    if (!driver)
        return 0;
    FreeLibrary(driver);
    return kNvidiaVendor;
}

// A template because the three description structures are unrelated types that share the names of
// the fields set here. Fields that are not set stay zero from the first assignment.
template <class Description>
void Describe(Description& outDesc)
{
    outDesc = {};
    // One place less than the array has is copied, so the last character keeps its zero from the
    // clearing above and the text is terminated whatever the length of the name.
    std::wcsncpy(outDesc.Description, kAdapterName, DXGI_MAX_ADAPTER_DESCRIPTION - 1);
    outDesc.VendorId = AdapterVendor();
    outDesc.DedicatedVideoMemory = static_cast<size_t>(ReadAdapterMemory().mDedicated);
    outDesc.AdapterLuid = {kAdapterLuid, 0};
}

HRESULT AdapterObject::GetDesc(DXGI_ADAPTER_DESC* pDesc)
{
    if (!pDesc)
        return Fail(E_INVALIDARG, "IDXGIAdapter::GetDesc", ERROR_INVALID_PARAMETER, "no place for the description");
    Describe(*pDesc);
    return S_OK;
}

HRESULT AdapterObject::GetDesc1(DXGI_ADAPTER_DESC1* pDesc)
{
    if (!pDesc)
        return Fail(E_INVALIDARG, "IDXGIAdapter1::GetDesc1", ERROR_INVALID_PARAMETER, "no place for the description");
    Describe(*pDesc);
    return S_OK;
}

HRESULT AdapterObject::GetDesc2(DXGI_ADAPTER_DESC2* pDesc)
{
    if (!pDesc)
        return Fail(E_INVALIDARG, "IDXGIAdapter2::GetDesc2", ERROR_INVALID_PARAMETER, "no place for the description");
    Describe(*pDesc);
    return S_OK;
}

// Nothing of the adapter's memory is in use: the devices on it are software devices with memory of their own.
HRESULT AdapterObject::QueryVideoMemoryInfo(UINT NodeIndex, DXGI_MEMORY_SEGMENT_GROUP MemorySegmentGroup,
                                            DXGI_QUERY_VIDEO_MEMORY_INFO* pVideoMemoryInfo)
{
    char const* const function = "IDXGIAdapter3::QueryVideoMemoryInfo";
    if (!pVideoMemoryInfo)
        return Fail(E_INVALIDARG, function, ERROR_INVALID_PARAMETER, "no place for the information");
    // Only node 0 exists, and the two known segment groups are the range taken. A failed query
    // leaves the caller's structure untouched.
    if (NodeIndex != 0 || MemorySegmentGroup > DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL)
        return Fail(E_INVALIDARG, function, ERROR_INVALID_PARAMETER,
                    "node " + std::to_string(NodeIndex) + ", segment group " + std::to_string(MemorySegmentGroup));
    AdapterMemory const memory = ReadAdapterMemory();
    bool const local = MemorySegmentGroup == DXGI_MEMORY_SEGMENT_GROUP_LOCAL;
    *pVideoMemoryInfo = {};
    // By default the local group has a budget of 3584 MiB, of which half, 1792 MiB, can be
    // reserved. The non-local group has 0 for both. Current usage and reservation stay zero from
    // the clearing above.
    pVideoMemoryInfo->Budget = local ? memory.mBudget : 0;
    pVideoMemoryInfo->AvailableForReservation = pVideoMemoryInfo->Budget / 2;
    return S_OK;
}

HRESULT Factory::EnumAdapters(UINT Adapter, IDXGIAdapter** ppAdapter)
{
    if (!ppAdapter)
        return Fail(DXGI_ERROR_INVALID_CALL, "IDXGIFactory::EnumAdapters", ERROR_INVALID_PARAMETER,
                    "no place for the adapter");
    // A local of the newer type is needed because a pointer to IDXGIAdapter* does not convert to a
    // pointer to IDXGIAdapter1*. It stays null on failure, so the caller's pointer is cleared too.
    IDXGIAdapter1* adapter = nullptr;
    HRESULT const result = EnumAdapters1(Adapter, &adapter);
    *ppAdapter = adapter;
    return result;
}

HRESULT Factory::EnumAdapters1(UINT Adapter, IDXGIAdapter1** ppAdapter)
{
    if (!ppAdapter)
        return Fail(DXGI_ERROR_INVALID_CALL, "IDXGIFactory1::EnumAdapters1", ERROR_INVALID_PARAMETER,
                    "no place for the adapter");
    *ppAdapter = nullptr;
    // Index 0 is the only one that exists. Asking for index 1 is how a caller's loop finds the end
    // of the list, so it is answered with the plain result code and no message.
    if (Adapter >= kAdapterCount)
        return DXGI_ERROR_NOT_FOUND;
    *ppAdapter = new (std::nothrow) AdapterObject(this);
    return *ppAdapter ? S_OK : E_OUTOFMEMORY;
}

// With one adapter every preference gives the same order.
HRESULT Factory::EnumAdapterByGpuPreference(UINT Adapter, DXGI_GPU_PREFERENCE GpuPreference, REFIID riid,
                                            void** ppvAdapter)
{
    char const* const function = "IDXGIFactory6::EnumAdapterByGpuPreference";
    if (!ppvAdapter)
        return Fail(DXGI_ERROR_INVALID_CALL, function, ERROR_INVALID_PARAMETER, "no place for the adapter");
    *ppvAdapter = nullptr;
    if (GpuPreference > DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE)
        return Fail(E_INVALIDARG, function, ERROR_INVALID_PARAMETER,
                    "unknown GPU preference " + std::to_string(GpuPreference));
    IDXGIAdapter1* adapter = nullptr;
    // The index is checked here too, so a loop over this method ends with DXGI_ERROR_NOT_FOUND
    // like one over EnumAdapters1.
    if (HRESULT const result = EnumAdapters1(Adapter, &adapter); FAILED(result))
        return result;
    // On success QueryInterface adds the caller's reference, and the release drops the one from
    // the enumeration. If the interface is not supported, that release is the last one and
    // destroys the adapter.
    HRESULT const result = adapter->QueryInterface(riid, ppvAdapter);
    adapter->Release();
    return result;
}

bool IsFactoryInterface(REFIID inInterface)
{
    for (IID const* const iid : {&IID_IUnknown, &IID_IDXGIFactory, &IID_IDXGIFactory1, &IID_IDXGIFactory2,
                                 &IID_IDXGIFactory3, &IID_IDXGIFactory4, &IID_IDXGIFactory5, &IID_IDXGIFactory6})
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
    // Checked before the factory is made, so a refused request allocates nothing.
    if (!IsFactoryInterface(riid))
        return E_NOINTERFACE;
    auto* const factory = new (std::nothrow) Factory;
    if (!factory)
        return E_OUTOFMEMORY;
    *ppFactory = static_cast<IDXGIFactory6*>(factory);
    return S_OK;
}

HRESULT WINAPI CreateDXGIFactory(REFIID riid, void** ppFactory)
{
    if (!ppFactory)
        return Fail(E_POINTER, __func__, ERROR_INVALID_PARAMETER, "no place for the factory");
    *ppFactory = nullptr;
    // This older entry point takes only the first factory interface or IUnknown. A request for
    // IDXGIFactory1 or later gets E_NOINTERFACE here, although CreateDXGIFactory2 would accept it.
    if (riid != IID_IUnknown && riid != IID_IDXGIFactory)
        return E_NOINTERFACE;
    return CreateDXGIFactory2(0, riid, ppFactory);
}
