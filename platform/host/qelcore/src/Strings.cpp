#include <qelcore/String.h>

#include <boost/locale/encoding_utf.hpp>

namespace qelcore::string {

using boost::locale::conv::utf_to_utf;

UTF8String UTF16to8(UTF16String const& inText) { return utf_to_utf<char>(inText); }

UTF16String UTF8to16(UTF8String const& inText) { return utf_to_utf<char16_t>(inText); }

std::string UTF16toStdString(UTF16String const& inText) { return UTF16to8(inText); }

UTF8String StdToUTF8String(std::string const& inText) { return inText; }

UTF16String WcharToUTF16(wchar_t const* inText) { return inText ? utf_to_utf<char16_t>(inText) : UTF16String(); }

std::wstring UTF16toWchar(UTF16String const& inText) { return utf_to_utf<wchar_t>(inText); }

} // namespace qelcore::string
