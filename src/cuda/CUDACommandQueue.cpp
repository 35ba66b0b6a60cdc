#include "cuda/CUDACommandQueue.h"

#include "core/config/Config.h"
#include "core/config/Trace.h"
#include "cuda/CUDAComputeCommand.h"
#include "cuda/CUDAModuleGlobal.h"
#include "cuda/CUDAResults.h"

#include <Korrin/PerformanceAggregator.h>
#include <Korrin/PixelFormats.h>

#include <qelcore/Threads.h>

#include <boost/make_shared.hpp>

#include <exception>
#include <memory>

namespace KR {
namespace {

constexpr std::size_t kWarmUpBytes = 16;

// Device memory of a context other than inContext, which under unified addressing a copy would reach as well.
i32 RefuseOtherDevice(CUcontext inContext, char const* inCopy, char const* inArgument, void const* inMemory)
{
    if (FindCUDAAllocation(inContext, inMemory).mKind != CUDAAllocation::kOther)
        return kResult_Success;
    KR_TRACE("Korrin", 0,
             inCopy << ": refused the " << inArgument << ", which is memory of another device" << TraceEndl);
    return kResult_Failure;
}

// Counts one report in flight for as long as it lives.
class PendingReport {
public:
    explicit PendingReport(boost::shared_ptr<CUDACommandQueue::PendingReports> inPending)
        : mPending(std::move(inPending))
    {
        std::lock_guard<std::mutex> const lock(mPending->mMutex);
        ++mPending->mCount;
    }
    ~PendingReport()
    {
        std::lock_guard<std::mutex> const lock(mPending->mMutex);
        if (--mPending->mCount == 0)
            mPending->mDone.notify_all();
    }
    PendingReport(PendingReport const&) = delete;
    PendingReport& operator=(PendingReport const&) = delete;

private:
    boost::shared_ptr<CUDACommandQueue::PendingReports> mPending;
};

// One timed launch, from its launch until its report ran or was dropped. It shares the events and the
// snapshot of the aggregators; the queue waits for it before its pool and context go. The count is given
// back last, after the events.
struct KernelTimingRecord {
    PendingReport mPending;
    boost::shared_ptr<CUDACommandQueue::AggregatorList const> mAggregators;
    EventPtr mStart;
    EventPtr mEnd;
    std::string const* mName;
    CUcontext mContext;
};

// On the CPU-bound executor, outside the device's exclusive access.
void ReportKernelTiming(KernelTimingRecord const& inRecord)
{
    if (!inRecord.mStart->IsComplete() || !inRecord.mEnd->IsComplete())
        return;
    CUcontext current = nullptr;
    CUDADriverAPI.cuCtxGetCurrent(&current);
    if (current != inRecord.mContext)
        CUDADriverAPI.cuCtxSetCurrent(inRecord.mContext);
    float const milliseconds = inRecord.mStart->GetElapsedTime(inRecord.mEnd);
    for (auto const& aggregator : *inRecord.mAggregators)
        aggregator->AddEntry({inRecord.mName, milliseconds});
}

// On the driver's callback thread, which only posts and must not see an exception: a timing that cannot
// be posted (the executor's threads cannot be started) is dropped. A task the executor drops still frees
// its record.
void KR_CUDA_CALL KernelTimingStreamCallback(CUstream, CUresult, void* inRecord)
{
    boost::shared_ptr<KernelTimingRecord> const record(static_cast<KernelTimingRecord*>(inRecord));
    try {
        qelcore::threads::CreateCPUBoundExecutor()->Post([record] { ReportKernelTiming(*record); });
    } catch (std::exception const& inException) {
        KR_TRACE("Korrin", 0, "Kernel timing of " << *record->mName << " dropped, " << inException.what() << TraceEndl);
    }
}

// The two warm-up copies, each followed by a full synchronisation; results are not reported.
void WarmUp(CUstream inStream)
{
    void* host = nullptr;
    CUdeviceptr device = 0;
    CUDADriverAPI.cuMemAllocHost(&host, kWarmUpBytes);
    CUDADriverAPI.cuMemAlloc(&device, kWarmUpBytes);
    for (int copy = 0; copy < 2; ++copy) {
        CUDADriverAPI.cuMemcpyHtoDAsync(device, host, kWarmUpBytes, inStream);
        CUDADriverAPI.cuCtxSynchronize();
    }
    CUDADriverAPI.cuMemFree(device);
    CUDADriverAPI.cuMemFreeHost(host);
}

CUdeviceptr DeviceAddress(void const* inPointer) { return reinterpret_cast<CUdeviceptr>(inPointer); }

// The bytes of one texel of inArray's rows: the format's pixel size, or for a format without one (the chroma
// pairs of UV_32f) the array's own texel size, so that the copy fills the rows rather than copying nothing.
std::size_t TexelBytes(qelmediatypes::PixelFormat inFormat, CUarray inArray)
{
    if (int const bytes = BytesPerPixel(inFormat))
        return static_cast<std::size_t>(bytes);
    CUDA_ARRAY3D_DESCRIPTOR descriptor{};
    if (CUDADriverAPI.cuArray3DGetDescriptor(&descriptor, inArray) != CUDA_SUCCESS)
        return 0;
    std::size_t const channelBytes =
        descriptor.Format == CU_AD_FORMAT_UNSIGNED_INT8                                              ? 1
        : descriptor.Format == CU_AD_FORMAT_UNSIGNED_INT16 || descriptor.Format == CU_AD_FORMAT_HALF ? 2
                                                                                                     : 4;
    return channelBytes * descriptor.NumChannels;
}

} // namespace

boost::shared_ptr<CUDACommandQueue> CUDACommandQueue::Create(bool inProfile, CUcontext inContext)
{
    CUstream streams[3] = {};
    if (!inProfile) {
        CUDADriverAPI.cuStreamCreate(&streams[0], 0);
        WarmUp(streams[0]);
        CUDADriverAPI.cuStreamCreate(&streams[1], 0);
        CUDADriverAPI.cuStreamCreate(&streams[2], 0);
    }
    return boost::make_shared<CUDACommandQueue>(streams[0], streams[1], streams[2], inContext);
}

CUDACommandQueue::CUDACommandQueue(CUstream inWarmUp, CUstream inDownload, CUstream inMain, CUcontext inContext)
    : mWarmUp(inWarmUp), mDownload(inDownload), mMain(inMain), mContext(inContext),
      mForceSync(ReadConfigBool("KR.ForceSync", false)), mPendingReports(boost::make_shared<PendingReports>())
{
}

// The callbacks of every timed launch have run once the main stream is idle; their reports may still be
// queued on the executor, and they read the event pool and make the context current.
CUDACommandQueue::~CUDACommandQueue()
{
    CUDADriverAPI.cuStreamSynchronize(mMain);
    WaitForTimingReports();
    for (CUstream const stream : {mWarmUp, mDownload, mMain})
        if (stream)
            CUDADriverAPI.cuStreamDestroy(stream);
}

void CUDACommandQueue::WaitForTimingReports()
{
    std::unique_lock<std::mutex> lock(mPendingReports->mMutex);
    mPendingReports->mDone.wait(lock, [this] { return mPendingReports->mCount == 0; });
}

EventPtr CUDACommandQueue::RecordEvent() { return mEventPool.RecordEvent(mMain); }

void CUDACommandQueue::WaitForEvent(EventPtr const& inEvent)
{
    if (!inEvent || inEvent->IsComplete())
        return;
    CUDADriverAPI.cuStreamWaitEvent(mMain, static_cast<CUevent>(inEvent->GetPlatformHandle()), 0);
}

ComputeCommandPtr CUDACommandQueue::GetComputeCommand(void* inKernel, u64)
{
    return boost::make_shared<CUDAComputeCommand>(static_cast<KernelObject*>(inKernel));
}

i32 CUDACommandQueue::LaunchKernel(void* inKernel, i32 inGroupsX, i32 inGroupsY, i32 inLocalX, i32 inLocalY,
                                   EventPtr* outEvent)
{
    auto* const kernel = static_cast<KernelObject*>(inKernel);
    auto const function = static_cast<CUfunction>(kernel->mKernel);
    boost::shared_ptr<AggregatorList const> const snapshot = mAggregators.Snapshot();
    EventPtr start;
    if (!snapshot->empty())
        start = RecordEvent();
    CUresult result = CUDADriverAPI.cuFuncSetBlockShape(function, inLocalX, inLocalY, 1);
    if (result == CUDA_SUCCESS)
        result = CUDADriverAPI.cuLaunchGridAsync(function, inGroupsX, inGroupsY, mMain);
    if (outEvent)
        *outEvent = RecordEvent();
    // A launch that was refused ran no kernel, so it has no time to report.
    if (!snapshot->empty() && result == CUDA_SUCCESS)
        AddTiming(*kernel, snapshot, start, outEvent ? *outEvent : RecordEvent());
    if (mForceSync && result == CUDA_SUCCESS)
        result = CUDADriverAPI.cuStreamSynchronize(mMain);
    return MapCUDAResult(result);
}

// A record whose callback cannot be added is freed here.
void CUDACommandQueue::AddTiming(KernelObject const& inKernel, boost::shared_ptr<AggregatorList const> inSnapshot,
                                 EventPtr inStart, EventPtr inEnd)
{
    CUcontext context = nullptr;
    CUDADriverAPI.cuCtxGetCurrent(&context);
    auto record = std::unique_ptr<KernelTimingRecord>(
        new KernelTimingRecord{PendingReport(mPendingReports), std::move(inSnapshot), std::move(inStart),
                               std::move(inEnd), TimedKernelName(inKernel.mName), context});
    if (CUDADriverAPI.cuStreamAddCallback(mMain, KernelTimingStreamCallback, record.get(), 0) == CUDA_SUCCESS)
        record.release();
}

i32 CUDACommandQueue::CopyHostToDevice(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                                       bool)
{
    if (i32 const refused = RefuseOtherDevice(mContext, "CopyHostToDevice", "destination", outDestination))
        return refused;
    CUresult const result = CUDADriverAPI.cuMemcpyHtoDAsync(DeviceAddress(outDestination), inSource, inBytes, mMain);
    if (outEvent)
        *outEvent = RecordEvent();
    return MapCUDAResult(result);
}

i32 CUDACommandQueue::CopyDeviceToHost(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                                       bool inKeepInOrder)
{
    if (i32 const refused = RefuseOtherDevice(mContext, "CopyDeviceToHost", "source", inSource))
        return refused;
    CUstream stream = mMain;
    if (outEvent && !inKeepInOrder) {
        stream = mDownload;
        EventPtr const submitted = RecordEvent();
        CUDADriverAPI.cuStreamWaitEvent(stream, static_cast<CUevent>(submitted->GetPlatformHandle()), 0);
    }
    CUresult const result = CUDADriverAPI.cuMemcpyDtoHAsync(outDestination, DeviceAddress(inSource), inBytes, stream);
    if (outEvent)
        *outEvent = mEventPool.RecordEvent(stream);
    return MapCUDAResult(result);
}

// The source is device memory, as the 3-D texture bind hands it over.
i32 CUDACommandQueue::CopyBufferToTexture(void const* inBuffer, int inOffset, int inPitch,
                                          qelmediatypes::PixelFormat inFormat, void* outTexture, int inWidth,
                                          int inHeight, int inDepth)
{
    if (i32 const refused = RefuseOtherDevice(mContext, "CopyBufferToTexture", "buffer", inBuffer))
        return refused;
    CUDA_MEMCPY3D copy{};
    copy.srcMemoryType = CU_MEMORYTYPE_DEVICE;
    copy.srcDevice = DeviceAddress(inBuffer);
    copy.srcXInBytes = static_cast<std::size_t>(inOffset);
    copy.srcPitch = static_cast<std::size_t>(inPitch);
    copy.srcHeight = static_cast<std::size_t>(inHeight);
    copy.dstMemoryType = CU_MEMORYTYPE_ARRAY;
    copy.dstArray = static_cast<CUarray>(outTexture);
    copy.WidthInBytes = TexelBytes(inFormat, copy.dstArray) * static_cast<std::size_t>(inWidth);
    copy.Height = static_cast<std::size_t>(inHeight);
    copy.Depth = static_cast<std::size_t>(inDepth);
    return MapCUDAResult(CUDADriverAPI.cuMemcpy3D(&copy));
}

i32 CUDACommandQueue::AddPerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const& inAggregator)
{
    mAggregators.Add(inAggregator);
    return kResult_Success;
}

void CUDACommandQueue::RemovePerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const& inAggregator)
{
    mAggregators.Remove(inAggregator);
}

} // namespace KR
