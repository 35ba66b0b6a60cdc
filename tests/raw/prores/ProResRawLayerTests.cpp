// The ProRes RAW route on OpenCL GPUs that offer writable images over buffers (those of the vendor layer):
// the decoder writes the conversion's buffer itself, through an image bound over it, with no image of the
// conversion's own and no copy after it; that buffer is the caller's destination when the destination has
// the work format and a pitch the device can bind. A pitch it cannot bind falls back to an image and a
// copy, with the same frame.
//
// The layer has to be loaded before anything binds the OpenCL entry points, so each vendor runs in a
// child process of this program that selects the layer first.

#include "raw/prores/ProResRawFrames.h"

#include "opencl/OpenCLApi.h"

#include <Korrin/Korrin.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/PixelFormatConvert_Raw.h>
#include <Korrin/PixelFormats.h>

#include <objbase.h>
#include <windows.h>

#include <filesystem>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace KR::Testing {
namespace {

namespace mt = qelmediatypes;
using namespace ProResRaw;

constexpr char kChildTest[] = "ProResRawOverTheVendorLayer.DISABLED_FramesOfOneVendor";
constexpr char kLayerVariable[] = "KORRIN_OPENCL_LAYER";
constexpr char kFallbackTrace[] = " Texture Bind failed falling back ";

struct ChildRun {
    int mStatus = -1; // the exit status, -1 when it did not exit
    std::string mOutput;
};

// This program again, running only the child's test, with the layer presenting inVendor.
ChildRun RunChild(std::string const& inVendor)
{
    std::string const setting = std::string(kLayerVariable) + "=" + inVendor;
    std::vector<std::string> variables{setting};
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with(std::string(kLayerVariable) + "="))
            variables.emplace_back(*entry);
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = std::string("--gtest_filter=") + kChildTest;
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* arguments[] = {program.data(), filter.data(), disabled.data(), nullptr};

