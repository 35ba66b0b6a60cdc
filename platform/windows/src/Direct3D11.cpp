/*
 * Provides Direct3D 11 devices, immediate contexts and 2D textures whose texels lie in ordinary
 * process memory. D3D11CreateDevice checks its arguments, picks a feature level and an adapter,
 * and makes a device and, if asked, its context. The device's CreateTexture2D checks a
 * description, makes the texture and copies the initial rows into it. References point one way,
 * from texture and context to device and from device to adapter, so an object outlives those made
 * from it being in use. GetD3D11TextureStorage gives other code direct access to a texture's
 * memory.
 */
#include "ComObjects.h"

#include <d3d10.h>
#include <d3d11.h>
#include <dxgi1_4.h>

#include <WindowsStandIn/DriverQueries.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

using namespace WindowsStandIn;

namespace {

constexpr UINT kKnownFlags =
    D3D11_CREATE_DEVICE_SINGLETHREADED | D3D11_CREATE_DEVICE_DEBUG | D3D11_CREATE_DEVICE_SWITCH_TO_REF |
    D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS | D3D11_CREATE_DEVICE_BGRA_SUPPORT;
constexpr D3D_FEATURE_LEVEL kAllLevels[] = {D3D_FEATURE_LEVEL_9_1,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_3,
                                            D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_11_0,
                                            D3D_FEATURE_LEVEL_11_1};
constexpr D3D_FEATURE_LEVEL kDefaultLevel = D3D_FEATURE_LEVEL_11_0;
constexpr UINT kMaxTextureSize = 16384;    // texels, the limit of feature level 11
constexpr std::size_t kRowAlignment = 256; // bytes
constexpr UINT kKnownBindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET | D3D11_BIND_UNORDERED_ACCESS;

// Bytes of one texel, 0 for a format that textures here do not take.
std::size_t TexelBytes(DXGI_FORMAT inFormat)
{
    switch (inFormat) {
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        return 16;
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_R16G16B16A16_UINT:
    case DXGI_FORMAT_R32G32_FLOAT:
        return 8;
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R16G16_UNORM:
    case DXGI_FORMAT_R32_FLOAT:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
        return 4;
    case DXGI_FORMAT_R8G8_UNORM:
        return 2;
    case DXGI_FORMAT_R8_UNORM:
        return 1;
    case DXGI_FORMAT_UNKNOWN:
        break;
    }
    return 0;
}

// A texture holds a reference to its device and keeps its texels in rows aligned to kRowAlignment.
class TextureObject final : public ComObject<ID3D11Texture2D> {
public:
    // The row pitch is the row size rounded up to the next multiple of 256: 100 texels of 4 bytes
    // take 400 bytes, and (400 + 255) / 256 * 256 gives 512. With 50 rows the texture takes 25600
    // bytes. The vector starts zeroed, so a texture without initial data reads as zeros.
    TextureObject(ID3D11Device* inDevice, D3D11_TEXTURE2D_DESC const& inDesc)
        : ComObject(kD3D11Texture2D, {&IID_ID3D11Texture2D, &IID_ID3D11Resource, &IID_ID3D11DeviceChild}),
          mDevice(inDevice), mDesc(inDesc),
          mRowPitch((inDesc.Width * TexelBytes(inDesc.Format) + kRowAlignment - 1) / kRowAlignment * kRowAlignment),
          mTexels(mRowPitch * inDesc.Height)
    {
        mDevice->AddRef();
    }
    ~TextureObject() override { mDevice->Release(); }

