/*
 * Implements the device, queue, commands, events and managers on host memory, so that tests can
 * steer results and inspect calls. InitializeResources gives the device its queue and managers;
 * the queue then hands out commands that log their argument calls, and each launch keeps the
 * command handed out last. Public fields select failures and hold the records.
 */
#include "support/FakeDevice.h"

#include <cstdlib>
#include <cstring>

namespace KR::Testing {

// The elapsed time is always zero, but the call blocks until inLater is complete, so a pending
// event needs another thread to call Complete.
float FakeEvent::GetElapsedTime(EventPtr const& inLater)
{
    if (inLater)
        inLater->Wait();
    return 0.0f;
}

void FakeEvent::Wait()
{
    std::unique_lock lock(mMutex);
    // The predicate lets an event that is already complete return at once and sends spurious
    // wakeups back to sleep.
    mCondition.wait(lock, [this] { return mComplete.load(); });
}

void FakeEvent::Complete()
{
    {
        // Although the flag is atomic, it is set under the mutex: otherwise a waiter could test
        // it, miss the notification and then sleep for good.
        std::lock_guard lock(mMutex);
        mComplete = true;
    }
    mCondition.notify_all();
}

namespace {
i32 Record(FakeComputeCommand& ioCommand, FakeArgument inCall)
{
    // The size before the push is the 0-based index of this call: with mFailAtCall at 2 the third
    // call fails, and -1 matches none. The failing call is recorded too.
    bool const fail = static_cast<int>(ioCommand.mCalls.size()) == ioCommand.mFailAtCall;
    ioCommand.mCalls.push_back(std::move(inCall));
    return fail ? ioCommand.mFailure : kResult_Success;
}
} // namespace

i32 FakeComputeCommand::SetSharedResource(boost::shared_ptr<void> const& inResource)
{
    // Keeps the raw address only, so the record does not extend the resource's life.
    return Record(*this, {FakeArgument::kSharedResource, {}, 0, 0, inResource.get()});
}

i32 FakeComputeCommand::SetBuffer(void* inBuffer, u64 inOffset)
{
    return Record(*this, {FakeArgument::kBuffer, {}, inOffset, 0, inBuffer});
}

i32 FakeComputeCommand::SetArgument(void const* inData, u64 inSize, u64 inAlignment)
{
    auto const* bytes = static_cast<unsigned char const*>(inData);
    // Copies the bytes, so the record outlives the caller's data. Null data gives no bytes, while
    // inSize is still recorded.
    std::vector<unsigned char> copy =
        bytes ? std::vector<unsigned char>(bytes, bytes + inSize) : std::vector<unsigned char>{};
    return Record(*this, {FakeArgument::kArgument, std::move(copy), inSize, inAlignment, nullptr});
}

i32 FakeComputeCommand::SetSharedSize(u32 inBytes) { return Record(*this, {FakeArgument::kSharedSize, {}, inBytes}); }

i32 FakeComputeCommand::CommitArguments() { return Record(*this, {FakeArgument::kCommit, {}}); }

EventPtr FakeQueue::RecordEvent() { return boost::make_shared<FakeEvent>(mEventsComplete); }

ComputeCommandPtr FakeQueue::GetComputeCommand(void*, u64 inScalarBytes)
{
    if (!mGiveCommands)
        return {};
    auto command = boost::make_shared<FakeComputeCommand>();
    command->mScalarBytes = inScalarBytes;
    std::lock_guard lock(mMutex);
    mLastCommand = command;
    return command;
}

i32 FakeQueue::LaunchKernel(void* inKernel, i32 inGroupsX, i32 inGroupsY, i32 inLocalX, i32 inLocalY,
                            EventPtr* outEvent)
{
    std::lock_guard lock(mMutex);
    // The launch shares ownership of the latest command. Two launches without a GetComputeCommand
    // between them hold the same one.
    mLaunches.push_back({inKernel, inGroupsX, inGroupsY, inLocalX, inLocalY, mLastCommand});
    if (outEvent)
        *outEvent = boost::make_shared<FakeEvent>(mEventsComplete);
    return kResult_Success;
}

i32 FakeQueue::CopyHostToDevice(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent, bool)
{
    // Only negative values make the copy fail, and then nothing is copied, counted or given an
    // event.
    if (mCopyResult < 0)
        return mCopyResult;
    std::memcpy(outDestination, inSource, inBytes);
    ++mCopies;
    if (outEvent)
        *outEvent = boost::make_shared<FakeEvent>(mEventsComplete);
    return kResult_Success;
}

i32 FakeQueue::CopyDeviceToHost(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent, bool)
{
    // Both directions are a plain memcpy, so mCopyResult and mCopies cover them together.
    return CopyHostToDevice(inSource, outDestination, inBytes, outEvent, true);
}

void* FakeBufferManager::MapData(void* inBuffer, u64, EventPtr*, bool)
{
    ++mMaps;
    return mMapReturnsNull ? nullptr : inBuffer;
}

i32 FakeBufferManager::UnmapData(void*, void*, EventPtr*, bool)
{
    ++mUnmaps;
    return mUnmapResult;
}

FakeMemoryManager::~FakeMemoryManager() = default;

void* FakeMemoryManager::Allocate(u64 inBytes, u64* outSize, u32)
{
    // malloc(0) may return null, which would look like a failed allocation; an empty request
    // therefore takes one byte while outSize still reports 0.
    void* const block = std::malloc(inBytes == 0 ? 1 : inBytes);
    if (block && outSize)
        *outSize = inBytes;
    return block;
}

void FakeMemoryManager::Release(void* inData, EventPtr const&) { std::free(inData); }

FakeDevice::FakeDevice(u32 inIndexInFramework, u32 inGlobalIndex, DeviceFramework inFramework)
    : Device(inIndexInFramework, inGlobalIndex)
{
    mFramework = inFramework;
    mVendor = kDeviceVendor_Unknown;
    mName = "Fake Device";
    // The u64 operand matters: 2 << 30 is 2,147,483,648, one more than a 32-bit int holds.
    mTotalMemory = u64{2} << 30;
    mComputeCapability = 2.0;
    mDriverVersion = 2.0;
    mComputeUnits = 32;
}

// Shutdown runs here while the FakeDevice part still exists, so virtual calls made from it reach
// the overrides of this class.
FakeDevice::~FakeDevice() { Shutdown(false); }

bool FakeDevice::CreateContext(bool inFirstOfFramework)
{
    mFirstOfFramework.push_back(inFirstOfFramework);
    mHasContext = mCreateContextSucceeds;
    return mHasContext;
}

void FakeDevice::InitializeResources(u64 inDeviceSoftLimit, u64 inDeviceHardLimit, u64 inHostSoftLimit,
                                     u64 inHostHardLimit)
{
    // The limits are recorded even when mCreateResources is false.
    mLimits[0] = inDeviceSoftLimit;
    mLimits[1] = inDeviceHardLimit;
    mLimits[2] = inHostSoftLimit;
    mLimits[3] = inHostHardLimit;
    if (!mCreateResources)
        return;
    mDefaultCommandQueue = boost::make_shared<FakeQueue>();
    mBufferManager = boost::make_shared<FakeBufferManager>();
    // Memory managers set beforehand are kept, which lets a test supply its own; the queue and the
    // other managers are replaced on every call, along with their records.
    if (!mDeviceMemoryManager)
        mDeviceMemoryManager = boost::make_shared<FakeMemoryManager>();
    if (!mHostMemoryManager)
        mHostMemoryManager = boost::make_shared<FakeMemoryManager>();
    mModuleManager = boost::make_shared<FakeModuleManager>();
    mTextureHandler = boost::make_shared<FakeTextureHandler>();
}

boost::shared_ptr<FakeDevice> MakeFakeDevice(u32 inIndexInFramework, u32 inGlobalIndex, DeviceFramework inFramework)
{
    return boost::make_shared<FakeDevice>(inIndexInFramework, inGlobalIndex, inFramework);
}

} // namespace KR::Testing
