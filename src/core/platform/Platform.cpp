#include "core/platform/Platform.h"

#include <qelcore/Files.h>

#include <boost/locale/encoding_utf.hpp>

#include <algorithm>
#include <cwctype>

namespace KR {

#ifdef _WIN32

boost::filesystem::path FileSystemPath(std::wstring const& inWindowsPath) { return inWindowsPath; }

std::wstring SiblingLibraryPath(std::wstring const& inFile, std::wstring const& inName)
{
    std::size_t const folderEnd = inFile.find_last_of(L"\\/");
    return folderEnd == std::wstring::npos ? std::wstring() : inFile.substr(0, folderEnd + 1) + inName + L".dll";
}

#else

namespace {

bool StartsWithDriveRoot(std::wstring const& inPath)
{
    return inPath.size() >= 3 && std::iswalpha(inPath[0]) && inPath[1] == L':' &&
           (inPath[2] == L'\\' || inPath[2] == L'/');
}

boost::filesystem::path DriveFolder(wchar_t inLetter)
{
    std::u16string const letter(1, static_cast<char16_t>(std::towupper(inLetter)));
    qelcore::filesupport::Dir const drive =
        qelcore::filesupport::commondirs::QELSharedDocumentsDir().Parent().Child(u"drives").Child(letter);
    drive.Create();
    return boost::locale::conv::utf_to_utf<char>(drive.FullPath());
}

} // namespace

boost::filesystem::path FileSystemPath(std::wstring const& inWindowsPath)
{
    bool const onDrive = StartsWithDriveRoot(inWindowsPath);
    std::wstring rest = onDrive ? inWindowsPath.substr(3) : inWindowsPath;
    std::replace(rest.begin(), rest.end(), L'\\', L'/');
    boost::filesystem::path const relative(boost::locale::conv::utf_to_utf<char>(rest));
    return onDrive ? DriveFolder(inWindowsPath[0]) / relative : relative;
}

std::wstring SiblingLibraryPath(std::wstring const& inFile, std::wstring const& inName)
{
    std::size_t const folderEnd = inFile.find_last_of(L'/');
    return folderEnd == std::wstring::npos ? std::wstring()
                                           : inFile.substr(0, folderEnd + 1) + L"lib" + inName + L".so";
}

#endif

} // namespace KR
