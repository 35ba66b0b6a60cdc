/*
 * Brings the library up on drivers chosen through the DLL directory, hands tests their device, and
 * measures what drivers and process still hold. SystemDevice goes through InitializeOnce, which
 * selects the folder and sets the flags ahead of Initialize, and then asks DeviceUnderTest.
 * SystemTest builds on that and, on a second device, renders a frame on the first one before and
 * after the test. The live-object functions load a driver by its DLL name and call a report
 * function that it exports.
 */
#include "SystemSupport.h"

#include "support/ScopedFlags.h"

#include <Korrin/Korrin.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <malloc.h>
#include <unistd.h>

namespace KR::Testing {
namespace {

// The software drivers lie in lib/drivers/<folder> beside the folder of the program.
std::filesystem::path DriverFolder(char const* inFolder)
{
    wchar_t program[4096];
    DWORD const length = GetModuleFileNameW(nullptr, program, 4096);
    // Built from the returned length. A program in build/bin gets build/lib/drivers/cuda for
    // "cuda": two parents up, then down.
    std::filesystem::path const folder = std::filesystem::path(std::wstring(program, length)).parent_path();
    return (folder.parent_path() / "lib" / "drivers" / inFolder).lexically_normal();
}

void SelectDriverFolder(char const* inFolder)
{
    // SetDllDirectoryW replaces the directory set before, so the last selection holds.
    std::filesystem::path const folder = DriverFolder(inFolder);
    EXPECT_TRUE(SetDllDirectoryW(folder.wstring().c_str())) << "no software driver in " << folder;
}

// Terminates the library once the program's tests have run.
class LibraryEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Loops because the library may still count as initialised after one Terminate.
        while (IsInitialized())
            Terminate();
    }
};

// The one DLL directory holds the software CUDA driver or the Direct3D 12 one: the first framework asked
// for chooses. A test runs in a process of its own, so a DirectX test gets the Direct3D 12 driver. With
// KORRIN_OPENCL_LAYER set, which configures it, the directory holds the OpenCL vendor layer instead.
void InitializeOnce(DeviceFramework inFramework)
{
    // The static's initialiser runs once per process, so a later call with another framework
    // changes neither the folder nor the library.
    static bool const sInitialized = [inFramework] {
        // Static, so the flags stay set until the process exits and not just while this lambda
        // runs.
        static ScopedFlags const sFlags(FlagMap{{"KR.SupportCPUDevices", "true"}, {"KR.DirectX", "true"}});
        ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);
        if (std::getenv("KORRIN_OPENCL_LAYER") != nullptr)
            SelectDriverFolder("opencl");
        else
            SelectDriverFolder(inFramework == kDeviceFramework_DirectX ? "direct3d12" : "cuda");
        Initialize(true, true, false, false, true, kKernelLoadAction_Discover);
        return true;
    }();
    (void)sInitialized;
}

} // namespace

void InitializeFor(DeviceFramework inFramework)
{
    // Unlike InitializeOnce, this selects no driver folder, sets no flags and registers no
    // Terminate; those are left to the caller.
    Initialize(inFramework == kDeviceFramework_CUDA, inFramework == kDeviceFramework_OpenCL, false, false,
               inFramework == kDeviceFramework_DirectX, kKernelLoadAction_Discover);
}

void SelectSoftwareCUDADriver() { SelectDriverFolder("cuda"); }

void SelectSoftwareDirectXDriver() { SelectDriverFolder("direct3d12"); }

void SelectOpenCLLayer(char const* inVendor)
{
    SelectDriverFolder("opencl");
    // Also steers InitializeOnce, which keeps to the opencl folder once the variable is set.
    setenv("KORRIN_OPENCL_LAYER", inVendor, 1);
}

std::vector<DeviceFramework> SystemFrameworks()
{
    return {kDeviceFramework_OpenCL, kDeviceFramework_CUDA, kDeviceFramework_DirectX};
}

std::string SystemFrameworkName(::testing::TestParamInfo<DeviceFramework> const& inInfo)
{
    return GetDeviceFrameworkName(inInfo.param);
}

DevicePtr SystemDevice(DeviceFramework inFramework)
{
    InitializeOnce(inFramework);
    return DeviceUnderTest(inFramework);
}

void SystemTest::SetUp()
{
    mDevice = SystemDevice(GetParam());
    if (!mDevice && GetParam() == kDeviceFramework_DirectX)
        GTEST_SKIP() << "no DirectX device (the DirectX tests run each in a process of their own)";
    ASSERT_TRUE(mDevice) << "no " << GetDeviceFrameworkName(GetParam()) << " device:\n" << GetInitializationLog();
    if (!OnSecondDevice())
        return;
    mFirstDevice = InitialisedDevice(GetParam(), 0);
    ASSERT_TRUE(mFirstDevice && mFirstDevice != mDevice) << "no first device beside the one under test";
    mFirstDeviceFrame = RunFramePipeline(mFirstDevice, FrameSettings{});
    ASSERT_EQ(mFirstDeviceFrame.mResult, 0) << "the frame on the first device";
}

