// SetDllDirectoryW: a library named without a folder is looked for in the DLL directory first.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

std::filesystem::path StandInPath()
{
    wchar_t path[4096];
    DWORD const length = GetModuleFileNameW(GetModuleHandleW(L"windows.dll"), path, 4096);
    return std::wstring(path, length);
}

TEST(WindowsDllDirectory, ALibraryInTheFolderIsFoundFirst)
{
    std::filesystem::path const folder = std::filesystem::temp_directory_path() / "korrin-dll-directory";
    std::filesystem::create_directories(folder);
    // The stand-in under another name stands for a library that only the folder holds.
    std::filesystem::path const alias = folder / "libkorrinprobe.so";
    // A link left by an interrupted run would make create_symlink throw.
    std::filesystem::remove(alias);
    std::filesystem::create_symlink(StandInPath(), alias);

    EXPECT_EQ(LoadLibraryW(L"korrinprobe.dll"), nullptr);
    ASSERT_TRUE(SetDllDirectoryW(folder.wstring().c_str()));
    HMODULE const module = LoadLibraryW(L"korrinprobe.dll");
    EXPECT_EQ(module, GetModuleHandleW(L"windows.dll")) << "the same file, loaded once";
    EXPECT_EQ(GetModuleHandleW(L"korrinprobe.dll"), module);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_NE(LoadLibraryW(L"windows.dll"), nullptr) << "what the folder lacks is found as before";
    // GetModuleHandleW adds no reference, so this undoes exactly the load above.
    FreeLibrary(GetModuleHandleW(L"windows.dll"));

    ASSERT_TRUE(SetDllDirectoryW(nullptr));
    EXPECT_EQ(LoadLibraryW(L"korrinprobe.dll"), nullptr);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SetDllDirectoryW((folder / "missing").wstring().c_str()));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_PATH_NOT_FOUND});
    std::filesystem::remove_all(folder);
}

} // namespace
