/*
 * Turns result codes and UTF-16 text into narrow text for traces, leaving the wording of errors to
 * the host library.
 */
#include "directx/DirectXResults.h"

#include <qelcore/Utility.h>

#include <cstdint>
#include <iomanip>
#include <sstream>

namespace KR {

std::ostream& WriteUTF16ToStream(std::ostream& ioStream, qelcore::UTF16String const& inText)
{
    ioStream << qelcore::string::UTF16to8(inText);
    ioStream.flush();
    return ioStream;
}

std::string DirectXErrorText(HRESULT inResult) { return qelcore::utility::GetErrorString(static_cast<int>(inResult)); }

std::string DirectXResultHex(HRESULT inResult)
{
    std::ostringstream text;
    // The width applies to the number alone, not to the prefix; E_FAIL gives 0x80004005.
    text << "0x" << std::hex << std::setw(8) << static_cast<std::uint32_t>(inResult);
    return text.str();
}

} // namespace KR
