// Initialisation, the driver version and the device queries.
#include "Driver.h"
#include "Memory.h"

#include <algorithm>
#include <cstring>
#include <thread>

using namespace KorrinCuda;

namespace {

constexpr int kDriverVersion = 12000; // 1000 * major + 10 * minor

// The value of an attribute for a device, or false for an attribute this driver does not know.
bool Attribute(CUdevice_attribute inAttribute, DeviceConfig const& inDevice, int& outValue)
{
    int const cores = int(std::max(1u, std::thread::hardware_concurrency()));
    struct Row {
        CUdevice_attribute mAttribute;
        int mValue;
    } const rows[] = {{CU_DEVICE_ATTRIBUTE_MAX_THREADS_PER_BLOCK, 1024},
                      {CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_X, 1024},
                      {CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_Y, 1024},
                      {CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_Z, 64},
                      {CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_X, 2147483647},
                      {CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_Y, 65535},
                      {CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_Z, 65535},
                      {CU_DEVICE_ATTRIBUTE_MAX_SHARED_MEMORY_PER_BLOCK, 48 * 1024},
                      {CU_DEVICE_ATTRIBUTE_TOTAL_CONSTANT_MEMORY, 64 * 1024},
                      {CU_DEVICE_ATTRIBUTE_WARP_SIZE, 32},
                      {CU_DEVICE_ATTRIBUTE_MAX_PITCH, 2147483647},
                      {CU_DEVICE_ATTRIBUTE_MAX_REGISTERS_PER_BLOCK, 65536},
                      {CU_DEVICE_ATTRIBUTE_CLOCK_RATE, 1000000}, // kHz
                      {CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT, int(kTextureAlignment)},
                      {CU_DEVICE_ATTRIBUTE_GPU_OVERLAP, 1},
                      {CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT, cores},
                      {CU_DEVICE_ATTRIBUTE_KERNEL_EXEC_TIMEOUT, 0},
                      {CU_DEVICE_ATTRIBUTE_INTEGRATED, 0},
                      {CU_DEVICE_ATTRIBUTE_CAN_MAP_HOST_MEMORY, 1},
                      {CU_DEVICE_ATTRIBUTE_COMPUTE_MODE, 0},
                      {CU_DEVICE_ATTRIBUTE_CONCURRENT_KERNELS, 1},
                      {CU_DEVICE_ATTRIBUTE_TCC_DRIVER, 0},
                      {CU_DEVICE_ATTRIBUTE_ASYNC_ENGINE_COUNT, 1},
                      {CU_DEVICE_ATTRIBUTE_UNIFIED_ADDRESSING, 1},
                      {CU_DEVICE_ATTRIBUTE_TEXTURE_PITCH_ALIGNMENT, 32},
                      {CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MAJOR, inDevice.mMajor},
                      {CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MINOR, inDevice.mMinor}};
    for (Row const& row : rows)
        if (row.mAttribute == inAttribute)
            return outValue = row.mValue, true;
    return false;
}

template <class Body>
CUresult WithDevice(CUdevice inDevice, Body&& inBody)
{
    DeviceConfig device;
    if (CUresult result = Driver::Get().CheckDevice(inDevice, &device))
        return result;
    return inBody(device);
}

} // namespace

KORRIN_CUDA_API CUresult cuInit(unsigned inFlags)
{
    return Call("cuInit", [&] { return inFlags != 0 ? CUDA_ERROR_INVALID_VALUE : Driver::Get().Init(); });
}

KORRIN_CUDA_API CUresult cuDriverGetVersion(int* outVersion)
{
    return Call("cuDriverGetVersion", [&] {
        if (outVersion == nullptr)
            return CUDA_ERROR_INVALID_VALUE;
        *outVersion = kDriverVersion;
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuDeviceGetCount(int* outCount)
{
    return Call("cuDeviceGetCount", [&] {
        if (outCount == nullptr)
            return CUDA_ERROR_INVALID_VALUE;
        *outCount = int(Driver::Get().Devices().size());
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuDeviceGet(CUdevice* outDevice, int inOrdinal)
{
    return Call("cuDeviceGet", [&] {
        if (outDevice == nullptr)
            return CUDA_ERROR_INVALID_VALUE;
        return WithDevice(inOrdinal, [&](DeviceConfig const&) { return *outDevice = inOrdinal, CUDA_SUCCESS; });
    });
}

KORRIN_CUDA_API CUresult cuDeviceGetName(char* outName, int inLength, CUdevice inDevice)
{
    return Call("cuDeviceGetName", [&] {
        return WithDevice(inDevice, [&](DeviceConfig const& inConfig) {
            if (outName == nullptr || inLength <= 0)
                return CUDA_ERROR_INVALID_VALUE;
            size_t length = std::min(inConfig.mName.size(), size_t(inLength) - 1);
            std::memcpy(outName, inConfig.mName.data(), length);
            outName[length] = '\0';
            return CUDA_SUCCESS;
        });
    });
}

KORRIN_CUDA_API CUresult cuDeviceComputeCapability(int* outMajor, int* outMinor, CUdevice inDevice)
{
    return Call("cuDeviceComputeCapability", [&] {
        return WithDevice(inDevice, [&](DeviceConfig const& inConfig) {
            if (outMajor == nullptr || outMinor == nullptr)
                return CUDA_ERROR_INVALID_VALUE;
            *outMajor = inConfig.mMajor;
            *outMinor = inConfig.mMinor;
            return CUDA_SUCCESS;
        });
    });
}

KORRIN_CUDA_API CUresult cuDeviceTotalMem_v2(size_t* outBytes, CUdevice inDevice)
{
    return Call("cuDeviceTotalMem", [&] {
        return WithDevice(inDevice, [&](DeviceConfig const& inConfig) {
            return outBytes == nullptr ? CUDA_ERROR_INVALID_VALUE : (*outBytes = inConfig.mMemory, CUDA_SUCCESS);
        });
    });
}

KORRIN_CUDA_API CUresult cuDeviceGetAttribute(int* outValue, CUdevice_attribute inAttribute, CUdevice inDevice)
{
    return Call("cuDeviceGetAttribute", [&] {
        return WithDevice(inDevice, [&](DeviceConfig const& inConfig) {
            if (outValue == nullptr || !Attribute(inAttribute, inConfig, *outValue))
                return CUDA_ERROR_INVALID_VALUE;
            return CUDA_SUCCESS;
        });
    });
}

// A software device has no adapter of its own; its LUID is made of its ordinal so that it matches none.
KORRIN_CUDA_API CUresult cuDeviceGetLuid(char* outLuid, unsigned* outNodeMask, CUdevice inDevice)
{
    return Call("cuDeviceGetLuid", [&] {
        return WithDevice(inDevice, [&](DeviceConfig const&) {
            if (outLuid == nullptr || outNodeMask == nullptr)
                return CUDA_ERROR_INVALID_VALUE;
            char const luid[8] = {'K', 'R', 'C', 'U', 'D', 'A', 0, char(inDevice)};
            std::memcpy(outLuid, luid, sizeof luid);
            *outNodeMask = 1;
            return CUDA_SUCCESS;
        });
    });
}
