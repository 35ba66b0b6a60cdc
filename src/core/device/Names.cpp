/*
 * Turns framework, vendor and device type values into names by array position, and finds a vendor
 * by searching a text for known names. Each array must keep the order of its enum.
 */
#include <Korrin/Types.h>

#include <array>
#include <string_view>
#include <utility>

namespace KR {
namespace {

template <std::size_t N>
std::string NameAt(std::array<char const*, N> const& inNames, u32 inValue)
{
    // A value past the end gives an empty string instead of a read outside the array.
    return inValue < N ? inNames[inValue] : "";
}

} // namespace

std::string GetDeviceFrameworkName(DeviceFramework inFramework)
{
    return NameAt(std::array{"CUDA", "OpenCL", "Metal", "Vulkan", "DirectX"}, inFramework);
}

std::string GetVendorName(DeviceVendor inVendor)
{
    return NameAt(std::array{"Apple", "AMD", "Intel", "NVIDIA", "Microsoft", "Adreno", "Mali", "Unknown"}, inVendor);
}

std::string GetDeviceTypeName(DeviceType inType) { return NameAt(std::array{"GPU", "CPU"}, inType); }

DeviceVendor GetVendorFromName(std::string const& inName)
{
    static constexpr std::pair<std::string_view, DeviceVendor> kVendorTexts[] = {
        {"AMD", kDeviceVendor_AMD},     {"Advanced Micro Devices", kDeviceVendor_AMD},
        {"Intel", kDeviceVendor_Intel}, {"NVIDIA", kDeviceVendor_NVIDIA},
        {"Apple", kDeviceVendor_Apple},
    };
    // The search is case-sensitive and the first entry found wins: "Advanced Micro Devices, Inc."
    // gives AMD, "nvidia" gives unknown.
    for (auto const& [text, vendor] : kVendorTexts)
        if (inName.find(text) != std::string::npos)
            return vendor;
    return kDeviceVendor_Unknown;
}

} // namespace KR
