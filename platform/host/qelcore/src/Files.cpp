/*
 * Implements the host's files and folders on std::filesystem, converting UTF-16 paths to UTF-8 on
 * the way in and back on the way out. The per-user folders are put together from an XDG variable
 * or a fallback below the home folder, and some also from the application identity, so
 * SetApplicationIdentity must run before those are asked for. File system errors come back as
 * false, zero or nothing rather than as exceptions from the file system calls.
 */
#include <qelcore/Files.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace qelcore::filesupport {
namespace {

namespace fs = std::filesystem;

fs::path ToPath(UTF16String const& inPath) { return fs::path(string::UTF16to8(inPath)); }

UTF16String FromPath(fs::path const& inPath) { return string::UTF8to16(inPath.string()); }

// Folders built here end with a separator already; a Dir made from a caller's path may not, which
// is why FullPath adds it.
Dir DirOf(fs::path const& inPath) { return Dir(utility::FileUtils::AddTrailingSlash(FromPath(inPath))); }

struct Identity {
    std::mutex mMutex; // guards mName and mVersion
    UTF8String mName = "korrin-host";
    UTF8String mVersion = "1.0";
};

Identity& GetIdentity()
{
    static Identity* const sIdentity = new Identity;
    return *sIdentity;
}

std::pair<UTF8String, UTF8String> CurrentIdentity()
{
    // Both strings are copied under one lock, so a name is never paired with the version of
    // another identity.
    std::lock_guard lock(GetIdentity().mMutex);
    return {GetIdentity().mName, GetIdentity().mVersion};
}

fs::path HomeFolder()
{
    // An unset or empty HOME falls back to the user database, and to the root folder when that has
    // no entry.
    if (char const* home = std::getenv("HOME"); home && *home)
        return home;
    passwd const* const user = ::getpwuid(::getuid());
    return user && user->pw_dir ? fs::path(user->pw_dir) : fs::path("/");
}

// An XDG variable that is unset, empty or not absolute is ignored.
fs::path XdgFolder(char const* inVariable, char const* inFallbackBelowHome)
{
    if (char const* value = std::getenv(inVariable); value && *value == '/')
        return value;
    return HomeFolder() / inFallbackBelowHome;
}

fs::path ExecutableFolder()
{
    std::error_code error;
    // The link names the running binary; if it cannot be read the path is empty, and so is the
    // folder made from it.
    return fs::read_symlink("/proc/self/exe", error).parent_path();
}

} // namespace

Dir Dir::AppDir() { return DirOf(ExecutableFolder()); }

Dir Dir::PrefDir()
{
    auto const [name, version] = CurrentIdentity();
    // With HOME=/home/u, no XDG_CONFIG_HOME and the default identity this gives
    // /home/u/.config/Qel/korrin-host/1.0/.
    return DirOf(XdgFolder("XDG_CONFIG_HOME", ".config") / "Qel" / name / version);
}

UTF16String Dir::FullPath() const { return utility::FileUtils::AddTrailingSlash(mPath); }

bool Dir::Exists() const
{
    std::error_code error;
    return fs::is_directory(ToPath(mPath), error);
}

bool Dir::Create() const { return utility::FileUtils::EnsureDirectoryExists(mPath); }

Dir Dir::Parent() const
{
    fs::path path = ToPath(mPath);
    // A trailing separator counts as an empty last name and must go first: "/a/b/" becomes "/a/b"
    // and then "/a/". Without this step the parent of "/a/b/" would be "/a/b/" again.
    if (!path.has_filename())
        path = path.parent_path();
    return DirOf(path.parent_path());
}

Dir Dir::Child(UTF16String const& inName) const { return Dir(FullPath() + inName); }

bool File::Exists() const
{
    std::error_code error;
    return fs::exists(ToPath(mPath), error);
}

std::uint64_t File::Size() const
{
    std::error_code error;
    std::uintmax_t const size = fs::file_size(ToPath(mPath), error);
    // Zero stands for an empty file as well as for one whose size cannot be read.
    return error ? 0 : size;
}

bool File::Remove() const
{
    std::error_code error;
    // Also false when there was no file to remove.
    return fs::remove(ToPath(mPath), error);
}

bool File::RenameTo(File const& inTarget) const
{
    std::error_code error;
    // A rename does not copy, so it fails when the two paths lie on different file systems.
    fs::rename(ToPath(mPath), ToPath(inTarget.mPath), error);
    return !error;
}

std::optional<std::string> File::ReadAll() const
{
    std::error_code error;
    // Opening a folder for reading can succeed on Linux, so anything but a regular file is turned
    // away first.
    if (!fs::is_regular_file(ToPath(mPath), error))
        return std::nullopt;
    // Opened at its end so that tellg gives the size; the read below then has to go back to the
    // start.
    std::ifstream file(ToPath(mPath), std::ios::binary | std::ios::ate);
    if (!file.is_open())
        return std::nullopt;
    // One read of the whole file: the module files run to megabytes.
    std::streamoff const size = file.tellg();
    if (size < 0)
        return std::nullopt;
    std::string data(static_cast<size_t>(size), '\0');
    file.seekg(0);
    // A file that shrank after it was measured gives a short read, which counts as a failure
    // instead of returning padded data.
    if (!file.read(data.data(), size) || file.gcount() != size)
        return std::nullopt;
    return data;
}

bool File::WriteAll(std::string const& inData) const
{
    std::ofstream file(ToPath(mPath), std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(inData.data(), static_cast<std::streamsize>(inData.size()));
    // Closing flushes the buffer, so a write error such as a full disk may show only now; the
    // state is therefore tested after it.
    file.close();
    return !file.fail();
}

Dir commondirs::UserCacheDir()
{
    return DirOf(XdgFolder("XDG_CACHE_HOME", ".cache") / "Qel" / CurrentIdentity().first);
}

Dir commondirs::ExecutableDir() { return DirOf(ExecutableFolder()); }

Dir commondirs::QELSharedDocumentsDir() { return DirOf(XdgFolder("XDG_DATA_HOME", ".local/share") / "Qel" / "Shared"); }

void SetApplicationIdentity(UTF8String const& inName, UTF8String const& inVersion)
{
    std::lock_guard lock(GetIdentity().mMutex);
    GetIdentity().mName = inName;
    GetIdentity().mVersion = inVersion;
}

} // namespace qelcore::filesupport

namespace qelcore::utility::FileUtils {

char16_t GetPlatformDirectorySeparator() { return u'/'; }

UTF16String AddTrailingSlash(UTF16String const& inPath)
{
    // An empty path stays empty; adding the separator would turn it into the root folder.
    if (inPath.empty() || inPath.back() == GetPlatformDirectorySeparator())
        return inPath;
    return inPath + GetPlatformDirectorySeparator();
}

bool EnsureDirectoryExists(UTF16String const& inPath)
{
    std::filesystem::path const path(string::UTF16to8(inPath));
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // The answer comes from this check, since create_directories also returns false when the
    // folder already existed. A plain file at the path gives false.
    return std::filesystem::is_directory(path, error);
}

} // namespace qelcore::utility::FileUtils
