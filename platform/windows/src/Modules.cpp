/*
 * Provides the Windows library-loading calls on top of dlopen and its relatives. A name is
 * converted to UTF-8, mapped to a Linux library name, looked for in the DLL directory and then
 * opened; the handle handed out is the dynamic linker's own. Handles are entered in a table with
 * their load counts, and later calls check that table before the linker sees a handle. One
 * non-recursive mutex guards the table and the DLL directory, so helpers that lock it must be
 * called without it held.
 */
#include "Objects.h"

#include <boost/locale/encoding_utf.hpp>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <string>

using namespace WindowsStandIn;

namespace {

// The libraries that LoadLibrary loaded, with the loads not yet freed, and the modules that
// GetModuleHandle named (0 loads). Only these handles are accepted.
struct Modules {
    std::mutex mMutex; // guards mLoads and mDllDirectory
    std::map<void*, int> mLoads;
    std::string mDllDirectory; // empty: none set
};

// Allocated once and not destroyed, so module calls made while static objects are being torn down
// still find a valid table and mutex.
Modules& GetModules()
{
    static Modules* sModules = new Modules;
    return *sModules;
}

std::string Lowered(std::string inText)
{
    // The lambda takes unsigned char because tolower is undefined for negative values, which the
    // bytes of non-ASCII UTF-8 text would be where char is signed.
    std::transform(inText.begin(), inText.end(), inText.begin(), [](unsigned char c) { return std::tolower(c); });
    return inText;
}

// The name under which this system keeps a library that Windows names inName: the runtimes by their
// Linux names, "name.dll" (or "name", to which Windows adds ".dll") as "libname.so"; a name with a
// folder or another extension stays as it is.
std::string LinuxLibraryName(std::string const& inName)
{
    static std::pair<char const*, char const*> const kRuntimes[] = {
        {"opencl.dll", "libOpenCL.so.1"},
        {"nvcuda.dll", "libcuda.so.1"},
    };
    // The lowered copy serves comparisons only. The result keeps the caller's spelling, which
    // matters on a case-sensitive file system: "Foo.DLL" becomes "libFoo.so".
    std::string const lowered = Lowered(inName);
    for (auto const& [windowsName, linuxName] : kRuntimes) {
        if (lowered == windowsName)
            return linuxName;
    }
    if (inName.find_first_of("/\\") != std::string::npos)
        return inName;
    // The size test asks for at least one character before the extension; a bare ".dll" falls
    // through and is returned unchanged.
    if (lowered.size() > 4 && lowered.ends_with(".dll"))
        return "lib" + inName.substr(0, inName.size() - 4) + ".so";
    if (inName.find('.') == std::string::npos)
        return "lib" + inName + ".so";
    return inName;
}

bool IsFolder(std::string const& inPath)
{
    struct stat status {};
    return stat(inPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsFile(std::string const& inPath)
{
    struct stat status {};
    return stat(inPath.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The file that a load of inName opens: a name without a folder is looked for in the DLL directory
// first, as Windows does, then wherever the system finds its libraries.
std::string ResolvedLibraryName(std::string const& inName)
{
    std::string const name = LinuxLibraryName(inName);
    if (name.find('/') != std::string::npos)
        return name;
    Modules& modules = GetModules();
    std::lock_guard<std::mutex> lock(modules.mMutex);
    // With the directory "/opt/x", "foo.dll" gives "/opt/x/libfoo.so" if that is a regular file.
    // Otherwise the bare "libfoo.so" goes to dlopen, which searches its usual places.
    if (!modules.mDllDirectory.empty() && IsFile(modules.mDllDirectory + "/" + name))
        return modules.mDllDirectory + "/" + name;
    return name;
}

HMODULE Load(char const* inFunction, char const* inName)
{
    if (!inName)
        return Fail<HMODULE>(nullptr, inFunction, ERROR_INVALID_PARAMETER, "no library name");
    // Runs before the lock below is taken: ResolvedLibraryName locks the same mutex, and dlopen
    // runs the library's initialisers, which may themselves call into this table.
    void* const library = dlopen(ResolvedLibraryName(inName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        SetLastError(ERROR_MOD_NOT_FOUND); // a library that is not installed is no misuse
        return nullptr;
    }
    Modules& modules = GetModules();
    std::lock_guard<std::mutex> lock(modules.mMutex);
    // dlopen returns the same handle for a library that is already open, so repeated loads add up
    // in one entry. An entry made by GetModuleHandle rises from 0 to 1 here.
    ++modules.mLoads[library];
    return static_cast<HMODULE>(library);
}

bool IsKnown(HMODULE inModule)
{
    Modules& modules = GetModules();
    std::lock_guard<std::mutex> lock(modules.mMutex);
    // Looks for the entry, not its count, so handles that were named but not loaded pass too.
    return modules.mLoads.count(inModule) != 0;
}

std::string ProgramPath()
{
    char path[PATH_MAX];
    ssize_t const length = readlink("/proc/self/exe", path, sizeof(path));
    // readlink writes no terminator, so the string is built from the returned length. A failure
    // gives an empty path.
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

std::string ModulePath(HMODULE inModule)
{
    link_map* map = nullptr;
    // The main program's link map has an empty name, so its handle, like a null one, falls through
    // to the program path.
    if (inModule && dlinfo(inModule, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        return map->l_name;
    return ProgramPath();
}

} // namespace

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName)
{
    // The converted string is a temporary that lives until the whole return expression is done, so
    // the pointer stays valid throughout Load.
    return Load(__func__, lpLibFileName ? boost::locale::conv::utf_to_utf<char>(lpLibFileName).c_str() : nullptr);
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) { return Load(__func__, lpLibFileName); }

BOOL WINAPI FreeLibrary(HMODULE hLibModule)
{
    Modules& modules = GetModules();
    std::lock_guard<std::mutex> lock(modules.mMutex);
    auto const loads = modules.mLoads.find(hLibModule);
    // A handle with 0 loads came from GetModuleHandle and owns nothing to give back; closing it
    // would take away a reference that someone else holds.
    if (loads == modules.mLoads.end() || loads->second == 0)
        return Fail(FALSE, __func__, ERROR_INVALID_HANDLE, HandleText(hLibModule) + " holds no load of a library");
    dlclose(hLibModule);
    // After two loads, the first free leaves 1 and the handle stays usable; the second removes the
    // entry, and GetProcAddress then refuses the handle.
    if (--loads->second == 0)
        modules.mLoads.erase(loads);
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    if (!IsKnown(hModule))
        return Fail<FARPROC>(nullptr, __func__, ERROR_INVALID_HANDLE, HandleText(hModule) + " is not a module");
    // Windows passes an ordinal as a pointer value that fits in 16 bits. Such a value, or null,
    // must not reach dlsym, which would read it as a string.
    if (reinterpret_cast<UINT_PTR>(lpProcName) <= 0xFFFF)
        return Fail<FARPROC>(nullptr, __func__, ERROR_PROC_NOT_FOUND, "functions are found by name only");
    void* const function = dlsym(hModule, lpProcName);
    // A missing function sets the last error without a misuse report, so callers can probe for
    // optional functions quietly.
    if (!function)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(function);
}

// A null name is the program. The module keeps no load of its own, as on Windows.
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName)
{
    std::string const name =
        lpModuleName ? ResolvedLibraryName(boost::locale::conv::utf_to_utf<char>(lpModuleName)) : "";
    // RTLD_NOLOAD finds a library only if it is already loaded, yet a hit still adds a reference,
    // which the dlclose below returns.
    void* const module = dlopen(lpModuleName ? name.c_str() : nullptr, RTLD_NOW | RTLD_NOLOAD);
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    dlclose(module);
    Modules& modules = GetModules();
    std::lock_guard<std::mutex> lock(modules.mMutex);
    // try_emplace leaves an existing entry alone, so naming a library that was loaded twice keeps
    // its count of 2.
    modules.mLoads.try_emplace(module, 0);
    return static_cast<HMODULE>(module);
}

BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule)
{
    constexpr DWORD kKnownFlags = GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    if (!phModule)
        return Fail(FALSE, __func__, ERROR_INVALID_PARAMETER, "no handle output");
    *phModule = nullptr;
    // A call without the unchanged-refcount flag asks for a load of its own, which this function
    // does not take, so it is refused along with unknown flags.
    if ((dwFlags & ~kKnownFlags) || !(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))
        return Fail(FALSE, __func__, ERROR_INVALID_PARAMETER,
                    "flags " + std::to_string(dwFlags) + " (a load is taken with LoadLibrary)");
    if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) {
        *phModule = GetModuleHandleW(lpModuleName);
        return *phModule ? TRUE : FALSE;
    }
    // glibc's handle of a loaded object is its link map.
    Dl_info info{};
    link_map* map = nullptr;
    // With the from-address flag, lpModuleName is no string but an address inside the wanted
    // module, and dladdr1 finds the object that contains it.
    if (!lpModuleName || !dladdr1(lpModuleName, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    Modules& modules = GetModules();
    std::lock_guard<std::mutex> lock(modules.mMutex);
    modules.mLoads.try_emplace(map, 0);
    *phModule = static_cast<HMODULE>(static_cast<void*>(map));
    return TRUE;
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    if (hModule && !IsKnown(hModule))
        return Fail<DWORD>(0, __func__, ERROR_INVALID_HANDLE, HandleText(hModule) + " is not a module");
    if (!lpFilename && nSize)
        return Fail<DWORD>(0, __func__, ERROR_INVALID_PARAMETER, "no buffer");
    std::wstring const path = boost::locale::conv::utf_to_utf<wchar_t>(ModulePath(hModule));
    // Strictly less, to leave room for the terminator. A path of 10 characters fits nSize 11 and
    // returns 10; with nSize 10 it is cut to 9 plus the terminator, and 10 is returned with
    // ERROR_INSUFFICIENT_BUFFER.
    if (path.size() < nSize) {
        std::copy(path.c_str(), path.c_str() + path.size() + 1, lpFilename);
        return static_cast<DWORD>(path.size());
    }
    // With nSize 0 the buffer may be null, so nothing is written and the result is 0.
    if (nSize) {
        std::copy(path.begin(), path.begin() + (nSize - 1), lpFilename);
        lpFilename[nSize - 1] = L'\0';
    }
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
}

BOOL WINAPI SetDllDirectoryW(LPCWSTR lpPathName)
{
    std::string const folder = lpPathName ? boost::locale::conv::utf_to_utf<char>(lpPathName) : std::string();
    // Checked before anything is stored, so a refused folder leaves the earlier setting in force.
    // A null or empty path skips the check and clears the setting.
    if (!folder.empty() && !IsFolder(folder))
        return Fail(FALSE, __func__, ERROR_PATH_NOT_FOUND, "'" + folder + "' is not a folder");
    Modules& modules = GetModules();
    std::lock_guard<std::mutex> lock(modules.mMutex);
    modules.mDllDirectory = folder;
    return TRUE;
}
