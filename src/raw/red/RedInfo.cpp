/*
 * Keeps one decoder state per device and flavour in a slot, and decides when its API object is
 * built, purged and destroyed. GetRedInfo fills the slot on demand and counts a user;
 * ScopedRedInfoUse gives the count back and runs a purge that was put off. Submitted jobs wait in
 * the state until a device event or a purge completes them. Callbacks hold only a slot index or
 * weak pointers, so a late one finds nothing and does not touch a destroyed state. Callers of
 * GetRedInfo need the device's exclusive access, which guards the slots.
 */
#include "raw/red/RedInfo.h"

#include "core/config/Trace.h"
#include "raw/red/RedMemory.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/EventPoll.h>
#include <Korrin/MemoryManager.h>
#include <Korrin/PixelFormatConvert_Raw.h>

#include <qelcore/Files.h>
#include <qelcore/String.h>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

namespace KR::Red {
namespace {

constexpr char const* kCategory = "RedGPUMemory";

// The states of the devices, by framework index. Used under the device's exclusive access.
template <class Tag>
RedInfoPtr<Tag> sRedInfo[kMaxDevicesPerFramework];

qelcore::UTF16String GetRedKernelCacheFolder()
{
    qelcore::UTF16String const folder = qelcore::utility::FileUtils::AddTrailingSlash(
                                            qelcore::filesupport::commondirs::QELSharedDocumentsDir().FullPath()) +
                                        u"PTX";
    // Created before the path is handed out, so that the decoder is given a folder to put its
    // kernels in.
    qelcore::utility::FileUtils::EnsureDirectoryExists(folder);
    return folder;
}

// Undoes CreateApi in reverse: the SDK tears down what it constructed in the object, then the
// memory from new is freed.
void DestroyApi(R3DSDK::REDCL* inApi)
{
    R3DSDK::DestroyREDCL(inApi);
    delete inApi;
}

void DestroyApi(R3DSDK::REDCuda* inApi)
{
    R3DSDK::DestroyREDCuda(inApi);
    delete inApi;
}

// The argument only selects the overload. InitializeTable has to come before the fill, or it could
// overwrite the library's entries. The deleter goes with the pointer, so whoever drops the last
// reference destroys the object through the SDK.
RedApiPtr<ForCl> CreateApi(ForCl const&)
{
    R3DSDK::RedOpenCLCallbackTable table;
    R3DSDK::InitializeTable(&table);
    FillOpenCLCallbackTable(table);
    auto* const api = new R3DSDK::REDCL;
    R3DSDK::ConstructREDCL(api, &table, qelcore::string::UTF16toStdString(GetRedKernelCacheFolder()).c_str());
    return RedApiPtr<ForCl>(api, [](R3DSDK::REDCL* inApi) { DestroyApi(inApi); });
}

// The table lives only while the SDK builds its object, which copies it.
RedApiPtr<ForCuda> CreateApi(ForCuda const&)
{
    R3DSDK::RedCudaCallbackTable table;
    R3DSDK::InitializeTable(&table);
    FillCudaCallbackTable(table);
    auto* const api = new R3DSDK::REDCuda;
    R3DSDK::ConstructREDCuda(api, &table);
    return RedApiPtr<ForCuda>(api, [](R3DSDK::REDCuda* inApi) { DestroyApi(inApi); });
}

u64 ReportUsage(ForCl const&, int inFrameworkIndex) { return ReportRedOpenCLUsage(inFrameworkIndex); }
u64 ReportUsage(ForCuda const&, int inFrameworkIndex) { return ReportRedCudaUsage(inFrameworkIndex); }

// The deleter of a job. It holds the API object weakly, so a job that outlives the object does not
// keep it alive, and is then not handed to the SDK. The locked pointer keeps the object in place
// during the release.
template <class Tag>
void ReleaseRedJob(boost::weak_ptr<typename RedFlavour<Tag>::Api> inApi, typename RedFlavour<Tag>::Job* inJob)
{
    if (RedApiPtr<Tag> const api = inApi.lock()) {
        R3DSDK::ReleaseDebayerJob(api.get(), inJob);
        KR_TRACE(kCategory, 10, "ReleaseJob " << static_cast<void*>(inJob));
    }
}

} // namespace

template <class Tag>
RedInfo<Tag>::RedInfo(DevicePtr const& inDevice) : mDevice(inDevice), mApi(CreateApi(Tag()))
{
    KR_TRACE(kCategory, 6, "Creating RedInfo & RedAPI");
    int const index = static_cast<int>(mDevice->mFrameworkIndex);
    // The hooks capture the index and not this: each call looks up the slot again and so meets
    // whichever state is there, or none.
    boost::function<u64(u64)> const purge = [index](u64 wanted) { return PurgeCallback<Tag>(index, wanted); };
    mHostPurgeCallbackId = mDevice->mHostMemoryManager->AddPurgeCallback(purge);
    mDevicePurgeCallbackId = mDevice->mDeviceMemoryManager->AddPurgeCallback(purge);
    mUsageReporterId = mDevice->mDeviceMemoryManager->AddUsageReporter([index] { return ReportUsage(Tag(), index); });
}

template <class Tag>
RedInfo<Tag>::~RedInfo()
{
    KR_TRACE(kCategory, 6, "PixelFormatConvert_Red RedInfo Deleting");
    // Jobs and API object go first, while the hooks are still registered and the device is still
    // held.
    ClearRedApi(*this);
    // The device may have lost its managers by now, and the hooks with them; each is checked
    // before its ids are given back.
    if (mDevice->mDeviceMemoryManager) {
        mDevice->mDeviceMemoryManager->RemoveUsageReporter(mUsageReporterId);
        mDevice->mDeviceMemoryManager->RemovePurgeCallback(mDevicePurgeCallbackId, false);
    }
    if (mDevice->mHostMemoryManager)
        mDevice->mHostMemoryManager->RemovePurgeCallback(mHostPurgeCallbackId, false);
    KR_TRACE(kCategory, 6, "PixelFormatConvert_Red RedInfo ...Deleted");
}

template <class Tag>
void RedInfo<Tag>::PurgeRed()
{
    KR_TRACE(kCategory, 6, "Purge");
    ClearRedApi(*this);
}

template <class Tag>
void RedInfo<Tag>::SubmitRedJob(DevicePtr const& inDevice, RedJobPtr<Tag> const& inJob, FrameMemoryPtr const& inFrame)
{
    {
        // Inserted before the event is recorded, so the callback cannot run ahead of the job and
        // miss it. The lock ends before the calls to the queue and the poll.
        boost::mutex::scoped_lock lock(mJobsMutex);
        mJobs.insert(inJob);
    }
    EventPtr const event = mDevice->mDefaultCommandQueue->RecordEvent();
    boost::weak_ptr<RedInfo> const info = sRedInfo<Tag>[inDevice->mFrameworkIndex];
    // The bound weak pointers leave a waiting event without a claim on the state or the job; mJobs
    // is what holds the job. The frame is bound as a shared pointer, so its memory stays until the
    // callback is dropped.
    AddEventPoll(mDevice, event, boost::bind(RedEventCallback<Tag>, info, boost::weak_ptr(inJob), inFrame));
}

// Whoever takes a job out of mJobs completes it, so that the event callback and CompleteAllJobs never
// both complete one job.
template <class Tag>
void RedInfo<Tag>::CompleteAllJobs()
{
    KR_TRACE(kCategory, 6, "Completing all jobs");
    std::set<RedJobPtr<Tag>> jobs;
    {
        boost::mutex::scoped_lock lock(mJobsMutex);
        // Swapping empties mJobs in one step, so the slow completion runs without the lock and a
        // callback that arrives meanwhile finds its job gone.
        jobs.swap(mJobs);
    }
    for (RedJobPtr<Tag> const& job : jobs) {
        KR_TRACE(kCategory, 6, "... completing job " << static_cast<void*>(job.get()));
        R3DSDK::CompleteJob(job.get());
    }
}

template <class Tag>
std::size_t RedInfo<Tag>::JobCount()
{
    boost::mutex::scoped_lock lock(mJobsMutex);
    return mJobs.size();
}

// The erase under the lock is the claim: of two callers with the same job, one gets true and the
// other false.
template <class Tag>
bool RedInfo<Tag>::TakeJob(RedJobPtr<Tag> const& inJob)
{
    boost::mutex::scoped_lock lock(mJobsMutex);
    return mJobs.erase(inJob) != 0;
}

template <class Tag>
void RedEventCallback(boost::weak_ptr<RedInfo<Tag>> inInfo, boost::weak_ptr<typename RedFlavour<Tag>::Job> inJob,
                      FrameMemoryPtr const&)
{
    KR_TRACE(kCategory, 6, "EventCallback");
    RedInfoPtr<Tag> const info = inInfo.lock();
    RedJobPtr<Tag> const job = inJob.lock();
    // Without a state or a job there is nothing to claim. The locked job pointer keeps the job
    // alive for CompleteJob below after mJobs has let go of it.
    bool const taken = info && job && info->TakeJob(job);
    KR_TRACE(kCategory, 6,
             "Async Job " << static_cast<void*>(job.get()) << (taken ? " Found, completing" : " Not found"));
    if (taken)
        R3DSDK::CompleteJob(job.get());
}

template <class Tag>
RedInfoPtr<Tag> GetRedInfo(DevicePtr const& inDevice)
{
    if (!inDevice || inDevice->mFrameworkIndex >= kMaxDevicesPerFramework)
        return {};
    RedInfoPtr<Tag>& slot = sRedInfo<Tag>[inDevice->mFrameworkIndex];
    // After a purge the state is still in its slot but has no API object, so it is replaced as a
    // whole.
    if (!slot || !slot->mApi) {
        RedInfoPtr<Tag> replaced = boost::make_shared<RedInfo<Tag>>(inDevice);
        // The new state is in the slot before the old one is destroyed at the end of this block.
        // If building it throws, the slot is unchanged.
        slot.swap(replaced);
    }
    RedInfoPtr<Tag> info = slot;
    // Each successful call must be matched by one ScopedRedInfoUse; a count that never returns to
    // 0 would put off every purge.
    ++info->mInUse;
    return info;
}

ScopedRedInfoUse::~ScopedRedInfoUse()
{
    if (!mInfo)
        return;
    // With two users the first to leave brings the count to 1 and does nothing; the second brings
    // it to 0 and purges if asked. The exchange clears the request as it reads it, so it runs
    // once.
    if (--mInfo->mInUse == 0 && mInfo->mPurgePending.exchange(false))
        mInfo->PurgeRed();
}

// Empty when the SDK creates no job, so callers must test the result.
template <class Tag>
RedJobPtr<Tag> MakeRedJob(RedApiPtr<Tag> const& inApi)
{
    typename RedFlavour<Tag>::Job* const job = R3DSDK::CreateDebayerJob(inApi.get());
    if (!job)
        return {};
    return RedJobPtr<Tag>(job, boost::bind(ReleaseRedJob<Tag>, boost::weak_ptr(inApi), boost::placeholders::_1));
}

template <class Tag>
void ClearRedApi(RedInfo<Tag>& ioInfo)
{
    if (!ioInfo.mApi)
        return;
    ScopedExclusiveDeviceAccess access(ioInfo.mDevice);
    // The jobs must be completed before the object goes: those with no other holder are then
    // released through it, which ReleaseRedJob can do only while it lives.
    ioInfo.CompleteAllJobs();
    ioInfo.mApi.reset();
    KR_TRACE(kCategory, 10, "Api Cleared");
}

template <class Tag>
u64 PurgeCallback(int inFrameworkIndex, u64)
{
    KR_TRACE(kCategory, 6, "PurgeCallback");
    if (inFrameworkIndex < 0 || inFrameworkIndex >= static_cast<int>(kMaxDevicesPerFramework))
        return 0;
    RedInfo<Tag>* const info = sRedInfo<Tag>[inFrameworkIndex].get();
    if (!info)
        return 0;
    if (info->mInUse > 0) {
        // Only noted: the API object is in use, and the last ScopedRedInfoUse to end picks the
        // request up.
        info->mPurgePending = true;
        return 0;
    }
    info->PurgeRed();
    return 0;
}

// The template bodies are in this source file, so both flavours are instantiated here for the
// other sources to link against.
#define KR_RED_FLAVOUR(inTag)                                                                                          \
    template class RedInfo<inTag>;                                                                                     \
    template RedInfoPtr<inTag> GetRedInfo<inTag>(DevicePtr const&);                                                    \
    template RedJobPtr<inTag> MakeRedJob<inTag>(RedApiPtr<inTag> const&);                                              \
    template void ClearRedApi<inTag>(RedInfo<inTag>&);                                                                 \
    template u64 PurgeCallback<inTag>(int, u64);                                                                       \
    template void RedEventCallback<inTag>(boost::weak_ptr<RedInfo<inTag>>, boost::weak_ptr<RedFlavour<inTag>::Job>,    \
                                          FrameMemoryPtr const&);
KR_RED_FLAVOUR(ForCl)
KR_RED_FLAVOUR(ForCuda)
#undef KR_RED_FLAVOUR

} // namespace KR::Red

namespace KR {

void TerminatePixelFormatConvert_Red()
{
    for (u32 index = 0; index < kMaxDevicesPerFramework; ++index) {
        Red::RedInfoPtr<Red::ForCl> openCL;
        // The slot is emptied before the state is destroyed, so a purge callback during the
        // destruction finds no state and returns. The OpenCL state is gone before the CUDA one is
        // taken out; that one ends with the loop pass.
        openCL.swap(Red::sRedInfo<Red::ForCl>[index]);
        openCL.reset();
        Red::RedInfoPtr<Red::ForCuda> cuda;
        cuda.swap(Red::sRedInfo<Red::ForCuda>[index]);
    }
}

} // namespace KR
