/*
 * Stands in for the reporter, queue, module manager and device that the benchmarks run against, so
 * that tests can predict timings and failures. A launch sleeps for the kernel's time and then
 * starts a thread that hands this time to the aggregators later. MakeBenchmarkDevice joins the
 * fake queue and modules into one device, and MakeSmallProfileContext puts a small image on it.
 */
#include "BenchTestSupport.h"

#include <Korrin/PerformanceAggregator.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <sstream>

namespace KR::Testing {
namespace {

class NamesVisitor final : public tachy::ISuiteVisitor {
public:
    std::function<void()> EnterSuite(std::string const& inName) override
    {
        // The path of open suites is a stack: the returned function pops what was pushed here. It
        // holds this visitor by pointer and must not outlive it.
        mPasses.push_back(inName);
        return [this] { mPasses.pop_back(); };
    }
    void VisitBenchmark(void*, tachy::BenchmarkBase const* inBenchmark) override
    {
        // Unnamed suites add nothing to the path: the passes "" and "A" with the benchmark "B"
        // give "A/B".
        std::string name;
        for (std::string const& pass : mPasses)
            if (!pass.empty())
                name += pass + "/";
        mNames.push_back(name + inBenchmark->mName);
    }

    std::vector<std::string> mPasses;
    std::vector<std::string> mNames;
};

// Finds every module and every kernel; the handles live as long as the manager.
class KernelModuleManager final : public FakeModuleManager {
public:
    explicit KernelModuleManager(bool inWithKernels) : mWithKernels(inWithKernels) {}
    void* FindModule(std::string) override { return mWithKernels ? this : nullptr; }
    void* GetKernel(void*, void*, char const* inKernelName, char const*) override
    {
        // A deque keeps the addresses of its elements when it grows at the end; a vector would
        // move them and break the handles already given out.
        return &mKernels.emplace_back(KernelObject{inKernelName, nullptr});
    }

private:
    bool mWithKernels;
    std::deque<KernelObject> mKernels;
};

u64 NextGeneration()
{
    static std::atomic<u64> sGeneration{u64{1} << 40};
    // Every call gives a new value, the first being 2^40 + 1, so no two devices made here share a
    // context generation.
    return ++sGeneration;
}

} // namespace

void RecordingReporter::Report(bool inFailed, std::vector<double> const& inSamples, std::string const& inUnit)
{
    std::ostringstream event;
    event << "report " << mName << (inFailed ? " failed " : " ok ") << inSamples.size() << " " << inUnit;
    mEvents.push_back(event.str());
    mSamples.push_back(inSamples);
    mFailed.push_back(inFailed);
}

std::function<void()> RecordingReporter::BeginTest(std::string const& inName)
{
    mName = inName;
    mEvents.push_back("begin " + inName);
    // The name is copied, so the completion reports its own test even if another has begun since.
    return [this, inName] { mEvents.push_back("done " + inName); };
}

std::vector<std::string> VisitedNames(tachy::ISuite& ioSuite)
{
    NamesVisitor visitor;
    ioSuite.Visit(nullptr, visitor);
    return visitor.mNames;
}

TimingQueue::~TimingQueue()
{
    // Destroying a thread that is still joinable ends the program, so each delivery is waited for.
    for (std::thread& delivery : mDeliveries)
        delivery.join();
}

i32 TimingQueue::LaunchKernel(void* inKernel, i32 inGroupsX, i32 inGroupsY, i32 inLocalX, i32 inLocalY,
                              EventPtr* outEvent)
{
    // Sleeps before taking the mutex, so that aggregators can be added and removed while the
    // kernel runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(mKernelMilliseconds));
    i32 const result = FakeQueue::LaunchKernel(inKernel, inGroupsX, inGroupsY, inLocalX, inLocalY, outEvent);
    std::lock_guard lock(mMutex);
    auto const* const name = &static_cast<KernelObject*>(inKernel)->mName;
    float const milliseconds = static_cast<float>(mKernelMilliseconds);
    // The aggregators are copied at launch: one removed afterwards still gets this entry, one
    // added afterwards does not. With the defaults the entry of 40 ms arrives about 70 ms after
    // the launch began. The name is a pointer into the kernel object, which must live until then.
    mDeliveries.emplace_back([aggregators = mAggregators, name, milliseconds, delay = mDeliveryDelayMilliseconds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        for (auto const& aggregator : aggregators)
            aggregator->AddEntry({name, milliseconds});
    });
    return result;
}

i32 TimingQueue::AddPerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const& inAggregator)
{
    std::lock_guard lock(mMutex);
    mAggregators.push_back(inAggregator);
    return kResult_Success;
}

void TimingQueue::RemovePerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const& inAggregator)
{
    std::lock_guard lock(mMutex);
    mAggregators.erase(std::remove(mAggregators.begin(), mAggregators.end(), inAggregator), mAggregators.end());
}

std::size_t TimingQueue::AggregatorCount()
{
    std::lock_guard lock(mMutex);
    return mAggregators.size();
}

boost::shared_ptr<FakeDevice> MakeBenchmarkDevice(DeviceFramework inFramework, bool inWithKernels, u32 inIndex)
{
    auto device = MakeFakeDevice(inIndex, 0, inFramework);
    device->ReleaseExclusiveAccess();
    device->ReleaseReservation(true);
    device->InitializeResources(0, 0, 0, 0);
    // Set after InitializeResources, so that this queue and the module manager below stand
    // whatever that call sets up.
    device->mDefaultCommandQueue = boost::make_shared<TimingQueue>();
    device->mModuleManager = boost::make_shared<KernelModuleManager>(inWithKernels);
    device->mContextGeneration = NextGeneration();
    device->mInitialized = true; // as the library's initialisation leaves a device
    return device;
}

std::unique_ptr<ProfileContext> MakeSmallProfileContext(DevicePtr const& inDevice)
{
    auto context = std::make_unique<ProfileContext>(DeviceParameter{inDevice, kDeviceFramework_None});
    // Replaces the size that the constructor chose by device kind. The values belong together: 64
    // x 4 pixels of 16 bytes are 4096 bytes.
    context->mWidth = 64;
    context->mHeight = 4;
    context->mBytes = 64 * 4 * 16;
    // With 1 megabyte a kernel of 40 ms reports 1 / 0.040 = 25 megabytes per second.
    context->mMegabytes = 1; // so that the bandwidths are not 0
    return context;
}

} // namespace KR::Testing
