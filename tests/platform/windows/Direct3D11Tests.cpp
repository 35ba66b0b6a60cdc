// DXGI factories and adapters, Direct3D 11 devices and their contexts over the stand-in: references,
// lifetimes and the calls that Windows refuses.

#include <d3d11.h>
#include <dxgi1_4.h>

#include <WindowsStandIn/LiveObjects.h>

#include <gtest/gtest.h>

namespace {

class Direct3D11Test : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(WindowsStandIn::GetLiveObjects(), mLiveBefore); }

    IDXGIAdapter1* FirstAdapter()
    {
        IDXGIFactory4* factory = nullptr;
        EXPECT_EQ(CreateDXGIFactory2(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&factory)), S_OK);
        IDXGIAdapter1* adapter = nullptr;
        EXPECT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
        EXPECT_EQ(factory->Release(), 1u) << "the adapter holds its factory";
        return adapter;
    }

    WindowsStandIn::LiveObjects const mLiveBefore = WindowsStandIn::GetLiveObjects();
};

TEST_F(Direct3D11Test, FactoryListsOneAdapterThatKeepsItAlive)
{
    IDXGIFactory4* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory2(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter1* adapter = nullptr;
    ASSERT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
    IDXGIAdapter1* none = reinterpret_cast<IDXGIAdapter1*>(1);
    EXPECT_EQ(factory->EnumAdapters1(1, &none), DXGI_ERROR_NOT_FOUND);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(WindowsStandIn::GetLiveObjects().mDXGIAdapters, mLiveBefore.mDXGIAdapters + 1);

    IUnknown* asFactory1 = nullptr;
    EXPECT_EQ(factory->QueryInterface(IID_IDXGIFactory1, reinterpret_cast<void**>(&asFactory1)), S_OK);
    EXPECT_EQ(asFactory1, factory);
    EXPECT_EQ(asFactory1->Release(), 2u) << "the caller's and the adapter's";
    void* wrong = nullptr;
    EXPECT_EQ(factory->QueryInterface(IID_ID3D11Device, &wrong), E_NOINTERFACE);
    EXPECT_EQ(wrong, nullptr);

    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(WindowsStandIn::GetLiveObjects().mDXGIFactories, mLiveBefore.mDXGIFactories + 1);
    EXPECT_EQ(adapter->Release(), 0u);
}

TEST_F(Direct3D11Test, FactoryFlagsAndInterfaces)
{
    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDXGIFactory2(DXGI_CREATE_FACTORY_DEBUG, IID_IDXGIFactory4, &factory),
              DXGI_ERROR_SDK_COMPONENT_MISSING);
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(CreateDXGIFactory2(0, IID_ID3D11Device, &factory), E_NOINTERFACE);
    EXPECT_EQ(CreateDXGIFactory2(0x10, IID_IDXGIFactory4, &factory), E_INVALIDARG);
    EXPECT_EQ(CreateDXGIFactory2(0, IID_IDXGIFactory4, nullptr), E_POINTER);
}

TEST_F(Direct3D11Test, DeviceAndContextHoldWhatTheyNeed)
{
    IDXGIAdapter1* const adapter = FirstAdapter();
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
    EXPECT_EQ(device->Release(), 1u) << "the context holds its device";
    EXPECT_EQ(WindowsStandIn::GetLiveObjects().mD3D11Devices, mLiveBefore.mD3D11Devices + 1);
    EXPECT_EQ(context->Release(), 0u);
}

TEST_F(Direct3D11Test, CreationRefusesWhatWindowsRefuses)
{
    IDXGIAdapter1* const adapter = FirstAdapter();
    D3D_FEATURE_LEVEL const bad[] = {static_cast<D3D_FEATURE_LEVEL>(0xc000)};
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
    auto* const stranger = reinterpret_cast<IDXGIAdapter*>(&notAnAdapter);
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
        ID3D11Device* device = reinterpret_cast<ID3D11Device*>(1);
        EXPECT_EQ(D3D11CreateDevice(testCase.mAdapter, testCase.mType, nullptr, testCase.mFlags, testCase.mLevels,
                                    testCase.mLevelCount, testCase.mSdk, &device, nullptr, nullptr),
                  testCase.mResult);
        EXPECT_EQ(device, nullptr);
    }
    EXPECT_EQ(adapter->Release(), 0u);
}

} // namespace
