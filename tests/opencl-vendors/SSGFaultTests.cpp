// The SSG frame cache when things go wrong: a set-up that fails, a read step that fails, names that
// would leave the cache folder, and a manager that goes while its reads are under way.

#include "opencl-vendors/SSGTestSupport.h"

#include <gtest/gtest.h>

namespace KR::Testing {
namespace {

using qelcore::utility::Guid;

// The layer's failure for the calls from now on; the platforms stay.
struct ScopedFailure {
    explicit ScopedFailure(char const* inFail) : mLayer("amd", inFail, true) { ReadLayerHandles(); }
    ScopedLayer mLayer;
};

TEST_F(SSGCacheTest, AFailedSetUpLeavesACacheThatAnswersFalse)
{
    // A staging buffer, the drive probe, the second of the four queues.
    for (char const* const failure : {"clCreateBuffer:3", "clCreateSsgFileObjectAMD:1", "clCreateCommandQueue:2"}) {
        SCOPED_TRACE(failure);
        boost::shared_ptr<OpenCLDeviceSSGManager> cache;
        {
            ScopedFailure const failing(failure);
            cache = Manager();
        }
        EXPECT_FALSE(cache->IsReady());
        EXPECT_FALSE(boost::filesystem::exists(DrivePath(L"test")));
        Guid const frame = Guid::CreateUnique();
        cache->SetFrameInfo(frame, CachedInfo());
        Owned<cl_mem> const buffer = Marked(64);
        EXPECT_FALSE(cache->WriteFrame(buffer.get(), 64, 0, frame));
        EXPECT_FALSE(cache->ReadFrame(buffer.get(), 64, 0, frame));
        EXPECT_FALSE(cache->AdoptCachedFrame(frame, CachedInfo()));
        EXPECT_FALSE(cache->IsFrameCached(frame)) << "no record is kept";
        EXPECT_FALSE(cache->FileExists(L"name"));
        EXPECT_FALSE(cache->CreateEmptyFile(L"name"));
        cache->Synchronize();
        EXPECT_EQ(ReadBack(buffer.get(), 64), std::vector<unsigned char>(64, kMarkerByte));
    }
}

TEST_F(SSGCacheTest, AFailedReadStepIsReportedAndLeavesTheFileClosed)
{
    auto const cache = Manager();
    ASSERT_TRUE(cache->IsReady());
    Guid const frame = Guid::CreateUnique();
    u64 const bytes = kChunk + 16;
    ASSERT_TRUE(cache->WriteFrame(Frame(bytes, 7).get(), bytes, 0, frame));
    cache->SetFrameInfo(frame, CachedInfo());
    // The second chunk's file read, the first chunk's copy, the completion's registration.
    for (char const* const failure : {"clEnqueueReadSsgFileAMD:2", "clEnqueueCopyBuffer:1", "clSetEventCallback:1"}) {
        SCOPED_TRACE(failure);
        Owned<cl_mem> const destination = Marked(bytes);
        {
            ScopedFailure const failing(failure);
            EXPECT_FALSE(cache->ReadFrame(destination.get(), bytes, 0, frame));
        }
        cache->Synchronize();
        EXPECT_FALSE(IsSSGFrameFileOpen(frame));
        ASSERT_TRUE(cache->ReadFrame(destination.get(), bytes, 0, frame)) << "the next read starts afresh";
        EXPECT_EQ(FirstDifference(ReadBack(destination.get(), bytes), 7), -1);
    }
}

TEST_F(SSGCacheTest, NamesStayInTheCacheFolder)
{
    auto const cache = Manager();
    ASSERT_TRUE(cache->IsReady());
    boost::filesystem::ofstream(DrivePath(L"outside")) << "x";
    for (std::wstring const name :
         {L"../outside", L"..\\outside", L"C:\\outside", L"/tmp/outside", L"a/b", L"..", L".", L""}) {
        SCOPED_TRACE(testing::PrintToString(name));
        EXPECT_FALSE(cache->FileExists(name));
        EXPECT_FALSE(cache->CreateEmptyFile(name));
    }
    EXPECT_EQ(boost::filesystem::file_size(DrivePath(L"outside")), 1u) << "not emptied";
    boost::filesystem::create_directory(DrivePath(L"GPUCACHE/folder"));
    EXPECT_TRUE(cache->FileExists(L"folder"));
    EXPECT_FALSE(cache->CreateEmptyFile(L"folder")) << "a folder cannot be opened as a file";
}

// The completion of a read refers to its manager, which therefore waits for it.
TEST_F(SSGCacheTest, AManagerWaitsForItsReads)
{
    Guid const frame = Guid::CreateUnique();
    u64 const bytes = 3 * kChunk;
    Owned<cl_mem> const destination = Marked(bytes);
    {
        auto cache = Manager();
        ASSERT_TRUE(cache->IsReady());
        ASSERT_TRUE(cache->WriteFrame(Frame(bytes, 8).get(), bytes, 0, frame));
        cache->SetFrameInfo(frame, CachedInfo());
        ASSERT_TRUE(cache->ReadFrame(destination.get(), bytes, 0, frame));
        cache.reset();
        EXPECT_FALSE(IsSSGFrameFileOpen(frame)) << "the completion ran before the manager went";
    }
    EXPECT_EQ(FirstDifference(ReadBack(destination.get(), bytes), 8), -1);
}

} // namespace
} // namespace KR::Testing
