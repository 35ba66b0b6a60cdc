#pragma once
// What the tests of a software driver read back: the text of one of its report calls, and the files the build
// wrote for it.

#include <cstddef>
#include <string>
#include <vector>

namespace KR::Testing {

// The lines of the text that inReport writes (up to 1 MiB) into the buffer it is given.
std::vector<std::string> ReportLines(std::size_t (*inReport)(char*, std::size_t));

// The bytes of a file; none when it cannot be read.
std::vector<char> ReadFileBytes(std::string const& inPath);

} // namespace KR::Testing
