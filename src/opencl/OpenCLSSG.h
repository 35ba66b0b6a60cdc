#pragma once
// AMD SSG boards carry an SSD beside the GPU, whose driver offers SSG file objects: files on that SSD
// that the GPU reads into and writes from device buffers. The library keeps a frame cache on them: a
// frame, named by its GUID, is one file in the folder "GPUCACHE" of the first drive that accepts SSG
// file objects, written from a device buffer in one blocking call and read back into one through four
// 8 MiB staging buffers, two read queues and two copy queues, so that reading a chunk overlaps copying
// the one before.
//
// Enumeration makes an OpenCLSSGDevice for a board that SupportsSSG accepts. Its context creation looks
// the SSG entry points up and reads "SSGENABLE" (default true); its resource initialisation installs an
// OpenCLDeviceSSGManager, whose set-up (staging buffers, drive probe, queues) decides whether SSG stays
// enabled. Until then, and after the context is destroyed, the device's manager is the base one, which
// answers false. The host calls the frame-cache operations from its own threads.
//
// The host records a frame after writing it: WriteFrame leaves the records alone, and only a frame
// recorded with cache state 0 is read. When a write finds too little space, the files of frames last
// read more than an hour ago, then (when that freed less than 1 GiB) every file of the folder written
// more than an hour ago, are removed; their records stay. A read of a size other than the file's
// removes the file and fails.

#include "opencl/OpenCLDevice.h"

#include <Korrin/CommandQueue.h>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

// The driver's SSG file objects.
typedef struct _cl_file_amd* cl_file_amd;
typedef cl_uint cl_file_flags_amd;

namespace KR {

// The SSG entry points of the platform of the SSG device that created a context last.
struct SSGEntryPoints {
    cl_file_amd (*clCreateSsgFileObjectAMD)(cl_context, cl_file_flags_amd, wchar_t const*, cl_int*) = nullptr;
    cl_int (*clGetSsgFileObjectInfoAMD)(cl_file_amd, cl_uint, size_t, void*, size_t*) = nullptr;
    cl_int (*clRetainSsgFileObjectAMD)(cl_file_amd) = nullptr;
    cl_int (*clReleaseSsgFileObjectAMD)(cl_file_amd) = nullptr;
    cl_int (*clEnqueueReadSsgFileAMD)(cl_command_queue, cl_mem, cl_bool, size_t, size_t, cl_file_amd, size_t, cl_uint,
                                      cl_event const*, cl_event*) = nullptr;
    cl_int (*clEnqueueWriteSsgFileAMD)(cl_command_queue, cl_mem, cl_bool, size_t, size_t, cl_file_amd, size_t, cl_uint,
                                       cl_event const*, cl_event*) = nullptr;

    bool IsComplete() const;
};

// Looks the entry points up for the platform; the set found replaces the process's, which
// OpenCLDeviceSSGManager::Initialize takes.
SSGEntryPoints LoadSSGEntryPoints(cl_platform_id inPlatform);
SSGEntryPoints CurrentSSGEntryPoints();

// Whether the device is an AMD SSG board: not a CPU, on a platform of AMD, with a board name
// (CL_DEVICE_BOARD_NAME_AMD) that contains "SSG" or "6862:00". Every failed query answers false.
bool SupportsSSG(cl_device_id inDevice);

class OpenCLSSGDevice : public OpenCLDevice {
public:
    OpenCLSSGDevice(u32 inIndexInFramework, u32 inGlobalIndex, cl_device_id inDeviceId);

    bool IsSSGEnabled() override { return mSSGEnabled; }
    bool SupportsSSG() override { return true; }
    void SetSSGEnabled(bool inEnabled) override { mSSGEnabled = inEnabled; }
    // The default queue, then the frame cache's read and copy queues; nothing without a frame cache.
    void Synchronize() override;
    bool CreateContext(bool inFirstOfFramework) override;
    // The frame cache goes with the context; its files stay on the drive.
    void DestroyContext() override;
    void InitializeResources(u64 inDeviceSoftLimit, u64 inDeviceHardLimit, u64 inHostSoftLimit,
                             u64 inHostHardLimit) override;

    // After a context was created: the SSG entry points of the platform, and "SSGENABLE".
    void Init();

    bool mSSGEnabled = false;
};

using SSGFrameRecords = std::map<qelcore::utility::Guid, SSGFrameInfo>;

// The drive and folder of a frame cache, in the Windows form ("D:\", "D:\GPUCACHE/").
class SSGCacheInfo {
public:
    void SetDrive(std::wstring const& inRoot) { mDrive = inRoot; }
    void SetFolder(std::wstring const& inFolder) { mFolder = inFolder; }
    std::wstring const& GetFolder() const { return mFolder; }

    // Whether inBytes fit into the space the drive has left; nothing is recorded.
    bool AddFile(u64 inBytes);
    // Removes the file; its size before, or 0 when it was gone already.
    u64 RemoveFile(std::wstring const& inPath);

private:
    std::wstring mDrive;
    std::wstring mFolder;
};

enum class SSGSweepPass {
    kRecords, // the files of records last read before the cut-off
    kFolder,  // every file of the folder last written before the cut-off
};

// Removes old files of the cache folder and returns the bytes removed; the records do not change. A file
// whose frame is open for a transfer stays.
u64 SweepSSGCacheDirectory(boost::posix_time::ptime inCutOff, SSGFrameRecords const& inFrames, SSGSweepPass inPass,
                           SSGCacheInfo& ioCache);

// The default record: format "badf" with invalid properties, cache state 1, last access not a date.
SSGFrameInfo DefaultSSGFrameInfo();

} // namespace KR
