#pragma once
// What the frame caches of all SSG devices share: the open-file table, the cache lock and the names of
// frame files.

#include "opencl/OpenCLSSG.h"

#include <Korrin/CommandQueue.h>

#include <boost/filesystem/path.hpp>

namespace KR {

constexpr cl_file_flags_amd kSSGFileRead = 1;
constexpr cl_file_flags_amd kSSGFileWrite = 2;

// Shared by the frame-cache operations; exclusive to remove a file that a reader found of the wrong size.
boost::shared_mutex& SSGCacheLock();

// A frame's file object, made by the first open and shared by every later one whatever its flags;
// released with the last release. A failed creation leaves the next open free to try again.
cl_file_amd OpenSSGFrameFile(qelcore::utility::Guid const& inFrame, cl_file_flags_amd inFlags,
                             std::wstring const& inPath, cl_context inContext, SSGEntryPoints const& inEntryPoints,
                             cl_int& outError);
using SSGReleaseFunction = decltype(SSGEntryPoints::clReleaseSsgFileObjectAMD);
void ReleaseSSGFrameFile(qelcore::utility::Guid const& inFrame, SSGReleaseFunction inRelease);
// Makes the frame's entry of the table, as the first open would.
void AddSSGFrameFileEntry(qelcore::utility::Guid const& inFrame);
bool IsSSGFrameFileOpen(qelcore::utility::Guid const& inFrame);

// The frame's file object, released at the end of the scope unless handed on.
class FrameFileHold {
public:
    FrameFileHold(qelcore::utility::Guid const& inFrame, SSGReleaseFunction inRelease, cl_file_amd inFile)
        : mFrame(inFrame), mRelease(inRelease), mFile(inFile)
    {
    }
    ~FrameFileHold()
    {
        if (mFile)
            ReleaseSSGFrameFile(mFrame, mRelease);
    }
    FrameFileHold(FrameFileHold const&) = delete;
    FrameFileHold& operator=(FrameFileHold const&) = delete;

    cl_file_amd Get() const { return mFile; }
    void HandOn() { mFile = nullptr; }

private:
    qelcore::utility::Guid mFrame;
    SSGReleaseFunction mRelease;
    cl_file_amd mFile;
};

inline cl_command_queue NativeQueue(CommandQueue& inQueue)
{
    return static_cast<cl_command_queue>(inQueue.GetPlatformHandle());
}

// The frame's file name: its GUID's text form, no extension.
std::wstring SSGFrameFileName(qelcore::utility::Guid const& inFrame);
// A name of one path component, neither "." nor "..".
bool IsPlainFileName(std::wstring const& inName);
std::string ToUTF8(std::wstring const& inText);

} // namespace KR
