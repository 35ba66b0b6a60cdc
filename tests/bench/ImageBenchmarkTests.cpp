// The image-operation suites: what they hold and name, one benchmark of each kind run on OpenCL, a pass
// without a device, and work that fails.

#include "BenchTestSupport.h"

#include "ImageTestSupport.h"

#include "diagnostics/benchmarks/BenchmarkNames.h"
#include "diagnostics/benchmarks/image/ImageBenchmark.h"

#include <Korrin/Benchmarks.h>
#include <Korrin/Korrin.h>

#include <qelmediatypes/NamedFormats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

namespace KR::Testing {
namespace {

using bench::FrameworkContext;
using bench::FrameworkParam;

// The registered suite of that name.
bench::FrameworkSuitePtr FindSuite(std::string const& inName)
{
    // Entries are weak pointers: one whose suite is gone locks to an empty pointer, and the cast
    // turns that, or a suite with another context type, into null, so both are passed over.
    for (std::weak_ptr<tachy::ISuite> const& entry : tachy::GetSuite({})->mSuites)
        if (auto const suite = std::dynamic_pointer_cast<tachy::Suite<FrameworkContext>>(entry.lock()))
            if (suite->mName == inName)
                return suite;
    // ADD_FAILURE marks the test as failed but lets it go on, so callers must check the empty
    // pointer returned below before they use it.
    ADD_FAILURE() << "no suite " << inName;
    return {};
}

// The benchmark names of the suite's pass over inPass.
std::vector<std::string> BenchmarksOfPass(std::string const& inPass)
{
    std::vector<std::string> names;
    // The slash closes the pass name, so a pass whose name merely starts with inPass does not
    // match. For "Korrin_Fills_CUDA" the entry "Korrin_Fills_CUDA/Fill_ARGB8u" gives
    // "Fill_ARGB8u".
    std::string const prefix = inPass + "/";
    // Searching backwards from position 0 can only match at the very start, which makes rfind a
    // test for the prefix.
    for (std::string const& name : VisitedNames(*tachy::GetSuite({})))
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name.substr(prefix.size()));
    return names;
}

// Names a test by its passes and itself, as the host does, so that a matcher can pick one framework.
class PathReporter final : public tachy::IReporter {
public:
    struct Result {
        std::string mName;
        bool mFailed;
        std::vector<double> mSamples;
        std::string mUnit;
    };

    void Report(bool inFailed, std::vector<double> const& inSamples, std::string const& inUnit) override
    {
        // The name is built from the path as it stands now, so a report has to come between
        // BeginTest and the call of the function it returned.
        mResults.push_back({GetTestName(), inFailed, inSamples, inUnit});
    }
    // Each call goes one level deeper and the returned function comes back up. It removes whatever
    // part is last, so nested levels must be closed in reverse order, and it holds a plain pointer
    // to this reporter, which has to outlive it.
    std::function<void()> BeginTest(std::string const& inName) override
    {
        mPath.push_back(inName);
        mBegun.push_back(GetTestName());
        return [this] { mPath.pop_back(); };
    }
    std::vector<std::string> GetTestNames() override { return {GetTestName()}; }
    std::string GetTestName() override
    {
        // Empty parts are left out and add no slash: the path "", "Korrin_Fills_OpenCL",
        // "Fill_BGRA32f" becomes "Korrin_Fills_OpenCL/Fill_BGRA32f".
        std::string name;
        for (std::string const& part : mPath)
            if (!part.empty())
                name += (name.empty() ? "" : "/") + part;
        return name;
    }

