// Where a Windows path lies on this system.

#include "core/platform/Platform.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

namespace KR {
namespace {

TEST(Platform, ADriveRootIsAFolderOfTheUsersData)
{
    boost::filesystem::path const data =
        boost::filesystem::temp_directory_path() / ("korrin-data-" + std::to_string(getpid()));
    char const* const previous = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the string that getenv returned; afterwards previous
    // serves only as a null test.
    std::string const kept = previous ? previous : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    boost::filesystem::path const drive = data / "Qel" / "drives" / "C";

    // This first lookup has to come before the directory check below, which relies on it having
    // created the drive folder.
    EXPECT_EQ(FileSystemPath(L"C:\\GPUCACHE/frame"), drive / "GPUCACHE" / "frame");
    EXPECT_TRUE(boost::filesystem::is_directory(drive)) << "made when first asked for";
    EXPECT_EQ(FileSystemPath(L"c:/a\\b"), drive / "a" / "b") << "either separator, either case";
    // Compares the files themselves, not the spelling, so a trailing separator in the result does
    // not matter.
    EXPECT_TRUE(boost::filesystem::equivalent(FileSystemPath(L"C:\\"), drive));
    EXPECT_EQ(FileSystemPath(L"folder\\file"), boost::filesystem::path("folder/file")) << "no drive: as it is";
    EXPECT_EQ(FileSystemPath(L"C:file"), boost::filesystem::path("C:file")) << "no root after the letter";

    boost::filesystem::remove_all(data);
    // A variable that was unset must be unset again, not left as an empty string.
    if (previous)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace KR