    ChildRun run;
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    pid_t child = -1;
    bool const spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    char block[4096];
    for (ssize_t read = 0; spawned && (read = ::read(output[0], block, sizeof(block))) > 0;)
        run.mOutput.append(block, std::size_t(read));
    close(output[0]);
    int status = 0;
    if (spawned && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.mStatus = WEXITSTATUS(status);
    return run;
}

TEST(ProResRawOverTheVendorLayer, TheDecoderWritesTheBufferItselfOnEachVendor)
{
    for (char const* vendor : {"amd", "intel"}) {
        SCOPED_TRACE(vendor);
        ChildRun const run = RunChild(vendor);
        EXPECT_EQ(run.mStatus, 0) << run.mOutput;
        EXPECT_NE(run.mOutput.find("[  PASSED  ] 1 test."), std::string::npos) << "the child ran no test";
    }
}

// The layer lies in lib/drivers/opencl beside the folder of the program, and is found first as
// "OpenCL.dll" is searched for, by the library and by the decoder alike.
void SelectLayer()
{
    wchar_t program[4096];
    DWORD const length = GetModuleFileNameW(nullptr, program, 4096);
    std::filesystem::path const folder = std::filesystem::path(std::wstring(program, length)).parent_path();
    std::filesystem::path const layer = (folder.parent_path() / "lib" / "drivers" / "opencl").lexically_normal();
    ASSERT_TRUE(SetDllDirectoryW(layer.wstring().c_str())) << "no vendor layer in " << layer;
}

// The calls of each entry point that the layer has counted since it was configured.
std::map<std::string, long> LayerCalls()
{
    using CallCounts = std::size_t (*)(char*, std::size_t);
    std::map<std::string, long> calls;
    HMODULE const layer = LoadLibraryW(L"OpenCL.dll");
    auto const counts = layer ? reinterpret_cast<CallCounts>(
                                    reinterpret_cast<void*>(GetProcAddress(layer, "KorrinOpenCLLayerCallCounts")))
                              : nullptr;
    if (counts) {
        std::string text(std::size_t{1} << 16, '\0');
        counts(text.data(), text.size());
        std::istringstream lines(text.c_str());
        for (std::string entry; lines >> entry;)
            lines >> calls[entry];
    }
    if (layer)
        FreeLibrary(layer);
    EXPECT_TRUE(counts) << "the OpenCL runtime counts no calls: not the vendor layer";
    return calls;
}

// The library on the layer's device, with the decoder stand-in and the host's Media Foundation, while one
// lives.
class LibraryOnTheLayer {
public:
    LibraryOnTheLayer()
    {
        SelectLayer();
        setenv("KORRIN_SOFTWARE_RAW", "1", 1);
        EXPECT_GE(CoInitializeEx(nullptr, COINIT_MULTITHREADED), 0);
        EXPECT_EQ(MFStartup(MF_VERSION, MFSTARTUP_LITE), S_OK); // the host's own start, for its samples
        Initialize(false, true, false, false, false, kKernelLoadAction_Discover);
    }
    ~LibraryOnTheLayer()
    {
        Terminate();
        MFShutdown();
        CoUninitialize();
    }
    LibraryOnTheLayer(LibraryOnTheLayer const&) = delete;
    LibraryOnTheLayer& operator=(LibraryOnTheLayer const&) = delete;
};

// Run by the test above, in a process of its own.
TEST(ProResRawOverTheVendorLayer, DISABLED_FramesOfOneVendor)
{
    char const* const vendor = std::getenv(kLayerVariable);
    ASSERT_TRUE(vendor && *vendor) << "run by TheDecoderWritesTheBufferItselfOnEachVendor";
    LibraryOnTheLayer const library;
    DevicePtr const device = GetPrimaryDevice(kDeviceFramework_OpenCL);
    ASSERT_TRUE(device) << GetInitializationLog();
    ASSERT_NE(std::string(device->mName.c_str()).find("(software)"), std::string::npos) << device->mName.c_str();
    ASSERT_TRUE(device->SupportsTextureAccessMode(kAccessMode_Write));
    cl_uint alignment = 0; // pixels
    CL().clGetDeviceInfo(static_cast<cl_device_id>(device->GetDeviceHandle()), CL_DEVICE_IMAGE_PITCH_ALIGNMENT,
                         sizeof(alignment), &alignment, nullptr);
    ASSERT_GT(alignment, 1u);

    constexpr int kWidth = 7;
    constexpr int kHeight = 5;
    constexpr int kUnbindablePadding = 3;
    ASSERT_NE((kWidth + kUnbindablePadding) % int(alignment), 0);
    struct Case {
        char const* mName;
        u32 mPrimaries;
        mt::PixelFormat mFormat;
        bool mBindablePitch; // the destination's rows padded up to the device's pitch alignment
        bool mBound;         // the decoder writes through an image over the buffer
        bool mRunsKernels;   // a conversion or a copy follows the decoder
    };
    Case const cases[] = {
        {"straight into the destination", 1, kPixelFormat_GPU_BGRX_4444_16f_Linear, true, true, false},
        {"into the conversion's buffer, then converted", 2, kPixelFormat_GPU_BGRX_4444_16f, false, true, true},
        {"a destination pitch the device cannot bind", 1, kPixelFormat_GPU_BGRX_4444_16f_Linear, false, false, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.mName);
        int const padding = c.mBindablePitch ? int(alignment) - kWidth % int(alignment) : kUnbindablePadding;
        HostFrame const frame(kWidth, kHeight, c.mPrimaries);
        DeviceImage dest(device, c.mFormat, kWidth, kHeight, padding);
        std::map<std::string, long> before = LayerCalls();
        {
            TraceRecorder const traces;
            DeviceAccess access(device);
            ASSERT_EQ(PixelFormatConvert(device, frame.mRecord.data(), 0, kProResRawFormat, dest.Buffer(),
                                         dest.RowBytes(), dest.Format(), kWidth, kHeight, mt::kRenderQuality_High,
                                         false, {}, {}, {}),
                      kResult_Success);
            EXPECT_EQ(traces.Count(kFallbackTrace), c.mBound ? 0u : 1u);
        }
        std::map<std::string, long> after = LayerCalls();
        auto const calls = [&](std::string const& inEntry) { return after[inEntry] - before[inEntry]; };
        EXPECT_EQ(calls("clEnqueueWriteImage"), 1) << "the decoder's one write";
        if (c.mBound) {
            EXPECT_EQ(calls("clCreateImage"), 1) << "the image over the buffer";
        }
        if (!c.mRunsKernels) {
            EXPECT_EQ(calls("clEnqueueNDRangeKernel"), 0) << "no copy and no conversion after the decoder";
        }
        EXPECT_TRUE(PixelsNear(dest.Download(), Expected(kWidth, kHeight, ToXYZ(c.mPrimaries), 0.0f), 2e-3, 2e-3));
        EXPECT_TRUE(dest.PaddingIntact());
    }
}

} // namespace
} // namespace KR::Testing
