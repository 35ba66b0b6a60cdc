// The suites and benchmarks that every benchmark of the library runs in, over a context of the tests'
// own, and the suites the library registers at load.

#include "BenchTestSupport.h"

#include "diagnostics/benchmarks/DeviceBenchmarkSuite.h"
#include "diagnostics/benchmarks/SampleWallClock.h"
#include "diagnostics/experiments/ExperimentContext.h"
#include "diagnostics/experiments/VerticalConvExperiment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace KR::Testing {
namespace {

// 0 names nothing; kSkip and kThrow make the context's constructor skip or fail.
struct Pass {
    // Zero is a valid pass, so its context is made normally; it just leaves the suite's name
    // without a suffix.
    int mValue = 0;
};
// Both special values are negative, so GetParameterName gives them no text either, and the failing
// pass is reported as "begin S".
constexpr int kSkip = -1;
constexpr int kThrow = -2;

// A suite "S" appears as "S_1" for the pass 1, and as plain "S" for 0 and for the negative values.
std::string GetParameterName(Pass const& inPass) { return inPass.mValue > 0 ? std::to_string(inPass.mValue) : ""; }

// Counts over all contexts of a test. Equal counts after a run mean that no context has outlived
// it.
struct Contexts {
    int mMade = 0;
    int mDestroyed = 0;
};
// Outlives the tests, so the fixture clears it before each one.
Contexts sContexts;

class PassContext : public tachy::IContext<Pass> {
public:
    // Both throws come before the count. A constructor that throws gets no destructor call, so a
    // pass that skips or fails changes neither counter.
    explicit PassContext(Pass const& inPass) : mValue(inPass.mValue)
    {
        if (inPass.mValue == kSkip)
            throw tachy::ContextSkipException();
        if (inPass.mValue == kThrow)
            throw std::runtime_error("no context");
        ++sContexts.mMade;
    }
    ~PassContext() override { ++sContexts.mDestroyed; }

    int mValue;
};

using Sampler = tachy::SampleWallClockN<1, 0>;

// Reports the pass's value as its one sample.
void ValueBody(tachy::ISampler& ioSampler, PassContext& ioContext)
{
    // The metric captures this copy by value and so holds no reference to the context.
    int const value = ioContext.mValue;
    // The measured time is ignored. The sampler runs one iteration without a warm-up, so a pass of
    // 3 gives the single sample 3.
    ioSampler.SetMetric([value](double) { return value; }, "(value)");
    while (ioSampler.Next())
        ioSampler.Start()();
}

void ThrowingBody(tachy::ISampler& ioSampler, PassContext& ioContext)
{
    // The sampling is finished before the throw, so the failure report still has one sample and
    // the unit "(value)" to show.
    ValueBody(ioSampler, ioContext);
    throw kResult_Failure;
}

class SuiteTest : public ::testing::Test {
protected:
    void SetUp() override { sContexts = {}; }

    // The new suite stands alone. It runs as a sub-suite once a test pushes it into another
    // suite's mSuites.
    tachy::SuitePtr<PassContext> Suite(std::string const& inName, std::vector<Pass> const& inPasses)
    {
        return std::make_shared<tachy::Suite<PassContext>>(inName, inPasses);
    }
    // The matcher decides which benchmarks run their body; by default they all do. Events are
    // added to those already in mReporter, so a second run in one test needs a fresh reporter.
    void Run(tachy::ISuite& ioSuite, tachy::Suite<PassContext>::Matcher inMatcher = tachy::MatcherAll)
    {
        ioSuite.Run(inMatcher, mReporter, [] {});
    }

