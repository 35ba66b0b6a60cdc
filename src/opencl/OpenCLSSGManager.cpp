/*
 * Sets up one device's frame cache and answers what is recorded in it. Initialize goes through
 * entry points, staging buffers, a drive probe and the queues, and sets mReady only when all of
 * them worked; the frame and file operations test mReady, so a failed set-up looks like an empty
 * cache. Records live in mFrames under mFramesMutex, files in a folder of the chosen drive, and
 * AdoptCachedFrame joins the two. Where both locks are held, the cache lock is taken before
 * mFramesMutex.
 */
#include "opencl/OpenCLSSGManager.h"

#include "core/config/Trace.h"
#include "core/platform/Platform.h"
#include "opencl/OpenCLSSGFiles.h"

#include <windows.h>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/locks.hpp>

#include <utility>

namespace KR {
namespace {

constexpr cl_mem_flags kStagingFlags = 0x40; // the driver's persistent memory
// Each root such as "C:\" takes 4 characters with its null; 26 drives make 104, and the list's
// final null makes 105.
constexpr DWORD kDriveStringsLength = 105;   // wide characters

// Releases every handle that is set, with inRelease.
template <class Handles, class Release>
void ReleaseAll(Handles& ioHandles, Release inRelease)
{
    // Each handle is cleared as it is released, so a later call skips it: the destructor may
    // follow a CreateQueues that already released its queues.
    for (auto& handle : ioHandles)
        if (handle)
            inRelease(std::exchange(handle, nullptr));
}

bool Exists(boost::filesystem::path const& inPath)
{
    boost::system::error_code error;
    boost::filesystem::file_status const status = boost::filesystem::status(inPath, error);
    return status.type() != boost::filesystem::file_not_found && status.type() != boost::filesystem::status_error;
}

} // namespace

OpenCLDeviceSSGManager::OpenCLDeviceSSGManager(cl_context inContext, boost::shared_ptr<CommandQueue> inDefaultQueue)
    : mDefaultQueue(std::move(inDefaultQueue)), mContext(inContext)
{
}

OpenCLDeviceSSGManager::~OpenCLDeviceSSGManager()
{
    // The order matters: queued work is finished and pending reads have ended before the buffers,
    // queues and events are released.
    if (mDefaultQueue)
        CL().clFinish(static_cast<cl_command_queue>(mDefaultQueue->GetPlatformHandle()));
    Synchronize();
    {
        std::unique_lock<std::mutex> lock(mReadsMutex);
        mReadsDone.wait(lock, [this] { return mPendingReads == 0; });
    }
    ReleaseAll(mStagingBuffers, CL().clReleaseMemObject);
    ReleaseAll(mReadQueues, CL().clReleaseCommandQueue);
    ReleaseAll(mCopyQueues, CL().clReleaseCommandQueue);
    ReleaseAll(mStagingEvents, CL().clReleaseEvent);
}

// Without a default queue or the entry points there is nothing to set up.
bool OpenCLDeviceSSGManager::Initialize(cl_device_id inDevice)
{
    // A copy, so a later lookup for another device does not change the functions this manager
    // calls.
    mEntryPoints = CurrentSSGEntryPoints();
    // The steps run left to right and stop at the first failure; the probe calls the driver
    // through the entry points, so they are checked before it. Staging buffers made by then are
    // released by the destructor.
    mReady = mDefaultQueue && mEntryPoints.IsComplete() && CreateStagingBuffers() && InitSSGCacheDrive(inDevice);
    return mReady;
}

bool OpenCLDeviceSSGManager::CreateStagingBuffers()
{
    for (cl_mem& buffer : mStagingBuffers) {
        cl_int error = CL_SUCCESS;
        buffer = CL().clCreateBuffer(mContext, kStagingFlags, kStagingBytes, nullptr, &error);
        if (!buffer || error != CL_SUCCESS) {
            KR_TRACE("Korrin", 0, "can't create buffers for SSG, need to turn it off" << TraceEndl);
            return false;
        }
    }
    return true;
}

bool OpenCLDeviceSSGManager::InitSSGCacheDrive(cl_device_id inDevice)
{
    wchar_t roots[kDriveStringsLength] = {};
    DWORD const length = GetLogicalDriveStringsW(kDriveStringsLength, roots);
    if (length == 0 || length >= kDriveStringsLength)
        return false;
    // For "C:\" and "D:\" the roots start at 0 and 4, and the empty string at 8 ends the loop. The
    // first drive accepted is final: if its queues fail, no other drive is tried.
    for (wchar_t const* root = roots; *root; root += 4) {
        if (ProbeDrive(std::wstring(root)))
            return CreateQueues(inDevice);
    }
    return false;
}

// A probe file that exists already is used as it is and kept.
bool OpenCLDeviceSSGManager::ProbeDrive(std::wstring const& inRoot)
{
    boost::filesystem::path const probe = FileSystemPath(inRoot + L"test");
    bool const existed = Exists(probe);
    if (!existed && !boost::filesystem::ofstream(probe).is_open())
        return false;
    cl_int error = CL_SUCCESS;
    cl_file_amd const file =
        mEntryPoints.clCreateSsgFileObjectAMD(mContext, kSSGFileWrite, probe.wstring().c_str(), &error);
    boost::system::error_code ignored;
    // Removed before the result is tested, so that a refused drive does not keep the probe file.
    if (!existed)
        boost::filesystem::remove(probe, ignored);
    if (!file || error != CL_SUCCESS)
        return false;
    mEntryPoints.clReleaseSsgFileObjectAMD(file);
    mCacheFolder = inRoot + L"GPUCACHE" + L"/";
    mCacheInfo = boost::make_shared<SSGCacheInfo>();
    mCacheInfo->SetDrive(inRoot);
    mCacheInfo->SetFolder(mCacheFolder);
    // An existing folder is kept with its files, which AdoptCachedFrame can then find.
    boost::filesystem::create_directory(FileSystemPath(mCacheFolder), ignored);
    return true;
}

// A queue that cannot be made leaves no queue at all.
bool OpenCLDeviceSSGManager::CreateQueues(cl_device_id inDevice)
{
    cl_int error = CL_SUCCESS;
    // After the first failure the remaining queues are not attempted, so error still holds that
    // failure after the loop.
    for (auto* const queues : {&mReadQueues, &mCopyQueues})
        for (cl_command_queue& queue : *queues)
            if (error == CL_SUCCESS)
                queue = CL().clCreateCommandQueue(mContext, inDevice, 0, &error);
    if (error == CL_SUCCESS)
        return true;
    ReleaseAll(mReadQueues, CL().clReleaseCommandQueue);
    ReleaseAll(mCopyQueues, CL().clReleaseCommandQueue);
    return false;
}

void OpenCLDeviceSSGManager::Synchronize()
{
    for (auto* const queues : {&mReadQueues, &mCopyQueues})
        for (cl_command_queue const queue : *queues)
            if (queue)
                CL().clFinish(queue);
}

bool OpenCLDeviceSSGManager::IsFrameCached(qelcore::utility::Guid const& inFrame)
{
    if (!mReady)
        return false;
    boost::shared_lock<boost::shared_mutex> const cacheLock(SSGCacheLock());
    std::lock_guard<std::mutex> const lock(mFramesMutex);
    auto const frame = mFrames.find(inFrame);
    return frame != mFrames.end() && frame->second.mCacheState == 0;
}

bool OpenCLDeviceSSGManager::AdoptCachedFrame(qelcore::utility::Guid const& inFrame, SSGFrameInfo const& inInfo)
{
    if (!mReady)
        return false;
    {
        boost::shared_lock<boost::shared_mutex> const cacheLock(SSGCacheLock());
        std::lock_guard<std::mutex> const lock(mFramesMutex);
        auto const frame = mFrames.find(inFrame);
        // State 1, the default record's, counts as no record, and the file decides. State 0
        // answers true at once, any other state false without a look at the disk.
        if (frame != mFrames.end() && frame->second.mCacheState != 1)
            return frame->second.mCacheState == 0;
    }
    // Both locks are released by now, since FileExists takes the cache lock and SetFrameInfo takes
    // mFramesMutex, which is not recursive.
    if (!FileExists(SSGFrameFileName(inFrame)))
        return false;
    SetFrameInfo(inFrame, inInfo);
    return true;
}

void OpenCLDeviceSSGManager::GetFrameInfo(qelcore::utility::Guid const& inFrame, SSGFrameInfo& outInfo)
{
    std::lock_guard<std::mutex> const lock(mFramesMutex);
    auto const frame = mFrames.find(inFrame);
    outInfo = mReady && frame != mFrames.end() ? frame->second : DefaultSSGFrameInfo();
}

void OpenCLDeviceSSGManager::SetFrameInfo(qelcore::utility::Guid const& inFrame, SSGFrameInfo const& inInfo)
{
    std::lock_guard<std::mutex> const lock(mFramesMutex);
    // An earlier record of the frame is replaced; when the manager is not ready, the record is
    // dropped without a sign to the caller.
    if (mReady)
        mFrames.insert_or_assign(inFrame, inInfo);
}

bool OpenCLDeviceSSGManager::FileExists(std::wstring const& inName)
{
    if (!mReady || !IsPlainFileName(inName))
        return false;
    boost::shared_lock<boost::shared_mutex> const cacheLock(SSGCacheLock());
    return Exists(FileSystemPath(FullPath(inName)));
}

bool OpenCLDeviceSSGManager::CreateEmptyFile(std::wstring const& inName)
{
    if (!mReady || !IsPlainFileName(inName))
        return false;
    boost::shared_lock<boost::shared_mutex> const cacheLock(SSGCacheLock());
    // Truncation empties a file that exists already.
    return boost::filesystem::ofstream(FileSystemPath(FullPath(inName)), std::ios::out | std::ios::trunc).is_open();
}

} // namespace KR
