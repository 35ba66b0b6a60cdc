/*
 * Turns pixel formats and offset factors into text for case names, and writes a device's fields to
 * standard error. A property-bit name is put together by masking one bit field after another out
 * of mProperties and using the shifted value as an index into a table of words, with the format's
 * code in front. GetPixelFormatName chooses between that name and the qelmediatypes description,
 * then replaces the characters it does not want. Nothing is kept between calls.
 */
#include "checks/harness/CheckNames.h"

#include <Korrin/Types.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>

namespace KR::Test {
namespace {

namespace properties = qelmediatypes::properties;

// The alpha letter is appended before the text is turned round, so it moves to the front with the
// rest: "BGR" and "A" give "BGRA", or "ARGB" when the order is reversed.
std::string ModelAndAlpha(u32 inProperties)
{
    // The index is not checked, so the table needs a word for every value the masked field can
    // take.
    static constexpr char const* kAlpha[] = {"", "A", "P", "X", "Invalid", "Invalid", "Invalid", "Invalid"};
    std::string text = inProperties & properties::kIsYUV ? "YUV" : "BGR";
    text += kAlpha[(inProperties & properties::kAlphaMask) >> properties::kAlphaShift];
    if (inProperties & properties::kIsReversedOrder)
        std::reverse(text.begin(), text.end());
    return text;
}

// The code's characters from its most significant byte down, up to the first zero byte.
std::string CodeText(u32 inCode)
{
    std::string text;
    // A code that FourCCString spells "@CDA" comes out here as "ADC@".
    for (int shift = 24; shift >= 0; shift -= 8) {
        char const character = static_cast<char>((inCode >> shift) & 0xFF);
        if (character == 0)
            break;
        text += character;
    }
    return text;
}

void ReplaceAll(std::string& ioText, std::string const& inFrom, std::string const& inTo)
{
    // The search resumes behind the inserted text, so a replacement that contains inFrom is not
    // replaced again. inFrom must not be empty: an empty string is found at every position and the
    // loop would not end.
    for (size_t at = ioText.find(inFrom); at != std::string::npos; at = ioText.find(inFrom, at + inTo.size()))
        ioText.replace(at, inFrom.size(), inTo);
}

std::string GPUName(qelmediatypes::PixelFormat const& inFormat)
{
    static constexpr char const* kDepth[] = {"_8", "_10", "_15", "_16", "_24", "_32", "Invalid", "Invalid"};
    static constexpr char const* kMatrix[] = {"_601", "_709", "_2020", "_2020_HDR"};
    static constexpr char const* kLayout[] = {"_4444", "_422", "CompressedFixed", "CompressedVar"};
    u32 const bits = inFormat.mProperties;
    std::string name = "Custom_" + CodeText(inFormat.mCode) + "_" + ModelAndAlpha(bits);
    name += kLayout[(bits & properties::kSamplingMask) >> properties::kSamplingShift];
    name += kDepth[(bits & properties::kDepthMask) >> properties::kDepthShift];
    name += bits & properties::kIsFloat ? "f" : "u";
    // The matrix bits are read for YUV formats only; a BGR name says nothing of them.
    if (bits & properties::kIsYUV)
        name += kMatrix[(bits & properties::kColorMatrixMask) >> properties::kColorMatrixShift];
    if (bits & properties::kIsLinear)
        name += "_Linear";
    if (bits & properties::kIsFullRange)
        name += "_FullRange";
    return name;
}

// The low byte tested here is the character that FourCCString puts first and CodeText puts last.
bool IsLibraryFormat(qelmediatypes::PixelFormat const& inFormat)
{
    char const first = static_cast<char>(inFormat.mCode & 0xFF);
    return (first == '@' || first == '_') && (inFormat.mProperties & properties::kKindMask) == properties::kRegular &&
           (inFormat.mProperties & properties::kFormatClassMask) == 0;
}

} // namespace

// The bits are spelled out without the IsLibraryFormat test, and an "@" in the code stays in the
// name.
qelcore::UTF16String GetGPUPixelFormatName(qelmediatypes::PixelFormat const& inFormat)
{
    return qelcore::string::UTF8to16(GPUName(inFormat));
}

qelcore::UTF16String GetPixelFormatName(qelmediatypes::PixelFormat const& inFormat, bool inGPUNames)
{
    std::string name =
        inGPUNames && IsLibraryFormat(inFormat) ? GPUName(inFormat) : qelmediatypes::PixelFormatDescription(inFormat);
    // Both kinds of name pass through here, so "Custom_aDC@_BGRA_4444_16f" becomes
    // "Custom_aDCat_BGRA_4444_16f".
    ReplaceAll(name, " ", "_");
    ReplaceAll(name, "(", "");
    ReplaceAll(name, ")", "");
    ReplaceAll(name, "@", "at");
    return qelcore::string::UTF8to16(name);
}

std::string OffsetFactorName(float inFactor)
{
    static constexpr std::array<std::pair<float, char const*>, 5> kFactors = {
        {{0.0f, "zero"}, {0.1f, "tenth"}, {0.25f, "quarter"}, {0.5f, "half"}, {0.75f, "threeQuarter"}}};
    // A factor matches within about 0.000015, which absorbs float rounding: 0.10001 is still
    // "tenth", 0.1001 is "unknown". A NaN fails each comparison and is "unknown" too.
    for (auto const& [factor, name] : kFactors)
        if (std::fabs(inFactor - factor) < 1.0f / 65536.0f)
            return name;
    return "unknown";
}

void PrintDeviceInfo(DevicePtr inDevice)
{
    std::ostream& out = std::cerr;
    if (!inDevice) {
        out << "Null device" << std::endl;
        return;
    }
    // Returns a string by value, since one of the two results is made on the spot from a literal.
    auto const orUnknown = [](std::string const& inName) { return inName.empty() ? "Unknown" : inName; };
    out << "Device info:" << std::endl;
    out << "\tName:\t\t\t" << inDevice->mName.c_str() << std::endl;
    out << "\tInitialized:\t" << inDevice->mInitialized << std::endl;
    out << "\tTerminated:\t\t" << inDevice->mTerminated << std::endl;
    out << "\tFramework:\t\t" << orUnknown(GetDeviceFrameworkName(inDevice->mFramework)) << std::endl;
    out << "\tType:\t\t\t" << orUnknown(GetDeviceTypeName(inDevice->mType)) << std::endl;
    out << "\tVendor:\t\t\t" << GetVendorName(inDevice->mVendor) << std::endl;
    out << "\tPlatform Vendor:" << GetVendorName(inDevice->mPlatformVendor) << std::endl;
    out << "\tTotal Memory:\t" << inDevice->mTotalMemory << std::endl;
    out << "\tCompute Capability:" << inDevice->mComputeCapability << std::endl;
    out << "\tDriver Version:\t" << inDevice->mDriverVersion << std::endl;
    out << "\tExtensions:\t\t";
    for (std::string const& extension : inDevice->mExtensions)
        out << extension << ", ";
    out << std::endl << std::endl;
    out << "\tGL Sharing:\t\t" << inDevice->mGLSharing << std::endl;
    out << "\t16f Support:\t" << inDevice->Supports16F() << std::endl;
    out << "\tInstruction width:" << static_cast<i32>(inDevice->mInstructionWidth) << std::endl;
    out << "\tCompute units:\t" << static_cast<i32>(inDevice->mComputeUnits) << std::endl;
    out << "\tMax 2D width:\t" << static_cast<u64>(inDevice->mMax2DWidth) << std::endl;
    out << "\tMax 2D height:\t" << static_cast<u64>(inDevice->mMax2DHeight) << std::endl;
    out << "\tIntegrated:\t\t" << inDevice->mIntegrated << std::endl;
    out << "\tZero copy:\t\t" << inDevice->mZeroCopy << std::endl;
    out << "\tContext generation:" << inDevice->mContextGeneration << std::endl;
}

} // namespace KR::Test
