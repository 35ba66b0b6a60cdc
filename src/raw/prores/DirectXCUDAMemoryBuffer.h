#pragma once
// On a CUDA device the decoder transform writes each frame into a Direct3D 11 texture that it receives
// inside an output sample. A buffer bundles that texture, the sample that carries it and the texture's
// CUDA registration, which stays mapped for the buffer's whole life, so that a frame costs one hand-over
// of the sample and one copy out of the mapped array.

#include "raw/prores/ComSupport.h"

#include "cuda/CUDADriverApi.h"

#include <Korrin/Types.h>

#include <d3d11.h>
#include <mfobjects.h>

#include <memory>

namespace KR {

// One mapping of one registered graphics resource, on the default stream: mapped while it lives. The
// owner of the registration unregisters it, after the last mapping has gone.
class ScopedMapCUDAGraphicsResource {
public:
    ScopedMapCUDAGraphicsResource(CUgraphicsResource inResource, CUstream inStream);
    ~ScopedMapCUDAGraphicsResource();
    ScopedMapCUDAGraphicsResource(ScopedMapCUDAGraphicsResource const&) = delete;
    ScopedMapCUDAGraphicsResource& operator=(ScopedMapCUDAGraphicsResource const&) = delete;

    CUgraphicsResource GetResource() const { return mResource; }

private:
    CUstream mStream;
    CUgraphicsResource mResource;
};

} // namespace KR

namespace ProResRawUtils {

// The frame size a buffer was made for, in pixels.
struct DecompressionInfo {
    KR::u32 mWidth;
    KR::u32 mHeight;
};

class DirectXCUDAMemoryBuffer {
public:
    DirectXCUDAMemoryBuffer() = default;
    ~DirectXCUDAMemoryBuffer();
    DirectXCUDAMemoryBuffer(DirectXCUDAMemoryBuffer const&) = delete;
    DirectXCUDAMemoryBuffer& operator=(DirectXCUDAMemoryBuffer const&) = delete;

    // Makes the buffer complete: texture, sample, registration. On false the caller drops the buffer.
    bool GetDirectXCUDAMemoryBuffer(KR::u32 inWidth, KR::u32 inHeight, ComRef<ID3D11Device> inDevice);
    bool CreateDirectXTextureAndBindToIMFSample(KR::u32 inWidth, KR::u32 inHeight, ComRef<ID3D11Device> inDevice);
    bool RegisterDirectXCUDAMemoryBuffer();
    // Unmaps (with the last mapping), unregisters and releases whatever is present.
    void DeleteDirectXCUDAMemoryBuffer();

    ComRef<ID3D11Texture2D> mTexture;
    ComRef<IMFMediaBuffer> mSurfaceBuffer;
    ComRef<IMFSample> mSample; // what the transform receives
    std::shared_ptr<KR::ScopedMapCUDAGraphicsResource> mMappedResource;
    std::shared_ptr<DecompressionInfo> mDecompressionInfo; // set once the buffer is complete
};

} // namespace ProResRawUtils
