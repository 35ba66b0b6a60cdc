// Contexts, command queues and buffers: the layer's device handles become the runtime's, and the
// vendors' context properties and buffer flags are checked and then left out.

#include "Interop.h"

using namespace KorrinOpenCLLayer;

namespace {

constexpr cl_mem_flags kAMDPersistentMemory = 1 << 6; // CL_MEM_USE_PERSISTENT_MEM_AMD

cl_context CreateContext(cl_context_properties const* inProperties, cl_uint inCount, cl_device_id const* inDevices,
                         void(CL_CALLBACK* inNotify)(char const*, void const*, size_t, void*), void* inUserData,
                         cl_int* outError)
{
    std::vector<cl_context_properties> properties;
    LayerPlatform const* platform = nullptr;
    if (cl_int const error = ReadContextProperties(inProperties, properties, &platform); error != CL_SUCCESS)
        return Refuse<cl_context>(error, outError);
    std::vector<cl_device_id> real;
    if (inCount == 0 || !inDevices)
        return Refuse<cl_context>(CL_INVALID_VALUE, outError);
    if (!UnwrapDevices(inCount, inDevices, real, &platform))
        return Refuse<cl_context>(CL_INVALID_DEVICE, outError);
    if (cl_int const error = CheckInteropProperties(*platform, properties); error != CL_SUCCESS)
        return Refuse<cl_context>(error, outError);
    cl_context_properties const realProperties[] = {
        CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(FindDevice(inDevices[0])->mRealPlatform), 0};
    cl_context const context =
        Real().clCreateContext(realProperties, inCount, real.data(), inNotify, inUserData, outError);
    if (context)
        RecordContext(context, platform, properties);
    return context;
}

cl_device_id RealDevice(cl_device_id inDevice)
{
    LayerDevice const* const device = FindDevice(inDevice);
    return device ? device->mReal : nullptr;
}

} // namespace

cl_int KorrinOpenCLLayer::TranslateDeviceList(cl_context inContext, size_t inSize, void* ioValue, size_t inAnswered)
{
    LayerPlatform const* const platform = PlatformOfContext(inContext);
    if (!platform)
        return CL_INVALID_CONTEXT;
    auto* const devices = static_cast<cl_device_id*>(ioValue);
    for (std::size_t index = 0; ioValue && index < std::min(inSize, inAnswered) / sizeof(cl_device_id); ++index) {
        LayerDevice* const device = FindDeviceOf(platform, devices[index]);
        if (!device)
            return CL_INVALID_CONTEXT;
        devices[index] = reinterpret_cast<cl_device_id>(device);
    }
    return CL_SUCCESS;
}

extern "C" {

cl_context clCreateContext(cl_context_properties const* properties, cl_uint num_devices, cl_device_id const* devices,
                           void(CL_CALLBACK* pfn_notify)(char const*, void const*, size_t, void*), void* user_data,
                           cl_int* errcode_ret)
{
    if (Failing(__func__))
        return Refuse<cl_context>(CL_OUT_OF_RESOURCES, errcode_ret);
    return CreateContext(properties, num_devices, devices, pfn_notify, user_data, errcode_ret);
}

cl_context clCreateContextFromType(cl_context_properties const* properties, cl_device_type device_type,
                                   void(CL_CALLBACK* pfn_notify)(char const*, void const*, size_t, void*),
                                   void* user_data, cl_int* errcode_ret)
{
    if (Failing(__func__))
        return Refuse<cl_context>(CL_OUT_OF_RESOURCES, errcode_ret);
    std::vector<cl_context_properties> ignored;
    LayerPlatform const* platform = nullptr;
    if (cl_int const error = ReadContextProperties(properties, ignored, &platform); error != CL_SUCCESS)
        return Refuse<cl_context>(error, errcode_ret);
    if (!platform) {
        std::vector<LayerPlatform*> const current = CurrentPlatforms();
        platform = current.empty() ? nullptr : current.front();
    }
    bool const wanted = (device_type & (CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_DEFAULT)) != 0;
    if (!platform || platform->mDevices.empty() || !wanted)
        return Refuse<cl_context>(CL_DEVICE_NOT_FOUND, errcode_ret);
    std::vector<cl_device_id> devices;
    for (LayerDevice* const device : platform->mDevices)
        devices.push_back(reinterpret_cast<cl_device_id>(device));
    return CreateContext(properties, static_cast<cl_uint>(devices.size()), devices.data(), pfn_notify, user_data,
                         errcode_ret);
}

cl_int clGetContextInfo(cl_context context, cl_context_info param_name, size_t param_value_size, void* param_value,
                        size_t* param_value_size_ret)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    if (param_name == CL_CONTEXT_PROPERTIES && PlatformOfContext(context)) {
        std::vector<cl_context_properties> const properties = PropertiesOfContext(context);
        return AnswerBytes(properties.data(), properties.size() * sizeof(cl_context_properties), param_value_size,
                           param_value, param_value_size_ret);
    }
    size_t answered = 0;
    cl_int const result = Real().clGetContextInfo(context, param_name, param_value_size, param_value, &answered);
    if (param_value_size_ret)
        *param_value_size_ret = answered;
    if (result != CL_SUCCESS || param_name != CL_CONTEXT_DEVICES)
        return result;
    return TranslateDeviceList(context, param_value_size, param_value, answered);
}