    std::vector<Result> mResults;
    std::vector<std::string> mBegun;

private:
    std::vector<std::string> mPath;
};

TEST(ImageBenchmarks, NamesOfFrameworksDirectionsAndQualities)
{
    EXPECT_EQ(bench::GetDeviceFrameworks(),
              (std::vector<DeviceFramework>{kDeviceFramework_CUDA, kDeviceFramework_OpenCL, kDeviceFramework_DirectX}));
    // Comparing addresses shows that both calls return a reference to one lasting list and not a
    // new one each time, so iterators taken from separate calls belong together.
    EXPECT_EQ(&bench::GetDeviceFrameworks(), &bench::GetDeviceFrameworks());
    std::vector<DeviceFramework> params;
    for (FrameworkParam const& param : bench::GetDeviceFrameworkParams())
        params.push_back(param.framework);
    EXPECT_EQ(params, bench::GetDeviceFrameworks());
    EXPECT_EQ(&bench::GetDeviceFrameworkParams(), &bench::GetDeviceFrameworkParams());

    struct Case {
        int mValue;
        char const* mFramework;
        char const* mDirection;
        char const* mQuality;
    };
    // Each number is cast to three unrelated enums at once. A value without a name gives an empty
    // string for a framework but "Unknown" for a direction or quality. Quality 2 is such a gap
    // between Draft and Medium, 5 is past the frameworks yet still a quality, and 6 and -1 lie
    // outside all three.
    for (Case const& testCase : {Case{0, "CUDA", "Unknown", "Unknown"}, Case{1, "OpenCL", "Hori", "Draft"},
                                 Case{2, "Metal", "Vert", "Unknown"}, Case{3, "Vulkan", "Both", "Medium"},
                                 Case{4, "DirectX", "Unknown", "High"}, Case{5, "", "Unknown", "Max"},
                                 Case{6, "", "Unknown", "Unknown"}, Case{-1, "", "Unknown", "Unknown"}}) {
        EXPECT_EQ(FrameworkParam(static_cast<DeviceFramework>(testCase.mValue)).ToString(), testCase.mFramework)
            << testCase.mValue;
        EXPECT_EQ(BlurDirectionName(static_cast<QV_BlurDirection>(testCase.mValue)), testCase.mDirection)
            << testCase.mValue;
        EXPECT_EQ(bench::RenderQualityName(static_cast<qelmediatypes::RenderQuality>(testCase.mValue)),
                  testCase.mQuality)
            << testCase.mValue;
    }
}

TEST(ImageBenchmarks, EverySuiteHoldsItsBenchmarksInTheOrderOfItsParameters)
{
    // Only suites that run on a FrameworkContext are collected, in the order they were registered,
    // so suites of other context types do not disturb the comparison.
    std::vector<std::string> suites;
    for (std::weak_ptr<tachy::ISuite> const& entry : tachy::GetSuite({})->mSuites)
        if (auto const suite = std::dynamic_pointer_cast<tachy::Suite<FrameworkContext>>(entry.lock()))
            suites.push_back(suite->mName);
    EXPECT_EQ(suites, (std::vector<std::string>{"Korrin_Fills", "Korrin_GaussianBlur", "DISABLED_Korrin_Motion",
                                                "Korrin_PixelFormatConvert"}));
    for (char const* const framework : {"CUDA", "OpenCL", "DirectX"})
        EXPECT_EQ(BenchmarksOfPass(std::string("Korrin_Fills_") + framework),
                  (std::vector<std::string>{"Fill_ARGB8u", "Fill_ARGB15u", "Fill_BGRA16f", "Fill_BGRA32f"}));

    // The direction changes fastest (3), then linearizing (2), edge repeat (2), depth (2) and size
    // (5), which makes 3 * 2 * 2 * 2 * 5 = 120. Index 5 is 3 + 2: the second linearizing choice,
    // third direction. Index 12 is the first with the other depth and 24 the first of the next
    // size.
    std::vector<std::string> const blurs = BenchmarksOfPass("Korrin_GaussianBlur_OpenCL");
    ASSERT_EQ(blurs.size(), 120u);
    EXPECT_EQ(blurs[0], "Blur_Hori_X=5_Y=5_16f_RepeatEdge_Linearize");
    EXPECT_EQ(blurs[1], "Blur_Vert_X=5_Y=5_16f_RepeatEdge_Linearize");
    EXPECT_EQ(blurs[5], "Blur_Both_X=5_Y=5_16f_RepeatEdge");
    EXPECT_EQ(blurs[11], "Blur_Both_X=5_Y=5_16f");
    EXPECT_EQ(blurs[12], "Blur_Hori_X=5_Y=5_32f_RepeatEdge_Linearize");
    EXPECT_EQ(blurs[24], "Blur_Hori_X=20_Y=20_16f_RepeatEdge_Linearize");
    EXPECT_EQ(blurs[119], "Blur_Both_X=250_Y=250_32f");

    // Four qualities change fastest, then two depths, so each pair of scales takes 8 entries and 7
    // pairs make 56. Index 17 is 2 * 8 + 1: the third pair, first depth, second quality.
    std::vector<std::string> const scales = BenchmarksOfPass("DISABLED_Korrin_Motion_OpenCL");
    ASSERT_EQ(scales.size(), 56u);
    EXPECT_EQ(scales[0], "Scale_X=1_Y=1_16f_Draft");
    EXPECT_EQ(scales[5], "Scale_X=1_Y=1_32f_Medium");
    EXPECT_EQ(scales[17], "Scale_X=0.6_Y=1_16f_Medium");
    EXPECT_EQ(scales[55], "Scale_X=0.4_Y=0.4_32f_Max");

    // Six blocks of 43 formats make 258: Kernel 32f From and To, Kernel 16f From and To, then
    // Enqueue 32f From and To. The blocks therefore begin at 0, 43, 86, 129, 172 and 215, and the
    // sums in the indices below are a block's start plus a format's place in it.
    std::vector<std::string> const conversions = BenchmarksOfPass("Korrin_PixelFormatConvert_OpenCL");
    ASSERT_EQ(conversions.size(), 258u);
    EXPECT_EQ(conversions[0], "Kernel_32fFromkPixelFormat_BGRA_4444_8u");
    EXPECT_EQ(conversions[42], "Kernel_32fFromkPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709");
    EXPECT_EQ(conversions[43], "Kernel_32fTokPixelFormat_BGRA_4444_8u");
    EXPECT_EQ(conversions[86 + 41], "Kernel_16fFromkPixelFormat_V210_422_10u_709");
    EXPECT_EQ(conversions[171], "Kernel_16fTokPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709");
    EXPECT_EQ(conversions[172], "Enqueue_32fFromkPixelFormat_BGRA_4444_8u");
    EXPECT_EQ(conversions[172 + 43 + 41], "Enqueue_32fTokPixelFormat_V210_422_10u_709");
    EXPECT_EQ(conversions[257], "Enqueue_32fTokPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709");
    // A set drops duplicates, so a full 258 means no two conversions share a name, and a matcher
    // that compares whole names picks exactly one.
    EXPECT_EQ(std::set<std::string>(conversions.begin(), conversions.end()).size(), 258u);
    // The Enqueue blocks start at 172 and come in 32-bit float only.
    EXPECT_TRUE(std::none_of(conversions.begin() + 172, conversions.end(),
                             [](std::string const& inName) { return inName.find("16f") != std::string::npos; }));
}

// One benchmark of each kind, each on OpenCL only: the GPU ones give a time per kernel of each of the
// five measured iterations, the wall-clock one exactly five.
TEST(ImageBenchmarks, OneOfEachKindDeliversSamplesOnOpenCL)
{
    ASSERT_TRUE(DeviceOfFramework(kDeviceFramework_OpenCL));
    struct Case {
        char const* mName;
        std::size_t mMinimum;
        std::size_t mMaximum;
    };
    // Keep these in the order in which the suites run them: the results are compared with this
    // list index by index.
    std::vector<Case> const cases = {
        {"Korrin_Fills_OpenCL/Fill_BGRA32f", 5, 100},
        {"Korrin_GaussianBlur_OpenCL/Blur_Hori_X=5_Y=5_16f_RepeatEdge_Linearize", 5, 100},
        {"DISABLED_Korrin_Motion_OpenCL/Scale_X=1_Y=0.6_16f_Draft", 5, 100},
        {"Korrin_PixelFormatConvert_OpenCL/Kernel_32fTokPixelFormat_BGRA_4444_8u", 5, 100},
        {"Korrin_PixelFormatConvert_OpenCL/Enqueue_32fTokPixelFormat_BGRA_4444_8u", 5, 5},
    };
    // The matcher below compares whole paths, pass included, so the benchmarks of the same name in
    // the CUDA and DirectX passes are not run.
    PathReporter reporter;
    tachy::GetSuite({})->Run(
        [&](std::string const& inName) {
            return std::any_of(cases.begin(), cases.end(), [&](Case const& inCase) { return inName == inCase.mName; });
        },
        reporter, [] {});
    // This has to stop the test on a mismatch, as the loop reads mResults at every index of cases.
    ASSERT_EQ(reporter.mResults.size(), cases.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        PathReporter::Result const& result = reporter.mResults[index];
        EXPECT_EQ(result.mName, cases[index].mName);
        EXPECT_FALSE(result.mFailed) << result.mName;
        EXPECT_EQ(result.mUnit, "(mSec)");
        EXPECT_GE(result.mSamples.size(), cases[index].mMinimum) << result.mName;
        EXPECT_LE(result.mSamples.size(), cases[index].mMaximum) << result.mName;
        // The clocks must have measured something: a zero, negative or non-finite time counts as a
        // wrong sample.
        for (double const sample : result.mSamples)
            EXPECT_TRUE(std::isfinite(sample) && sample > 0.0) << result.mName << " " << sample;
    }
}

// Without a device every benchmark runs, gives nothing and has not failed; the pass still initialises
// and terminates the library once, and a framework without a name adds none to the pass.
TEST(ImageBenchmarks, APassWithoutADeviceRunsEveryBenchmarkWithoutSamples)
{
    ASSERT_TRUE(DeviceOfFramework(kDeviceFramework_OpenCL)); // keeps the library up
    bench::FrameworkSuitePtr const suite = FindSuite("Korrin_Fills");
    ASSERT_TRUE(suite);
    // The suite is the registered one that other tests share, so its parameters are copied here
    // and put back right after the run, before the checks.
    std::vector<FrameworkParam> const parameters = suite->mParameters;
    // Neither framework yields a device here. The first still has a name to add to the pass, the
    // second has none.
    suite->mParameters = {FrameworkParam(kDeviceFramework_Metal), FrameworkParam(kDeviceFramework_None)};
    PathReporter reporter;
    suite->Run(tachy::MatcherAll, reporter, [] {});
    suite->mParameters = parameters;

    std::vector<std::string> names;
    for (PathReporter::Result const& result : reporter.mResults) {
        names.push_back(result.mName);
        EXPECT_FALSE(result.mFailed) << result.mName;
        EXPECT_TRUE(result.mSamples.empty()) << result.mName;
    }
    // Two passes of four benchmarks, in the order of the parameters. The second pass is plain
    // "Korrin_Fills", without a trailing underscore.
    EXPECT_EQ(names, (std::vector<std::string>{"Korrin_Fills_Metal/Fill_ARGB8u", "Korrin_Fills_Metal/Fill_ARGB15u",
                                               "Korrin_Fills_Metal/Fill_BGRA16f", "Korrin_Fills_Metal/Fill_BGRA32f",
                                               "Korrin_Fills/Fill_ARGB8u", "Korrin_Fills/Fill_ARGB15u",
                                               "Korrin_Fills/Fill_BGRA16f", "Korrin_Fills/Fill_BGRA32f"}));
    // The library was up before the run and must still be: what the passes terminate may not use
    // up the count held from outside.
    EXPECT_TRUE(IsInitialized());
}

// A device whose kernels cannot be found fails every operation: each benchmark then reports a failure,
// never a timing.
TEST(ImageBenchmarks, WorkThatFailsFailsTheBenchmark)
{
    ASSERT_TRUE(DeviceOfFramework(kDeviceFramework_OpenCL)); // keeps the library up
    auto const device = MakeBenchmarkDevice(kDeviceFramework_OpenCL, false);
    // The benchmarks expect a context whose device is already held by the calling thread. This
    // context is given its device by hand, so the access is taken by hand too, and given back at
    // the end.
    device->AcquireExclusiveAccess();
    // Metal leaves the context without a device of its own, so the one assigned next replaces
    // nothing.
    FrameworkContext context{FrameworkParam(kDeviceFramework_Metal)};
    context.device = device;
    for (char const* const suiteName :
         {"Korrin_Fills", "Korrin_GaussianBlur", "DISABLED_Korrin_Motion", "Korrin_PixelFormatConvert"}) {
        bench::FrameworkSuitePtr const suite = FindSuite(suiteName);
        ASSERT_TRUE(suite);
        // The first of each family, and a conversion of each direction and sampler.
        for (std::size_t const index : {std::size_t{0}, std::size_t{43}, std::size_t{172}, std::size_t{215}}) {
            // The suites differ in size: Korrin_Fills with its four benchmarks is tried at 0 only,
            // the blur and motion suites at 0 and 43, and the conversions at all four, which are
            // the starts of Kernel From, Kernel To, Enqueue From and Enqueue To.
            if (index >= suite->mBenchmarks.size())
                continue;
            auto const benchmark = suite->mBenchmarks[index].lock();
            ASSERT_TRUE(benchmark);
            // A new reporter for each benchmark keeps its result at index 0. The runner is called
            // directly, without the suite around it, so the test has to begin the name itself.
            RecordingReporter reporter;
            reporter.BeginTest(benchmark->mName);
            benchmark->mRunner(reporter, context);
            ASSERT_EQ(reporter.mFailed.size(), 1u) << benchmark->mName;
            EXPECT_TRUE(reporter.mFailed[0]) << benchmark->mName;
            EXPECT_TRUE(reporter.mSamples[0].empty()) << benchmark->mName;
        }
    }
    context.device.reset(); // the context did not take its access
    device->ReleaseExclusiveAccess();
}

// A context holds one count of the library's initialisation; when it is the last, the device goes back
// first, or the teardown would find it still held.
TEST(ImageBenchmarks, AContextGivesItsDeviceBackBeforeItsTerminate)
{
    ASSERT_TRUE(DeviceOfFramework(kDeviceFramework_OpenCL));
    // Initialisation is counted, so Terminate is repeated until the library is really down. The
    // number of calls is kept to restore the same state at the end.
    int counts = 0;
    for (; IsInitialized(); ++counts)
        Terminate();

    // This count is the test's own. The context adds a second one, and the Terminate below drops
    // the first, which leaves the context as the last holder.
    Initialize(false, true, false, false, false, kKernelLoadAction_Discover);
    auto context = std::make_unique<FrameworkContext>(FrameworkParam(kDeviceFramework_OpenCL));
    ASSERT_TRUE(context->device);
    // The constructor takes exclusive access for the thread that builds the context, so the same
    // thread should destroy it.
    EXPECT_TRUE(context->device->CurrentThreadHasExclusiveAccess());
    Terminate();
    // Still up after the test gave back its own count: the context holds one for itself.
    ASSERT_TRUE(IsInitialized());
    // Destroying the context drops the last count, and this is where the order of giving back the
    // device and terminating matters.
    context.reset();
    EXPECT_FALSE(IsInitialized());

    // As many counts are taken again as were dropped above, since later tests rely on the library
    // being up.
    for (; counts > 0; --counts) // as the program first started it, the software CUDA driver included
        Initialize(true, true, false, false, false, kKernelLoadAction_Discover);
}

// The row size covers the first plane alone: the two-plane format expects 4096, one byte of luma
// per pixel, with nothing added for chroma. V210 rounds up to whole blocks: 4096 / 48 is 85.3, so
// 86 blocks of 128 bytes give 11008.
TEST(ImageBenchmarks, DeviceImagesAreWholePicturesWithTheRowsOfTheirFirstPlane)
{
    ASSERT_TRUE(DeviceOfFramework(kDeviceFramework_OpenCL)); // keeps the library up
    auto const device = MakeBenchmarkDevice(kDeviceFramework_OpenCL);
    struct Case {
        qelmediatypes::PixelFormat mFormat;
        u32 mRowBytes;
    };
    // 4096 pixels: 4 bytes each, 8 bytes per pixel pair, 128 bytes per 48 pixels (86 blocks), and an
    // 8-bit luma plane.
    for (Case const& testCase :
         {Case{qelmediatypes::kPixelFormat_BGRA_4444_8u, 16384}, Case{qelmediatypes::kPixelFormat_UYVY_422_8u, 8192},
          Case{qelmediatypes::kPixelFormat_V210_422_10u, 11008},
          Case{qelmediatypes::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, 4096}}) {
        bench::DeviceImage const image = bench::MakeDeviceImage(device, testCase.mFormat);
        EXPECT_TRUE(image.buffer);
        EXPECT_EQ(image.rowBytes, testCase.mRowBytes);
        EXPECT_EQ(image.format, testCase.mFormat);
    }
}

} // namespace
} // namespace KR::Testing
