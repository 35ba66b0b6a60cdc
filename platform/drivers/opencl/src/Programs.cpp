// Programs and kernels: the layer's device handles become the runtime's and back.

#include "Layer.h"

#include <algorithm>
#include <cctype>

using namespace KorrinOpenCLLayer;

namespace {

// A device list that may be empty; false when a handle is not a current device.
bool UnwrapOptional(cl_uint inCount, cl_device_id const* inDevices, std::vector<cl_device_id>& outReal)
{
    return UnwrapDevices(inCount, inDevices, outReal);
}

cl_device_id const* ListOrNull(std::vector<cl_device_id> const& inReal, cl_device_id const* inGiven)
{
    return inGiven ? inReal.data() : nullptr;
}

// The runtime's answer of CL_DEVICE_OPENCL_C_ALL_VERSIONS, which it has from OpenCL 3.0 on: the OpenCL C
// versions that its compiler takes, as cl_name_version records.
constexpr cl_device_info kAllOpenCLCVersions = 0x1066;
constexpr std::size_t kVersionNameBytes = 64;
constexpr unsigned kVersionPatchBits = 12;

struct NameVersion {
    cl_uint mVersion; // major << 22 | minor << 12 | patch
    char mName[kVersionNameBytes];
};

constexpr cl_uint MajorMinor(cl_uint inMajor, cl_uint inMinor) { return inMajor << 10 | inMinor; }

// Whether the compiler takes OpenCL C inVersion (MajorMinor) for every device; false where it cannot say.
bool CompilesOpenCLC(std::vector<cl_device_id> const& inReal, cl_uint inVersion)
{
    for (cl_device_id const device : inReal) {
        size_t bytes = 0;
        if (Real().clGetDeviceInfo(device, kAllOpenCLCVersions, 0, nullptr, &bytes) != CL_SUCCESS)
            return false;
        std::vector<NameVersion> versions(bytes / sizeof(NameVersion));
        if (Real().clGetDeviceInfo(device, kAllOpenCLCVersions, versions.size() * sizeof(NameVersion), versions.data(),
                                   nullptr) != CL_SUCCESS)
            return false;
        if (std::none_of(versions.begin(), versions.end(), [&](NameVersion const& inEntry) {
                return inEntry.mVersion >> kVersionPatchBits == inVersion;
            }))
            return false;
    }
    return !inReal.empty();
}

// The runtime's devices a build applies to: those given, else all of the program's.
std::vector<cl_device_id> BuiltFor(cl_program inProgram, std::vector<cl_device_id> const& inGiven)
{
    if (!inGiven.empty())
        return inGiven;
    size_t bytes = 0;
    if (Real().clGetProgramInfo(inProgram, CL_PROGRAM_DEVICES, 0, nullptr, &bytes) != CL_SUCCESS)
        return {};
    std::vector<cl_device_id> devices(bytes / sizeof(cl_device_id));
    if (Real().clGetProgramInfo(inProgram, CL_PROGRAM_DEVICES, bytes, devices.data(), nullptr) != CL_SUCCESS)
        return {};
    return devices;
}

// The position of inWord as a whole word of inOptions, else npos.
std::size_t FindWord(std::string const& inOptions, std::string const& inWord)
{
    auto const blank = [&](std::size_t inAt) { return std::isspace(static_cast<unsigned char>(inOptions[inAt])); };
    for (std::size_t at = inOptions.find(inWord); at != std::string::npos; at = inOptions.find(inWord, at + 1)) {
        std::size_t const end = at + inWord.size();
        if ((at == 0 || blank(at - 1)) && (end == inOptions.size() || blank(end)))
            return at;
    }
    return std::string::npos;
}

// What the runtime builds with. Kernels are built with their argument information, which images over
// buffers need (ImagesOverBuffers.cpp). The devices are OpenCL 2.0 devices, so they take programs for
// OpenCL C 2.0; a compiler that lacks that version but has 3.0, which is 2.0's language with 2.0's
// additions made optional, builds them as 3.0.
std::string RuntimeOptions(char const* inOptions, cl_program inProgram, std::vector<cl_device_id> const& inReal)
{
    static std::string const kOpenCLC20 = "-cl-std=CL2.0";
    static std::string const kOpenCLC30 = "-cl-std=CL3.0";
    std::string options = std::string(inOptions ? inOptions : "") + " -cl-kernel-arg-info";
    std::size_t const version = FindWord(options, kOpenCLC20);
    if (version == std::string::npos)
        return options;
    std::vector<cl_device_id> const devices = BuiltFor(inProgram, inReal);
    if (!CompilesOpenCLC(devices, MajorMinor(2, 0)) && CompilesOpenCLC(devices, MajorMinor(3, 0)))
        options.replace(version, kOpenCLC20.size(), kOpenCLC30);
    return options;
}

} // namespace

