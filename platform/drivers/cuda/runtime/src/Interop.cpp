// Direct3D 11 interop, where the driver has it.
#include "Driver.h"

#include <cuda_d3d11_interop.h>

#define KR_RUNTIME_EXPORT extern "C" __attribute__((visibility("default")))

using namespace KorrinCudaRuntime;

KR_RUNTIME_EXPORT cudaError_t cudaD3D11GetDevice(int* outDevice, IDXGIAdapter* inAdapter)
{
    return Run([&](DriverEntries const& inDriver) {
        // The entry is an optional one: the driver can load without it, and the pointer then stays
        // null and must not be called.
        if (!inDriver.cuD3D11GetDevice)
            return cudaErrorNotSupported;
        return ToRuntimeError(inDriver.cuD3D11GetDevice(outDevice, inAdapter));
    });
}

KR_RUNTIME_EXPORT cudaError_t cudaGraphicsD3D11RegisterResource(cudaGraphicsResource_t* outResource,
                                                                ID3D11Resource* inResource, unsigned inFlags)
{
    return Run([&](DriverEntries const& inDriver) {
        if (!inDriver.cuGraphicsD3D11RegisterResource)
            return cudaErrorNotSupported;
        // The cast changes only the pointer's type, as the runtime's resource handle is the
        // driver's own; the driver writes it straight into the caller's variable.
        return ToRuntimeError(inDriver.cuGraphicsD3D11RegisterResource(
            reinterpret_cast<CUgraphicsResource*>(outResource), inResource, inFlags));
    });
}
