// DXGI factories and adapters, Direct3D 11 devices, their contexts and textures over the stand-in:
// references, lifetimes and the calls that Windows refuses.

#include <d3d11.h>
#include <dxgi1_6.h>

#include <WindowsStandIn/DriverQueries.h>
#include <WindowsStandIn/LiveObjects.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Checks reference counts, lifetimes and refused arguments for DXGI and Direct3D 11 objects. The
// base fixture records the live objects when a test begins and compares them again in TearDown, so
// an object left alive fails the test that left it. Tests take an adapter from FirstAdapter, make
// a device on it and read the counts that Release returns, since a texture or context holds its
// device, the device its adapter and the adapter its factory. The texture fixture adds a ready
// device and gives it up before the base comparison runs.
class Direct3D11Test : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(WindowsStandIn::GetLiveObjects(), mLiveBefore); }

    // Returns the adapter with one reference, which the caller must release. The factory serves
    // only for the enumeration: after its Release the adapter's reference is the last one, so the
    // adapter's end also ends the factory.
    IDXGIAdapter1* FirstAdapter()
    {
        IDXGIFactory4* factory = nullptr;
        EXPECT_EQ(CreateDXGIFactory2(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&factory)), S_OK);
        IDXGIAdapter1* adapter = nullptr;
        EXPECT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
        EXPECT_EQ(factory->Release(), 1u) << "the adapter holds its factory";
        return adapter;
    }

    // Initialised while the test object is constructed, which gtest does before SetUp, so a device
    // made in a derived SetUp counts as new.
    WindowsStandIn::LiveObjects const mLiveBefore = WindowsStandIn::GetLiveObjects();
};

TEST_F(Direct3D11Test, FactoryListsOneAdapterThatKeepsItAlive)
{
    IDXGIFactory4* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory2(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter1* adapter = nullptr;
    ASSERT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
    // Starts as a non-null dummy, so the null check below proves that the failed call cleared the
    // pointer.
    IDXGIAdapter1* none = reinterpret_cast<IDXGIAdapter1*>(1);
    EXPECT_EQ(factory->EnumAdapters1(1, &none), DXGI_ERROR_NOT_FOUND);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(WindowsStandIn::GetLiveObjects().mDXGIAdapters, mLiveBefore.mDXGIAdapters + 1);

    IUnknown* asFactory1 = nullptr;
    EXPECT_EQ(factory->QueryInterface(IID_IDXGIFactory1, reinterpret_cast<void**>(&asFactory1)), S_OK);
    EXPECT_EQ(asFactory1, factory);
    // The count went from 1 at creation to 2 with the adapter and 3 with the query, so this
    // release leaves 2.
    EXPECT_EQ(asFactory1->Release(), 2u) << "the caller's and the adapter's";
    void* wrong = nullptr;
    EXPECT_EQ(factory->QueryInterface(IID_ID3D11Device, &wrong), E_NOINTERFACE);
    EXPECT_EQ(wrong, nullptr);

    EXPECT_EQ(factory->Release(), 1u);
    // The caller has no reference left, yet the factory still counts as alive because the adapter
    // holds it.
    EXPECT_EQ(WindowsStandIn::GetLiveObjects().mDXGIFactories, mLiveBefore.mDXGIFactories + 1);
    EXPECT_EQ(adapter->Release(), 0u);
}

TEST_F(Direct3D11Test, FactoryFlagsAndInterfaces)
{
    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDXGIFactory2(DXGI_CREATE_FACTORY_DEBUG, IID_IDXGIFactory4, &factory),
              DXGI_ERROR_SDK_COMPONENT_MISSING);
    EXPECT_EQ(factory, nullptr);
    // The pointer is null already from the call above, so from here on only the result codes are
    // checked.
    EXPECT_EQ(CreateDXGIFactory2(0, IID_ID3D11Device, &factory), E_NOINTERFACE);
    EXPECT_EQ(CreateDXGIFactory2(0x10, IID_IDXGIFactory4, &factory), E_INVALIDARG);
    EXPECT_EQ(CreateDXGIFactory2(0, IID_IDXGIFactory4, nullptr), E_POINTER);
}

