#pragma once
// Host memory made visible to a CUDA device: page-locked in place, its device address given on request.
// Registered memory needs no mapping. The device owns the manager and outlives it.

#include <Korrin/CommandQueue.h>

#include <qelcore/Allocator.h>

namespace KR {

class CUDADeviceBufferManager : public qelcore::allocator::Allocated<CUDADeviceBufferManager>,
                                public DeviceBufferManager {
public:
    explicit CUDADeviceBufferManager(Device* inDevice) : mDevice(inDevice) {}

    // The host address itself as the handle, or null.
    void* RegisterHostMemory(void* inHostMemory, u64 inBytes) override;
    // kResult_Failure for any failure of the driver.
    i32 UnregisterHostMemory(void* inHandle) override;
    void* MapData(void*, u64, EventPtr*, bool) override { return nullptr; }
    i32 UnmapData(void*, void*, EventPtr*, bool) override { return kResult_Success; }
    // Replaces the host address by its device address, or by null when the memory is not registered.
    void GetDevicePointer(void** ioPointer) override;

private:
    Device* mDevice;
};

} // namespace KR
