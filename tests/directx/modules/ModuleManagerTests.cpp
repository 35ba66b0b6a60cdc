// The Direct3D 12 module manager on the software device: discovery of the build's module folders, and
// modules made of shader and root-signature files in a folder of the test's own.
#include "directx/backend/DirectXTestSupport.h"
#include "directx/DirectXApi.h"
#include "directx/DirectXModuleManager.h"
#include "directx/DirectXResults.h"
#include "directx/modules/DirectXTraces.h"

#include <qelcore/Files.h>

#include <boost/filesystem.hpp>
#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <fstream>

namespace KR::Testing {
namespace {

namespace fs = boost::filesystem;

constexpr char kFillModule[] = "Fills";
constexpr char kFillKernel[] = "FillWithColorKernel_8"; // binds its image at u0 and its constants at b8

fs::path BuildShaders() { return fs::path(KORRIN_D3D12_SHADERS); }

void WriteBytes(fs::path const& inPath, std::string const& inBytes)
{
    std::ofstream file(inPath.string(), std::ios::binary | std::ios::trunc);
    file << inBytes;
}

bool Holds(std::vector<std::string> const& inMessages, std::string const& inText)
{
    return std::find(inMessages.begin(), inMessages.end(), inText) != inMessages.end();
}

class DirectXModuleManagerTest : public DirectXTest {
protected:
    void SetUp() override
    {
        DirectXTest::SetUp();
        mDevice = std::make_unique<SoftwareDevice>();
        ASSERT_TRUE(mDevice->mDevice);
        mManager.reset(new DirectXDeviceModuleManager(mDevice->mDevice));
        mFolder = fs::temp_directory_path() / fs::unique_path("korrin-dx-modules-%%%%%%%%");
        fs::create_directories(mFolder / "Module");
    }
    void TearDown() override
    {
        mManager.reset();
        mDevice.reset();
        boost::system::error_code error;
        fs::remove_all(mFolder, error);
        DirectXTest::TearDown();
    }

    // A file of the module folder, copied from a kernel of the build's modules.
    void CopyShader(std::string const& inName) const
    {
        fs::copy_file(BuildShaders() / kFillModule / (std::string(kFillKernel) + "-cs.cso"),
                      mFolder / "Module" / inName);
    }
    void CopySignature(std::string const& inName) const
    {
        fs::copy_file(BuildShaders() / kFillModule / (std::string(kFillKernel) + ".sig"), mFolder / "Module" / inName);
    }
    DirectXModule* Load() { return static_cast<DirectXModule*>(mManager->LoadModuleImpl("Module", {Module()})); }
    std::string Module() const { return (mFolder / "Module").string(); }

