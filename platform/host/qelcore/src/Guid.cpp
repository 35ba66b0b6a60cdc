#include <qelcore/Utility.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <algorithm>
#include <cstring>

namespace qelcore::utility {
namespace {

constexpr std::size_t kTextLength = 36;
constexpr std::array<std::size_t, 4> kDashPositions{8, 13, 18, 23};
constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char inDigit)
{
    if (inDigit >= '0' && inDigit <= '9')
        return inDigit - '0';
    if (inDigit >= 'a' && inDigit <= 'f')
        return inDigit - 'a' + 10;
    if (inDigit >= 'A' && inDigit <= 'F')
        return inDigit - 'A' + 10;
    return -1;
}

bool IsDashPosition(std::size_t inPosition)
{
    return std::find(kDashPositions.begin(), kDashPositions.end(), inPosition) != kDashPositions.end();
}

} // namespace

Guid Guid::CreateUnique()
{
    thread_local boost::uuids::random_generator sGenerator;
    boost::uuids::uuid const uuid = sGenerator();
    Guid result;
    std::copy(uuid.begin(), uuid.end(), result.mBytes.begin());
    return result;
}

Guid Guid::FromString(std::string_view inText)
{
    if (inText.size() == kTextLength + 2 && inText.front() == '{' && inText.back() == '}')
        inText = inText.substr(1, kTextLength);
    if (inText.size() != kTextLength)
        return {};
    Guid result;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < kTextLength; ++i) {
        if (IsDashPosition(i)) {
            if (inText[i] != '-')
                return {};
            continue;
        }
        int const high = HexValue(inText[i]);
        int const low = HexValue(inText[++i]);
        if (high < 0 || low < 0)
            return {};
        result.mBytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return result;
}

bool Guid::IsNull() const
{
    return std::all_of(mBytes.begin(), mBytes.end(), [](std::uint8_t inByte) { return inByte == 0; });
}

UTF8String Guid::AsString(bool inBraces) const
{
    UTF8String text;
    if (inBraces)
        text += '{';
    for (std::size_t i = 0; i < mBytes.size(); ++i) {
        if (IsDashPosition(text.size() - (inBraces ? 1 : 0)))
            text += '-';
        text += kHexDigits[mBytes[i] >> 4];
        text += kHexDigits[mBytes[i] & 0xF];
    }
    if (inBraces)
        text += '}';
    return text;
}

void Guid::GuidToBytes(std::uint8_t outBytes[16]) const { std::memcpy(outBytes, mBytes.data(), mBytes.size()); }

} // namespace qelcore::utility

std::size_t std::hash<qelcore::utility::Guid>::operator()(qelcore::utility::Guid const& inGuid) const noexcept
{
    std::uint64_t halves[2];
    std::memcpy(halves, inGuid.mBytes.data(), sizeof halves);
    return static_cast<std::size_t>(halves[0] ^ (halves[1] * 0x9E3779B97F4A7C15ull));
}