    RecordingReporter mReporter;
};

TEST_F(SuiteTest, EachPassSharesOneContextMadeForItsFirstMatchingBenchmark)
{
    auto const suite = Suite("S", {{1}, {2}});
    auto const sub = Suite("Sub", {{0}});
    // A sub-suite runs once in each pass of its parent. S has two passes, so C runs twice although
    // Sub has a single pass.
    suite->mSuites.push_back(sub);
    // The returned pointers are kept to the end of the test because a benchmark leaves its suite
    // when its pointer is released.
    auto const a = tachy::RegisterBenchmark<Sampler>("A", ValueBody, suite);
    auto const b = tachy::RegisterBenchmark<Sampler>("B", ValueBody, suite);
    auto const c = tachy::RegisterBenchmark<Sampler>("C", ValueBody, sub);
    Run(*suite, [](std::string const& inName) { return inName != "A"; });

    // A is refused by the matcher: it still gets its begin and done, but no report. B is therefore
    // the first to need the context.
    std::vector<std::string> const pass = {"begin A", "done A",    "begin B", "report B ok 1 (value)",
                                           "done B",  "begin Sub", "begin C", "report C ok 1 (value)",
                                           "done C",  "done Sub"};
    // Both passes give the same inner events, because an event holds the number of samples and not
    // their values. The values are checked through mSamples.
    std::vector<std::string> expected = {"begin S_1"};
    expected.insert(expected.end(), pass.begin(), pass.end());
    expected.insert(expected.end(), {"done S_1", "begin S_2"});
    expected.insert(expected.end(), pass.begin(), pass.end());
    expected.push_back("done S_2");
    EXPECT_EQ(mReporter.mEvents, expected);
    // One context per pass of each suite; the sub-suite's is made after its parent's.
    EXPECT_EQ(sContexts.mMade, 4);
    // Checked while the suites still exist: the contexts end with their passes, not with their
    // suite.
    EXPECT_EQ(sContexts.mDestroyed, 4);
    // In the order of running: B in S_1 gives 1, C gives 0, B in S_2 gives 2, C gives 0 again.
    EXPECT_EQ(mReporter.mSamples, (std::vector<std::vector<double>>{{1}, {0}, {2}, {0}}));
}

TEST_F(SuiteTest, AContextThatCannotBeMadeEndsItsPassButNotItsSubSuites)
{
    struct Case {
        int mPass;
        std::string mReport; // after the benchmark's name
    };
    // A skip counts as success and any other exception as failure. Both are reported once, with no
    // samples and "Suite" in place of a unit.
    for (Case const& testCase : {Case{kSkip, " ok 0 Suite"}, Case{kThrow, " failed 0 Suite"}}) {
        // The second case would otherwise find the events of the first.
        mReporter = {};
        auto const suite = Suite("S", {{testCase.mPass}});
        auto const sub = Suite("Sub", {{0}});
        suite->mSuites.push_back(sub);
        auto const a = tachy::RegisterBenchmark<Sampler>("A", ValueBody, suite);
        auto const b = tachy::RegisterBenchmark<Sampler>("B", ValueBody, suite);
        auto const c = tachy::RegisterBenchmark<Sampler>("C", ValueBody, sub);
        Run(*suite);
        // The sub-suite asks its parent for the context again.
        EXPECT_EQ(mReporter.mEvents,
                  (std::vector<std::string>{"begin S", "begin A", "report A" + testCase.mReport, "done A", "begin Sub",
                                            "begin C", "report C" + testCase.mReport, "done C", "done Sub", "done S"}));
    }
    // Sub's own pass is 0, whose context could be made. That none is made shows that the parent's
    // missing context stops C too.
    EXPECT_EQ(sContexts.mMade, 0);
}

TEST_F(SuiteTest, FailedBodiesAreReportedWithTheirSamplesAndTheNextBenchmarkRuns)
{
    auto const suite = Suite("S", {{3}});
    auto const throwing = tachy::RegisterBenchmark<Sampler>("Throwing", ThrowingBody, suite);
    // An empty function stands for a benchmark without a body. It fails before any metric is set,
    // so its report keeps the default unit "(mSec)".
    std::function<void(tachy::ISampler&, PassContext&)> const none;
    auto const empty = tachy::RegisterBenchmark<Sampler>("Empty", none, suite);
    // This kind of benchmark gets the reporter itself and no sampler, so its failure has no
    // samples and the word "Benchmark" as unit. The thrown int shows that exceptions of other
    // types than std::exception are caught as well.
    auto const runner = suite->AddBenchmark("Runner", "", [](tachy::IReporter&, PassContext&) { throw 1; });
    auto const last = tachy::RegisterBenchmark<Sampler>("Last", ValueBody, suite);
    Run(*suite);
    EXPECT_EQ(mReporter.mEvents,
              (std::vector<std::string>{"begin S_3", "begin Throwing", "report Throwing failed 1 (value)",
                                        "done Throwing", "begin Empty", "report Empty failed 0 (mSec)", "done Empty",
                                        "begin Runner", "report Runner failed 0 Benchmark", "done Runner", "begin Last",
                                        "report Last ok 1 (value)", "done Last", "done S_3"}));
    EXPECT_EQ(mReporter.mSamples[0], std::vector<double>{3});
}

TEST_F(SuiteTest, ReleasedBenchmarksLeaveTheirSuiteAndVisitingRunsNothing)
{
    auto const suite = Suite("S", {{1}, {0}});
    auto const a = tachy::RegisterBenchmark<Sampler>("A", ValueBody, suite);
    auto b = tachy::RegisterBenchmark<Sampler>("B", ValueBody, suite);
    auto const c = tachy::RegisterBenchmark<Sampler>("C", ValueBody, suite);
    // Releasing the pointer takes B out of the suite; A and C keep their order.
    b.reset();
    // A visit walks every pass, so each remaining benchmark is named twice: under S_1, then under
    // S for the pass 0.
    EXPECT_EQ(VisitedNames(*suite), (std::vector<std::string>{"S_1/A", "S_1/C", "S/A", "S/C"}));
    EXPECT_EQ(suite->mBenchmarks.size(), 2u);
    EXPECT_EQ(sContexts.mMade, 0);
    EXPECT_TRUE(mReporter.mEvents.empty());

    // No parameters: nothing is reported at all.
    Run(*Suite("Empty", {}));
    EXPECT_TRUE(mReporter.mEvents.empty());
    // Without a suite, a benchmark goes into one that nothing runs.
    auto const stray = tachy::RegisterBenchmark<Sampler>("Stray", ValueBody, tachy::SuitePtr<PassContext>());
    EXPECT_EQ(stray->mName, "Stray");
}

TEST(SuiteParameters, VariedCopiesOfAPrototypeAndTheirNames)
{
    // Three values give four parameters: the first is the unchanged prototype, whose name is
    // empty.
    std::vector<DeviceParameter> const frameworks =
        tachy::MakeParameters(DeviceParameter{}, &DeviceParameter::mFramework,
                              {kDeviceFramework_CUDA, kDeviceFramework_OpenCL, static_cast<DeviceFramework>(7)}, true);
    std::vector<std::string> names;
    for (DeviceParameter const& parameter : frameworks)
        names.push_back(GetParameterName(parameter));
    // The value 7 is no named framework and gets an empty name instead of an error.
    EXPECT_EQ(names, (std::vector<std::string>{"", "CUDA", "OpenCL", ""}));

    struct Case {
        Experiments::VertConvParam mParameter;
        char const* mName;
    };
    // The flag chooses between 16f and 32f, and the scale is written without trailing zeros: 2.0f
    // becomes "2".
    for (Case const& testCase : {Case{{1920, 1080, 2.0f, false}, "Width=1920_Height=1080_32f_ScaleY=2"},
                                 Case{{3840, 2160, 0.5f, true}, "Width=3840_Height=2160_16f_ScaleY=0.5"}})
        EXPECT_EQ(Experiments::GetParameterName(testCase.mParameter), testCase.mName);
}

// What the library registers when it is loaded.
TEST(RegisteredSuites, EverySuiteHoldsItsBenchmarksUnderItsName)
{
    // The order counts, since the visited names are compared with this list as a whole.
    std::vector<std::string> const benchmarks = {
        "AllocateHostMemory",  "AllocateDeviceMemory",          "MapHostMemory",
        "UnMapHostMemory",     "HostMemoryWriteBandwidth",      "HostToDeviceTransferBandwidth",
        "KernelOverheadTime",  "WriteKernelBandwidth",          "ReadBandwidth",
        "TestFlops",           "DeviceToHostTransferBandwidth", "HostMemoryFreeTime",
        "DeviceMemoryFreeTime"};
    std::vector<std::string> basic;
    for (char const* const framework : {"CUDA", "OpenCL", "DirectX"})
        for (std::string const& benchmark : benchmarks)
            basic.push_back(std::string("Korrin.BasicSuite_") + framework + "/" + benchmark);
    std::vector<std::string> root = VisitedNames(*tachy::GetSuite({}));
    std::vector<std::string> ours;
    // The root may hold other suites too, so the names are filtered by prefix. rfind from position
    // 0 can match at the start alone.
    std::copy_if(root.begin(), root.end(), std::back_inserter(ours),
                 [](std::string const& inName) { return inName.rfind("Korrin.BasicSuite_", 0) == 0; });
    EXPECT_EQ(ours, basic);

    EXPECT_EQ(VisitedNames(*GetDeviceBenchmarkSuite()), benchmarks);

    std::vector<std::string> const experiments = VisitedNames(*GetExperimentSuite());
    // The sizes run from 3840 down to 1920, and at the start 16f comes before 32f. The count and
    // three names pin this order.
    ASSERT_EQ(experiments.size(), 12u);
    EXPECT_EQ(experiments.front(), "RunVerticalConvExperiment_Width=3840_Height=2160_16f_ScaleY=0.5");
    EXPECT_EQ(experiments[1], "RunVerticalConvExperiment_Width=3840_Height=2160_32f_ScaleY=0.5");
    EXPECT_EQ(experiments.back(), "RunVerticalConvExperiment_Width=1920_Height=1080_32f_ScaleY=2");
}

} // namespace
} // namespace KR::Testing
