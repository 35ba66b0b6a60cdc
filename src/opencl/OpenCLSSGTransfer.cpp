// Writes of frames, in one blocking call from the caller's buffer, and the opening of a frame's file
// for a read.

#include "opencl/OpenCLSSGFiles.h"
#include "opencl/OpenCLSSGManager.h"

#include "core/config/Trace.h"
#include "core/platform/Platform.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/thread/locks.hpp>

#include <algorithm>
#include <utility>

namespace KR {
namespace {

// Compared with what the record pass reports as freed: 300 MiB leads on to the folder pass, while
// exactly 1 GiB does not.
constexpr u64 kEnoughFreed = 0x40000000; // 1 GiB: below it, the folder pass follows the record pass
// One hour: 3600 s times 1,000,000. The value is beyond a 32-bit int, hence the LL.
constexpr long long kSweepAgeMicroseconds = 3600000000LL;

} // namespace

// The write blocks, so the file is needed only until this returns. ReadFrame, whose work goes on
// after the call, hands its file on to a completion instead.
bool OpenCLDeviceSSGManager::WriteFrame(void* inBuffer, u64 inBytes, u64 inFileOffset,
                                        qelcore::utility::Guid const& inFrame)
{
    if (!mReady)
        return false;
    FrameFileHold const file(inFrame, mEntryPoints.clReleaseSsgFileObjectAMD,
                             WriteSsgFile(SSGFrameFileName(inFrame), inFrame));
    if (!file.Get())
        return false;
    cl_command_queue const queue = NativeQueue(*mDefaultQueue);
    // OpenForReadSSGFile takes this lock exclusively to remove a file, so no removal can fall
    // between making room and the end of the write.
    boost::shared_lock<boost::shared_mutex> const cacheLock(SSGCacheLock());
    if (!MakeRoom(inBytes))
        return false;
    // inBuffer is a cl_mem in spite of its type. The 0 is the offset in that buffer; inFileOffset
    // applies to the file alone.
    if (mEntryPoints.clEnqueueWriteSsgFileAMD(queue, static_cast<cl_mem>(inBuffer), CL_TRUE, 0, inBytes, file.Get(),
                                              inFileOffset, 0, nullptr, nullptr) != CL_SUCCESS) {
        KR_TRACE("Korrin", 0, "error WriteSsgFile failed" << TraceEndl);
        return false;
    }
    return true;
}

cl_file_amd OpenCLDeviceSSGManager::WriteSsgFile(std::wstring const& inName, qelcore::utility::Guid const& inFrame)
{
    // CreateEmptyFile would empty a file that is there, so it is called only for a missing one; a
    // write at a later offset must keep what earlier writes stored.
    if (!FileExists(inName))
        CreateEmptyFile(inName);
    cl_int error = CL_SUCCESS;
    cl_file_amd const file = OpenSSGFrameFile(inFrame, kSSGFileWrite, FullPath(inName), mContext, mEntryPoints, error);
    if (!file)
        KR_TRACE("Korrin", 0, "error WriteSsgFile can't create cl_file_amd" << TraceEndl);
    return file;
}

bool OpenCLDeviceSSGManager::MakeRoom(u64 inBytes)
{
    if (mCacheInfo->AddFile(inBytes))
        return true;
    boost::posix_time::ptime const cutOff =
        boost::posix_time::microsec_clock::local_time() - boost::posix_time::microseconds(kSweepAgeMicroseconds);
    SSGFrameRecords frames;
    {
        // The passes work on a copy, so that mFramesMutex is not held during the slow file work
        // and other threads can still reach the records.
        std::lock_guard<std::mutex> const lock(mFramesMutex);
        frames = mFrames;
    }
    if (SweepSSGCacheDirectory(cutOff, frames, SSGSweepPass::kRecords, *mCacheInfo) < kEnoughFreed)
        SweepSSGCacheDirectory(cutOff, frames, SSGSweepPass::kFolder, *mCacheInfo);
    return mCacheInfo->AddFile(inBytes);
}

// A file of another size than asked for is removed.
cl_file_amd OpenCLDeviceSSGManager::OpenForReadSSGFile(std::wstring const& inName,
                                                       qelcore::utility::Guid const& inFrame, u64 inBytes)
{
    AddSSGFrameFileEntry(inFrame);
    if (!FileExists(inName)) {
        KR_TRACE("Korrin", 0,
                 "error OpenForReadSSGFile : file doesn exist on disk! This should never happen. Name is : "
                     << FileSystemPath(FullPath(inName)).string() << TraceEndl);
        return nullptr;
    }
    if (!IsFrameCached(inFrame)) {
        KR_TRACE("Korrin", 0, "try to read a non existing file. THis should never happen" << TraceEndl);
        return nullptr;
    }
    boost::system::error_code error;
    // The error_code overload does not throw. It runs before error is tested, so a size that
    // cannot be read also counts as wrong.
    if (boost::filesystem::file_size(FileSystemPath(FullPath(inName)), error) != inBytes || error) {
        // The upgrade waits until every shared holder has left, so the caller must not hold this
        // lock. ReadFrame takes it only later, in RenewLastAccess.
        boost::upgrade_lock<boost::shared_mutex> upgrade(SSGCacheLock());
        boost::upgrade_to_unique_lock<boost::shared_mutex> const exclusive(upgrade);
        mCacheInfo->RemoveFile(FullPath(inName));
        return nullptr;
    }
    cl_int openError = CL_SUCCESS;
    cl_file_amd const file =
        OpenSSGFrameFile(inFrame, kSSGFileRead, FullPath(inName), mContext, mEntryPoints, openError);
    if (!file)
        KR_TRACE("Korrin", 0, "error OpenForReadSSGFile can't create cl_file_amd" << TraceEndl);
    return file;
}

} // namespace KR
