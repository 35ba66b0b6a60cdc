#pragma once
// Files and folders of the host. Paths are UTF-16; folders follow the XDG conventions and are per user.

#include <qelcore/Export.h>
#include <qelcore/String.h>

#include <cstdint>
#include <optional>

namespace qelcore::filesupport {

class QEL_EXPORT Dir {
public:
    Dir() = default;
    explicit Dir(UTF16String inPath) : mPath(std::move(inPath)) {}

    // The folder of the running executable.
    static Dir AppDir();
    // The application's preferences: $XDG_CONFIG_HOME (or ~/.config) / Qel / <application> / <version>.
    static Dir PrefDir();

    // The full path, ending with a separator.
    UTF16String FullPath() const;
    bool Exists() const;
    // Creates the folder and its parents; true when it exists afterwards.
    bool Create() const;
    Dir Parent() const;
    Dir Child(UTF16String const& inName) const;

private:
    UTF16String mPath;
};

class QEL_EXPORT File {
public:
    explicit File(UTF16String inPath) : mPath(std::move(inPath)) {}

    UTF16String FullPath() const { return mPath; }
    bool Exists() const;
    std::uint64_t Size() const;
    bool Remove() const;
    // Replaces inTarget by this file in one step.
    bool RenameTo(File const& inTarget) const;

    // The whole file, or nothing when it cannot be read.
    std::optional<std::string> ReadAll() const;
    // Writes the file anew; false when it could not be written whole.
    bool WriteAll(std::string const& inData) const;

private:
    UTF16String mPath;
};

namespace commondirs {
// $XDG_CACHE_HOME (or ~/.cache) / Qel / <application>.
QEL_EXPORT Dir UserCacheDir();
QEL_EXPORT Dir ExecutableDir();
// $XDG_DATA_HOME (or ~/.local/share) / Qel / Shared.
QEL_EXPORT Dir QELSharedDocumentsDir();
} // namespace commondirs

// The application name and version that the folders use; the host sets them at start.
QEL_EXPORT void SetApplicationIdentity(UTF8String const& inName, UTF8String const& inVersion);

} // namespace qelcore::filesupport

namespace qelcore::utility::FileUtils {
constexpr char16_t kFileExtensionSeparator = u'.';
QEL_EXPORT char16_t GetPlatformDirectorySeparator();
QEL_EXPORT UTF16String AddTrailingSlash(UTF16String const& inPath);
QEL_EXPORT bool EnsureDirectoryExists(UTF16String const& inPath);
} // namespace qelcore::utility::FileUtils
