/*
 * Checks how module sources become OpenCL programs and kernels, what a failed build leaves behind,
 * and how the manager decides on exclusive device access. The building tests set up a TestModule
 * first, then make a device and ask its manager for the program by module name; kernels come from
 * that program. The device's mReportRuntimeErrors flag is lowered while an error suspension lives
 * and must come back to its earlier value. The access test also goes through a shared debug
 * database and clears its entry when done.
 */
#include "opencl/ModuleTestSupport.h"

#include "opencl/OpenCLBinaryCache.h"
#include "opencl/OpenCLProgramBuild.h"

#include <Korrin/CommandQueue.h>

#include <qelcore/Files.h>

#include <gtest/gtest.h>

#include <optional>

namespace KR::Testing {
namespace {

TEST(OpenCLModuleBuild, ARegisteredModuleBuildsAndItsKernelLaunches)
{
    ASSERT_NE(GetOpenCLRuntime().mContext, nullptr) << "no OpenCL CPU device";
    TestModule const module("TFill", FillKernelSource("TFillKernel", "build"));
    auto device = MakeModuleTestDevice();
    void* const program = device->Manager().FindModule("TFill");
    ASSERT_NE(program, nullptr);

    // Asking twice for one name must give separate kernel objects. OpenCL keeps argument values in
    // the cl_kernel, so with a shared one a caller could overwrite what another had set.
    void* const first = device->Manager().GetKernel(nullptr, program, "TFillKernel", "TFill");
    void* const second = device->Manager().GetKernel(nullptr, program, "TFillKernel", "TFill");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_NE(static_cast<KernelObject*>(first)->mKernel, static_cast<KernelObject*>(second)->mKernel);
    EXPECT_EQ(static_cast<KernelObject*>(first)->mName, "TFillKernel");
    EXPECT_TRUE(RunsFillKernel(first, 11));
    EXPECT_TRUE(RunsFillKernel(second, -5));
    EXPECT_EQ(device->Manager().GetKernel(nullptr, program, "NoSuchKernel", "TFill"), nullptr);
    // The manager owns both objects; they go with the module.
}

// A kernel may take another form on a processor's runtime: its text sees KR_OPENCL_CPU_DEVICE there.
TEST(OpenCLModuleBuild, AProcessorBuildsWithItsOwnDefine)
{
    ASSERT_NE(GetOpenCLRuntime().mContext, nullptr) << "no OpenCL CPU device";
    // The whole kernel sits inside the #ifdef, so without the define the program would hold no
    // kernel to find. The newlines matter, as a directive must start its own line.
    TestModule const module("TProcessor", "#ifdef KR_OPENCL_CPU_DEVICE\n" +
                                              FillKernelSource("TProcessorKernel", "processor") + "\n#endif\n");
    auto device = MakeModuleTestDevice();
    void* const program = device->Manager().FindModule("TProcessor");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(RunsFillKernel(device->Manager().GetKernel(nullptr, program, "TProcessorKernel", "TProcessor"), 7));
}

TEST(OpenCLModuleBuild, AFailedSourceBuildTracesItsLogAndWritesNothing)
{
    ASSERT_NE(GetOpenCLRuntime().mContext, nullptr) << "no OpenCL CPU device";
    // The undeclared name is the deliberate error, and the test later looks for it in the traced
    // log.
    TestModule const module("TBroken", "__kernel void TBrokenKernel(__global int* outValues) { undeclared = 1; }");
    auto device = MakeModuleTestDevice();
    // The failure must be traced whether reporting is on or off. The capture is new in each round,
    // so one message per round means the second request traces its failure again.
    for (bool const reporting : {true, false}) {
        BuildFailureCapture capture;
        device->mReportRuntimeErrors = reporting;
        EXPECT_EQ(device->Manager().FindModule("TBroken"), nullptr);
        EXPECT_EQ(device->mReportRuntimeErrors.load(), reporting) << "the report flag is restored";
        std::vector<std::string> const messages = capture.Messages();
        ASSERT_EQ(messages.size(), 1u);
        std::string const prefix = "Failed to build OpenCL program from source: TBroken, error: ";
        // A reverse search limited to position 0 succeeds only if the message starts with the
        // prefix.
        EXPECT_EQ(messages[0].rfind(prefix, 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find("undeclared"), std::string::npos) << "the runtime's log: " << messages[0];
    }
    // The path is derived from the device and this module's text, so a binary stored for the
    // failed build would be found here.
    qelcore::filesupport::File const cache(MakeOpenCLProgramCachePath(
        GetOpenCLRuntime().mDevice, OpenCLProgramPieces(GetOpenCLRuntime().mDevice, {module.mText})));
    EXPECT_FALSE(cache.Exists());
}

TEST(OpenCLModuleBuild, OverlappingBuildsRestoreTheReportFlagWhenTheLastEnds)
{
    for (bool const reporting : {true, false}) {
        auto device = MakeFakeDevice(0, 0);
        device->mReportRuntimeErrors = reporting;
        // The optionals let the suspension that began first also end first, an order nested scopes
        // cannot give. If each one restored the value it saw, a starting true would return too
        // early with the first and end as false with the second.
        std::optional<ScopedRuntimeErrorSuspension> first(std::in_place, device);
        std::optional<ScopedRuntimeErrorSuspension> second(std::in_place, device);
        EXPECT_FALSE(device->mReportRuntimeErrors.load());
        first.reset(); // the first build ends while the second still runs
        EXPECT_FALSE(device->mReportRuntimeErrors.load());
        second.reset();
        EXPECT_EQ(device->mReportRuntimeErrors.load(), reporting);
    }
}

TEST(OpenCLModuleBuild, AsynchronousLoadsTakeTheDeviceAccessByFlagOrVersion)
{
    struct Case {
        char const* mEntry; // null: no entry
        double mVersion;
        bool mExpected;
    };
    // A readable number decides by itself: 0 gives false, 1 and 7 give true at any version. With
    // no entry, with -1 or with text such as "3 cats", the version decides: 1.0 gives true, 1.1
    // and 2.0 give false.
    Case const cases[] = {{nullptr, 1.0, true},   {nullptr, 1.1, false},     {nullptr, 2.0, false},
                          {"", 1.0, true},        {"0", 1.0, false},         {"1", 2.0, true},
                          {"7", 2.0, true},       {"-1", 1.0, true},         {"-1", 2.0, false},
                          {"abc", 1.0, true},     {"abc", 2.0, false},       {"3 cats", 1.0, true},
                          {"3 cats", 2.0, false}, {"4294967296", 2.0, false}};
    auto& database = qelcore::debug::DebugDatabase::Instance();
    char const* const key = "KR.OpenCL.LoadAsyncRequiresExclusiveDeviceAccess";
    auto device = MakeModuleTestDevice();
    for (Case const& c : cases) {
        if (c.mEntry)
            database.SetEntry(key, c.mEntry);
        else
            database.RemoveEntry(key);
        // One device serves all rows, so the answer has to follow the current entry and version
        // and not an earlier result.
        device->mDriverVersion = c.mVersion;
        EXPECT_EQ(device->Manager().LoadAsyncRequiresExclusiveDeviceAccess(), c.mExpected)
            << (c.mEntry ? c.mEntry : "(none)") << " at " << c.mVersion;
    }
    // The database outlives this test, so an entry left behind could change later ones.
    database.RemoveEntry(key);
    OpenCLDeviceModuleManager orphan{DevicePtr()};
    EXPECT_FALSE(orphan.LoadAsyncRequiresExclusiveDeviceAccess()) << "a gone device";
}

} // namespace
} // namespace KR::Testing
