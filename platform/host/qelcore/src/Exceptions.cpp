/*
 * Writes caught exceptions and structured faults to stderr, each built as a whole line first and
 * then put out with a single call.
 */
#include <qelcore/Debug.h>
#include <qelcore/Utility.h>

#include <cstdio>

namespace qelcore {

void debug::LogException(std::exception const& inException, char const* inWhere)
{
    UTF8StringStream line;
    // Null names are replaced because streaming a null char pointer is undefined.
    line << "Exception caught in " << (inWhere ? inWhere : "unknown place") << ": " << inException.what() << '\n';
    std::fputs(line.str().c_str(), stderr);
}

bool utility::exceptions::InternalHiddenFilterWindowsSEHException(std::uint32_t inCode, char const* inSource,
                                                                  int inLine, char const* inFunction)
{
    UTF8StringStream line;
    line << "Structured exception 0x" << std::hex << inCode << std::dec << " in " << (inSource ? inSource : "") << ':'
         << inLine << ' ' << (inFunction ? inFunction : "") << '\n';
    std::fputs(line.str().c_str(), stderr);
    return true;
}

} // namespace qelcore
