#pragma once
// The few places where this system differs from Windows, together. The rest of the library calls the
// platform by its Windows names.
//
// Libraries by name: the library loads its runtimes with LoadLibraryW under their Windows names. On
// Windows the system finds them. On Linux the Windows stand-in maps the name: "OpenCL.dll" to
// "libOpenCL.so.1", "nvcuda.dll" to "libcuda.so.1", any other "X.dll" (or "X") to "libX.so"; a name with
// a folder is loaded as it is. A folder given to SetDllDirectoryW is searched first, as on Windows: that
// is how a software driver is chosen in place of the installed runtime. A library beside another is
// loaded by its full path, so its file name is this system's: "X.dll" on Windows, "libX.so" on Linux.
//
// Drive roots: GetLogicalDriveStringsW names drives by their roots ("C:\"). On Windows a path that begins
// with a root is a path of the file system. On Linux every drive is a folder of the user's data,
// <user data>/Qel/drives/<letter>, made when a path on it is first asked for.

#include <boost/filesystem/path.hpp>

#include <string>

namespace KR {

// The file-system path of a path written the Windows way ("C:\GPUCACHE/frame"): on Windows the path
// itself; on Linux a leading drive root ("C:\" or "C:/") becomes the drive's folder and every backslash
// a slash.
boost::filesystem::path FileSystemPath(std::wstring const& inWindowsPath);

// The path of the library inName (no folder, no extension) in the folder of the file inFile, under this
// system's file name for it; empty when inFile names no folder.
std::wstring SiblingLibraryPath(std::wstring const& inFile, std::wstring const& inName);

} // namespace KR
