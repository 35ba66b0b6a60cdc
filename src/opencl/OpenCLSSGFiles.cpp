/*
 * Keeps one driver file object per frame for the whole process, counted by opens, and does the
 * cache's disk work: space checks, removals and the sweep of old files. An open or release finds
 * the frame's entry under the table's mutex, then works under the entry's own. The sweep asks the
 * same table which frames are open and leaves their files alone.
 */
#include "opencl/OpenCLSSGFiles.h"

#include "core/config/Trace.h"
#include "core/platform/Platform.h"

#include <boost/date_time/c_local_time_adjustor.hpp>
#include <boost/date_time/posix_time/conversion.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/locale/encoding_utf.hpp>

#include <memory>

namespace KR {
namespace {

struct OpenFile {
    std::mutex mMutex; // guards both fields
    u32 mOpenCount = 0;
    cl_file_amd mFile = nullptr;
};

// Entries are made on first use and stay until the process ends.
struct OpenFileTable {
    std::mutex mMutex; // guards mEntries
    std::map<qelcore::utility::Guid, std::unique_ptr<OpenFile>> mEntries;
};

OpenFileTable& GetOpenFiles()
{
    static OpenFileTable sTable;
    return sTable;
}

// The reference outlives the table's lock because entries are held by pointer and not erased. So a
// slow file creation for one frame holds up opens of that frame, not of others.
OpenFile& Entry(qelcore::utility::Guid const& inFrame)
{
    OpenFileTable& table = GetOpenFiles();
    std::lock_guard<std::mutex> lock(table.mMutex);
    std::unique_ptr<OpenFile>& entry = table.mEntries[inFrame];
    if (!entry)
        entry = std::make_unique<OpenFile>();
    return *entry;
}

qelcore::threads::RecursiveMutex& DiskMutex()
{
    static qelcore::threads::RecursiveMutex sMutex("SSGDisk");
    return sMutex;
}

boost::posix_time::ptime LocalLastWriteTime(boost::filesystem::path const& inPath, bool& outKnown)
{
    boost::system::error_code error;
    std::time_t const written = boost::filesystem::last_write_time(inPath, error);
    outKnown = !error;
    using Adjustor = boost::date_time::c_local_adjustor<boost::posix_time::ptime>;
    // Cut-offs are compared with this value, so they must be local time too: at UTC+2 a file
    // written at 10:00 UTC yields 12:00.
    return outKnown ? Adjustor::utc_to_local(boost::posix_time::from_time_t(written)) : boost::posix_time::ptime();
}

} // namespace

boost::shared_mutex& SSGCacheLock()
{
    static boost::shared_mutex sLock;
    return sLock;
}

cl_file_amd OpenSSGFrameFile(qelcore::utility::Guid const& inFrame, cl_file_flags_amd inFlags,
                             std::wstring const& inPath, cl_context inContext, SSGEntryPoints const& inEntryPoints,
                             cl_int& outError)
{
    OpenFile& entry = Entry(inFrame);
    std::lock_guard<std::mutex> lock(entry.mMutex);
    outError = CL_SUCCESS;
    // The file object is made while the entry is locked, so a second open that arrives meanwhile
    // waits and then shares it, with CL_SUCCESS as its result.
    if (++entry.mOpenCount == 1) {
        std::wstring const path = FileSystemPath(inPath).wstring();
        entry.mFile = inEntryPoints.clCreateSsgFileObjectAMD(inContext, inFlags, path.c_str(), &outError);
        // outError can still be CL_SUCCESS here when the driver returned null, so callers must
        // test the returned pointer.
        if (!entry.mFile || outError != CL_SUCCESS) {
            entry.mFile = nullptr;
            entry.mOpenCount = 0;
            return nullptr;
        }
    }
    return entry.mFile;
}

void ReleaseSSGFrameFile(qelcore::utility::Guid const& inFrame, SSGReleaseFunction inRelease)
{
    OpenFile& entry = Entry(inFrame);
    std::lock_guard<std::mutex> lock(entry.mMutex);
    KR_ASSERT(entry.mOpenCount > 0, "SSG frame file released more often than opened\r\n");
    // After two opens the first release goes from 2 to 1 and returns, the second reaches 0 and
    // goes on. The test for 0 keeps the unsigned count from wrapping.
    if (entry.mOpenCount == 0 || --entry.mOpenCount > 0)
        return;
    inRelease(entry.mFile);
    entry.mFile = nullptr;
}

void AddSSGFrameFileEntry(qelcore::utility::Guid const& inFrame) { Entry(inFrame); }

bool IsSSGFrameFileOpen(qelcore::utility::Guid const& inFrame)
{
    OpenFile& entry = Entry(inFrame);
    std::lock_guard<std::mutex> lock(entry.mMutex);
    return entry.mOpenCount > 0;
}

std::wstring SSGFrameFileName(qelcore::utility::Guid const& inFrame)
{
    return boost::locale::conv::utf_to_utf<wchar_t>(inFrame.AsString());
}

bool IsPlainFileName(std::wstring const& inName)
{
    // Names are appended to the cache folder, so a separator, a colon or a dot name could point
    // elsewhere: "a/b" and "C:x" are refused.
    return !inName.empty() && inName != L"." && inName != L".." && inName.find_first_of(L"/\\:") == std::wstring::npos;
}

std::string ToUTF8(std::wstring const& inText) { return boost::locale::conv::utf_to_utf<char>(inText); }

bool SSGCacheInfo::AddFile(u64 inBytes)
{
    qelcore::threads::RecursiveMutex::ScopedLock const lock(DiskMutex(), "AddFile");
    boost::system::error_code error;
    boost::filesystem::space_info const space = boost::filesystem::space(FileSystemPath(mDrive), error);
    return !error && inBytes <= space.available;
}

// A file that is already gone frees nothing; the sweep goes on.
u64 SSGCacheInfo::RemoveFile(std::wstring const& inPath)
{
    qelcore::threads::RecursiveMutex::ScopedLock const lock(DiskMutex(), "RemoveFile");
    boost::filesystem::path const path = FileSystemPath(inPath);
    boost::system::error_code error;
    // The size is read first because it cannot be had after the removal. A file that exists but
    // cannot be removed also counts 0.
    u64 const bytes = boost::filesystem::file_size(path, error);
    if (error)
        return 0;
    return boost::filesystem::remove(path, error) && !error ? bytes : 0;
}

u64 SweepSSGCacheDirectory(boost::posix_time::ptime inCutOff, SSGFrameRecords const& inFrames, SSGSweepPass inPass,
                           SSGCacheInfo& ioCache)
{
    u64 freed = 0;
    if (inPass == SSGSweepPass::kRecords) {
        // A last access that is not a date compares below no cut-off, so such a record's file
        // stays. A record whose file went in an earlier sweep adds 0.
        for (auto const& [frame, info] : inFrames)
            if (info.mLastAccess < inCutOff && !IsSSGFrameFileOpen(frame))
                freed += ioCache.RemoveFile(ioCache.GetFolder() + SSGFrameFileName(frame));
        return freed;
    }
    boost::system::error_code error;
    for (boost::filesystem::directory_iterator file(FileSystemPath(ioCache.GetFolder()), error), end;
         !error && file != end; file.increment(error)) {
        bool known = false;
        boost::posix_time::ptime const written = LocalLastWriteTime(file->path(), known);
        auto const frame = qelcore::utility::Guid::FromString(file->path().filename().string());
        // Kept apart from the loop's error, so a file whose status cannot be read is skipped and
        // does not end the sweep.
        boost::system::error_code statusError;
        // A file of unknown write time stays. A name that gives a null GUID belongs to no frame
        // and goes by age alone.
        if (boost::filesystem::is_regular_file(file->status(statusError)) && known && written < inCutOff &&
            (frame.IsNull() || !IsSSGFrameFileOpen(frame)))
            freed += ioCache.RemoveFile(ioCache.GetFolder() + file->path().filename().wstring());
    }
    return freed;
}

} // namespace KR
