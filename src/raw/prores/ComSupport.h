#pragma once
// What the ProRes RAW path shares about COM: owned references to the system's objects, and result codes
// in the traces' hexadecimal form.

#include "core/platform/ComRef.h"

#include <unknwn.h>

#include <cstdint>
#include <ios>
#include <ostream>

namespace ProResRawUtils {

using KR::ComRef;

// A result code as the traces write it after "0x": its 32 bits in hexadecimal digits.
struct Hex {
    HRESULT mResult;
};

inline std::ostream& operator<<(std::ostream& ioStream, Hex inHex)
{
    return ioStream << std::hex << static_cast<std::uint32_t>(inHex.mResult) << std::dec;
}

} // namespace ProResRawUtils