void SystemTest::TearDown()
{
    // googletest runs TearDown after a skipped or failed SetUp too; mFirstDevice is then possibly
    // empty, as it is when the tests run on the primary device.
    if (!mFirstDevice)
        return;
    // The same settings on the same device as in SetUp, so the codes are compared exactly, with no
    // tolerance.
    FrameResult const again = RunFramePipeline(mFirstDevice, FrameSettings{});
    EXPECT_EQ(again.mResult, 0) << "the frame on the first device after the test";
    EXPECT_EQ(again.mCodes, mFirstDeviceFrame.mCodes) << "the first device's frame changed";
}

namespace {

// What a software driver's report says, read through the driver's DLL name.
std::string DriverReport(wchar_t const* inLibrary, char const* inReport, char const* inWhat)
{
    using ReportLiveObjects = std::size_t (*)(char*, std::size_t);
    // For a DLL already in the process this returns the loaded module and adds a reference, which
    // FreeLibrary gives back. The report thus speaks for the driver in use.
    HMODULE const driver = LoadLibraryW(inLibrary);
    if (!driver)
        return std::string("no ") + inWhat + " driver";
    // Stays as the answer when the export is missing. It is not empty, so a wrong driver cannot
    // pass for one that holds nothing.
    std::string text = std::string("the ") + inWhat + " driver reports nothing: not the software driver";
    if (auto const report =
            reinterpret_cast<ReportLiveObjects>(reinterpret_cast<void*>(GetProcAddress(driver, inReport)))) {
        // A zeroed buffer of 65536 bytes; the c_str() of the return cuts the text at its first
        // zero.
        text.assign(std::size_t{1} << 16, '\0');
        report(text.data(), text.size());
    }
    FreeLibrary(driver);
    return text.c_str();
}

} // namespace

std::string CUDALiveObjects() { return DriverReport(L"nvcuda.dll", "KorrinCudaReportLiveObjects", "CUDA"); }

std::string DirectXLiveObjects() { return DriverReport(L"d3d12.dll", "KorrinD3D12ReportLiveObjects", "Direct3D 12"); }

std::string TakeDirectXMessages() { return DriverReport(L"d3d12.dll", "KorrinD3D12TakeMessages", "Direct3D 12"); }

namespace {

// The objects of one kind: the calls that make or retain one, and the call that releases one.
struct ObjectKind {
    char const* mName;
    std::vector<std::string> mAcquire;
    std::string mRelease;
};

std::vector<ObjectKind> const kOpenCLKinds = {
    {"context", {"clCreateContext", "clCreateContextFromType", "clRetainContext"}, "clReleaseContext"},
    {"command queue",
     {"clCreateCommandQueue", "clCreateCommandQueueWithProperties", "clRetainCommandQueue"},
     "clReleaseCommandQueue"},
    {"program",
     {"clCreateProgramWithSource", "clCreateProgramWithBinary", "clCreateProgramWithIL",
      "clCreateProgramWithBuiltInKernels", "clLinkProgram", "clRetainProgram"},
     "clReleaseProgram"},
    {"kernel", {"clCreateKernel", "clCloneKernel", "clRetainKernel"}, "clReleaseKernel"},
    {"memory object",
     {"clCreateBuffer", "clCreateSubBuffer", "clCreateImage", "clCreateImage2D", "clCreateImage3D", "clCreatePipe",
      "clRetainMemObject"},
     "clReleaseMemObject"},
    {"sampler", {"clCreateSampler", "clCreateSamplerWithProperties", "clRetainSampler"}, "clReleaseSampler"},
};

} // namespace

std::string OpenCLLiveObjects()
{
    using CallCounts = std::size_t (*)(char*, std::size_t);
    HMODULE const layer = LoadLibraryW(L"OpenCL.dll");
    if (!layer)
        return "no OpenCL runtime";
    std::string text;
    auto const counts =
        reinterpret_cast<CallCounts>(reinterpret_cast<void*>(GetProcAddress(layer, "KorrinOpenCLLayerCallCounts")));
    if (counts) {
        text.assign(std::size_t{1} << 16, '\0');
        counts(text.data(), text.size());
    }
    FreeLibrary(layer);
    if (!counts)
        return "the OpenCL runtime counts no calls: not the vendor layer";
    std::map<std::string, long> calls;
    std::istringstream lines(text.c_str());
    // The text is read as pairs of a call's name and its count.
    for (std::string entry; lines >> entry;)
        lines >> calls[entry];
    std::ostringstream alive;
    for (ObjectKind const& kind : kOpenCLKinds) {
        // A call without an entry counts as 0. Three clCreateKernel, one clRetainKernel and three
        // clReleaseKernel give -3 + 3 + 1 = 1, reported as "kernel: 1 alive"; more releases than
        // acquisitions show as a negative number.
        long held = -calls[kind.mRelease];
        for (std::string const& acquire : kind.mAcquire)
            held += calls[acquire];
        if (held != 0)
            alive << kind.mName << ": " << held << " alive\n";
    }
    return alive.str();
}

long ResidentKiB()
{
    long pages = 0;
    long resident = 0;
    // The first two fields are the total and the resident size in pages. With pages of 4096 bytes,
    // 2500 resident pages make 10000 KiB; if the file cannot be read, the result is 0.
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long HeapInUseKiB()
{
    struct mallinfo2 const heap = mallinfo2();
    // hblkhd adds the large blocks that malloc maps separately, which uordblks leaves out.
    return static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
}

} // namespace KR::Testing
