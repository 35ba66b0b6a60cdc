#pragma once
// The on-disk cache of OpenCL program binaries: one file "<GUID>.ocl" per device name, driver version and
// source text, in the folder "Common/PTX" two levels above the host's preferences folder. The file holds
// the runtime's binary and nothing else. Beside it, "<GUID>.ocl.check" holds the binary's length and
// digest; a binary is used only when the two agree, so a file cut short, altered, or left by two writers
// at once is a miss and never reaches the runtime. Build options are not part of the name. The first use
// of the folder in a process removes the temporary files of writers that died before their rename, once
// they are an hour old.

#include "opencl/OpenCLApi.h"

#include <qelcore/String.h>

#include <string>
#include <vector>

namespace KR {

// The cache folder, with a trailing separator; created when missing, and rid of stale temporary files
// the first time in the process.
qelcore::UTF16String GetOpenCLProgramCacheFolder();
// The cache file of inPieces built for inDevice.
qelcore::UTF16String MakeOpenCLProgramCachePath(cl_device_id inDevice, std::vector<std::string> const& inPieces);
// The file beside the cache file that checks it.
qelcore::UTF16String MakeOpenCLProgramCheckPath(qelcore::UTF16String const& inCachePath);

// The cached binary, or empty when the file is missing, empty or does not match its check file.
std::string ReadOpenCLProgramBinary(qelcore::UTF16String const& inCachePath);
// Writes the binary, then its check file; each replaces its file in one step.
void WriteOpenCLProgramBinary(qelcore::UTF16String const& inCachePath, std::string const& inBinary);

} // namespace KR