TEST_F(Direct3D11Test, DeviceAndContextHoldWhatTheyNeed)
{
    IDXGIAdapter1* const adapter = FirstAdapter();
    // The order matters: the levels are tried from the first to the last, so the device gets 11_1,
    // not 11_0.
    D3D_FEATURE_LEVEL const levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    D3D_FEATURE_LEVEL level{};
    ASSERT_EQ(D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr,
                                D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_SINGLETHREADED, levels, 2,
                                D3D11_SDK_VERSION, &device, &level, &context),
              S_OK);
    EXPECT_EQ(level, D3D_FEATURE_LEVEL_11_1);
    EXPECT_EQ(adapter->Release(), 1u) << "the device holds its adapter";
    // The device pointer is given up here, but the device lives on through the context. Releasing
    // the context then ends the whole chain of device, adapter and factory.
    EXPECT_EQ(device->Release(), 1u) << "the context holds its device";
    EXPECT_EQ(WindowsStandIn::GetLiveObjects().mD3D11Devices, mLiveBefore.mD3D11Devices + 1);
    EXPECT_EQ(context->Release(), 0u);
}

TEST_F(Direct3D11Test, CreationRefusesWhatWindowsRefuses)
{
    IDXGIAdapter1* const adapter = FirstAdapter();
    D3D_FEATURE_LEVEL const bad[] = {static_cast<D3D_FEATURE_LEVEL>(0xc000)};
    // One row holds the arguments of a D3D11CreateDevice call and the result it must give.
    struct Case {
        IDXGIAdapter* mAdapter;
        D3D_DRIVER_TYPE mType;
        UINT mFlags;
        D3D_FEATURE_LEVEL const* mLevels;
        UINT mLevelCount;
        UINT mSdk;
        HRESULT mResult;
    };
    int notAnAdapter = 0;
    // The address of an int has no COM object behind it, so the call has to recognise the pointer
    // as foreign without calling a method through it.
    auto* const stranger = reinterpret_cast<IDXGIAdapter*>(&notAnAdapter);
    // Each row spoils one aspect of a call that would otherwise succeed. The first, for example,
    // pairs an explicit adapter with the hardware type, although a given adapter requires
    // D3D_DRIVER_TYPE_UNKNOWN. The debug row has a code of its own, because its flag is valid and
    // only the component is absent.
    Case const cases[] = {
        {adapter, D3D_DRIVER_TYPE_HARDWARE, 0, nullptr, 0, D3D11_SDK_VERSION, E_INVALIDARG},
        {stranger, D3D_DRIVER_TYPE_UNKNOWN, 0, nullptr, 0, D3D11_SDK_VERSION, E_INVALIDARG},
        {adapter, D3D_DRIVER_TYPE_UNKNOWN, 0x1000, nullptr, 0, D3D11_SDK_VERSION, E_INVALIDARG},
        {adapter, D3D_DRIVER_TYPE_UNKNOWN, 0, bad, 1, D3D11_SDK_VERSION, E_INVALIDARG},
        {adapter, D3D_DRIVER_TYPE_UNKNOWN, 0, nullptr, 0, 6, E_INVALIDARG},
        {adapter, D3D_DRIVER_TYPE_UNKNOWN, D3D11_CREATE_DEVICE_DEBUG, nullptr, 0, D3D11_SDK_VERSION,
         DXGI_ERROR_SDK_COMPONENT_MISSING},
    };
    for (Case const& testCase : cases) {
        // Set to a dummy again for every row, so that each refusal has to clear it itself.
        ID3D11Device* device = reinterpret_cast<ID3D11Device*>(1);
        EXPECT_EQ(D3D11CreateDevice(testCase.mAdapter, testCase.mType, nullptr, testCase.mFlags, testCase.mLevels,
                                    testCase.mLevelCount, testCase.mSdk, &device, nullptr, nullptr),
                  testCase.mResult);
        EXPECT_EQ(device, nullptr);
    }
    // A count of zero also shows that none of the refused calls kept a reference to the adapter.
    EXPECT_EQ(adapter->Release(), 0u);
}

