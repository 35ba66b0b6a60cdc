// Programs and kernels: the layer's device handles become the runtime's and back.

#include "Layer.h"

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

// Kernels are built with their argument information, which images over buffers need (ImagesOverBuffers.cpp).
std::string WithArgumentInfo(char const* inOptions)
{
    return std::string(inOptions ? inOptions : "") + " -cl-kernel-arg-info";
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
    return Real().clBuildProgram(program, num_devices, ListOrNull(real, device_list), WithArgumentInfo(options).c_str(),
                                 pfn_notify, user_data);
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
                                   WithArgumentInfo(options).c_str(), num_input_headers, input_headers,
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
