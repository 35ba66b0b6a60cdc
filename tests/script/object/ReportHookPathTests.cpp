#include "diagnostics/report/SystemCompatibilityReportHook.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

namespace KR {
namespace {

std::wstring Wide(std::string const& inText) { return std::wstring(inText.begin(), inText.end()); }

TEST(ReportHookPath, TheModuleIsLookedForBesideTheLibraryByFullPath)
{
    HMODULE const library = GetModuleHandleW(L"qelcore");
    ASSERT_TRUE(library);
    EXPECT_EQ(SystemCompatibilityReportModulePath(library), Wide(KORRIN_REPORT_MODULE_FILE));
}

// A copy of a module of no content whose full path is exactly inLength characters long; empty when the
// test folder's own path leaves no room.
std::filesystem::path CopyOfModuleWithPathLength(std::size_t inLength)
{
    std::filesystem::path const source = KORRIN_SCRIPT_TEST_MODULE_FILE;
    std::string const fileName = source.filename().string();
    std::string path = KORRIN_SCRIPT_TEST_FOLDER;
    if (inLength < path.size() + fileName.size() + 3)
        return {};
    // Folders of at most 200 characters fill the rest; each costs its name and a separator.
    std::size_t missing = inLength - path.size() - fileName.size() - 1;
    while (missing > 201) {
        std::size_t const name = std::min<std::size_t>(200, missing - 3);
        path += "/" + std::string(name, 'p');
        missing -= name + 1;
    }
    path += "/" + std::string(missing - 1, 'q');
    std::filesystem::create_directories(path);
    std::filesystem::path const copy = std::filesystem::path(path) / fileName;
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

TEST(ReportHookPath, APathCutShortIsRefused)
{
    struct Case {
        std::size_t mLength;
        bool mFound;
    };
    // A path of 260 characters or more does not fit in the buffer with its terminating null.
    for (Case const test : {Case{259, true}, Case{260, false}, Case{300, false}}) {
        SCOPED_TRACE(test.mLength);
        std::filesystem::path const module = CopyOfModuleWithPathLength(test.mLength);
        ASSERT_EQ(module.string().size(), test.mLength) << "the build folder's path is too long for this test";
        HMODULE const library = LoadLibraryW(Wide(module.string()).c_str());
        ASSERT_TRUE(library);
        std::wstring const path = SystemCompatibilityReportModulePath(library);
        EXPECT_EQ(!path.empty(), test.mFound);
        if (test.mFound) {
            EXPECT_EQ(path, Wide((module.parent_path() / "libqelsystemcompatibilityreport.so").string()));
        }
        FreeLibrary(library);
    }
}

} // namespace
} // namespace KR
