#pragma once
// The runtime's Direct3D 11 calls. A driver without Direct3D 11 interop makes them report
// cudaErrorNotSupported.
#include "cuda_runtime_api.h"

struct IDXGIAdapter;
struct ID3D11Resource;

#ifdef __cplusplus
extern "C" {
#endif

cudaError_t CUDARTAPI cudaD3D11GetDevice(int* device, struct IDXGIAdapter* pAdapter);
// The resource is the driver's CUgraphicsResource.
cudaError_t CUDARTAPI cudaGraphicsD3D11RegisterResource(cudaGraphicsResource_t* resource,
                                                        struct ID3D11Resource* pD3DResource, unsigned int flags);

#ifdef __cplusplus
}
#endif