cl_command_queue clCreateCommandQueue(cl_context context, cl_device_id device, cl_command_queue_properties properties,
                                      cl_int* errcode_ret)
{
    if (Failing(__func__))
        return Refuse<cl_command_queue>(CL_OUT_OF_RESOURCES, errcode_ret);
    if (!RealDevice(device))
        return Refuse<cl_command_queue>(CL_INVALID_DEVICE, errcode_ret);
    return Real().clCreateCommandQueue(context, RealDevice(device), properties, errcode_ret);
}

cl_command_queue clCreateCommandQueueWithProperties(cl_context context, cl_device_id device,
                                                    cl_queue_properties const* properties, cl_int* errcode_ret)
{
    if (Failing(__func__))
        return Refuse<cl_command_queue>(CL_OUT_OF_RESOURCES, errcode_ret);
    if (!RealDevice(device))
        return Refuse<cl_command_queue>(CL_INVALID_DEVICE, errcode_ret);
    return Real().clCreateCommandQueueWithProperties(context, RealDevice(device), properties, errcode_ret);
}

cl_int clGetCommandQueueInfo(cl_command_queue command_queue, cl_command_queue_info param_name, size_t param_value_size,
                             void* param_value, size_t* param_value_size_ret)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    size_t answered = 0;
    cl_int const result =
        Real().clGetCommandQueueInfo(command_queue, param_name, param_value_size, param_value, &answered);
    if (param_value_size_ret)
        *param_value_size_ret = answered;
    if (result != CL_SUCCESS || param_name != CL_QUEUE_DEVICE)
        return result;
    cl_context context = nullptr;
    Real().clGetCommandQueueInfo(command_queue, CL_QUEUE_CONTEXT, sizeof(context), &context, nullptr);
    return TranslateDeviceList(context, param_value_size, param_value, answered);
}

cl_mem clCreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void* host_ptr, cl_int* errcode_ret)
{
    if (Failing(__func__))
        return Refuse<cl_mem>(CL_OUT_OF_RESOURCES, errcode_ret);
    LayerPlatform const* const platform = PlatformOfContext(context);
    Vendor const vendor = platform ? platform->mPersona->mVendor : Vendor::kNVIDIA;
    if (((flags & CL_MEM_FORCE_HOST_MEMORY_INTEL) && vendor != Vendor::kIntel) ||
        ((flags & kAMDPersistentMemory) && vendor != Vendor::kAMD))
        return Refuse<cl_mem>(CL_INVALID_VALUE, errcode_ret);
    cl_mem_flags const realFlags = flags & ~(CL_MEM_FORCE_HOST_MEMORY_INTEL | kAMDPersistentMemory);
    return Real().clCreateBuffer(context, realFlags, size, host_ptr, errcode_ret);
}

} // extern "C"
