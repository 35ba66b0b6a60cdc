// Platforms and devices: one platform per configured vendor, each with every device of the runtime.

#include "Personas.h"

using namespace KorrinOpenCLLayer;

namespace {

std::vector<LayerDevice*> DevicesOfType(LayerPlatform const& inPlatform, cl_device_type inType)
{
    if (inType & (inPlatform.mProcessors ? CL_DEVICE_TYPE_CPU : CL_DEVICE_TYPE_GPU))
        return inPlatform.mDevices;
    if ((inType & CL_DEVICE_TYPE_DEFAULT) && !inPlatform.mDevices.empty())
        return {inPlatform.mDevices.front()};
    return {};
}

template <class Handle, class Wrapped>
cl_int AnswerHandles(std::vector<Wrapped*> const& inHandles, cl_uint inEntries, Handle* outHandles, cl_uint* outCount)
{
    if (outCount)
        *outCount = static_cast<cl_uint>(inHandles.size());
    for (std::size_t index = 0; outHandles && index < inHandles.size() && index < inEntries; ++index)
        outHandles[index] = reinterpret_cast<Handle>(inHandles[index]);
    return CL_SUCCESS;
}

} // namespace

extern "C" {

cl_int clGetPlatformIDs(cl_uint num_entries, cl_platform_id* platforms, cl_uint* num_platforms)
{
    std::vector<LayerPlatform*> const current = ReadConfiguration();
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    if ((num_entries == 0 && platforms) || (!platforms && !num_platforms))
        return CL_INVALID_VALUE;
    if (current.empty()) {
        if (num_platforms)
            *num_platforms = 0;
        return CL_PLATFORM_NOT_FOUND_KHR;
    }
    return AnswerHandles(current, num_entries, platforms, num_platforms);
}

cl_int clGetPlatformInfo(cl_platform_id platform, cl_platform_info param_name, size_t param_value_size,
                         void* param_value, size_t* param_value_size_ret)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    LayerPlatform const* const layerPlatform = FindPlatform(platform);
    if (!layerPlatform)
        return CL_INVALID_PLATFORM;
    if (auto const answer =
            PersonaPlatformInfo(*layerPlatform, param_name, param_value_size, param_value, param_value_size_ret))
        return *answer;
    if (layerPlatform->mDevices.empty())
        return CL_INVALID_VALUE;
    return Real().clGetPlatformInfo(layerPlatform->mDevices.front()->mRealPlatform, param_name, param_value_size,
                                    param_value, param_value_size_ret);
}

cl_int clGetDeviceIDs(cl_platform_id platform, cl_device_type device_type, cl_uint num_entries, cl_device_id* devices,
                      cl_uint* num_devices)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    LayerPlatform const* const layerPlatform = FindPlatform(platform);
    if (!layerPlatform)
        return CL_INVALID_PLATFORM;
    if (device_type == 0)
        return CL_INVALID_DEVICE_TYPE;
    if ((num_entries == 0 && devices) || (!devices && !num_devices))
        return CL_INVALID_VALUE;
    std::vector<LayerDevice*> const found = DevicesOfType(*layerPlatform, device_type);
    if (found.empty()) {
        if (num_devices)
            *num_devices = 0;
        return CL_DEVICE_NOT_FOUND;
    }
    return AnswerHandles(found, num_entries, devices, num_devices);
}

cl_int clGetDeviceInfo(cl_device_id device, cl_device_info param_name, size_t param_value_size, void* param_value,
                       size_t* param_value_size_ret)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    LayerDevice const* const layerDevice = FindDevice(device);
    if (!layerDevice)
        return CL_INVALID_DEVICE;
    if (auto const answer =
            PersonaDeviceInfo(*layerDevice, param_name, param_value_size, param_value, param_value_size_ret))
        return *answer;
    return Real().clGetDeviceInfo(layerDevice->mReal, param_name, param_value_size, param_value, param_value_size_ret);
}

// The vendors' GPUs are not partitioned.
cl_int clCreateSubDevices(cl_device_id in_device, cl_device_partition_property const*, cl_uint, cl_device_id*, cl_uint*)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    return FindDevice(in_device) ? CL_INVALID_VALUE : CL_INVALID_DEVICE;
}

// Devices of a platform are never created or destroyed: their references count nothing.
cl_int clRetainDevice(cl_device_id device)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    return FindDevice(device) ? CL_SUCCESS : CL_INVALID_DEVICE;
}

cl_int clReleaseDevice(cl_device_id device)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    return FindDevice(device) ? CL_SUCCESS : CL_INVALID_DEVICE;
}

cl_int clUnloadPlatformCompiler(cl_platform_id platform)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    LayerPlatform const* const layerPlatform = FindPlatform(platform);
    if (!layerPlatform)
        return CL_INVALID_PLATFORM;
    for (LayerDevice const* const device : layerPlatform->mDevices)
        Real().clUnloadPlatformCompiler(device->mRealPlatform);
    return CL_SUCCESS;
}

} // extern "C"
