#include <qelcore/Files.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

namespace {

namespace fs = std::filesystem;
using qelcore::filesupport::Dir;
using qelcore::filesupport::File;
using qelcore::string::UTF16to8;
using qelcore::string::UTF8to16;

// A temporary folder, and the environment as it was.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolder = fs::temp_directory_path() / ("qelcore-files-" + std::to_string(::getpid()));
        fs::create_directories(mFolder);
        for (char const* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            char const* value = std::getenv(name);
            mEnvironment[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }

    void TearDown() override
    {
        for (auto const& [name, value] : mEnvironment) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        qelcore::filesupport::SetApplicationIdentity("korrin-host", "1.0");
        fs::remove_all(mFolder);
    }

    std::string Path(char const* inBelow) const { return (mFolder / inBelow).string(); }
    File FileAt(char const* inBelow) const { return File(UTF8to16(Path(inBelow))); }

    fs::path mFolder;
    std::map<std::string, std::optional<std::string>> mEnvironment;
};

TEST_F(FilesTest, FoldersFollowTheXdgVariablesAndTheApplicationIdentity)
{
    ::setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", Path("cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
    EXPECT_EQ(UTF16to8(Dir::PrefDir().FullPath()), Path("config/Qel/korrin-host/1.0/")) << "the default identity";

    qelcore::filesupport::SetApplicationIdentity("Test App", "2.5");
    EXPECT_EQ(UTF16to8(Dir::PrefDir().FullPath()), Path("config/Qel/Test App/2.5/"));
    EXPECT_EQ(UTF16to8(qelcore::filesupport::commondirs::UserCacheDir().FullPath()), Path("cache/Qel/Test App/"));
    EXPECT_EQ(UTF16to8(qelcore::filesupport::commondirs::QELSharedDocumentsDir().FullPath()), Path("data/Qel/Shared/"));

    // Unset, empty or relative values fall back to the home folder.
    ::setenv("HOME", Path("home").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("XDG_CACHE_HOME", "", 1);
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(UTF16to8(Dir::PrefDir().FullPath()), Path("home/.config/Qel/Test App/2.5/"));
    EXPECT_EQ(UTF16to8(qelcore::filesupport::commondirs::UserCacheDir().FullPath()), Path("home/.cache/Qel/Test App/"));
    EXPECT_EQ(UTF16to8(qelcore::filesupport::commondirs::QELSharedDocumentsDir().FullPath()),
              Path("home/.local/share/Qel/Shared/"));
}

TEST_F(FilesTest, FoldersAreCreatedAndWalked)
{
    Dir const nested = Dir(UTF8to16(mFolder.string())).Child(u"a").Child(u"b");
    EXPECT_EQ(UTF16to8(nested.FullPath()), Path("a/b/"));
    EXPECT_FALSE(nested.Exists());
    EXPECT_TRUE(nested.Create());
    EXPECT_TRUE(nested.Exists());
    EXPECT_EQ(UTF16to8(nested.Parent().FullPath()), Path("a/"));

    ASSERT_TRUE(FileAt("plain").WriteAll("x"));
    EXPECT_FALSE(qelcore::utility::FileUtils::EnsureDirectoryExists(UTF8to16(Path("plain"))));
    EXPECT_TRUE(qelcore::utility::FileUtils::EnsureDirectoryExists(UTF8to16(Path("c/d"))));

    using qelcore::utility::FileUtils::AddTrailingSlash;
    EXPECT_EQ(AddTrailingSlash(u""), u"");
    EXPECT_EQ(AddTrailingSlash(u"/a"), u"/a/");
    EXPECT_EQ(AddTrailingSlash(u"/a/"), u"/a/");

    Dir const executable = qelcore::filesupport::commondirs::ExecutableDir();
    EXPECT_EQ(executable.FullPath(), Dir::AppDir().FullPath());
    EXPECT_TRUE(fs::exists(UTF16to8(executable.FullPath()) + "qelcore_tests"));
}

TEST_F(FilesTest, FilesAreWrittenWholeReadRenamedAndRemoved)
{
    File const file = FileAt("data.bin");
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(file.ReadAll(), std::nullopt);
    EXPECT_EQ(file.Size(), 0u);

    std::string const data("binary\0data\r\n", 13);
    ASSERT_TRUE(file.WriteAll(data));
    EXPECT_TRUE(file.Exists());
    EXPECT_EQ(file.Size(), data.size());
    EXPECT_EQ(file.ReadAll(), data);
    ASSERT_TRUE(file.WriteAll(""));
    EXPECT_EQ(file.ReadAll(), std::string()) << "an empty file reads as empty, not as missing";

    File const target = FileAt("target.bin");
    ASSERT_TRUE(target.WriteAll("old"));
    ASSERT_TRUE(file.WriteAll("new"));
    EXPECT_TRUE(file.RenameTo(target));
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(target.ReadAll(), "new");
    EXPECT_FALSE(file.RenameTo(target)) << "nothing to rename";

    EXPECT_TRUE(target.Remove());
    EXPECT_FALSE(target.Remove());
    EXPECT_FALSE(FileAt("missing/file.bin").WriteAll(data));
    EXPECT_EQ(File(UTF8to16(mFolder.string())).ReadAll(), std::nullopt) << "a folder is not a file";
}

} // namespace
