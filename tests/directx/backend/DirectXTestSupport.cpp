/*
 * Loads the software Direct3D 12 driver and gives the tests a checked environment, an initialised
 * device, buffer transfers and kernels. The driver's folder has to be on the DLL search path
 * before anything loads "d3d12.dll", so the controls are resolved first and the fixture then
 * checks the library's own binding. A SoftwareDevice must be destroyed before the fixture's
 * TearDown, which counts the driver objects still alive. Transfers go through a temporary host
 * buffer and the default queue, and wait for the copy before they return. Kernels are built
 * straight from files, bypassing the module manager, with a binding order derived from their root
 * signature.
 */
#include "directx/backend/DirectXTestSupport.h"

#include "core/memory/TemplateMemoryManager.h"
#include "directx/DirectXApi.h"
#include "directx/DirectXCreator.h"
#include "directx/DirectXMemory.h"
#include "directx/DirectXResourceWrapper.h"
#include "support/DriverFiles.h"
#include "support/FakeDevice.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/SharedMemory.h>

#include <windows.h>

#include <boost/locale/encoding_utf.hpp>
#include <boost/make_shared.hpp>

#include <cstring>

namespace KR::Testing {
namespace {

// The function pointer type is deduced from the member being filled. GetProcAddress gives null for
// a missing export, so the member is then null and must be tested before it is called.
template <class Entry>
void Resolve(HMODULE inDriver, Entry& outEntry, char const* inName)
{
    outEntry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(inDriver, inName)));
}

} // namespace

D3D12DriverControl const& D3D12DriverControl::Get()
{
    // The initialiser runs once, on the first call, and every fixture shares the result.
    static D3D12DriverControl const sControl = [] {
        // This must precede the load below: it puts the test driver's folder ahead of the system
        // directories, so that the bare name "d3d12.dll" finds the software driver. Later loads of
        // that name get the module already in the process.
        SetDllDirectoryW(boost::locale::conv::utf_to_utf<wchar_t>(std::string(KORRIN_D3D12_DRIVER_FOLDER)).c_str());
        D3D12DriverControl control;
        HMODULE const driver = LoadLibraryW(L"d3d12.dll"); // stays loaded, as the library's load does
        if (!driver)
            return control;
        Resolve(driver, control.SetAdapters, "KorrinD3D12SetAdapters");
        Resolve(driver, control.FailCall, "KorrinD3D12FailCall");
        Resolve(driver, control.SetDebugLayerAvailable, "KorrinD3D12SetDebugLayerAvailable");
        Resolve(driver, control.TakeMessages, "KorrinD3D12TakeMessages");
        Resolve(driver, control.ReportLiveObjects, "KorrinD3D12ReportLiveObjects");
        return control;
    }();
    return sControl;
}

std::vector<std::string> D3D12DriverControl::Messages() const { return ReportLines(TakeMessages); }

// With no buffer to fill, only the returned count is of interest.
std::size_t D3D12DriverControl::LiveObjects() const { return ReportLiveObjects(nullptr, 0); }

void DirectXTest::SetUp()
{
    // Checked first because the lines below and TearDown call through these pointers.
    ASSERT_TRUE(mDriver.SetAdapters && mDriver.TakeMessages && mDriver.ReportLiveObjects)
        << "the software Direct3D 12 driver is missing";
    ASSERT_TRUE(DX().HasRuntime());
    // An object alive here was left by something that ran earlier, so the failure is not blamed on
    // this test's body.
    ASSERT_EQ(mDriver.LiveObjects(), 0u);
}

void DirectXTest::TearDown()
{
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the driver may be missing
    // here.
    if (!mDriver.TakeMessages)
        return;
    // The checks are non-fatal, so the adapter list is reset below whatever they find.
    EXPECT_EQ(mDriver.LiveObjects(), 0u) << ::testing::PrintToString(ReportLines(mDriver.ReportLiveObjects));
    EXPECT_EQ(mDriver.Messages(), std::vector<std::string>{});
    // The driver outlives the test; without this the next one would start with this test's
    // adapters.
    mDriver.SetAdapters(nullptr);
}

SoftwareDevice::SoftwareDevice()
{
    std::vector<DevicePtr> devices;
    qelcore::UTF8StringStream log;
    CreateDirectXDevices(devices, log);
    // Fatal assertions cannot be used in a constructor. On failure mDevice stays null, which is
    // why tests check it before going on.
    EXPECT_FALSE(devices.empty()) << log.str();
    if (devices.empty())
        return;
    mDevice = devices.front();
    // Assigned before Initialize, so that the initialisation already finds a module manager in
    // place.
    mDevice->mModuleManager = boost::make_shared<FakeModuleManager>();
    mDevice->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    EXPECT_TRUE(mDevice->mInitialized);
    // Each pool's policy holds its own reference to the device, beside the manager's.
    using DevicePool = TemplateMemoryManager<DirectXDeviceMemoryPoolManager>;
    using HostPool = TemplateMemoryManager<DirectXHostMemoryPoolManager>;
    // The qualified name selects the member of the policy base instead of the one the manager
    // declares itself. The cast gives null for a manager of another type, which is then left as it
    // is.
    if (auto* pool = dynamic_cast<DevicePool*>(mDevice->mDeviceMemoryManager.get()))
        pool->DirectXDeviceMemoryPoolManager::mDevice = mDevice;
    if (auto* pool = dynamic_cast<HostPool*>(mDevice->mHostMemoryManager.get()))
        pool->DirectXHostMemoryPoolManager::mDevice = mDevice;
}

SoftwareDevice::~SoftwareDevice()
{
    if (!mDevice)
        return;
    // The shutdown comes before the reference is dropped, because the pools were given references
    // to the device as well.
    mDevice->Shutdown(true);
    mDevice.reset();
}

