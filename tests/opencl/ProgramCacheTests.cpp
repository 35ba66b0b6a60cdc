/*
 * Checks the disk cache of OpenCL program binaries by building, damaging and reloading a tiny
 * module on the runtime's CPU device, and checks separately how kernel declarations are read from
 * source text. The fixture puts the test's name into the module text, and the cache path follows
 * from that text. Whether a load came from the cache or from source is read off the file's inode
 * number, which a rebuild changes. Two tests start this program again with an environment variable
 * set, and their bodies branch on it.
 */
#include "opencl/ModuleTestSupport.h"

#include "opencl/OpenCLBinaryCache.h"
#include "opencl/OpenCLKernelDeclarations.h"
#include "opencl/OpenCLProgramBuild.h"

#include <Korrin/CommandQueue.h>

#include <qelcore/Files.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace KR::Testing {
namespace {

// Set in the second process that RunInSecondProcess starts.
constexpr char kChildVariable[] = "KORRIN_PROGRAM_CACHE_CHILD";

// Runs inTest of this program in a second process, with kChildVariable set, and expects it to pass.
void RunInSecondProcess(std::string const& inTest)
{
    // The name must match suite and test exactly, because googletest also exits with 0 when a
    // filter selects nothing.
    std::string const filter = "--gtest_filter=" + inTest;
    char* const arguments[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<char*> environment;
    // Only the pointers are copied, so the strings, childEntry among them, must stay alive until
    // the spawn returns.
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    std::string childEntry = std::string(kChildVariable) + "=1";
    environment.push_back(childEntry.data());
    environment.push_back(nullptr);
    pid_t child = 0;
    // A failed ASSERT leaves this function only; the calling test carries on.
    ASSERT_EQ(::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments, environment.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process failed";
}

std::string Narrow(qelcore::UTF16String const& inPath) { return qelcore::string::UTF16to8(inPath); }

// The file's identity: a rewrite replaces the file, so it changes with every source build.
ino_t FileIdentity(qelcore::UTF16String const& inPath)
{
    struct stat status {};
    // 0 stands for a missing file, which lets callers tell "not there" from "replaced".
    return ::stat(Narrow(inPath).c_str(), &status) == 0 ? status.st_ino : 0;
}

void WriteBytes(qelcore::UTF16String const& inPath, std::string const& inBytes)
{
    // Truncates and writes in place, so an existing file keeps its inode. That is why damage done
    // here does not look like a rebuild. The stream closes at the end of the statement, before
    // anyone reads the file.
    std::ofstream(Narrow(inPath), std::ios::binary | std::ios::trunc) << inBytes;
}

std::string ReadBytes(qelcore::UTF16String const& inPath)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream file(Narrow(inPath), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The tests share one cache; their modules are tiny, since the runtime compiles every kernel of a program
// when asked for its binary.
class ProgramCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_NE(std::getenv("XDG_CONFIG_HOME"), nullptr) << "the cache would be written below the user's home";
        ASSERT_NE(GetOpenCLRuntime().mContext, nullptr) << "no OpenCL CPU device";
    }

    // Loads the module with a new manager and checks that its kernel runs.
    bool LoadsAndRuns()
    {
        // The new manager has no module loaded, so FindModule has to go to the cache or the
        // compiler; the old one could answer from memory and prove nothing about the file.
        mDevice->ReplaceManager();
        void* const program = mDevice->Manager().FindModule("TCached");
        void* const kernel =
            program ? mDevice->Manager().GetKernel(nullptr, program, "TCachedKernel", "TCached") : nullptr;
        // A null program or kernel ends here as false. With base 40 the kernel must produce 40,
        // 43, 46 and so on.
        return RunsFillKernel(kernel, 40);
    }

    // A module of each test's own, since CTest runs the tests at once.
    std::string const mTag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The order of these members matters: the tag goes into the module's text, and the text into
    // the path.
    TestModule const mModule{"TCached", FillKernelSource("TCachedKernel", mTag.c_str())};
    qelcore::UTF16String const mPath = MakeOpenCLProgramCachePath(
        GetOpenCLRuntime().mDevice, OpenCLProgramPieces(GetOpenCLRuntime().mDevice, {mModule.mText}));
    boost::shared_ptr<ModuleTestDevice> const mDevice = MakeModuleTestDevice();
};

TEST_F(ProgramCache, LivesInCommonPTXTwoLevelsAboveThePreferences)
{
    std::string const folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Qel/Common/PTX/";
    EXPECT_EQ(Narrow(GetOpenCLProgramCacheFolder()), folder);
    std::string const path = Narrow(mPath);
    // 36 characters of name and 4 of ".ocl", the same length as guid + ".ocl" in the test of stale
    // files.
    ASSERT_EQ(path.size(), folder.size() + 36 + 4);
    EXPECT_EQ(path.substr(0, folder.size()), folder);
    EXPECT_EQ(path.substr(path.size() - 4), ".ocl");
    cl_device_id const device = GetOpenCLRuntime().mDevice;
    // Equal pieces must give the same path in every call, and a change in one piece must give
    // another.
    EXPECT_EQ(MakeOpenCLProgramCachePath(device, {"a", "b"}), MakeOpenCLProgramCachePath(device, {"a", "b"}));
    EXPECT_NE(MakeOpenCLProgramCachePath(device, {"a", "b"}), MakeOpenCLProgramCachePath(device, {"a", "c"}));
}

// Run in two processes: this one makes sure the cache holds the module, the second one loads it and
// finds the files untouched, so its load came from the binary (a source build rewrites them).
TEST_F(ProgramCache, SecondProcessLoadsFromTheCache)
{
    // The second process has to return from this branch; going on, it would start a further
    // process itself.
    if (std::getenv(kChildVariable)) {
        ino_t const before = FileIdentity(mPath);
        ASSERT_NE(before, 0u) << "the first process left no cache file";
        EXPECT_TRUE(LoadsAndRuns());
        EXPECT_EQ(FileIdentity(mPath), before) << "the module was built from source";
        return;
    }
    // May build or may hit a file left by an earlier run; either way the cache holds the module
    // afterwards.
    ASSERT_TRUE(LoadsAndRuns());
    ino_t const cached = FileIdentity(mPath);
    ASSERT_FALSE(ReadOpenCLProgramBinary(mPath).empty());

    RunInSecondProcess("ProgramCache.SecondProcessLoadsFromTheCache");
    EXPECT_EQ(FileIdentity(mPath), cached);
}

TEST_F(ProgramCache, ADamagedFileCostsARebuildAndNothingElse)
{
    qelcore::UTF16String const check = MakeOpenCLProgramCheckPath(mPath);
    std::pair<char const*, std::function<void()>> const damages[] = {
        {"empty", [&] { WriteBytes(mPath, ""); }},
        {"cut short",
         [&] {
             std::string const bytes = ReadBytes(mPath);
             WriteBytes(mPath, bytes.substr(0, bytes.size() / 2));
         }},
        {"altered",
         [&] {
             std::string bytes = ReadBytes(mPath);
             // XOR with a value other than zero always changes the byte, while the length stays
             // the same, so the size alone cannot reveal this damage.
             bytes[bytes.size() / 2] ^= 0x5A;
             WriteBytes(mPath, bytes);
         }},
        {"check file of another binary", [&] { WriteBytes(check, "12 00000000-0000-0000-0000-000000000000"); }},
        {"check file missing", [&] { std::remove(Narrow(check).c_str()); }},
    };
    for (auto const& [name, damage] : damages) {
        // Gives each round a sound file to damage, whatever the round before left behind.
        ASSERT_TRUE(LoadsAndRuns()) << name;
        damage();
        ino_t const damaged = FileIdentity(mPath);
        // Made after the damage and ended with the round, so it sees the traces of this one reload
        // and none from other rounds.
        BuildFailureCapture capture;
        EXPECT_TRUE(LoadsAndRuns()) << name;
        EXPECT_TRUE(capture.Messages().empty()) << name << ": the damaged binary reached the runtime";
        EXPECT_NE(FileIdentity(mPath), damaged) << name << ": not rebuilt";
        EXPECT_FALSE(ReadOpenCLProgramBinary(mPath).empty()) << name << ": the cache was not repaired";
    }
}

// A module's .ocl and .check copied over another's: the binary is sound but lacks the module's kernel.
TEST_F(ProgramCache, AnotherModulesBinaryIsAMissAndTheCacheHeals)
{
    // The tag is the same, but the kernel's name differs, so the text and the cache path differ
    // too.
    TestModule const other("TCachedOther", FillKernelSource("TCachedOtherKernel", mTag.c_str()));
    qelcore::UTF16String const otherPath = MakeOpenCLProgramCachePath(
        GetOpenCLRuntime().mDevice, OpenCLProgramPieces(GetOpenCLRuntime().mDevice, {other.mText}));
    ASSERT_TRUE(LoadsAndRuns());
    mDevice->ReplaceManager();
    ASSERT_NE(mDevice->Manager().FindModule("TCachedOther"), nullptr);
    ASSERT_FALSE(ReadOpenCLProgramBinary(otherPath).empty());
    // Both files are copied so that binary and check file agree with each other; only the absent
    // kernel can then show that the binary is the wrong one.
    WriteBytes(mPath, ReadBytes(otherPath));
    WriteBytes(MakeOpenCLProgramCheckPath(mPath), ReadBytes(MakeOpenCLProgramCheckPath(otherPath)));
    ino_t const copied = FileIdentity(mPath);

    EXPECT_TRUE(LoadsAndRuns()) << "the other module's binary served";
    EXPECT_NE(FileIdentity(mPath), copied) << "not rebuilt";
    ino_t const healed = FileIdentity(mPath);
    // A second load that leaves the inode alone must have used the rebuilt file.
    EXPECT_TRUE(LoadsAndRuns());
    EXPECT_EQ(FileIdentity(mPath), healed) << "the rebuilt binary was not used";
}

// Run in a second process, whose first use of the cache folder cleans it: writers' temporary files an
// hour old go, younger ones and every other file stay.
TEST_F(ProgramCache, TheFirstUseRemovesOnlyStaleTemporaryFiles)
{
    if (std::getenv(kChildVariable))
        return; // the fixture has used the folder
    std::string const folder = Narrow(GetOpenCLProgramCacheFolder());
    std::string const guid = "0A1B2C3D-" + std::string("4E5F-6071-8293-") + "A4B5C6D7E8F9";
    struct Case {
        std::string mName;
        bool mOld;
        bool mStays;
    };
    // Age and name must both fit before a file goes. The fourth entry is old but has ".x" before
    // ".tmp", so it stays; the fifth has a fitting name but is young. Its first character is
    // changed because it would otherwise be the same file as the first entry.
    Case const cases[] = {
        {guid + ".ocl." + guid + ".tmp", true, false},
        {guid + ".ocl.check." + guid + ".tmp", true, false},
        {guid + ".ocl." + mTag + ".tmp", false, true},
        {guid + ".ocl.check." + guid + ".x.tmp", true, true},
        {"7" + guid.substr(1) + ".ocl." + guid + ".tmp", false, true},
        {guid + ".ocl", true, true},
        {mTag + ".tmp", true, true},
    };
    // Two hours is well beyond the one-hour limit.
    auto const old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    for (Case const& testCase : cases) {
        WriteBytes(qelcore::string::UTF8to16(folder + testCase.mName), "partial");
        // Must follow the write, which sets the time to now.
        if (testCase.mOld)
            std::filesystem::last_write_time(folder + testCase.mName, old);
    }
    // This process used the folder when the fixture made its path, before these files existed, so
    // the cleaning under test has to happen in a new process.
    RunInSecondProcess("ProgramCache.TheFirstUseRemovesOnlyStaleTemporaryFiles");
    for (Case const& testCase : cases) {
        EXPECT_EQ(std::filesystem::exists(folder + testCase.mName), testCase.mStays) << testCase.mName;
        std::filesystem::remove(folder + testCase.mName);
    }
}

TEST(OpenCLKernelDeclarations, AreReadAsTheCompilerReadsThemAcrossPieces)
{
    struct Case {
        std::vector<std::string> mPieces;
        std::set<std::string> mKernels;
    };
    // Tokens may span pieces: "__ker", "nel void Spl" and "it(int a) {}" declare Split, and a
    // block comment may close with "*" in one piece and "/" in the next. Directives, comments and
    // string literals declare nothing, an escaped quote does not end a literal, and kernel_size is
    // an ordinary identifier.
    Case const cases[] = {
        {{"__kernel void A(__global int* o) {}\nkernel void B() {}"}, {"A", "B"}},
        {{"__ker", "nel void Spl", "it(int a) {}"}, {"Split"}},
        {{"__kernel __attribute__((reqd_work_group_size(16, 16, 1))) void Attributed(int a) {}"}, {"Attributed"}},
        {{"__kernel void __attribute__((vec_type_hint(float4))) After(int a) {}"}, {"After"}},
        {{"// __kernel void Line() {}\n/* __kernel void Block() {} *", "/ __kernel void Real() {}"}, {"Real"}},
        {{"#define K __kernel void Macro(\n  #pragma OPENCL EXTENSION all : enable\n"}, {}},
        {{"constant char* s = \"__kernel void Quoted() \\\" \";\nvoid helper(int kernel_size) {}"}, {}},
    };
    for (Case const& testCase : cases)
        EXPECT_EQ(DeclaredOpenCLKernels(testCase.mPieces), testCase.mKernels) << testCase.mPieces.front();
}

} // namespace
} // namespace KR::Testing
