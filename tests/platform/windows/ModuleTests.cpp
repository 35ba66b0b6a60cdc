// Libraries loaded by their Windows names over the stand-in.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The stand-in is itself a library of the process: "windows.dll" as Windows would name it.
std::wstring StandInPath()
{
    wchar_t path[4096];
    DWORD const length = GetModuleFileNameW(GetModuleHandleW(L"windows.dll"), path, 4096);
    // The returned length leaves out the terminating null, so the string holds only the path.
    return std::wstring(path, length);
}

TEST(WindowsModules, MissingLibraryGivesANullHandle)
{
    // Covers a bare name with its extension, one without it, and an absolute Linux path.
    for (wchar_t const* name : {L"KorrinMissing.dll", L"KorrinMissing", L"/nowhere/libKorrinMissing.so"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        // Cleared on each pass, so the code read below must come from this load and not from the
        // one before.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(LoadLibraryW(name), nullptr);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_MOD_NOT_FOUND});
    }
}

TEST(WindowsModules, WindowsNamesAndLinuxNamesLoadTheSameLibrary)
{
    // This handle adds no load to the count, which is why the extra FreeLibrary at the end of the
    // test is refused.
    HMODULE const module = GetModuleHandleW(L"windows.dll");
    ASSERT_NE(module, nullptr);
    std::wstring const path = StandInPath();
    ASSERT_TRUE(path.ends_with(L"/libwindows.so")) << testing::PrintToString(path);
    std::wstring const names[] = {L"windows.dll", L"windows", L"libwindows.so", path};
    for (std::wstring const& name : names) {
        SCOPED_TRACE(testing::PrintToString(name));
        HMODULE const loaded = LoadLibraryW(name.c_str());
        EXPECT_EQ(loaded, module);
        // Each load is paired with a free, so every name starts from the same count.
        EXPECT_TRUE(FreeLibrary(loaded));
    }
    EXPECT_EQ(LoadLibraryA("windows.dll"), module);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(module)); // every load is freed already
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
}

TEST(WindowsModules, FunctionsAreFoundByName)
{
    HMODULE const module = LoadLibraryW(L"windows.dll");
    ASSERT_NE(module, nullptr);
    // The same address shows that the lookup finds the very function the test is linked against.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "GetLastError")), reinterpret_cast<void*>(&GetLastError));
    EXPECT_EQ(GetProcAddress(module, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_PROC_NOT_FOUND});
    EXPECT_TRUE(FreeLibrary(module));
    int notAModule = 0;
    // The function name is a valid one, so only the handle can be the reason for the refusal.
    EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&notAModule), "GetLastError"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
}

TEST(WindowsModules, FileNameKeepsToTheBufferSize)
{
    std::wstring const path = StandInPath();
    HMODULE const module = GetModuleHandleW(L"windows.dll");
    // The filler shows how far the call writes.
    wchar_t buffer[8] = {L'x', L'x', L'x', L'x', L'x', L'x', L'x', L'x'};
    SetLastError(ERROR_SUCCESS);
    // A size of 4 leaves room for three characters and the null. A truncated result returns the
    // buffer size, not the length of the text.
    EXPECT_EQ(GetModuleFileNameW(module, buffer, 4), DWORD{4});
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
    EXPECT_EQ(std::wstring(buffer), path.substr(0, 3));
    // Index 4 is the first element beyond the given size and must keep its filler.
    EXPECT_EQ(buffer[4], L'x');

    wchar_t program[4096];
    // A null module stands for the program itself.
    DWORD const length = GetModuleFileNameW(nullptr, program, 4096);
    EXPECT_TRUE(std::wstring(program, length).ends_with(L"/windows_tests")) << testing::PrintToString(program);
}

} // namespace