    std::unique_ptr<SoftwareDevice> mDevice;
    boost::shared_ptr<DirectXDeviceModuleManager> mManager;
    fs::path mFolder;
};

// Discovery lists every folder of the build's "PTX/DirectX" beside the test program, each with its path
// as the one source, and every one to be loaded. The software adapter has no vendor: the module that
// exists only in vendors' variants is served to it, under its plain name, from the lowest vendor's.
TEST_F(DirectXModuleManagerTest, DiscoveryListsEveryModuleFolderBesideTheProgram)
{
    DeviceModuleManagerCommon::ModuleDataMap data;
    DeviceModuleManagerCommon::ModuleList toLoad;
    mManager->DiscoverModulesImpl(0, data, toLoad);

    fs::path const expectedRoot =
        fs::path(qelcore::string::UTF16toStdString(qelcore::filesupport::commondirs::ExecutableDir().FullPath())) /
        "PTX" / "DirectX";
    ASSERT_TRUE(fs::equivalent(expectedRoot, BuildShaders())) << "the tests run beside the build's shaders";
    std::vector<std::string> folders;
    for (fs::directory_iterator entry(BuildShaders()), end; entry != end; ++entry)
        if (fs::is_directory(entry->status()))
            folders.push_back(entry->path().filename().string());
    ASSERT_GT(folders.size(), 10u);
    ASSERT_EQ(mDevice->mDevice->mVendor, kDeviceVendor_Unknown);
    std::vector<std::string> expected = folders;
    expected.push_back("GaussianBlur");
    std::sort(expected.begin(), expected.end());
    std::sort(toLoad.begin(), toLoad.end());
    EXPECT_EQ(toLoad, expected);
    ASSERT_EQ(data.size(), expected.size());
    for (std::string const& name : folders) {
        ASSERT_EQ(data[name].size(), 1u) << name;
        EXPECT_TRUE(fs::equivalent(data[name].front(), BuildShaders() / name)) << name;
    }
    ASSERT_EQ(data["GaussianBlur"].size(), 1u);
    EXPECT_TRUE(fs::equivalent(data["GaussianBlur"].front(), BuildShaders() / "GaussianBlur_AMD"));
    EXPECT_EQ(data.count("Deinterlace"), 1u) << "a plain module keeps its own folder";
    EXPECT_TRUE(fs::equivalent(data["Deinterlace"].front(), BuildShaders() / "Deinterlace"));
}

// Of a folder's files, exactly those named <kernel>-cs.cso are kernels; each is left out with its trace
// when its root signature or pipeline cannot be made, and the others still load.
TEST_F(DirectXModuleManagerTest, LoadsTheKernelFilesAndLeavesOutWhatFails)
{
    CopyShader("Fill-cs.cso");
    CopySignature("Fill.sig");
    CopyShader("-cs.cso");
    CopySignature(".sig");
    CopyShader("Wrong.cso");
    CopyShader("Ignored-cs.txt");
    CopyShader("NoSignature-cs.cso");
    CopyShader("BadSignature-cs.cso");
    WriteBytes(mFolder / "Module" / "BadSignature.sig", "no root signature");
    CopyShader("Unbound-cs.cso");
    D3D12_ROOT_SIGNATURE_DESC const empty{0, nullptr, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
    ComRef<ID3DBlob> serialized;
    ASSERT_EQ(DX().D3D12SerializeRootSignature(&empty, D3D_ROOT_SIGNATURE_VERSION_1, serialized.OutTyped(), nullptr),
              S_OK);
    std::string const emptySignature(static_cast<char const*>(serialized->GetBufferPointer()),
                                     serialized->GetBufferSize());
    WriteBytes(mFolder / "Module" / "Unbound.sig", emptySignature);
    // A "shader" that carries a root signature: the file beside it is not read, and no pipeline is made.
    WriteBytes(mFolder / "Module" / "Carried-cs.cso", emptySignature);
    WriteBytes(mFolder / "Module" / "Carried.sig", "not read");

    DirectXTraces traces;
    DirectXModule* const module = Load();
    ASSERT_NE(module, nullptr);
    std::vector<std::string> kernels;
    for (auto const& [name, kernel] : *module)
        kernels.push_back(name);
    EXPECT_EQ(kernels, (std::vector<std::string>{"", "Fill"}));

    std::string const failText = DirectXErrorText(E_FAIL);
    std::string const invalidText = DirectXErrorText(E_INVALIDARG);
    std::string const expected[] = {
        "Wrong format. filename should be kernelName-cs. For file: Wrong\r\n",
        "Root signature file does not exist. For file: NoSignature\r\n",
        "Failed to create root signature deserializer NoSignature, error: " + failText +
            " For file: NoSignature-cs\r\n",
        "Root Signature Deserialization for sig file failed. " + invalidText + " For entrypoint name: BadSignature\r\n",
        "Failed to create root signature deserializer BadSignature, error: " + invalidText +
            " For file: BadSignature-cs\r\n",
        "PipelineState Creation failed. " + invalidText + " For file: Unbound-cs\r\n",
        "PipelineState Creation failed. " + invalidText + " For file: Carried-cs\r\n",
    };
    for (std::string const& message : expected)
        EXPECT_TRUE(Holds(traces.mMessages, message)) << message << ::testing::PrintToString(traces.mMessages);
    for (std::string const& message : traces.mMessages) {
        EXPECT_EQ(message.find("Ignored"), std::string::npos) << message;
        EXPECT_EQ(message.find("Carried\r\n"), std::string::npos) << "the carried signature's file was read";
    }

    DirectXKernelData const& fill = module->at("Fill");
    EXPECT_TRUE(fill.mShaderBlob && fill.mPipelineState && fill.mRootSignature);
    std::vector<std::tuple<u32, u32, u32>> order;
    for (RootParamOrderEntry const& entry : fill.mRootParamOrder)
        order.emplace_back(entry.mRangeType, entry.mBaseShaderRegister, entry.mRegisterSpace);
    EXPECT_EQ(order, (std::vector<std::tuple<u32, u32, u32>>{{D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0, 0},
                                                             {D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 8, 0}}));
    mManager->UnloadModule(module);
}

// A kernel is found by its exact name, and its record stays where it is; a name of another case, or a
// module without kernels, gives null with the trace.
TEST_F(DirectXModuleManagerTest, GetKernelFindsExactNamesOnly)
{
    CopyShader("Fill-cs.cso");
    CopySignature("Fill.sig");
    DirectXModule* const module = Load();
    ASSERT_NE(module, nullptr);
    void* const fill = mManager->GetKernel(nullptr, module, "Fill", "Module");
    EXPECT_EQ(fill, &module->at("Fill"));
    EXPECT_EQ(mManager->GetKernel(nullptr, module, "Fill", "Module"), fill);

    DirectXTraces traces;
    int fallback = 0;
    EXPECT_EQ(mManager->GetKernel(&fallback, module, "fill", "Module"), nullptr);
    EXPECT_EQ(traces.mMessages, std::vector<std::string>{"Failed to find Kernel fill in Module\r\n"});
    mManager->UnloadModule(module);

    fs::remove_all(mFolder / "Module");
    fs::create_directories(mFolder / "Module");
    DirectXModule* const emptyModule = Load();
    ASSERT_NE(emptyModule, nullptr) << "a module without kernels is a module";
    EXPECT_TRUE(emptyModule->empty());
    EXPECT_EQ(mManager->GetKernel(nullptr, emptyModule, "Fill", "Module"), nullptr);
    mManager->UnloadModule(emptyModule);
    mManager->UnloadModule(nullptr);
}

// Sources other than one folder, or a folder that is not there, give no module.
TEST_F(DirectXModuleManagerTest, RefusesSourcesThatAreNotOneFolder)
{
    DirectXTraces traces;
    EXPECT_EQ(mManager->LoadModuleImpl("Module", {}), nullptr);
    EXPECT_EQ(mManager->LoadModuleImpl("Module", {Module(), Module()}), nullptr);
    EXPECT_EQ(mManager->LoadModuleImpl("Gone", {(mFolder / "Gone").string()}), nullptr);
    EXPECT_EQ(traces.mMessages, (std::vector<std::string>{
                                    "invalid number of binary source files for module name: Module\r\n",
                                    "invalid number of binary source files for module name: Module\r\n",
                                    "Could not find module name: Gone\r\n",
                                }));
}

// The root-signature file beside a shader: its deserializer, or the failing code after the trace.
TEST_F(DirectXModuleManagerTest, ReadRootSignatureFileGivesTheDeserializerOrTheFailure)
{
    CopySignature("Fill.sig");
    WriteBytes(mFolder / "Module" / "Bad.sig", "no root signature");
    qelcore::filesupport::Dir const folder(qelcore::string::UTF8to16(Module()));
    ComRef<ID3D12RootSignatureDeserializer> deserializer;
    EXPECT_EQ(DirectXDeviceModuleManager::ReadRootSignatureFile(folder, u"Fill", deserializer), S_OK);
    ASSERT_TRUE(deserializer);
    EXPECT_EQ(deserializer->GetRootSignatureDesc()->NumParameters, 1u);

    DirectXTraces traces;
    EXPECT_EQ(DirectXDeviceModuleManager::ReadRootSignatureFile(folder, u"Missing", deserializer), E_FAIL);
    EXPECT_EQ(DirectXDeviceModuleManager::ReadRootSignatureFile(folder, u"Bad", deserializer), E_INVALIDARG);
    EXPECT_EQ(traces.mMessages, (std::vector<std::string>{
                                    "Root signature file does not exist. For file: Missing\r\n",
                                    "Root Signature Deserialization for sig file failed. " +
                                        DirectXErrorText(E_INVALIDARG) + " For entrypoint name: Bad\r\n",
                                }));
}

} // namespace
} // namespace KR::Testing