    void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION* pResourceDimension) override
    {
        if (pResourceDimension)
            *pResourceDimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
    }
    void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* pDesc) override
    {
        if (pDesc)
            *pDesc = mDesc;
    }

    // Needs data that CheckTexture has accepted: a source pitch of at least one texel row, and a
    // non-null pSysMem. Source and destination advance by their own pitches, while only the texels
    // of a row are copied, so the padding of each stored row stays zero.
    void Fill(D3D11_SUBRESOURCE_DATA const& inData)
    {
        std::size_t const rowBytes = mDesc.Width * TexelBytes(mDesc.Format);
        for (UINT y = 0; y < mDesc.Height; ++y)
            std::memcpy(mTexels.data() + y * mRowPitch,
                        static_cast<std::byte const*>(inData.pSysMem) + std::size_t{y} * inData.SysMemPitch, rowBytes);
    }
    // The pointer leads into mTexels, which is never resized, so it stays valid for as long as the
    // texture lives. No reference is taken for it.
    D3D11TextureStorage Storage()
    {
        return {mTexels.data(), mRowPitch, mDesc.Width, mDesc.Height, static_cast<unsigned>(mDesc.Format)};
    }

private:
    ID3D11Device* mDevice;
    D3D11_TEXTURE2D_DESC const mDesc;
    // Must stay declared before mTexels: members are initialized in the order of declaration, and
    // the size of mTexels is computed from this one.
    std::size_t const mRowPitch; // bytes
    std::vector<std::byte> mTexels;
};

// The part of a texture's description that the call refuses, or an empty text.
std::string CheckTexture(D3D11_TEXTURE2D_DESC const& inDesc, D3D11_SUBRESOURCE_DATA const* inData)
{
    if (inDesc.Width == 0 || inDesc.Height == 0 || inDesc.Width > kMaxTextureSize || inDesc.Height > kMaxTextureSize)
        return "a size of " + std::to_string(inDesc.Width) + "x" + std::to_string(inDesc.Height) + " texels";
    if (TexelBytes(inDesc.Format) == 0)
        return "format " + std::to_string(inDesc.Format) + " is not one that textures here take";
    if (inDesc.MipLevels != 1 || inDesc.ArraySize != 1)
        return "textures here have one mip level and one array slice";
    if (inDesc.SampleDesc.Count != 1 || inDesc.SampleDesc.Quality != 0)
        return "textures here are not multisampled";
    if (inDesc.Usage != D3D11_USAGE_DEFAULT && inDesc.Usage != D3D11_USAGE_IMMUTABLE)
        return "textures here have default or immutable usage";
    // Nothing can write an immutable texture after its creation, so one without data would be of
    // no use; a default texture may come without.
    if (inDesc.Usage == D3D11_USAGE_IMMUTABLE && (!inData || !inData->pSysMem))
        return "an immutable texture needs its initial data";
    if (inDesc.CPUAccessFlags != 0)
        return "a texture of default or immutable usage has no CPU access";
    if (inDesc.BindFlags & ~kKnownBindFlags)
        return "unknown bind flags " + std::to_string(inDesc.BindFlags);
    if (inDesc.MiscFlags & ~UINT{D3D11_RESOURCE_MISC_SHARED})
        return "unknown miscellaneous flags " + std::to_string(inDesc.MiscFlags);
    // A row of 100 texels of 4 bytes needs a pitch of 400 or more; 399 is refused, because Fill
    // would read past the end of a source row. A larger pitch means padded source rows and is
    // fine.
    if (inData && inData->pSysMem && inData->SysMemPitch < inDesc.Width * TexelBytes(inDesc.Format))
        return "initial rows of " + std::to_string(inData->SysMemPitch) + " bytes are shorter than a texture row";
    return {};
}

// A device holds a reference to its adapter.
class DeviceObject final : public ComObject<ID3D11Device> {
public:
    explicit DeviceObject(IDXGIAdapter* inAdapter) : ComObject(kD3D11Device, {&IID_ID3D11Device}), mAdapter(inAdapter)
    {
        mAdapter->AddRef();
    }
    ~DeviceObject() override { mAdapter->Release(); }

