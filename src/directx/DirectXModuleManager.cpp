#include "directx/DirectXModuleManager.h"

#include "core/config/Trace.h"
#include "directx/DirectXApi.h"
#include "directx/DirectXResults.h"
#include "directx/DirectXRootSignatureUtils.h"

#include <boost/filesystem/operations.hpp>

namespace KR {
namespace {

constexpr char kTraceCategory[] = "GPU.DirectXModuleManager";
constexpr char kShaderExtension[] = ".cso";
constexpr char kShaderSuffix[] = "-cs";
constexpr std::size_t kShaderSuffixLength = sizeof(kShaderSuffix) - 1;

boost::filesystem::path ModuleRoot()
{
    qelcore::UTF16String const folder = qelcore::filesupport::commondirs::ExecutableDir().FullPath();
    return boost::filesystem::path(qelcore::string::UTF16toStdString(folder)) / "PTX" / "DirectX";
}

// One shader file of a module, read and made into a kernel; false after the trace of what failed.
class KernelLoader {
public:
    KernelLoader(ID3D12Device& inDevice, qelcore::filesupport::Dir const& inFolder, boost::filesystem::path inFile,
                 std::string inKernel)
        : mDevice(inDevice), mFolder(inFolder), mFile(std::move(inFile)), mKernel(std::move(inKernel)),
          mTitle(mFile.stem().string())
    {
    }

    bool Load(DirectXKernelData& outKernel)
    {
        return ReadShader(outKernel) && Deserialize(outKernel) && MakeRootSignature(outKernel) &&
               MakePipelineState(outKernel) && MakeOrder(outKernel);
    }

private:
    bool Failed(std::string const& inWhat, HRESULT inResult)
    {
        KR_TRACE(kTraceCategory, 1, inWhat << DirectXErrorText(inResult) << " For file: " << mTitle << TraceEndl);
        return false;
    }

    bool ReadShader(DirectXKernelData& outKernel)
    {
        std::wstring const path = qelcore::string::UTF16toWchar(qelcore::string::UTF8to16(mFile.string()));
        HRESULT const result =
            DX().D3DReadFileToBlob ? DX().D3DReadFileToBlob(path.c_str(), outKernel.mShaderBlob.OutTyped()) : E_NOTIMPL;
        return SUCCEEDED(result) || Failed("Failed to read Compute Shader: " + mKernel + ", error: ", result);
    }

    // The shader's own root signature wins; the file is read only when the shader carries none.
    bool Deserialize(DirectXKernelData const& inKernel)
    {
        ID3DBlob& shader = *inKernel.mShaderBlob.Get();
        if (DX().D3D12CreateRootSignatureDeserializer && SUCCEEDED(DX().D3D12CreateRootSignatureDeserializer(
                                                             shader.GetBufferPointer(), shader.GetBufferSize(),
                                                             IID_ID3D12RootSignatureDeserializer, mDeserializer.Out())))
            return true;
        HRESULT const result = DirectXDeviceModuleManager::ReadRootSignatureFile(
            mFolder, qelcore::string::UTF8to16(mKernel), mDeserializer);
        return SUCCEEDED(result) ||
               Failed("Failed to create root signature deserializer " + mKernel + ", error: ", result);
    }

    bool MakeRootSignature(DirectXKernelData& outKernel)
    {
        mDesc = mDeserializer->GetRootSignatureDesc();
        ComRef<ID3DBlob> serialized;
        HRESULT result =
            DX().D3D12SerializeRootSignature
                ? DX().D3D12SerializeRootSignature(mDesc, D3D_ROOT_SIGNATURE_VERSION_1, serialized.OutTyped(), nullptr)
                : E_NOTIMPL;
        if (FAILED(result))
            return Failed("Root Signature Serialization failed.", result);
        result = mDevice.CreateRootSignature(0, serialized->GetBufferPointer(), serialized->GetBufferSize(),
                                             IID_ID3D12RootSignature, outKernel.mRootSignature.Out());
        if (FAILED(result))
            return Failed("Root Signature Create failed.", result);
        outKernel.mRootSignature->SetName(L"Compute Root Signature");
        return true;
    }

    bool MakePipelineState(DirectXKernelData& outKernel)
    {
        D3D12_COMPUTE_PIPELINE_STATE_DESC desc{};
        desc.pRootSignature = outKernel.mRootSignature.Get();
        desc.CS = {outKernel.mShaderBlob->GetBufferPointer(), outKernel.mShaderBlob->GetBufferSize()};
        HRESULT const result =
            mDevice.CreateComputePipelineState(&desc, IID_ID3D12PipelineState, outKernel.mPipelineState.Out());
        if (FAILED(result))
            return Failed("PipelineState Creation failed. ", result);
        outKernel.mPipelineState->SetName(L"Compute PSO");
        return true;
    }

    bool MakeOrder(DirectXKernelData& outKernel)
    {
        auto const result = static_cast<i32>(GetRootParamOrder(mDesc, outKernel.mRootParamOrder));
        if (result >= 0)
            return true;
        KR_TRACE(kTraceCategory, 1,
                 "Binding Order Creation Failed. Error : " << result << " For file: " << mTitle << TraceEndl);
        return false;
    }