TEST_F(Direct3D11Test, AdaptersComeInOrderOfPreferenceAndTheDefaultAdapterNeedsNoName)
{
    IDXGIFactory6* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory2(0, IID_IDXGIFactory6, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter* adapter = nullptr;
    EXPECT_EQ(factory->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_IDXGIAdapter,
                                                  reinterpret_cast<void**>(&adapter)),
              S_OK);
    // Index 1 lies past the single adapter, so the search must end with DXGI_ERROR_NOT_FOUND and a
    // null pointer.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->EnumAdapterByGpuPreference(1, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_IDXGIAdapter, &none),
              DXGI_ERROR_NOT_FOUND);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(factory->EnumAdapterByGpuPreference(0, static_cast<DXGI_GPU_PREFERENCE>(3), IID_IDXGIAdapter, &none),
              E_INVALIDARG);
    EXPECT_EQ(factory->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_UNSPECIFIED, IID_ID3D11Device, &none),
              E_NOINTERFACE);
    // Released before the assertion below, which would leave the test early. The adapter keeps the
    // factory alive until its own release.
    factory->Release();
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->Release(), 0u);

    ID3D11Device* device = nullptr;
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                                nullptr, nullptr),
              S_OK);
    ASSERT_NE(device, nullptr);
    // The test holds no adapter at this point, so the additional one is what the device chose for
    // itself.
    EXPECT_EQ(WindowsStandIn::GetLiveObjects().mDXGIAdapters, mLiveBefore.mDXGIAdapters + 1) << "the device's";
    EXPECT_EQ(device->Release(), 0u);
    // With neither an adapter nor a driver type there is nothing to choose from. The variable
    // still holds the address of the device just released, so the null check after the call proves
    // that it was overwritten.
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                                nullptr, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(device, nullptr);
}

// Gives each texture test a device in mDevice. A test that releases the device itself must set
// mDevice to null, or TearDown would release it a second time.
class Direct3D11TextureTest : public Direct3D11Test {
protected:
    void SetUp() override
    {
        IDXGIAdapter1* const adapter = FirstAdapter();
        ASSERT_EQ(D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    &mDevice, nullptr, nullptr),
                  S_OK);
        // From here the device is the only holder of the adapter, so the device's release in
        // TearDown ends the adapter and its factory too.
        adapter->Release();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when mDevice may still be null.
        if (mDevice) {
            // Zero means that no texture still holds the device. The release must come before the
            // base TearDown, whose recorded counts date from before the device.
            EXPECT_EQ(mDevice->Release(), 0u);
        }
        Direct3D11Test::TearDown();
    }

    // Describes a shared texture with one mip level, one array slice and one sample. The values
    // follow the field order of D3D11_TEXTURE2D_DESC: the two ones after the height are MipLevels
    // and ArraySize, {1, 0} is the sample count and quality, and the single 0 is CPUAccessFlags.
    static D3D11_TEXTURE2D_DESC Describe(UINT inWidth, UINT inHeight, DXGI_FORMAT inFormat)
    {
        return {inWidth,
                inHeight,
                1,
                1,
                inFormat,
                {1, 0},
                D3D11_USAGE_DEFAULT,
                D3D11_BIND_SHADER_RESOURCE,
                0,
                D3D11_RESOURCE_MISC_SHARED};
    }

    ID3D11Device* mDevice = nullptr;
};

