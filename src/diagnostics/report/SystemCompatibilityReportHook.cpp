#include "diagnostics/report/SystemCompatibilityReportHook.h"

#include "core/platform/Platform.h"

#include <windows.h>

namespace KR {
namespace {

constexpr DWORD kPathCapacity = 260; // MAX_PATH
constexpr wchar_t kModuleName[] = L"qelsystemcompatibilityreport";

// Holds the module's load until the process ends.
struct LoadedModule {
    HMODULE mModule = nullptr;
    ~LoadedModule()
    {
        if (mModule)
            FreeLibrary(mModule);
    }
};

// The module that holds this code: the one that holds kModuleName.
HMODULE ThisLibrary()
{
    HMODULE library = nullptr;
    bool const found = GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, kModuleName, &library);
    return found ? library : nullptr;
}

} // namespace

std::wstring SystemCompatibilityReportModulePath(HMODULE inLibrary)
{
    wchar_t path[kPathCapacity] = {};
    DWORD const length = GetModuleFileNameW(inLibrary, path, kPathCapacity);
    // A path that fills the buffer was cut short, and its folder may be another one.
    if (length == 0 || length >= kPathCapacity)
        return {};
    return SiblingLibraryPath(std::wstring(path, length), kModuleName);
}

LoadSystemCompatibilityReportModule::LoadSystemCompatibilityReportModule()
{
    HMODULE const library = ThisLibrary();
    if (!library)
        return;
    std::wstring const path = SystemCompatibilityReportModulePath(library);
    if (path.empty())
        return;
    static LoadedModule const sModule{LoadLibraryW(path.c_str())};
}

namespace {
LoadSystemCompatibilityReportModule const sLoadSystemCompatibilityReportModule;
} // namespace

} // namespace KR
