#include "directx/DirectXResults.h"

#include <qelcore/Utility.h>

#include <cstdint>
#include <iomanip>
#include <sstream>

namespace KR {

std::string DirectXErrorText(HRESULT inResult) { return qelcore::utility::GetErrorString(static_cast<int>(inResult)); }

std::string DirectXResultHex(HRESULT inResult)
{
    std::ostringstream text;
    text << "0x" << std::hex << std::setw(8) << static_cast<std::uint32_t>(inResult);
    return text.str();
}

} // namespace KR