TEST_F(Direct3D11TextureTest, ATextureKeepsItsTexelsInPaddedRowsAndHoldsItsDevice)
{
    constexpr UINT kWidth = 7, kHeight = 3;
    constexpr UINT kInitialPitch = (kWidth + 1) * 8; // bytes: initial rows with one spare texel each
    // A row of 64 bytes is 16 words, so three rows take 48. Every word gets a different value, so
    // a row read from the wrong offset cannot match by chance.
    std::vector<std::uint32_t> texels(kInitialPitch / 4 * kHeight);
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = std::uint32_t(0x01020304u * (i + 1));
    // The last value is the slice pitch, which has a meaning only for 3D textures.
    D3D11_SUBRESOURCE_DATA const data{texels.data(), kInitialPitch, 0};
    D3D11_TEXTURE2D_DESC const desc = Describe(kWidth, kHeight, DXGI_FORMAT_R32G32_FLOAT);
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(mDevice->CreateTexture2D(&desc, &data, &texture), S_OK);
    EXPECT_EQ(WindowsStandIn::GetLiveObjects().mD3D11Textures, mLiveBefore.mD3D11Textures + 1);

    D3D11_TEXTURE2D_DESC described{};
    texture->GetDesc(&described);
    // Comparing raw bytes works because the structure consists of four-byte fields without padding
    // between them.
    EXPECT_EQ(std::memcmp(&described, &desc, sizeof desc), 0);
    D3D11_RESOURCE_DIMENSION dimension{};
    texture->GetType(&dimension);
    EXPECT_EQ(dimension, D3D11_RESOURCE_DIMENSION_TEXTURE2D);
    ID3D11Resource* resource = nullptr;
    ASSERT_EQ(texture->QueryInterface(IID_ID3D11Resource, reinterpret_cast<void**>(&resource)), S_OK);
    EXPECT_EQ(static_cast<void*>(resource), static_cast<void*>(texture));
    // The query added a reference. Left in place, it would spoil the counts at the end of the
    // test.
    resource->Release();

    WindowsStandIn::D3D11TextureStorage storage;
    ASSERT_TRUE(WindowsStandIn::GetD3D11TextureStorage(texture, storage));
    EXPECT_EQ(storage.mRowPitch, 256u) << "rows of 56 bytes, padded to 256";
    EXPECT_EQ(storage.mFormat, unsigned(DXGI_FORMAT_R32G32_FLOAT));
    // The two sides step by different pitches: row 2 starts at byte 512 of the storage and at byte
    // 128 of the source. Only the 56 bytes of real texels are compared, not the spare texel or the
    // padding.
    for (UINT y = 0; y < kHeight; ++y)
        EXPECT_EQ(std::memcmp(storage.mData + y * storage.mRowPitch,
                              reinterpret_cast<std::byte const*>(texels.data()) + y * data.SysMemPitch, kWidth * 8),
                  0)
            << "row " << y;
    EXPECT_FALSE(WindowsStandIn::GetD3D11TextureStorage(mDevice, storage)) << "a device is no texture";

    EXPECT_EQ(mDevice->Release(), 1u) << "the texture holds its device";
    // The test has given up its reference, so TearDown must not release the device again. The
    // device ends together with the texture on the next line.
    mDevice = nullptr;
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(Direct3D11TextureTest, TextureCreationRefusesWhatItCannotMake)
{
    // Takes the description by value, so each change applies to a copy and good stays valid for
    // the next row.
    auto with = [](D3D11_TEXTURE2D_DESC inDesc, auto inChange) {
        inChange(inDesc);
        return inDesc;
    };
    D3D11_TEXTURE2D_DESC const good = Describe(4, 4, DXGI_FORMAT_R16G16B16A16_FLOAT);
    // Each row has a single field that causes the refusal. The height of 16385 is one more than
    // the 16384 texels that Direct3D 11 allows for a side. Two slices or four samples are legal in
    // Direct3D itself but refused here.
    D3D11_TEXTURE2D_DESC const refused[] = {
        with(good, [](D3D11_TEXTURE2D_DESC& d) { d.Width = 0; }),
        with(good, [](D3D11_TEXTURE2D_DESC& d) { d.Height = 16385; }),
        with(good, [](D3D11_TEXTURE2D_DESC& d) { d.Format = DXGI_FORMAT_UNKNOWN; }),
        with(good, [](D3D11_TEXTURE2D_DESC& d) { d.MipLevels = 0; }),
        with(good, [](D3D11_TEXTURE2D_DESC& d) { d.ArraySize = 2; }),
        with(good, [](D3D11_TEXTURE2D_DESC& d) { d.SampleDesc.Count = 4; }),
        with(good, [](D3D11_TEXTURE2D_DESC& d) { d.Usage = D3D11_USAGE_IMMUTABLE; }), // without data
        with(good, [](D3D11_TEXTURE2D_DESC& d) { d.CPUAccessFlags = 0x10000; }),
        with(good, [](D3D11_TEXTURE2D_DESC& d) { d.BindFlags = 0x1; }),
        with(good, [](D3D11_TEXTURE2D_DESC& d) { d.MiscFlags = 0x4; }),
    };
    for (D3D11_TEXTURE2D_DESC const& desc : refused) {
        ID3D11Texture2D* texture = reinterpret_cast<ID3D11Texture2D*>(1);
        EXPECT_EQ(mDevice->CreateTexture2D(&desc, nullptr, &texture), E_INVALIDARG);
        EXPECT_EQ(texture, nullptr);
    }
    std::uint16_t row[16] = {};
    // A row of four texels at 8 bytes each needs 32 bytes, so a pitch of 8 would make the rows
    // overlap.
    D3D11_SUBRESOURCE_DATA const shortRows{row, 8, 0};
    ID3D11Texture2D* texture = nullptr;
    EXPECT_EQ(mDevice->CreateTexture2D(&good, &shortRows, &texture), E_INVALIDARG);
    EXPECT_EQ(mDevice->CreateTexture2D(nullptr, nullptr, &texture), E_INVALIDARG);
    // With no place for the result, the call only validates the description: S_FALSE means that it
    // is valid and that no texture was made.
    EXPECT_EQ(mDevice->CreateTexture2D(&good, nullptr, nullptr), S_FALSE) << "only checked";
    // Covers all the calls above, so neither the refusals nor the check left a texture behind.
    EXPECT_EQ(WindowsStandIn::GetLiveObjects().mD3D11Textures, mLiveBefore.mD3D11Textures);
}

} // namespace
