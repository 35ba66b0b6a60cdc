#pragma once
// Host memory of a Direct3D 12 device as the CPU reaches it: the host pool hands out buffer wrappers on
// the upload or readback heap, which are mapped for the CPU between MapData and UnmapData. Host memory
// cannot be registered. The device owns the manager and outlives it.

#include <Korrin/CommandQueue.h>

#include <qelcore/Allocator.h>

namespace KR {

class DirectXDeviceBufferManager : public qelcore::allocator::Allocated<DirectXDeviceBufferManager>,
                                   public DeviceBufferManager {
public:
    explicit DirectXDeviceBufferManager(Device* inDevice) : mDevice(inDevice) {}

    void* RegisterHostMemory(void*, u64) override { return nullptr; }
    i32 UnregisterHostMemory(void*) override { return kResult_Success; }
    // inBuffer is a DirectXResourceWrapper of the host pool; null for a device buffer or a refused map.
    void* MapData(void* inBuffer, u64 inBytes, EventPtr* outEvent, bool inBlocking) override;
    i32 UnmapData(void* inBuffer, void* inMapped, EventPtr* outEvent, bool inBlocking) override;
    void GetDevicePointer(void**) override {}

private:
    Device* mDevice;
};

} // namespace KR
