#pragma once
// The frame cache of an AMD SSG board of the vendor layer: a manager on a context of the board, frames
// of bytes from a closed formula, and the drive's folder on this system.

#include "core/platform/Platform.h"
#include "opencl-vendors/LayerTestSupport.h"
#include "opencl/OpenCLCommandQueue.h"
#include "opencl/OpenCLSSGFiles.h"
#include "opencl/OpenCLSSGManager.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace KR::Testing {

constexpr u64 kChunk = OpenCLDeviceSSGManager::kStagingBytes;
constexpr unsigned char kMarkerByte = 0xA5;

// Byte inIndex of frame inSeed.
inline unsigned char FrameByte(u64 inIndex, unsigned inSeed)
{
    return static_cast<unsigned char>((inIndex * 131 + inSeed * 29 + 7) & 0xFF);
}

inline std::vector<unsigned char> FrameBytes(u64 inBytes, unsigned inSeed)
{
    std::vector<unsigned char> bytes(inBytes);
    for (u64 index = 0; index < inBytes; ++index)
        bytes[index] = FrameByte(index, inSeed);
    return bytes;
}

// The first index where inBytes differ from frame inSeed, or -1.
inline long long FirstDifference(std::vector<unsigned char> const& inBytes, unsigned inSeed)
{
    for (std::size_t index = 0; index < inBytes.size(); ++index)
        if (inBytes[index] != FrameByte(index, inSeed))
            return static_cast<long long>(index);
    return -1;
}

inline SSGFrameInfo CachedInfo(boost::posix_time::ptime inLastAccess = boost::posix_time::microsec_clock::local_time())
{
    SSGFrameInfo info = DefaultSSGFrameInfo();
    info.mCacheState = 0;
    info.mValues[0] = 1920;
    info.mValues[1] = 1080;
    info.mLastAccess = inLastAccess;
    return info;
}

inline boost::filesystem::path DrivePath(std::wstring const& inRelative)
{
    return FileSystemPath(L"C:\\" + inRelative);
}

inline boost::filesystem::path FramePath(qelcore::utility::Guid const& inFrame)
{
    return DrivePath(L"GPUCACHE/" + SSGFrameFileName(inFrame));
}

// The drives of this process, in a data folder of its own for its lifetime: tests run side by side.
class ScopedDriveFolder {
public:
    ScopedDriveFolder()
    {
        char const* const data = std::getenv("XDG_DATA_HOME");
        mPrevious = data ? std::optional<std::string>(data) : std::nullopt;
        boost::filesystem::path const base =
            data && *data == '/' ? boost::filesystem::path(data) : boost::filesystem::temp_directory_path();
        mFolder = base / ("ssg-" + std::to_string(getpid()));
        setenv("XDG_DATA_HOME", mFolder.c_str(), 1);
    }
    ~ScopedDriveFolder()
    {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(mFolder, ignored);
        if (mPrevious)
            setenv("XDG_DATA_HOME", mPrevious->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    ScopedDriveFolder(ScopedDriveFolder const&) = delete;
    ScopedDriveFolder& operator=(ScopedDriveFolder const&) = delete;

private:
    std::optional<std::string> mPrevious;
    boost::filesystem::path mFolder;
};

class SSGCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mContext.mQueue);
        ASSERT_TRUE(LoadSSGEntryPoints(mContext.mHandles.mPlatform).IsComplete());
        mDefaultQueue = OpenCLCommandQueue::Create(mContext.mHandles.mDevice, mContext.mContext.get(), false);
        ASSERT_TRUE(mDefaultQueue);
    }

    // A new manager on the board's context, set up.
    boost::shared_ptr<OpenCLDeviceSSGManager> Manager() const
    {
        auto manager = boost::make_shared<OpenCLDeviceSSGManager>(mContext.mContext.get(), mDefaultQueue);
        manager->Initialize(mContext.mHandles.mDevice);
        return manager;
    }

    Owned<cl_mem> Frame(u64 inBytes, unsigned inSeed) const
    {
        Owned<cl_mem> buffer = mContext.Buffer(inBytes);
        mContext.Write(buffer.get(), FrameBytes(inBytes, inSeed));
        return buffer;
    }

    Owned<cl_mem> Marked(u64 inBytes) const
    {
        Owned<cl_mem> buffer = mContext.Buffer(inBytes);
        mContext.Write(buffer.get(), std::vector<unsigned char>(inBytes, kMarkerByte));
        return buffer;
    }

    // Through the default queue: after everything queued there, a frame read included.
    std::vector<unsigned char> ReadBack(cl_mem inBuffer, u64 inBytes) const
    {
        std::vector<unsigned char> bytes(inBytes);
        EXPECT_EQ(CL().clEnqueueReadBuffer(static_cast<cl_command_queue>(mDefaultQueue->GetPlatformHandle()), inBuffer,
                                           CL_TRUE, 0, inBytes, bytes.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
        return bytes;
    }

    ScopedDriveFolder const mDrives;
    ScopedLayer const mLayer{"amd", nullptr, true};
    LayerContext const mContext;
    boost::shared_ptr<CommandQueue> mDefaultQueue;
};

} // namespace KR::Testing
