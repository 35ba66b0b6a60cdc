#pragma once
// Direct3D 12 results in messages: the host's error text of a code, and the eight-digit hexadecimal form
// of the device enumeration's traces.

#include <windows.h>

#include <string>

namespace KR {

// The host's error text of inResult, as UTF-8.
std::string DirectXErrorText(HRESULT inResult);

// "0x" and the code in lowercase hexadecimal, right-aligned in eight characters.
std::string DirectXResultHex(HRESULT inResult);

} // namespace KR