    HRESULT STDMETHODCALLTYPE CreateTexture2D(D3D11_TEXTURE2D_DESC const* pDesc,
                                              D3D11_SUBRESOURCE_DATA const* pInitialData,
                                              ID3D11Texture2D** ppTexture2D) override
    {
        // Cleared before any check, so the caller finds null after each failure.
        if (ppTexture2D)
            *ppTexture2D = nullptr;
        if (!pDesc)
            return Fail(E_INVALIDARG, "ID3D11Device::CreateTexture2D", ERROR_INVALID_PARAMETER, "no description");
        std::string const refused = CheckTexture(*pDesc, pInitialData);
        if (!refused.empty())
            return Fail(E_INVALIDARG, "ID3D11Device::CreateTexture2D", ERROR_INVALID_PARAMETER, refused);
        // Without a place for the texture the call only validates: S_FALSE says that the
        // description and data would have been accepted.
        if (!ppTexture2D)
            return S_FALSE;
        // A new object starts with one reference, which passes to the caller, so no AddRef
        // follows.
        auto* const texture = new (std::nothrow) TextureObject(this, *pDesc);
        if (!texture)
            return E_OUTOFMEMORY;
        if (pInitialData && pInitialData->pSysMem)
            texture->Fill(*pInitialData);
        *ppTexture2D = texture;
        return S_OK;
    }

private:
    IDXGIAdapter* mAdapter;
};