    ID3D12Device& mDevice;
    qelcore::filesupport::Dir const& mFolder;
    boost::filesystem::path mFile;
    std::string mKernel;
    std::string mTitle;
    ComRef<ID3D12RootSignatureDeserializer> mDeserializer;
    D3D12_ROOT_SIGNATURE_DESC const* mDesc = nullptr; // lives as long as mDeserializer
};

} // namespace

DirectXDeviceModuleManager::~DirectXDeviceModuleManager() = default;

HRESULT DirectXDeviceModuleManager::ReadRootSignatureFile(qelcore::filesupport::Dir const& inFolder,
                                                          qelcore::UTF16String const& inKernelName,
                                                          ComRef<ID3D12RootSignatureDeserializer>& outDeserializer)
{
    std::string const kernel = qelcore::string::UTF16to8(inKernelName);
    qelcore::UTF16String const path = qelcore::utility::FileUtils::AddTrailingSlash(inFolder.FullPath()) +
                                      inKernelName + qelcore::utility::FileUtils::kFileExtensionSeparator + u"sig";
    if (!qelcore::filesupport::File(path).Exists()) {
        KR_TRACE(kTraceCategory, 1, "Root signature file does not exist. For file: " << kernel << TraceEndl);
        return E_FAIL;
    }
    ComRef<ID3DBlob> bytes;
    std::wstring const widePath = qelcore::string::UTF16toWchar(path);
    HRESULT result = DX().D3DReadFileToBlob ? DX().D3DReadFileToBlob(widePath.c_str(), bytes.OutTyped()) : E_NOTIMPL;
    if (FAILED(result)) {
        KR_TRACE(kTraceCategory, 1,
                 "Failed to read Root Signature file: " << kernel << ", error: " << DirectXErrorText(result)
                                                        << TraceEndl);
        return result;
    }
    result = DX().D3D12CreateRootSignatureDeserializer
                 ? DX().D3D12CreateRootSignatureDeserializer(bytes->GetBufferPointer(), bytes->GetBufferSize(),
                                                             IID_ID3D12RootSignatureDeserializer, outDeserializer.Out())
                 : E_NOTIMPL;
    if (FAILED(result))
        KR_TRACE(kTraceCategory, 1,
                 "Root Signature Deserialization for sig file failed. "
                     << DirectXErrorText(result) << " For entrypoint name: " << kernel << TraceEndl);
    return result;
}

void DirectXDeviceModuleManager::DiscoverModulesImpl(u64, ModuleDataMap& ioData, ModuleList& ioToLoad)
{
    boost::filesystem::path const root = ModuleRoot();
    boost::system::error_code error;
    if (!boost::filesystem::is_directory(root, error))
        return;
    for (boost::filesystem::directory_iterator entry(root, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!boost::filesystem::is_directory(entry->status()))
            continue;
        std::string const name = entry->path().filename().string();
        ioData[name].push_back(entry->path().string());
        ioToLoad.push_back(name);
    }
    // A software adapter has no vendor: it takes the modules that exist only in vendors' variants too.
    if (DevicePtr const device = mDevice.lock())
        ServeVariantsToUnknownVendor(device->mVendor, ioData, ioToLoad);
}

void* DirectXDeviceModuleManager::LoadModuleImpl(std::string const& inName, ModuleData const& inData)
{
    DevicePtr const device = mDevice.lock();
    auto* const native = device ? static_cast<ID3D12Device*>(device->GetDeviceHandle()) : nullptr;
    if (!native)
        return nullptr;
    if (inData.size() != 1) {
        KR_TRACE("GPU.LoadModule", 5, "invalid number of binary source files for module name: " << inName << TraceEndl);
        return nullptr;
    }
    qelcore::filesupport::Dir const folder(qelcore::string::UTF8to16(inData.front()));
    boost::filesystem::path const path(inData.front());
    boost::system::error_code error;
    if (!boost::filesystem::is_directory(path, error)) {
        KR_TRACE("GPU.LoadModule", 5, "Could not find module name: " << inName << TraceEndl);
        return nullptr;
    }
    auto module = std::make_unique<DirectXModule>();
    for (boost::filesystem::directory_iterator entry(path, error), end; !error && entry != end;
         entry.increment(error)) {
        boost::filesystem::path const& file = entry->path();
        if (file.extension() != kShaderExtension || !boost::filesystem::is_regular_file(entry->status()))
            continue;
        std::string const title = file.stem().string();
        if (title.size() < kShaderSuffixLength ||
            title.compare(title.size() - kShaderSuffixLength, kShaderSuffixLength, kShaderSuffix) != 0) {
            KR_TRACE(kTraceCategory, 1,
                     "Wrong format. filename should be kernelName-cs. For file: " << title << TraceEndl);
            continue;
        }
        std::string const kernel = title.substr(0, title.size() - kShaderSuffixLength);
        DirectXKernelData data;
        if (KernelLoader(*native, folder, file, kernel).Load(data))
            (*module)[kernel] = std::move(data);
    }
    return module.release();
}

void* DirectXDeviceModuleManager::GetKernel(void*, void* inModule, char const* inKernelName, char const*)
{
    if (auto* const module = static_cast<DirectXModule*>(inModule); module && inKernelName) {
        auto const found = module->find(inKernelName);
        if (found != module->end())
            return &found->second;
    }
    KR_TRACE("GPU.DirectX.LoadKernel", 5,
             "Failed to find Kernel " << (inKernelName ? inKernelName : "") << " in Module" << TraceEndl);
    return nullptr;
}

void DirectXDeviceModuleManager::UnloadModule(void* inModule) { delete static_cast<DirectXModule*>(inModule); }

} // namespace KR
