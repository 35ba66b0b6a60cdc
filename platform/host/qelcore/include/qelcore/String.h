#pragma once
// Strings of the host: UTF-8 text is a std::string of char, UTF-16 text a std::u16string.

#include <qelcore/Export.h>

#include <sstream>
#include <string>

namespace qelcore {

using UTF8String = std::string;
using UTF16String = std::u16string;
using UTF8StringStream = std::ostringstream;

namespace string {

QEL_EXPORT UTF8String UTF16to8(UTF16String const& inText);
QEL_EXPORT UTF16String UTF8to16(UTF8String const& inText);
QEL_EXPORT std::string UTF16toStdString(UTF16String const& inText);
QEL_EXPORT UTF8String StdToUTF8String(std::string const& inText);
QEL_EXPORT UTF16String WcharToUTF16(wchar_t const* inText);
QEL_EXPORT std::wstring UTF16toWchar(UTF16String const& inText);

} // namespace string
} // namespace qelcore
