#include "opencl/ModuleTestSupport.h"

#include "opencl/OpenCLBinaryCache.h"

#include <Korrin/CommandQueue.h>

#include <qelcore/Files.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace KR::Testing {
namespace {

// Set in the second process that SecondProcessLoadsFromTheCache starts.
constexpr char kChildVariable[] = "KORRIN_PROGRAM_CACHE_CHILD";

std::string Narrow(qelcore::UTF16String const& inPath) { return qelcore::string::UTF16to8(inPath); }

// The file's identity: a rewrite replaces the file, so it changes with every source build.
ino_t FileIdentity(qelcore::UTF16String const& inPath)
{
    struct stat status {};
    return ::stat(Narrow(inPath).c_str(), &status) == 0 ? status.st_ino : 0;
}

void WriteBytes(qelcore::UTF16String const& inPath, std::string const& inBytes)
{
    std::ofstream(Narrow(inPath), std::ios::binary | std::ios::trunc) << inBytes;
}

std::string ReadBytes(qelcore::UTF16String const& inPath)
{
    std::ifstream file(Narrow(inPath), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The tests share one cache; their modules are tiny, since the runtime compiles every kernel of a program
// when asked for its binary.
class ProgramCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("XDG_CONFIG_HOME"), nullptr) << "the cache would be written below the user's home";
        ASSERT_NE(GetOpenCLRuntime().mContext, nullptr) << "no OpenCL CPU device";
    }

    // Loads the module with a new manager and checks that its kernel runs.
    bool LoadsAndRuns()
    {
        mDevice->ReplaceManager();
        void* const program = mDevice->Manager().FindModule("TCached");
        void* const kernel =
            program ? mDevice->Manager().GetKernel(nullptr, program, "TCachedKernel", "TCached") : nullptr;
        return RunsFillKernel(kernel, 40);
    }

    // A module of each test's own, since CTest runs the tests at once.
    std::string const mTag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    TestModule const mModule{"TCached", FillKernelSource("TCachedKernel", mTag.c_str())};
    qelcore::UTF16String const mPath = MakeOpenCLProgramCachePath(GetOpenCLRuntime().mDevice, {mModule.mText});
    boost::shared_ptr<ModuleTestDevice> const mDevice = MakeModuleTestDevice();
};

TEST_F(ProgramCache, LivesInCommonPTXTwoLevelsAboveThePreferences)
{
    std::string const folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Qel/Common/PTX/";
    EXPECT_EQ(Narrow(GetOpenCLProgramCacheFolder()), folder);
    std::string const path = Narrow(mPath);
    ASSERT_EQ(path.size(), folder.size() + 36 + 4);
    EXPECT_EQ(path.substr(0, folder.size()), folder);
    EXPECT_EQ(path.substr(path.size() - 4), ".ocl");
    cl_device_id const device = GetOpenCLRuntime().mDevice;
    EXPECT_EQ(MakeOpenCLProgramCachePath(device, {"a", "b"}), MakeOpenCLProgramCachePath(device, {"a", "b"}));
    EXPECT_NE(MakeOpenCLProgramCachePath(device, {"a", "b"}), MakeOpenCLProgramCachePath(device, {"a", "c"}));
}

// Run in two processes: this one makes sure the cache holds the module, the second one loads it and
// finds the files untouched, so its load came from the binary (a source build rewrites them).
TEST_F(ProgramCache, SecondProcessLoadsFromTheCache)
{
    if (std::getenv(kChildVariable)) {
        ino_t const before = FileIdentity(mPath);
        ASSERT_NE(before, 0u) << "the first process left no cache file";
        EXPECT_TRUE(LoadsAndRuns());
        EXPECT_EQ(FileIdentity(mPath), before) << "the module was built from source";
        return;
    }
    ASSERT_TRUE(LoadsAndRuns());
    ino_t const cached = FileIdentity(mPath);
    ASSERT_FALSE(ReadOpenCLProgramBinary(mPath).empty());

    std::string const filter = "--gtest_filter=ProgramCache.SecondProcessLoadsFromTheCache";
    char* const arguments[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    std::string childEntry = std::string(kChildVariable) + "=1";
    environment.push_back(childEntry.data());
    environment.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments, environment.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process failed";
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
             bytes[bytes.size() / 2] ^= 0x5A;
             WriteBytes(mPath, bytes);
         }},
        {"check file of another binary", [&] { WriteBytes(check, "12 00000000-0000-0000-0000-000000000000"); }},
        {"check file missing", [&] { std::remove(Narrow(check).c_str()); }},
    };
    for (auto const& [name, damage] : damages) {
        ASSERT_TRUE(LoadsAndRuns()) << name;
        damage();
        ino_t const damaged = FileIdentity(mPath);
        BuildFailureCapture capture;
        EXPECT_TRUE(LoadsAndRuns()) << name;
        EXPECT_TRUE(capture.Messages().empty()) << name << ": the damaged binary reached the runtime";
        EXPECT_NE(FileIdentity(mPath), damaged) << name << ": not rebuilt";
        EXPECT_FALSE(ReadOpenCLProgramBinary(mPath).empty()) << name << ": the cache was not repaired";
    }
}

} // namespace
} // namespace KR::Testing
