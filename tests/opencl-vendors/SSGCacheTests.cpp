// The SSG frame cache on an AMD SSG board of the vendor layer: set-up, writes, chunked reads, records
// and the sweep that makes room.

#include "opencl-vendors/SSGTestSupport.h"

#include <gtest/gtest.h>

namespace KR::Testing {
namespace {

using qelcore::utility::Guid;

// Set-up runs twice over the same drive folder, first with no file named test on it, then with one
// that holds the user's text. The first run must clean up after itself, and the second must leave
// the file and its contents alone.
TEST_F(SSGCacheTest, SetUpFindsTheDriveAndKeepsAProbeFileThatWasThere)
{
    auto const fresh = Manager();
    ASSERT_TRUE(fresh->IsReady());
    EXPECT_EQ(fresh->GetCacheFolder(), L"C:\\GPUCACHE/");
    EXPECT_TRUE(boost::filesystem::is_directory(DrivePath(L"GPUCACHE")));
    EXPECT_FALSE(boost::filesystem::exists(DrivePath(L"test"))) << "the probe leaves no file behind";

    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // second manager probes the drive.
    boost::filesystem::ofstream(DrivePath(L"test")) << "the user's";
    ASSERT_TRUE(Manager()->IsReady());
    std::string kept;
    std::getline(boost::filesystem::ifstream(DrivePath(L"test")), kept);
    EXPECT_EQ(kept, "the user's");
}

// Two chunks, the second one byte long; the read is complete for the default queue's next command.
TEST_F(SSGCacheTest, AFrameIsWrittenAndReadBack)
{
    auto const cache = Manager();
    ASSERT_TRUE(cache->IsReady());
    Guid const frame = Guid::CreateUnique();
    u64 const bytes = kChunk + 1;
    Owned<cl_mem> const source = Frame(bytes, 1);
    ASSERT_TRUE(cache->WriteFrame(source.get(), bytes, 0, frame));
    EXPECT_EQ(boost::filesystem::file_size(FramePath(frame)), bytes);
    // Writing only produces the file. Whether a frame counts as cached is answered from its
    // record, and there is none until SetFrameInfo below.
    EXPECT_FALSE(cache->IsFrameCached(frame)) << "the host records the frame";

    // The record starts without an access time, so the real time found after the read can only
    // have come from ReadFrame.
    SSGFrameInfo const recorded = CachedInfo(boost::posix_time::ptime(boost::posix_time::not_a_date_time));
    cache->SetFrameInfo(frame, recorded);
    // The destination starts out full of marker bytes, so a chunk that never arrived shows up as a
    // difference. The 1 passed to FirstDifference is the number the frame was made with, and -1
    // means that no byte differs.
    Owned<cl_mem> const destination = Marked(bytes);
    ASSERT_TRUE(cache->ReadFrame(destination.get(), bytes, 0, frame));
    EXPECT_EQ(FirstDifference(ReadBack(destination.get(), bytes), 1), -1);
    SSGFrameInfo info{};
    cache->GetFrameInfo(frame, info);
    EXPECT_FALSE(info.mLastAccess.is_special()) << "a read renews the last access";
    EXPECT_EQ(info.mValues[0], 1920u);
}

// Five chunks: the fifth reuses the first staging buffer, and a second read follows at once.
TEST_F(SSGCacheTest, ChunksStreamThroughTheStagingBuffersInTurn)
{
    auto const cache = Manager();
    ASSERT_TRUE(cache->IsReady());
    Guid const frame = Guid::CreateUnique();
    u64 const bytes = 4 * kChunk + 1;
    ASSERT_TRUE(cache->WriteFrame(Frame(bytes, 2).get(), bytes, 0, frame));
    cache->SetFrameInfo(frame, CachedInfo());
    // Each read has its own destination, and nothing waits between the two. If the second read
    // reused a staging buffer before the first had copied from it, one of the comparisons below
    // would fail.
    Owned<cl_mem> const first = Marked(bytes);
    Owned<cl_mem> const second = Marked(bytes);
    ASSERT_TRUE(cache->ReadFrame(first.get(), bytes, 0, frame));
    ASSERT_TRUE(cache->ReadFrame(second.get(), bytes, 0, frame));
    EXPECT_EQ(FirstDifference(ReadBack(first.get(), bytes), 2), -1);
    EXPECT_EQ(FirstDifference(ReadBack(second.get(), bytes), 2), -1);
}

// A frame needs both a file and a record that calls it cached before it can be read. The steps
// take these apart: neither of the two, a file without a record, a record in state 2, a default
// record that adoption may replace, and an empty file.
TEST_F(SSGCacheTest, RecordsDecideWhatIsCachedAndRead)
{
    auto const cache = Manager();
    ASSERT_TRUE(cache->IsReady());
    Guid const unknown = Guid::CreateUnique();
    EXPECT_FALSE(cache->IsFrameCached(unknown));
    // Filled with a cached record first, so that the values checked below must have been written
    // by GetFrameInfo and are not leftovers.
    SSGFrameInfo info = CachedInfo();
    cache->GetFrameInfo(unknown, info);
    EXPECT_EQ(info.mPixelFormat, qelmediatypes::MakePixelFormat("badf", qelmediatypes::kPixelFormatProperties_Invalid));
    EXPECT_EQ(info.mCacheState, 1u);
    EXPECT_TRUE(info.mLastAccess.is_not_a_date_time());
    EXPECT_FALSE(cache->AdoptCachedFrame(unknown, CachedInfo())) << "no file";

    Guid const frame = Guid::CreateUnique();
    ASSERT_TRUE(cache->WriteFrame(Frame(64, 3).get(), 64, 0, frame));
    Owned<cl_mem> const destination = Marked(64);
    EXPECT_FALSE(cache->ReadFrame(destination.get(), 64, 0, frame)) << "not recorded as cached";
    SSGFrameInfo neither = CachedInfo();
    neither.mCacheState = 2;
    cache->SetFrameInfo(frame, neither);
    EXPECT_FALSE(cache->AdoptCachedFrame(frame, CachedInfo())) << "state 2 is final, whatever the disk holds";
    // SetFrameInfo replaces even a record in state 2, which adoption may not do. With the default
    // record in place the same file is accepted.
    cache->SetFrameInfo(frame, DefaultSSGFrameInfo());
    EXPECT_TRUE(cache->AdoptCachedFrame(frame, CachedInfo())) << "a file from an earlier run";
    EXPECT_TRUE(cache->IsFrameCached(frame));

    // The file's size of zero matches the zero bytes asked for, so the size check passes although
    // there is nothing to read. The destination also served the refused read above, so its intact
    // markers show that neither call wrote to it.
    Guid const empty = Guid::CreateUnique();
    ASSERT_TRUE(cache->CreateEmptyFile(SSGFrameFileName(empty)));
    cache->SetFrameInfo(empty, CachedInfo());
    EXPECT_TRUE(cache->ReadFrame(destination.get(), 0, 0, empty)) << "no chunk, still a completion";
    EXPECT_EQ(ReadBack(destination.get(), 64), std::vector<unsigned char>(64, kMarkerByte));
}

// A write that finds too little room sweeps the files of frames read over an hour ago, then every file
// of the folder written over an hour ago; records stay, and a record whose file is gone is no fault.
TEST_F(SSGCacheTest, AWriteWithoutRoomSweepsOldFiles)
{
    auto const cache = Manager();
    ASSERT_TRUE(cache->IsReady());
    // Taken from the local clock, as is the time handed to the sweep at the end; a UTC time here
    // would shift the ages by the zone's offset.
    auto const twoHoursAgo = boost::posix_time::microsec_clock::local_time() - boost::posix_time::hours(2);
    Guid const old = Guid::CreateUnique();
    Guid const recent = Guid::CreateUnique();
    Guid const gone = Guid::CreateUnique();
    for (Guid const& frame : {old, recent})
        ASSERT_TRUE(cache->WriteFrame(Frame(256, 4).get(), 256, 0, frame));
    // Both frame files were written just now, so only the access time in the record makes this one
    // old. Its removal therefore proves the pass over the records.
    cache->SetFrameInfo(old, CachedInfo(twoHoursAgo));
    cache->SetFrameInfo(recent, CachedInfo());
    cache->SetFrameInfo(gone, CachedInfo(twoHoursAgo));
    boost::filesystem::path const stray = DrivePath(L"GPUCACHE/stray");
    boost::filesystem::path const fresh = DrivePath(L"GPUCACHE/fresh");
    boost::filesystem::ofstream(stray) << "old";
    boost::filesystem::ofstream(fresh) << "new";
    // This file has no record, and its write time is set back 7200 seconds, or two hours. Only the
    // pass over the folder can remove it.
    boost::filesystem::last_write_time(stray, std::time(nullptr) - 7200);

    Guid const huge = Guid::CreateUnique();
    // The size asked for is 2^60 bytes while the buffer holds 256, so the write has to give up on
    // the lack of room before it touches the buffer.
    EXPECT_FALSE(cache->WriteFrame(Frame(256, 5).get(), u64{1} << 60, 0, huge)) << "no drive has that much room";
    EXPECT_FALSE(boost::filesystem::exists(FramePath(old)));
    EXPECT_FALSE(boost::filesystem::exists(stray));
    EXPECT_TRUE(boost::filesystem::exists(FramePath(recent)));
    EXPECT_TRUE(boost::filesystem::exists(fresh));
    EXPECT_TRUE(cache->IsFrameCached(old)) << "the record stays";
    Owned<cl_mem> const destination = Marked(256);
    EXPECT_FALSE(cache->ReadFrame(destination.get(), 256, 0, old));
    SSGCacheInfo folder;
    folder.SetDrive(L"C:\\");
    folder.SetFolder(cache->GetCacheFolder());
    // The records pass is called directly with the one frame that never had a file. It finds
    // nothing to remove and returns zero.
    EXPECT_EQ(SweepSSGCacheDirectory(boost::posix_time::microsec_clock::local_time(), {{gone, CachedInfo(twoHoursAgo)}},
                                     SSGSweepPass::kRecords, folder),
              0u);
}

// The file holds 128 bytes and the read asks for 129. The destination has 256, so the mismatch
// with the file is what refuses the read. The file goes but the record stays, so IsFrameCached
// alone does not promise a readable file.
TEST_F(SSGCacheTest, AReadOfAnotherSizeRemovesTheFrame)
{
    auto const cache = Manager();
    ASSERT_TRUE(cache->IsReady());
    Guid const frame = Guid::CreateUnique();
    ASSERT_TRUE(cache->WriteFrame(Frame(128, 6).get(), 128, 0, frame));
    cache->SetFrameInfo(frame, CachedInfo());
    Owned<cl_mem> const destination = Marked(256);
    EXPECT_FALSE(cache->ReadFrame(destination.get(), 129, 0, frame));
    EXPECT_FALSE(boost::filesystem::exists(FramePath(frame)));
    EXPECT_TRUE(cache->IsFrameCached(frame));
}

} // namespace
} // namespace KR::Testing