// The buffer is returned even if filling it failed; the failure is recorded and the test goes on.
// It is null only when the allocation failed.
boost::shared_ptr<void> Upload(DevicePtr const& inDevice, std::vector<u8> const& inBytes)
{
    boost::shared_ptr<void> buffer = AllocateSharedDeviceMemory(inDevice, inBytes.size(), 0);
    EXPECT_TRUE(buffer.get());
    if (buffer.get())
        UploadInto(inDevice, buffer.get(), inBytes);
    return buffer;
}

// The buffer must hold at least inBytes.size() bytes. The data is written to mapped host memory,
// which is unmapped before the queue copies it over.
void UploadInto(DevicePtr const& inDevice, void* ioBuffer, std::vector<u8> const& inBytes)
{
    boost::shared_ptr<void> const host = AllocateSharedHostMemory(inDevice, inBytes.size(), 0);
    ASSERT_TRUE(host.get());
    void* const mapped = inDevice->mBufferManager->MapData(host.get(), inBytes.size(), nullptr, false);
    ASSERT_NE(mapped, nullptr);
    std::memcpy(mapped, inBytes.data(), inBytes.size());
    EXPECT_EQ(inDevice->mBufferManager->UnmapData(host.get(), mapped, nullptr, false), kResult_Success);
    EventPtr done;
    ASSERT_EQ(inDevice->mDefaultCommandQueue->CopyHostToDevice(host.get(), ioBuffer, inBytes.size(), &done, false),
              kResult_Success);
    ASSERT_TRUE(done);
    done->Wait(); // the host block goes back to the pool with no event
}

std::vector<u8> Download(DevicePtr const& inDevice, void* inBuffer, u64 inBytes)
{
    std::vector<u8> bytes;
    boost::shared_ptr<void> const host =
        AllocateSharedHostMemory(inDevice, inBytes, DirectXResourceWrapper::kReadbackHeapFlag);
    EXPECT_TRUE(host.get());
    if (!host.get())
        return bytes;
    EventPtr done;
    EXPECT_EQ(inDevice->mDefaultCommandQueue->CopyDeviceToHost(inBuffer, host.get(), inBytes, &done, false),
              kResult_Success);
    // Without an event there is no telling when the copy has finished, so the host memory is not
    // read and the result is empty.
    if (!done)
        return bytes;
    done->Wait();
    void* const mapped = inDevice->mBufferManager->MapData(host.get(), inBytes, nullptr, false);
    EXPECT_NE(mapped, nullptr);
    if (mapped)
        bytes.assign(static_cast<u8 const*>(mapped), static_cast<u8 const*>(mapped) + inBytes);
    inDevice->mBufferManager->UnmapData(host.get(), mapped, nullptr, false);
    return bytes;
}

std::unique_ptr<DirectXKernelData> LoadKernel(ID3D12Device* inDevice, std::string const& inModule,
                                              std::string const& inKernel)
{
    // Module "TestTextureRead" and kernel "TextureRead" give TestTextureRead/TextureRead-cs.cso
    // and TestTextureRead/TextureRead.sig under the shader folder.
    std::string const folder = std::string(KORRIN_D3D12_SHADERS) + "/" + inModule + "/";
    std::vector<char> const shader = ReadFileBytes(folder + inKernel + "-cs.cso");
    std::vector<char> const signature = ReadFileBytes(folder + inKernel + ".sig");
    if (shader.empty() || signature.empty())
        return nullptr;
    auto kernel = std::make_unique<DirectXKernelData>();
    if (FAILED(inDevice->CreateRootSignature(0, signature.data(), signature.size(), IID_ID3D12RootSignature,
                                             kernel->mRootSignature.Out())))
        return nullptr;
    // The deserializer owns the description it returns, so it must stay alive until the loops
    // below are done with it.
    ComRef<ID3D12RootSignatureDeserializer> deserializer;
    if (FAILED(DX().D3D12CreateRootSignatureDeserializer(signature.data(), signature.size(),
                                                         IID_ID3D12RootSignatureDeserializer, deserializer.Out())))
        return nullptr;
    D3D12_ROOT_SIGNATURE_DESC const& desc = *deserializer->GetRootSignatureDesc();
    // The order of the entries matters, since a launch fails when its bindings do not match it. It
    // follows the signature: parameters, then ranges, then registers. A range of 2 descriptors
    // from register 3 in space 0 gives two entries, for registers 3 and 4.
    for (UINT parameter = 0; parameter < desc.NumParameters; ++parameter) {
        // Each parameter is read as a descriptor table, the union member that is valid only for
        // that kind, so the signatures loaded here must consist of tables.
        D3D12_ROOT_DESCRIPTOR_TABLE const& table = desc.pParameters[parameter].DescriptorTable;
        for (UINT range = 0; range < table.NumDescriptorRanges; ++range) {
            D3D12_DESCRIPTOR_RANGE const& entry = table.pDescriptorRanges[range];
            for (UINT descriptor = 0; descriptor < entry.NumDescriptors; ++descriptor)
                kernel->mRootParamOrder.push_back(
                    {static_cast<u32>(entry.RangeType), entry.BaseShaderRegister + descriptor, entry.RegisterSpace});
        }
    }
    D3D12_COMPUTE_PIPELINE_STATE_DESC pipeline{};
    // The pipeline is created with the same root signature object that the kernel keeps for its
    // launches.
    pipeline.pRootSignature = kernel->mRootSignature.Get();
    pipeline.CS = {shader.data(), shader.size()};
    if (FAILED(inDevice->CreateComputePipelineState(&pipeline, IID_ID3D12PipelineState, kernel->mPipelineState.Out())))
        return nullptr;
    return kernel;
}

} // namespace KR::Testing
