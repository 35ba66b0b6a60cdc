#pragma once
// The software Direct3D 12 driver as its tests reach it: loaded by file name like the library loads a
// driver, its entries resolved by name, and a device with a queue, a list and a fence to record on.
#include "KorrinD3D12Driver.h"

#include <d3d12.h>
#include <d3d12sdklayers.h>
#include <d3dcompiler.h>
#include <dxgi1_6.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace KR::Testing {

struct D3D12Driver {
    decltype(&CreateDXGIFactory2) CreateFactory;
    decltype(&D3D12CreateDevice) CreateDevice;
    decltype(&D3D12GetDebugInterface) GetDebugInterface;
    decltype(&D3D12SerializeRootSignature) SerializeRootSignature;
    decltype(&D3D12CreateRootSignatureDeserializer) CreateRootSignatureDeserializer;
    decltype(&D3DReadFileToBlob) ReadFileToBlob;
    decltype(&KorrinD3D12SetAdapters) SetAdapters;
    decltype(&KorrinD3D12FailCall) FailCall;
    decltype(&KorrinD3D12SetDebugLayerAvailable) SetDebugLayerAvailable;
    decltype(&KorrinD3D12TakeMessages) TakeMessages;
    decltype(&KorrinD3D12ReportLiveObjects) ReportLiveObjects;
    decltype(&KorrinD3D12WaitForIdle) WaitForIdle;

    // The driver, loaded once per process and never unloaded; null entries where a name is missing.
    static D3D12Driver const& Get();
    std::vector<std::string> Messages() const;
    std::vector<std::string> LiveObjects() const;
};

// An owned reference to a COM object.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(Ref const&) = delete;
    Ref& operator=(Ref const&) = delete;
    Ref(Ref&& ioOther) noexcept : mObject(std::exchange(ioOther.mObject, nullptr)) {}
    Ref& operator=(Ref&& ioOther) noexcept
    {
        Reset();
        mObject = std::exchange(ioOther.mObject, nullptr);
        return *this;
    }
    ~Ref() { Reset(); }

    void Reset()
    {
        if (mObject)
            mObject->Release();
        mObject = nullptr;
    }
    T* Get() const { return mObject; }
    T* operator->() const { return mObject; }
    explicit operator bool() const { return mObject != nullptr; }
    // The place a creation call writes to; the reference held before is released.
    void** Out()
    {
        Reset();
        return reinterpret_cast<void**>(&mObject);
    }

private:
    T* mObject = nullptr;
};

// A shader of a module the build made, with the root signature the build wrote for it.
struct KernelFiles {
    std::vector<char> mShader;
    std::vector<char> mSignature;
};
KernelFiles ReadKernel(std::string const& inModule, std::string const& inKernel);
std::string ShaderPath(std::string const& inModule, std::string const& inFile);

// Each test starts with no driver object alive and must end so, with every message of the driver taken.
class D3D12Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The first adapter of the driver's factory, and a device on it with a direct queue, an allocator,
    // an open list and a fence.
    void MakeDevice();
    Ref<ID3D12Resource> Buffer(D3D12_HEAP_TYPE inHeap, UINT64 inBytes, D3D12_RESOURCE_STATES inState);
    // A 2-D texture in the copy destination state.
    Ref<ID3D12Resource> Texture(UINT64 inWidth, UINT inHeight, DXGI_FORMAT inFormat,
                                D3D12_RESOURCE_FLAGS inFlags = D3D12_RESOURCE_FLAG_NONE);
    Ref<ID3D12RootSignature> RootSignatureOf(std::vector<char> const& inSerialized);
    Ref<ID3D12PipelineState> Pipeline(KernelFiles const& inKernel, Ref<ID3D12RootSignature>& outRootSignature);
    void Transition(ID3D12Resource* inResource, D3D12_RESOURCE_STATES inBefore, D3D12_RESOURCE_STATES inAfter);
    // Closes the list, executes it and waits for it; then opens a new one.
    void Run();
    // The messages taken now; the test expects them.
    std::vector<std::string> TakeMessages() { return mDriver.Messages(); }

    D3D12Driver const& mDriver = D3D12Driver::Get();
    Ref<IDXGIFactory6> mFactory;
    Ref<IDXGIAdapter1> mAdapter;
    Ref<ID3D12Device> mDevice;
    Ref<ID3D12CommandQueue> mQueue;
    Ref<ID3D12CommandAllocator> mAllocator;
    Ref<ID3D12GraphicsCommandList> mList;
    Ref<ID3D12Fence> mFence;
    UINT64 mFenceValue = 0;
};

// True when any of the texts holds inPart.
bool AnyHolds(std::vector<std::string> const& inTexts, std::string const& inPart);

} // namespace KR::Testing
