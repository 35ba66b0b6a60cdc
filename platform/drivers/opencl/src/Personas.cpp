// What the vendors' platforms and devices answer in place of the runtime's.

#include "Personas.h"

#include <iterator>

namespace KorrinOpenCLLayer {
namespace {

// The figures differ between vendors so that ranking by compute units times clock has work to do: the
// Intel device ranks before the AMD one, whose platform comes first.
Persona const kPersonas[] = {
    {Vendor::kAMD, "amd", "Advanced Micro Devices, Inc.", "AMD OpenCL (software)", "OpenCL 2.0 AMD (software)",
     "AMD Radeon Pro", 0x1002, 36, 1250, 256,
     "cl_khr_image2d_from_buffer cl_khr_gl_sharing cl_khr_d3d11_sharing cl_amd_device_attribute_query",
     "cl_khr_gl_sharing cl_khr_d3d11_sharing"},
    {Vendor::kIntel, "intel", "Intel(R) Corporation", "Intel OpenCL (software)", "OpenCL 2.0 Intel (software)",
     "Intel Graphics", 0x8086, 40, 1300, 4,
     "cl_khr_image2d_from_buffer cl_khr_gl_sharing cl_khr_d3d11_sharing cl_intel_simultaneous_sharing "
     "cl_intel_mem_force_host_memory",
     "cl_khr_gl_sharing cl_khr_d3d11_sharing"},
    {Vendor::kNVIDIA, "nvidia", "NVIDIA Corporation", "NVIDIA OpenCL (software)", "OpenCL 2.0 NVIDIA (software)",
     "NVIDIA GeForce", 0x10DE, 48, 1500, 32, "cl_khr_image2d_from_buffer cl_khr_gl_sharing cl_nv_d3d11_sharing",
     "cl_khr_gl_sharing cl_nv_d3d11_sharing"},
};

constexpr char kSSGExtension[] = "cl_amd_ssg_file_object";
constexpr char kSSGBoardName[] = "AMD Radeon Pro SSG";
constexpr char kBoardName[] = "AMD Radeon Pro";
constexpr cl_uint kAMDSimdInstructionWidth = 1;

// Groups of property names that one context may share at once, each ended by 0, and a 0 after the last.
constexpr cl_uint kIntelSimultaneousInterops[] = {CL_CONTEXT_D3D11_DEVICE_KHR, CL_GL_CONTEXT_KHR, 0, 0};

std::string Extensions(std::string const& inReal, std::string const& inAdded)
{
    return inReal.empty() ? inAdded : inReal + " " + inAdded;
}

std::string DeviceExtensions(LayerDevice const& inDevice)
{
    LayerPlatform const& platform = *inDevice.mPlatform;
    std::string added = platform.mPersona->mExtensions;
    if (platform.mPersona->mVendor == Vendor::kAMD && platform.mSSG)
        added = added + " " + kSSGExtension;
    return Extensions(RealText(Real().clGetDeviceInfo, inDevice.mReal, CL_DEVICE_EXTENSIONS), added);
}

// A vendor's own queries are answered by its devices alone: another vendor's device refuses them, as
// its driver would, without asking the runtime.
std::optional<cl_int> VendorDeviceInfo(LayerDevice const& inDevice, cl_device_info inName, size_t inSize,
                                       void* outValue, size_t* outSize)
{
    Vendor const vendor = inDevice.mPlatform->mPersona->mVendor;
    switch (inName) {
    case CL_DEVICE_BOARD_NAME_AMD:
        if (vendor != Vendor::kAMD)
            return CL_INVALID_VALUE;
        return AnswerText(inDevice.mPlatform->mSSG ? kSSGBoardName : kBoardName, inSize, outValue, outSize);
    case CL_DEVICE_SIMD_INSTRUCTION_WIDTH_AMD:
        if (vendor != Vendor::kAMD)
            return CL_INVALID_VALUE;
        return AnswerValue(kAMDSimdInstructionWidth, inSize, outValue, outSize);
    case CL_DEVICE_SIMULTANEOUS_INTEROPS_INTEL:
        if (vendor != Vendor::kIntel)
            return CL_INVALID_VALUE;
        return AnswerBytes(kIntelSimultaneousInterops, sizeof(kIntelSimultaneousInterops), inSize, outValue, outSize);
    default:
        return std::nullopt;
    }
}

} // namespace

Persona const* FindPersona(std::string const& inWord)
{
    for (Persona const& persona : kPersonas)
        if (inWord == persona.mWord)
            return &persona;
    return nullptr;
}

bool OffersSSG(LayerPlatform const* inPlatform)
{
    return inPlatform && inPlatform->mPersona->mVendor == Vendor::kAMD && inPlatform->mSSG;
}

std::optional<cl_int> PersonaPlatformInfo(LayerPlatform const& inPlatform, cl_platform_info inName, size_t inSize,
                                          void* outValue, size_t* outSize)
{
    Persona const& persona = *inPlatform.mPersona;
    switch (inName) {
    case CL_PLATFORM_VERSION:
        return AnswerText(persona.mVersionText, inSize, outValue, outSize);
    case CL_PLATFORM_NAME:
        return AnswerText(persona.mPlatformName, inSize, outValue, outSize);
    case CL_PLATFORM_VENDOR:
        return AnswerText(persona.mVendorText, inSize, outValue, outSize);
    case CL_PLATFORM_EXTENSIONS: {
        cl_platform_id const real = inPlatform.mDevices.empty() ? nullptr : inPlatform.mDevices.front()->mRealPlatform;
        std::string const realText = RealText(Real().clGetPlatformInfo, real, CL_PLATFORM_EXTENSIONS);
        return AnswerText(Extensions(realText, persona.mPlatformExtensions), inSize, outValue, outSize);
    }
    default:
        return std::nullopt;
    }
}

std::optional<cl_int> PersonaDeviceInfo(LayerDevice const& inDevice, cl_device_info inName, size_t inSize,
                                        void* outValue, size_t* outSize)
{
    Persona const& persona = *inDevice.mPlatform->mPersona;
    switch (inName) {
    case CL_DEVICE_TYPE:
        return AnswerValue(inDevice.mPlatform->mProcessors ? cl_device_type{CL_DEVICE_TYPE_CPU}
                                                           : cl_device_type{CL_DEVICE_TYPE_GPU},
                           inSize, outValue, outSize);
    case CL_DEVICE_NAME:
        return AnswerText(std::string(persona.mDeviceName) + " (software)", inSize, outValue, outSize);
    case CL_DEVICE_VENDOR:
        return AnswerText(persona.mVendorText, inSize, outValue, outSize);
    case CL_DEVICE_VENDOR_ID:
        return AnswerValue(persona.mVendorId, inSize, outValue, outSize);
    case CL_DEVICE_VERSION:
        return AnswerText(persona.mVersionText, inSize, outValue, outSize);
    case CL_DEVICE_PLATFORM:
        return AnswerValue(reinterpret_cast<cl_platform_id>(inDevice.mPlatform), inSize, outValue, outSize);
    case CL_DEVICE_MAX_COMPUTE_UNITS:
        return AnswerValue(persona.mComputeUnits, inSize, outValue, outSize);
    case CL_DEVICE_MAX_CLOCK_FREQUENCY:
        return AnswerValue(persona.mClockMHz, inSize, outValue, outSize);
    case CL_DEVICE_HOST_UNIFIED_MEMORY:
        return AnswerValue(cl_bool{CL_FALSE}, inSize, outValue, outSize);
    case CL_DEVICE_IMAGE_PITCH_ALIGNMENT:
    case CL_DEVICE_IMAGE_BASE_ADDRESS_ALIGNMENT:
        return AnswerValue(persona.mPitchAlignment, inSize, outValue, outSize);
    case CL_DEVICE_EXTENSIONS:
        return AnswerText(DeviceExtensions(inDevice), inSize, outValue, outSize);
    default:
        return VendorDeviceInfo(inDevice, inName, inSize, outValue, outSize);
    }
}

} // namespace KorrinOpenCLLayer
