/*
 * Gives a decoded frame one piece of GPU memory with two views: a Direct3D 11 texture inside a
 * Media Foundation sample for the decoder, and a mapped CUDA resource for the reader.
 * GetDirectXCUDAMemoryBuffer runs the steps in their needed order, since the sample wraps the
 * texture and CUDA can register only a texture that exists. A failed step leaves the earlier
 * objects in their members, and DeleteDirectXCUDAMemoryBuffer, which the destructor also runs,
 * releases whatever is there.
 */
#include "raw/prores/DirectXCUDAMemoryBuffer.h"

#include "raw/prores/MFTransform.h"

#include "core/config/Trace.h"

#include <cuda_d3d11_interop.h>

#include <mfapi.h>

namespace KR {

ScopedMapCUDAGraphicsResource::ScopedMapCUDAGraphicsResource(CUgraphicsResource inResource, CUstream inStream)
    : mStream(inStream), mResource(inResource)
{
    // The call takes an array of handles, so the address of the one member serves as an array of
    // length one.
    CUDADriverAPI.cuGraphicsMapResources(1, &mResource, mStream);
}

ScopedMapCUDAGraphicsResource::~ScopedMapCUDAGraphicsResource()
{
    CUDADriverAPI.cuGraphicsUnmapResources(1, &mResource, mStream);
}

} // namespace KR

namespace ProResRawUtils {
namespace {

constexpr char const* kCategory = "ProResRaw";

} // namespace

DirectXCUDAMemoryBuffer::~DirectXCUDAMemoryBuffer() { DeleteDirectXCUDAMemoryBuffer(); }

bool DirectXCUDAMemoryBuffer::GetDirectXCUDAMemoryBuffer(KR::u32 inWidth, KR::u32 inHeight,
                                                         ComRef<ID3D11Device> inDevice)
{
    if (!CreateDirectXTextureAndBindToIMFSample(inWidth, inHeight, std::move(inDevice)) ||
        !RegisterDirectXCUDAMemoryBuffer())
        return false;
    // Set last, so a buffer with this field filled has passed both steps above.
    mDecompressionInfo = std::make_shared<DecompressionInfo>(DecompressionInfo{inWidth, inHeight});
    return true;
}

bool DirectXCUDAMemoryBuffer::CreateDirectXTextureAndBindToIMFSample(KR::u32 inWidth, KR::u32 inHeight,
                                                                     ComRef<ID3D11Device> inDevice)
{
    KR_TRACE(kCategory, 10, "CreateDirectXTextureAndBindToIMFSample Enter" << KR::TraceEndl);
    // One mip level, one slice, no multisampling and no CPU access. Four half floats make 8 bytes
    // per pixel, the size the CUDA copy in PixelFormatConvert_ProResRaw.cpp counts with.
    D3D11_TEXTURE2D_DESC const desc{inWidth,
                                    inHeight,
                                    1,
                                    1,
                                    DXGI_FORMAT_R16G16B16A16_FLOAT,
                                    {1, 0},
                                    D3D11_USAGE_DEFAULT,
                                    D3D11_BIND_SHADER_RESOURCE,
                                    0,
                                    D3D11_RESOURCE_MISC_SHARED};
    // A texture that could not be made fails as the surface buffer over it does.
    if (inDevice)
        inDevice->CreateTexture2D(&desc, nullptr, mTexture.OutTyped());
    if (!mTexture ||
        FAILED(MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, mTexture.Get(), 0, FALSE, mSurfaceBuffer.OutTyped()))) {
        KR_TRACE(kCategory, 6, "Failed to create MFCreateDXGISurfaceBuffer" << KR::TraceEndl);
        return false;
    }
    // The call has no result code; an empty mSample is the sign of failure.
    MFTransform::CreateEmptySample(mSample.OutTyped());
    if (!mSample) {
        KR_TRACE(kCategory, 6, "GetSample: failed to create empty output sample" << KR::TraceEndl);
        return false;
    }
    if (FAILED(mSample->AddBuffer(mSurfaceBuffer.Get()))) {
        KR_TRACE(kCategory, 6, "Failed to add empty buffer to sample" << KR::TraceEndl);
        return false;
    }
    return true;
}

bool DirectXCUDAMemoryBuffer::RegisterDirectXCUDAMemoryBuffer()
{
    cudaGraphicsResource_t resource = nullptr;
    if (cudaGraphicsD3D11RegisterResource(&resource, mTexture.Get(), 0) != cudaSuccess) {
        KR_TRACE(kCategory, 6, "cudaGraphicsD3D11RegisterResource Failed" << KR::TraceEndl);
        return false;
    }
    // The driver API accepts the runtime's resource handle after a cast. The null stream is the
    // default one.
    mMappedResource = std::make_shared<KR::ScopedMapCUDAGraphicsResource>(
        reinterpret_cast<KR::CUgraphicsResource>(resource), nullptr);
    return true;
}

void DirectXCUDAMemoryBuffer::DeleteDirectXCUDAMemoryBuffer()
{
    KR_TRACE(kCategory, 10, "DeleteDirectXCUDAMemoryBuffer Enter" << KR::TraceEndl);
    if (mMappedResource) {
        // Read before the reset, because the handle is kept nowhere else and is still needed to
        // unregister.
        KR::CUgraphicsResource const resource = mMappedResource->GetResource();
        mMappedResource.reset(); // the last mapping unmaps
        KR::CUDADriverAPI.cuGraphicsUnregisterResource(resource);
    }
    // From the outer holder to the inner one, after CUDA has let go of the texture. Members
    // already empty make a second call harmless.
    mSample.Reset();
    mSurfaceBuffer.Reset();
    mTexture.Reset();
    mDecompressionInfo.reset();
}

} // namespace ProResRawUtils
