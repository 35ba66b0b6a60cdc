/*
 * Turns a driver's report buffer into lines and a file into bytes.
 */
#include "support/DriverFiles.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace KR::Testing {

std::vector<std::string> ReportLines(std::size_t (*inReport)(char*, std::size_t))
{
    // The vector starts zeroed, so a report that writes nothing reads as empty text and gives no
    // lines. "a\n\nb\n" gives "a", "" and "b".
    std::vector<char> text(1 << 20);
    inReport(text.data(), text.size());
    std::vector<std::string> lines;
    std::istringstream stream(text.data());
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::vector<char> ReadFileBytes(std::string const& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace KR::Testing
