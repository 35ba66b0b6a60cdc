// Reads of frames: 8 MiB chunks, chunk i read into staging buffer i mod 4 on read queue i mod 2 and
// copied into place on the copy queue of the same pair; a staging buffer is read into again only after
// its last copy has finished. The completion is ordered on the default queue.

#include "opencl/OpenCLSSGFiles.h"
#include "opencl/OpenCLSSGManager.h"

#include "core/config/Trace.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/locks.hpp>

#include <algorithm>
#include <utility>

namespace KR {
namespace {

bool ReadFailed()
{
    KR_TRACE("Korrin", 0, "error READSsgFile failed" << TraceEndl);
    return false;
}

} // namespace

struct OpenCLDeviceSSGManager::ReadRecord {
    SSGReleaseFunction mRelease;
    OpenCLDeviceSSGManager* mManager; // waits for this record in its destructor
    qelcore::utility::Guid mFrame;
};

bool OpenCLDeviceSSGManager::ReadFrame(void* outBuffer, u64 inBytes, u64 inFileOffset,
                                       qelcore::utility::Guid const& inFrame)
{
    if (!mReady)
        return false;
    cl_command_queue const queue = NativeQueue(*mDefaultQueue);
    FrameFileHold file(inFrame, mEntryPoints.clReleaseSsgFileObjectAMD,
                       OpenForReadSSGFile(SSGFrameFileName(inFrame), inFrame, inBytes));
    if (!file.Get() || !EnqueueChunks(static_cast<cl_mem>(outBuffer), inBytes, inFileOffset, file.Get()) ||
        !EnqueueDone(queue, inFrame))
        return false;
    file.HandOn(); // to the completion
    RenewLastAccess(inFrame);
    return true;
}

bool OpenCLDeviceSSGManager::EnqueueChunks(cl_mem outBuffer, u64 inBytes, u64 inFileOffset, cl_file_amd inFile)
{
    std::lock_guard<std::mutex> const lock(mStagingMutex);
    u64 const chunks = (inBytes + kStagingBytes - 1) / kStagingBytes;
    for (u64 chunk = 0; chunk < chunks; ++chunk)
        if (!EnqueueChunk(chunk, outBuffer, inBytes, inFileOffset, inFile))
            return false;
    return true;
}

// A failed step keeps the event that guards the staging buffer, so that no later read overtakes it.
bool OpenCLDeviceSSGManager::EnqueueChunk(u64 inChunk, cl_mem outBuffer, u64 inBytes, u64 inFileOffset,
                                          cl_file_amd inFile)
{
    std::size_t const slot = inChunk % kStagingBuffers;
    std::size_t const pair = inChunk % 2;
    u64 const start = inChunk * kStagingBytes;
    u64 const length = std::min(kStagingBytes, inBytes - start);
    if (cl_event const previous = mStagingEvents[slot]) {
        if (CL().clEnqueueMarkerWithWaitList(mReadQueues[pair], 1, &previous, nullptr) != CL_SUCCESS)
            return ReadFailed();
        CL().clReleaseEvent(std::exchange(mStagingEvents[slot], nullptr));
    }
    cl_event read = nullptr;
    cl_int result = mEntryPoints.clEnqueueReadSsgFileAMD(mReadQueues[pair], mStagingBuffers[slot], CL_FALSE, 0, length,
                                                         inFile, inFileOffset + start, 0, nullptr, &read);
    if (result == CL_SUCCESS)
        result = CL().clFlush(mReadQueues[pair]);
    if (result != CL_SUCCESS) {
        mStagingEvents[slot] = read;
        return ReadFailed();
    }
    result = CL().clEnqueueCopyBuffer(mCopyQueues[pair], mStagingBuffers[slot], outBuffer, 0, start, length, 1, &read,
                                      &mStagingEvents[slot]);
    if (result != CL_SUCCESS) {
        mStagingEvents[slot] = read;
        return ReadFailed();
    }
    CL().clFlush(mCopyQueues[pair]);
    CL().clReleaseEvent(read);
    return true;
}

// The done event on the default queue waits for a marker of each copy queue; its completion releases the
// frame's file.
bool OpenCLDeviceSSGManager::EnqueueDone(cl_command_queue inQueue, qelcore::utility::Guid const& inFrame)
{
    std::array<cl_event, 2> markers{};
    cl_int result = CL_SUCCESS;
    for (std::size_t pair = 0; pair < markers.size() && result == CL_SUCCESS; ++pair) {
        result = CL().clEnqueueMarkerWithWaitList(mCopyQueues[pair], 0, nullptr, &markers[pair]);
        if (result == CL_SUCCESS)
            result = CL().clFlush(mCopyQueues[pair]);
    }
    cl_event done = nullptr;
    if (result == CL_SUCCESS)
        result = CL().clEnqueueMarkerWithWaitList(inQueue, 2, markers.data(), &done);
    for (cl_event const marker : markers)
        if (marker)
            CL().clReleaseEvent(marker);
    if (result == CL_SUCCESS) {
        // Counted first: the runtime may run the completion at once, on this thread or another.
        ChangePendingReads(+1);
        auto* const record = new ReadRecord{mEntryPoints.clReleaseSsgFileObjectAMD, this, inFrame};
        result = CL().clSetEventCallback(done, CL_COMPLETE, &OnSSGReadComplete, record);
        if (result != CL_SUCCESS) {
            delete record;
            ChangePendingReads(-1);
        }
    }
    if (result != CL_SUCCESS) {
        if (done)
            CL().clReleaseEvent(done);
        return ReadFailed();
    }
    CL().clFlush(inQueue);
    return true;
}

// On a thread of the runtime. The manager's destructor waits for the last line here.
void CL_CALLBACK OpenCLDeviceSSGManager::OnSSGReadComplete(cl_event inDone, cl_int, void* inRecord)
{
    auto* const record = static_cast<ReadRecord*>(inRecord);
    ReleaseSSGFrameFile(record->mFrame, record->mRelease);
    CL().clReleaseEvent(inDone);
    OpenCLDeviceSSGManager& manager = *record->mManager;
    delete record;
    manager.ChangePendingReads(-1);
}

void OpenCLDeviceSSGManager::ChangePendingReads(int inChange)
{
    std::lock_guard<std::mutex> const lock(mReadsMutex);
    mPendingReads += inChange;
    mReadsDone.notify_all();
}

void OpenCLDeviceSSGManager::RenewLastAccess(qelcore::utility::Guid const& inFrame)
{
    boost::shared_lock<boost::shared_mutex> const cacheLock(SSGCacheLock());
    std::lock_guard<std::mutex> const lock(mFramesMutex);
    auto const frame = mFrames.find(inFrame);
    if (frame != mFrames.end())
        frame->second.mLastAccess = boost::posix_time::microsec_clock::local_time();
}

} // namespace KR
