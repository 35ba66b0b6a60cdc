#pragma once
// The RED decoder's state of one OpenCL or CUDA device: its API object, built over the memory callbacks,
// the purge and usage hooks it registers with the device's memory managers, and its asynchronous jobs.
// The two flavours behave alike; they differ in the decoder's types and in the callbacks they hand it.
//
// A state in use is not purged: a purge that arrives meanwhile runs when the last user lets go. Users
// are counted, so that one conversion that ends does not expose the API object to a purge while
// another still works with it.

#include <Korrin/Device.h>

#include <qelcore/RecycledMemory.h>

#include <R3DSDK.h>

#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <memory>
#include <set>

namespace KR::Red {

struct ForCl {
    virtual ~ForCl() = default;
};
struct ForCuda {
    virtual ~ForCuda() = default;
};

template <class Tag>
struct RedFlavour;
template <>
struct RedFlavour<ForCl> {
    using Api = R3DSDK::REDCL;
    using Job = R3DSDK::DebayerOpenCLJob;
};
template <>
struct RedFlavour<ForCuda> {
    using Api = R3DSDK::REDCuda;
    using Job = R3DSDK::DebayerCudaJob;
};

template <class Tag = ForCl>
using RedApiPtr = boost::shared_ptr<typename RedFlavour<Tag>::Api>;
template <class Tag = ForCl>
using RedJobPtr = boost::shared_ptr<typename RedFlavour<Tag>::Job>;
using FrameMemoryPtr = std::shared_ptr<qelcore::allocator::RecycledMemory const>;

// The users of a state, counted, and the purge that waits for the last of them.
class RedInfoUse {
public:
    virtual ~RedInfoUse() = default;
    // Completes the jobs and drops the API object.
    virtual void PurgeRed() = 0;

    std::atomic<int> mInUse{0};
    std::atomic<bool> mPurgePending{false};
};

template <class Tag>
class RedInfo : public Tag, public RedInfoUse {
public:
    using Job = typename RedFlavour<Tag>::Job;

    explicit RedInfo(DevicePtr const& inDevice);
    ~RedInfo() override;
    RedInfo(RedInfo const&) = delete;
    RedInfo& operator=(RedInfo const&) = delete;

    void PurgeRed() override;
    // Holds the job until the device has run the work queued so far, then completes it.
    void SubmitRedJob(DevicePtr const& inDevice, RedJobPtr<Tag> const& inJob, FrameMemoryPtr const& inFrame);
    void CompleteAllJobs();
    std::size_t JobCount();
    // Takes the job out of the submitted ones; whoever takes it completes it.
    bool TakeJob(RedJobPtr<Tag> const& inJob);

    DevicePtr mDevice;
    RedApiPtr<Tag> mApi; // empty once cleared
    int mHostPurgeCallbackId = 0;
    int mDevicePurgeCallbackId = 0;
    int mUsageReporterId = 0;

private:
    std::set<RedJobPtr<Tag>> mJobs;
    boost::mutex mJobsMutex; // guards mJobs
};

template <class Tag = ForCl>
using RedInfoPtr = boost::shared_ptr<RedInfo<Tag>>;

// The device's state, made when needed and counted in use; empty for a device without a slot.
template <class Tag = ForCl>
RedInfoPtr<Tag> GetRedInfo(DevicePtr const& inDevice);

// Keeps a state from GetRedInfo in use; its end runs a purge that arrived meanwhile.
class ScopedRedInfoUse {
public:
    explicit ScopedRedInfoUse(boost::shared_ptr<RedInfoUse> inInfo) : mInfo(std::move(inInfo)) {}
    ~ScopedRedInfoUse();
    ScopedRedInfoUse(ScopedRedInfoUse const&) = delete;
    ScopedRedInfoUse& operator=(ScopedRedInfoUse const&) = delete;

    bool Holds() const { return mInfo != nullptr; }

private:
    boost::shared_ptr<RedInfoUse> mInfo;
};

// A job of the API object, released through it when the last reference goes while the object lives.
template <class Tag>
RedJobPtr<Tag> MakeRedJob(RedApiPtr<Tag> const& inApi);

// Completes the jobs and drops the API object, under the device's exclusive access.
template <class Tag>
void ClearRedApi(RedInfo<Tag>& ioInfo);
// The purge callback of the memory managers; always 0.
template <class Tag = ForCl>
u64 PurgeCallback(int inFrameworkIndex, u64 inBytesWanted);

template <class Tag>
void RedEventCallback(boost::weak_ptr<RedInfo<Tag>> inInfo, boost::weak_ptr<typename RedFlavour<Tag>::Job> inJob,
                      FrameMemoryPtr const& inFrame);

} // namespace KR::Red
