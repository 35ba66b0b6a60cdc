#pragma once
// Host memory made visible to an OpenCL device as cl_mem buffers, and mapping of host-accessible buffers on the
// device's default queue. The device owns it and outlives it.

#include <Korrin/CommandQueue.h>

#include "opencl/OpenCLApi.h"

#include <qelcore/Allocator.h>

namespace KR {

class OpenCLDeviceBufferManager : public qelcore::allocator::Allocated<OpenCLDeviceBufferManager>,
                                  public DeviceBufferManager {
public:
    explicit OpenCLDeviceBufferManager(Device* inDevice) : mDevice(inDevice) {}

    // A cl_mem over the caller's memory (which must outlive it), or null.
    void* RegisterHostMemory(void* inHostMemory, u64 inBytes) override;
    i32 UnregisterHostMemory(void* inBuffer) override;
    // Maps the first inBytes for reading and writing. Not blocking: *outEvent receives the map's event and the
    // pointer may be touched only once it has completed; blocking leaves *outEvent alone.
    void* MapData(void* inBuffer, u64 inBytes, EventPtr* outEvent, bool inBlocking) override;
    // Not blocking: *outEvent receives the unmap's event. Blocking hands out nothing: later work on the
    // in-order queue runs after the unmap.
    i32 UnmapData(void* inBuffer, void* inMapped, EventPtr* outEvent, bool inBlocking) override;
    void GetDevicePointer(void**) override {}

private:
    cl_command_queue Queue() const;

    Device* mDevice;
};

} // namespace KR