// The immediate context holds a reference to its device.
// It also answers for its multithread protection, which it only records: every call here is safe.
class ContextObject final : public ComObject<ID3D11DeviceContext>, public ID3D10Multithread {
public:
    explicit ContextObject(ID3D11Device* inDevice)
        : ComObject(kD3D11DeviceContext, {&IID_ID3D11DeviceContext, &IID_ID3D11DeviceChild}), mDevice(inDevice)
    {
        mDevice->AddRef();
    }
    ~ContextObject() override { mDevice->Release(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override
    {
        // This interface is answered here because it lies in the second base: the cast moves the
        // pointer to that part of the object. All other requests, IUnknown among them, go to
        // ComObject.
        if (ppvObject && riid == IID_ID3D10Multithread) {
            AddReference();
            *ppvObject = static_cast<ID3D10Multithread*>(this);
            return S_OK;
        }
        return ComObject::QueryInterface(riid, ppvObject);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

    void STDMETHODCALLTYPE Enter() override {}
    void STDMETHODCALLTYPE Leave() override {}
    // The exchange sets the new value and returns the previous one in one atomic step, as callers
    // that restore the old setting need.
    BOOL STDMETHODCALLTYPE SetMultithreadProtected(BOOL bMTProtect) override { return mProtected.exchange(bMTProtect); }
    BOOL STDMETHODCALLTYPE GetMultithreadProtected() override { return mProtected.load(); }

private:
    ID3D11Device* mDevice;
    std::atomic<BOOL> mProtected{FALSE};
};

// The argument that the call refuses, or an empty text. Without an adapter only the hardware driver type
// is taken: it means the default adapter.
std::string CheckArguments(IDXGIAdapter* inAdapter, D3D_DRIVER_TYPE inDriverType, HMODULE inSoftware, UINT inFlags,
                           D3D_FEATURE_LEVEL const* inLevels, UINT inLevelCount, UINT inSdkVersion)
{
    if (!inAdapter && inDriverType != D3D_DRIVER_TYPE_HARDWARE)
        return "without an adapter the driver type must be D3D_DRIVER_TYPE_HARDWARE (this system has no other)";
    // The adapter is looked up before anything is called on it, so a pointer that is not a known
    // adapter ends in a message.
    if (inAdapter && !FindComObject(inAdapter, kDXGIAdapter))
        return "the adapter " + HandleText(inAdapter) + " is not a live DXGI adapter (this system has no other)";
    // The adapter and the driver type exclude each other: null goes with HARDWARE, an adapter goes
    // with UNKNOWN, and other pairings are refused.
    if (inAdapter && inDriverType != D3D_DRIVER_TYPE_UNKNOWN)
        return "with an adapter the driver type must be D3D_DRIVER_TYPE_UNKNOWN";
    if (inSoftware)
        return "a software module needs D3D_DRIVER_TYPE_SOFTWARE";
    if (inFlags & ~kKnownFlags)
        return "unknown flags " + std::to_string(inFlags);
    if (inSdkVersion != D3D11_SDK_VERSION)
        return "SDK version " + std::to_string(inSdkVersion) + " is not D3D11_SDK_VERSION";
    if (!inLevels && inLevelCount)
        return "a count of feature levels without a list";
    // Each level in the list is checked, not just the first one that the device will take. A list
    // with a count of 0 passes and later leads to the default level.
    for (UINT i = 0; inLevels && i < inLevelCount; ++i)
        if (std::find(std::begin(kAllLevels), std::end(kAllLevels), inLevels[i]) == std::end(kAllLevels))
            return "feature level " + std::to_string(inLevels[i]) + " is not one of Direct3D 11";
    return {};
}

// The system's first adapter, with one reference for the caller; null when the factory fails.
IDXGIAdapter* DefaultAdapter()
{
    IDXGIFactory4* factory = nullptr;
    if (FAILED(CreateDXGIFactory2(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&factory))))
        return nullptr;
    IDXGIAdapter1* adapter = nullptr;
    // The result needs no check, since EnumAdapters1 leaves the pointer null on failure. The
    // factory can be released right after, because the adapter holds its own reference to it.
    factory->EnumAdapters1(0, &adapter);
    factory->Release();
    return adapter;
}

} // namespace

namespace WindowsStandIn {

bool GetD3D11TextureStorage(void const* inTexture, D3D11TextureStorage& outStorage)
{
    // A pointer that is no live texture gives null here, and the cast keeps it null; the call then
    // returns false and leaves outStorage as it was. The caller must keep the texture alive while
    // it uses the storage, as no reference is added.
    auto* const texture = dynamic_cast<TextureObject*>(FindComObject(inTexture, kD3D11Texture2D));
    if (!texture)
        return false;
    outStorage = texture->Storage();
    return true;
}

} // namespace WindowsStandIn

HRESULT WINAPI D3D11CreateDevice(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software, UINT Flags,
                                 D3D_FEATURE_LEVEL const* pFeatureLevels, UINT FeatureLevels, UINT SDKVersion,
                                 ID3D11Device** ppDevice, D3D_FEATURE_LEVEL* pFeatureLevel,
                                 ID3D11DeviceContext** ppImmediateContext)
{
    if (ppDevice)
        *ppDevice = nullptr;
    if (ppImmediateContext)
        *ppImmediateContext = nullptr;
    std::string const refused =
        CheckArguments(pAdapter, DriverType, Software, Flags, pFeatureLevels, FeatureLevels, SDKVersion);
    if (!refused.empty())
        return Fail(E_INVALIDARG, __func__, ERROR_INVALID_PARAMETER, refused);
    if (Flags & D3D11_CREATE_DEVICE_DEBUG)
        return DXGI_ERROR_SDK_COMPONENT_MISSING; // no graphics debug layer is installed
    // Every level of Direct3D 11 is supported, so the first one asked for is the device's.
    D3D_FEATURE_LEVEL const level = pFeatureLevels && FeatureLevels ? pFeatureLevels[0] : kDefaultLevel;
    // Written before the test for missing outputs, so a caller can ask for the feature level
    // alone, with both object pointers null, and gets it together with S_FALSE.
    if (pFeatureLevel)
        *pFeatureLevel = level;
    if (!ppDevice && !ppImmediateContext)
        return S_FALSE; // the arguments would make a device
    IDXGIAdapter* const adapter = pAdapter ? pAdapter : DefaultAdapter();
    if (!adapter)
        return E_OUTOFMEMORY;
    // The device takes its own reference to the adapter in its constructor, so the one from
    // DefaultAdapter must be dropped after this line and not before. If the allocation fails, that
    // release frees the adapter.
    auto* const device = new (std::nothrow) DeviceObject(adapter);
    if (!pAdapter)
        adapter->Release(); // the device holds the default adapter
    if (!device)
        return E_OUTOFMEMORY;
    // The context is made while the first reference to the device is still held. Released earlier,
    // the device would be gone before the context could take its own reference.
    if (ppImmediateContext)
        *ppImmediateContext = new (std::nothrow) ContextObject(device);
    if (ppDevice)
        *ppDevice = device;
    else
        device->Release(); // the context keeps it
    return S_OK;
}
