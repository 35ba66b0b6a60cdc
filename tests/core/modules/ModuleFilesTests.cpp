#include "core/modules/ModuleManagerCommon.h"

#include <qelcore/String.h>
#include <qelcore/Utility.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace KR::Testing {
namespace {

namespace fs = std::filesystem;
using Manager = DeviceModuleManagerCommon;

class ModuleFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolder =
            fs::temp_directory_path() / ("korrin-module-files-" + qelcore::utility::Guid::CreateUnique().AsString());
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
    }
    void TearDown() override { fs::remove_all(mFolder); }

    qelcore::UTF16String PathOf(std::string const& inName) const
    {
        return qelcore::string::UTF8to16((mFolder / inName).string());
    }
    std::size_t FilesInFolder() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(mFolder), fs::directory_iterator()));
    }

    fs::path mFolder;
};

TEST_F(ModuleFilesTest, WriteThenReadRoundTrips)
{
    std::string const binary("\x00\x01program\xff", 10);
    Manager::WriteFile(PathOf("module.ocl"), "an older, longer binary of the module");
    Manager::WriteFile(PathOf("module.ocl"), binary);
    std::string read = "unchanged";
    Manager::ReadFile(PathOf("module.ocl"), read);
    EXPECT_EQ(read, binary);
    EXPECT_EQ(FilesInFolder(), 1u) << "no temporary file is left beside it";

    Manager::WriteFile(PathOf("module.ocl"), "");
    EXPECT_EQ(fs::file_size(mFolder / "module.ocl"), 0u) << "empty data leaves an empty file";
    read = "unchanged";
    Manager::ReadFile(PathOf("module.ocl"), read);
    EXPECT_EQ(read, "unchanged") << "an empty file leaves the output alone";
    Manager::ReadFile(PathOf("missing.ocl"), read);
    EXPECT_EQ(read, "unchanged");

    Manager::WriteFile(PathOf("no-such-folder/module.ocl"), binary); // fails quietly
    EXPECT_FALSE(fs::exists(mFolder / "no-such-folder"));
}

TEST_F(ModuleFilesTest, ReadersNeverSeeAPartialFile)
{
    std::string const first(64 * 1024, 'a');
    std::string const second(32 * 1024, 'b');
    Manager::WriteFile(PathOf("cache.ocl"), first);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i)
            Manager::WriteFile(PathOf("cache.ocl"), i % 2 ? first : second);
    });
    int partial = 0;
    for (int reads = 0; reads < 300; ++reads) {
        std::string read;
        Manager::ReadFile(PathOf("cache.ocl"), read);
        partial += read != first && read != second;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(partial, 0) << "of 300 reads";
    EXPECT_EQ(FilesInFolder(), 1u);
}

} // namespace
} // namespace KR::Testing