extern "C" {

cl_program clCreateProgramWithBinary(cl_context context, cl_uint num_devices, cl_device_id const* device_list,
                                     size_t const* lengths, unsigned char const** binaries, cl_int* binary_status,
                                     cl_int* errcode_ret)
{
    if (Failing(__func__))
        return Refuse<cl_program>(CL_OUT_OF_RESOURCES, errcode_ret);
    std::vector<cl_device_id> real;
    if (!UnwrapOptional(num_devices, device_list, real))
        return Refuse<cl_program>(CL_INVALID_DEVICE, errcode_ret);
    return Real().clCreateProgramWithBinary(context, num_devices, ListOrNull(real, device_list), lengths, binaries,
                                            binary_status, errcode_ret);
}

cl_program clCreateProgramWithBuiltInKernels(cl_context context, cl_uint num_devices, cl_device_id const* device_list,
                                             char const* kernel_names, cl_int* errcode_ret)
{
    if (Failing(__func__))
        return Refuse<cl_program>(CL_OUT_OF_RESOURCES, errcode_ret);
    std::vector<cl_device_id> real;
    if (!UnwrapOptional(num_devices, device_list, real))
        return Refuse<cl_program>(CL_INVALID_DEVICE, errcode_ret);
    return Real().clCreateProgramWithBuiltInKernels(context, num_devices, ListOrNull(real, device_list), kernel_names,
                                                    errcode_ret);
}

cl_int clBuildProgram(cl_program program, cl_uint num_devices, cl_device_id const* device_list, char const* options,
                      void(CL_CALLBACK* pfn_notify)(cl_program, void*), void* user_data)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    std::vector<cl_device_id> real;
    if (!UnwrapOptional(num_devices, device_list, real))
        return CL_INVALID_DEVICE;
    return Real().clBuildProgram(program, num_devices, ListOrNull(real, device_list),
                                 RuntimeOptions(options, program, real).c_str(), pfn_notify, user_data);
}

cl_int clCompileProgram(cl_program program, cl_uint num_devices, cl_device_id const* device_list, char const* options,
                        cl_uint num_input_headers, cl_program const* input_headers, char const** header_include_names,
                        void(CL_CALLBACK* pfn_notify)(cl_program, void*), void* user_data)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    std::vector<cl_device_id> real;
    if (!UnwrapOptional(num_devices, device_list, real))
        return CL_INVALID_DEVICE;
    return Real().clCompileProgram(program, num_devices, ListOrNull(real, device_list),
                                   RuntimeOptions(options, program, real).c_str(), num_input_headers, input_headers,
                                   header_include_names, pfn_notify, user_data);
}

cl_program clLinkProgram(cl_context context, cl_uint num_devices, cl_device_id const* device_list, char const* options,
                         cl_uint num_input_programs, cl_program const* input_programs,
                         void(CL_CALLBACK* pfn_notify)(cl_program, void*), void* user_data, cl_int* errcode_ret)
{
    if (Failing(__func__))
        return Refuse<cl_program>(CL_OUT_OF_RESOURCES, errcode_ret);
    std::vector<cl_device_id> real;
    if (!UnwrapOptional(num_devices, device_list, real))
        return Refuse<cl_program>(CL_INVALID_DEVICE, errcode_ret);
    return Real().clLinkProgram(context, num_devices, ListOrNull(real, device_list), options, num_input_programs,
                                input_programs, pfn_notify, user_data, errcode_ret);
}

cl_int clGetProgramInfo(cl_program program, cl_program_info param_name, size_t param_value_size, void* param_value,
                        size_t* param_value_size_ret)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    size_t answered = 0;
    cl_int const result = Real().clGetProgramInfo(program, param_name, param_value_size, param_value, &answered);
    if (param_value_size_ret)
        *param_value_size_ret = answered;
    if (result != CL_SUCCESS || param_name != CL_PROGRAM_DEVICES)
        return result;
    cl_context context = nullptr;
    Real().clGetProgramInfo(program, CL_PROGRAM_CONTEXT, sizeof(context), &context, nullptr);
    return TranslateDeviceList(context, param_value_size, param_value, answered);
}

cl_int clGetProgramBuildInfo(cl_program program, cl_device_id device, cl_program_build_info param_name,
                             size_t param_value_size, void* param_value, size_t* param_value_size_ret)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    LayerDevice const* const layerDevice = FindDevice(device);
    if (!layerDevice)
        return CL_INVALID_DEVICE;
    return Real().clGetProgramBuildInfo(program, layerDevice->mReal, param_name, param_value_size, param_value,
                                        param_value_size_ret);
}

cl_int clGetKernelWorkGroupInfo(cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info param_name,
                                size_t param_value_size, void* param_value, size_t* param_value_size_ret)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    LayerDevice const* const layerDevice = device ? FindDevice(device) : nullptr;
    if (device && !layerDevice)
        return CL_INVALID_DEVICE;
    return Real().clGetKernelWorkGroupInfo(kernel, layerDevice ? layerDevice->mReal : nullptr, param_name,
                                           param_value_size, param_value, param_value_size_ret);
}

} // extern "C"
