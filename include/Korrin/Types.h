#pragma once
// The small enumerations and result codes that every part of Korrin speaks.

#include <Korrin/Export.h>

#include <cstdint>
#include <string>

namespace KR {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

// A byte count that means every byte: MemoryManager::Purge and AssetCache::Purge free everything for it.
inline constexpr u64 kAllBytes = ~u64{0};

// The vector values that operations pass to kernels, laid out as the kernels' float2 and float4.
struct alignas(8) float2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct alignas(16) float4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

enum DeviceFramework : u32 {
    kDeviceFramework_CUDA = 0,
    kDeviceFramework_OpenCL = 1,
    kDeviceFramework_Metal = 2,
    kDeviceFramework_Vulkan = 3,
    kDeviceFramework_DirectX = 4, // Direct3D 12
    kDeviceFramework_None = 5,
};

enum DeviceVendor : u32 {
    kDeviceVendor_Apple = 0,
    kDeviceVendor_AMD = 1,
    kDeviceVendor_Intel = 2,
    kDeviceVendor_NVIDIA = 3,
    kDeviceVendor_Microsoft = 4,
    kDeviceVendor_Adreno = 5,
    kDeviceVendor_Mali = 6,
    kDeviceVendor_Unknown = 7,
    kDeviceVendor_NotSet = 8,
};

enum DeviceType : u32 {
    kDeviceType_GPU = 0,
    kDeviceType_CPU = 1,
};

// How kernel modules are loaded when a device is initialised.
enum KernelLoadAction : i32 {
    kKernelLoadAction_None = 0,     // each module loads when it is first looked up
    kKernelLoadAction_Discover = 1, // the module files are discovered at initialisation
    kKernelLoadAction_Preload = 2,  // discovered, then every module is loaded on worker threads
};

// What a kernel does with a texture.
enum AccessMode : u32 {
    kAccessMode_Read = 1,
    kAccessMode_Write = 2,
};

// Result codes: 0 is success, failures are negative.
constexpr i32 kResult_Success = 0;
constexpr i32 kResult_Failure = static_cast<i32>(0xA00F0001u); // no kernel, unsupported, or the framework refused
constexpr i32 kResult_AccessModeUnsupported = static_cast<i32>(0xA00F0005u);
constexpr i32 kResult_OutOfMemory = static_cast<i32>(0xA00F0006u);
constexpr i32 kResult_NotImplemented = static_cast<i32>(0xA00F000Cu);
constexpr i32 kResult_ArgumentOverflow = static_cast<i32>(0xA00F000Eu);

// Per-device tables have one slot per framework and index within it: framework x 4 + index.
constexpr u32 kMaxDevicesPerFramework = 4;
constexpr u32 kDeviceSlotCount = 20;

// "CUDA", "OpenCL", "Metal", "Vulkan", "DirectX"; empty for any other value.
KR_EXPORT std::string GetDeviceFrameworkName(DeviceFramework inFramework);
// "Apple" ... "Unknown"; empty for any value above 7.
KR_EXPORT std::string GetVendorName(DeviceVendor inVendor);
// "GPU", "CPU"; empty for any other value.
KR_EXPORT std::string GetDeviceTypeName(DeviceType inType);
// The vendor named in a vendor text: the first of "AMD", "Advanced Micro Devices", "Intel", "NVIDIA"
// and "Apple" found in it, case-sensitively; Unknown when none is.
KR_EXPORT DeviceVendor GetVendorFromName(std::string const& inName);

} // namespace KR
