#pragma once
// The frame cache of one AMD SSG device (see OpenCLSSG.h).
//
// Locks: the frame records have a mutex of their own; the staging buffers' events are chained under
// another, so that reads from several host threads take turns at each staging buffer. The process-wide
// cache lock is shared by the operations and taken exclusively to remove a file of the wrong size.

#include "opencl/OpenCLSSG.h"

#include <Korrin/CommandQueue.h>

namespace KR {

class OpenCLDeviceSSGManager : public DeviceSSGManager {
public:
    static constexpr u64 kStagingBytes = 0x800000; // 8 MiB, one chunk of a read
    static constexpr std::size_t kStagingBuffers = 4;

    OpenCLDeviceSSGManager(cl_context inContext, boost::shared_ptr<CommandQueue> inDefaultQueue);
    // Waits for the reads under way, whose completion still refers to this manager.
    ~OpenCLDeviceSSGManager() override;
    OpenCLDeviceSSGManager(OpenCLDeviceSSGManager const&) = delete;
    OpenCLDeviceSSGManager& operator=(OpenCLDeviceSSGManager const&) = delete;

    bool WriteFrame(void* inBuffer, u64 inBytes, u64 inFileOffset, qelcore::utility::Guid const& inFrame) override;
    bool ReadFrame(void* outBuffer, u64 inBytes, u64 inFileOffset, qelcore::utility::Guid const& inFrame) override;
    bool AdoptCachedFrame(qelcore::utility::Guid const& inFrame, SSGFrameInfo const& inInfo) override;
    bool IsFrameCached(qelcore::utility::Guid const& inFrame) override;
    void GetFrameInfo(qelcore::utility::Guid const& inFrame, SSGFrameInfo& outInfo) override;
    void SetFrameInfo(qelcore::utility::Guid const& inFrame, SSGFrameInfo const& inInfo) override;
    // inName is a file name in the cache folder; a name with a folder part, "." or ".." answers false.
    virtual bool FileExists(std::wstring const& inName);
    // Creates the file, or empties it; false when it cannot be opened.
    virtual bool CreateEmptyFile(std::wstring const& inName);

    // Staging buffers, the drive probe and the queues of inDevice, with the entry points of the last SSG
    // device's platform. When it answers false, the cache is as the base's: every operation above answers
    // false or the default record, and keeps no record.
    bool Initialize(cl_device_id inDevice);
    // Finishes the read and copy queues.
    void Synchronize();
    bool IsReady() const { return mReady; }
    std::wstring const& GetCacheFolder() const { return mCacheFolder; }

private:
    struct ReadRecord;
    static void CL_CALLBACK OnSSGReadComplete(cl_event inDone, cl_int inStatus, void* inRecord);

    bool CreateStagingBuffers();
    bool InitSSGCacheDrive(cl_device_id inDevice);
    bool ProbeDrive(std::wstring const& inRoot);
    bool CreateQueues(cl_device_id inDevice);
    cl_file_amd WriteSsgFile(std::wstring const& inName, qelcore::utility::Guid const& inFrame);
    bool MakeRoom(u64 inBytes);
    cl_file_amd OpenForReadSSGFile(std::wstring const& inName, qelcore::utility::Guid const& inFrame, u64 inBytes);
    bool EnqueueChunks(cl_mem outBuffer, u64 inBytes, u64 inFileOffset, cl_file_amd inFile);
    bool EnqueueChunk(u64 inChunk, cl_mem outBuffer, u64 inBytes, u64 inFileOffset, cl_file_amd inFile);
    bool EnqueueDone(cl_command_queue inQueue, qelcore::utility::Guid const& inFrame);
    void RenewLastAccess(qelcore::utility::Guid const& inFrame);
    void ChangePendingReads(int inChange);
    std::wstring FullPath(std::wstring const& inName) const { return mCacheFolder + inName; }

    SSGFrameRecords mFrames;
    std::mutex mFramesMutex; // guards mFrames
    boost::shared_ptr<CommandQueue> mDefaultQueue;
    std::array<cl_command_queue, 2> mReadQueues{};
    std::array<cl_command_queue, 2> mCopyQueues{};
    cl_context mContext;
    std::array<cl_mem, kStagingBuffers> mStagingBuffers{};
    std::array<cl_event, kStagingBuffers> mStagingEvents{}; // the last copy out of each buffer; mStagingMutex
    std::mutex mStagingMutex;
    std::wstring mCacheFolder;
    boost::shared_ptr<SSGCacheInfo> mCacheInfo;
    SSGEntryPoints mEntryPoints;
    bool mReady = false;
    std::mutex mReadsMutex; // guards mPendingReads
    std::condition_variable mReadsDone;
    int mPendingReads = 0; // reads whose completion has not run yet
};

} // namespace KR
