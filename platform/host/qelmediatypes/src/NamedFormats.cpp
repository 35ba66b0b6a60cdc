/*
 * Answers questions about pixel formats from one macro list, expanded once into formats and once
 * into their names, so an index found in the first array selects the name in the second. Property
 * lookup asks the custom registry before that array. Descriptions compare code and properties
 * together, so a named code with other properties reads as custom.
 */
#include <qelmediatypes/NamedFormats.h>

#include "Registry.h"

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <iterator>
#include <ostream>
#include <sstream>

namespace qelmediatypes {
namespace {

#define QEL_NAMED_FORMAT(NAME, CODE, PROPERTIES) kPixelFormat_##NAME,
constexpr PixelFormat kNamedFormats[] = {QEL_NAMED_PIXEL_FORMATS(QEL_NAMED_FORMAT)};
#undef QEL_NAMED_FORMAT

#define QEL_NAMED_DESCRIPTION(NAME, CODE, PROPERTIES) #NAME,
constexpr char const* kNamedDescriptions[] = {QEL_NAMED_PIXEL_FORMATS(QEL_NAMED_DESCRIPTION)};
#undef QEL_NAMED_DESCRIPTION

static_assert(std::size(kNamedFormats) == std::size(kNamedDescriptions));

// The position of the named format that satisfies inMatches, or the count of named formats.
template <typename Predicate>
std::size_t FindNamed(Predicate inMatches)
{
    return static_cast<std::size_t>(std::find_if(std::begin(kNamedFormats), std::end(kNamedFormats), inMatches) -
                                    std::begin(kNamedFormats));
}

bool IsPlainCodeCharacter(char inCharacter)
{
    // Without the cast, a negative char would be undefined behaviour in isalnum.
    return std::isalnum(static_cast<unsigned char>(inCharacter)) || inCharacter == '@' || inCharacter == '_';
}

} // namespace

std::span<PixelFormat const> GetNamedPixelFormats() { return kNamedFormats; }

std::string CodeText(PixelFormat inFormat)
{
    std::string text;
    // 0x41444340 yields 0x40, 0x43, 0x44, 0x41, which is "@CDA"; the shift bound ends a code that
    // has no zero byte.
    for (int shift = 0; shift < 32 && (inFormat.mCode >> shift & 0xFF) != 0; shift += 8) {
        text.push_back(static_cast<char>(inFormat.mCode >> shift & 0xFF));
    }
    return text;
}

PixelFormatProperties LookupPropertiesForName(std::uint32_t inCode)
{
    // Tests whether an entry exists, not its value, so a registered 0 also hides the named format.
    if (auto const custom = detail::FindCustomProperties(inCode)) {
        return *custom;
    }
    std::size_t const index = FindNamed([inCode](PixelFormat inNamed) { return inNamed.mCode == inCode; });
    return index < std::size(kNamedFormats) ? kNamedFormats[index].mProperties : kPixelFormatProperties_Invalid;
}

std::string PixelFormatDescription(PixelFormat inFormat)
{
    std::size_t const index = FindNamed([inFormat](PixelFormat inNamed) { return inNamed == inFormat; });
    if (index < std::size(kNamedFormats)) {
        return kNamedDescriptions[index];
    }
    std::string const code = CodeText(inFormat);
    std::ostringstream text;
    // Hex, uppercase and the zero fill persist, but a width lasts for one insertion and is set
    // again before each number.
    text << "Custom " << std::uppercase << std::hex << std::setfill('0');
    // A code with a zero byte gives fewer than four characters and is written in hexadecimal.
    if (code.size() == 4 && std::all_of(code.begin(), code.end(), IsPlainCodeCharacter)) {
        text << code;
    } else {
        text << "0x" << std::setw(8) << inFormat.mCode;
    }
    text << ' ' << std::setw(8) << inFormat.mProperties;
    return text.str();
}

std::ostream& operator<<(std::ostream& ioStream, PixelFormat inFormat)
{
    return ioStream << PixelFormatDescription(inFormat);
}

} // namespace qelmediatypes
