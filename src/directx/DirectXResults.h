#pragma once
// Direct3D 12 results in messages: the host's error text of a code, and the eight-digit hexadecimal form
// of the device enumeration's traces.

#include <windows.h>

#include <qelcore/String.h>

#include <ostream>
#include <string>

namespace KR {

// Writes inText as UTF-8, flushes and returns the stream.
std::ostream& WriteUTF16ToStream(std::ostream& ioStream, qelcore::UTF16String const& inText);

// The host's error text of inResult, as UTF-8.
std::string DirectXErrorText(HRESULT inResult);

// "0x" and the code in lowercase hexadecimal, right-aligned in eight characters.
std::string DirectXResultHex(HRESULT inResult);

} // namespace KR
