// Direct3D 11 interop: the CUDA device of an adapter or a device, and 2-D textures registered with a context,
// mapped as arrays over the texture's own texels, as a card maps them. An unmap waits for the stream's work, so
// that what Direct3D does after it sees what CUDA wrote.
#include "Arrays.h"
#include "Contexts.h"

#include <d3d11.h>

#include <WindowsStandIn/DriverQueries.h>

using namespace KorrinCuda;

namespace {

constexpr CUdevice kAdapterDevice = 0; // the one adapter of the system drives the first device
constexpr unsigned kKnownRegisterFlags =
    CU_GRAPHICS_REGISTER_FLAGS_READ_ONLY | CU_GRAPHICS_REGISTER_FLAGS_WRITE_DISCARD |
    CU_GRAPHICS_REGISTER_FLAGS_SURFACE_LDST | CU_GRAPHICS_REGISTER_FLAGS_TEXTURE_GATHER;

// The array format of a texture format; false for one that arrays cannot hold.
bool ArrayFormat(unsigned inFormat, CUarray_format& outFormat, unsigned& outChannels)
{
    struct Row {
        DXGI_FORMAT mTexture;
        CUarray_format mArray;
        unsigned mChannels;
    } const rows[] = {{DXGI_FORMAT_R32G32B32A32_FLOAT, CU_AD_FORMAT_FLOAT, 4},
                      {DXGI_FORMAT_R16G16B16A16_FLOAT, CU_AD_FORMAT_HALF, 4},
                      {DXGI_FORMAT_R16G16B16A16_UINT, CU_AD_FORMAT_UNSIGNED_INT16, 4},
                      {DXGI_FORMAT_R32G32_FLOAT, CU_AD_FORMAT_FLOAT, 2},
                      {DXGI_FORMAT_R8G8B8A8_UNORM, CU_AD_FORMAT_UNSIGNED_INT8, 4},
                      {DXGI_FORMAT_B8G8R8A8_UNORM, CU_AD_FORMAT_UNSIGNED_INT8, 4},
                      {DXGI_FORMAT_R16G16_UNORM, CU_AD_FORMAT_UNSIGNED_INT16, 2},
                      {DXGI_FORMAT_R32_FLOAT, CU_AD_FORMAT_FLOAT, 1},
                      {DXGI_FORMAT_R8G8_UNORM, CU_AD_FORMAT_UNSIGNED_INT8, 2},
                      {DXGI_FORMAT_R8_UNORM, CU_AD_FORMAT_UNSIGNED_INT8, 1}};
    for (Row const& row : rows)
        if (unsigned(row.mTexture) == inFormat)
            return outFormat = row.mArray, outChannels = row.mChannels, true;
    return false;
}

// A registered texture. It holds a reference to the texture, so that its texels stay while it is registered and
// while an array of its mapping lives. Its flags are hints that change nothing here.
class GraphicsResource : public Object {
public:
    GraphicsResource(ID3D11Resource* inTexture, WindowsStandIn::D3D11TextureStorage const& inStorage,
                     CUDA_ARRAY3D_DESCRIPTOR const& inDescriptor)
        : mTexture(inTexture), mStorage(inStorage), mDescriptor(inDescriptor)
    {
        mTexture->AddRef();
    }
    ~GraphicsResource() override { mTexture->Release(); }
    std::string Describe() const override
    {
        return "graphics resource (Direct3D 11 texture " + std::to_string(mStorage.mWidth) + "x" +
               std::to_string(mStorage.mHeight) + ")";
    }

    CUDA_ARRAY3D_DESCRIPTOR const& Descriptor() const { return mDescriptor; }
    WindowsStandIn::D3D11TextureStorage const& Storage() const { return mStorage; }
    uintptr_t mMapped = 0; // the mapped array's handle, 0 while unmapped; guarded by sGraphicsMutex

private:
    ID3D11Resource* const mTexture;
    WindowsStandIn::D3D11TextureStorage const mStorage;
    CUDA_ARRAY3D_DESCRIPTOR const mDescriptor;
};

using GraphicsResourcePtr = std::shared_ptr<GraphicsResource>;

// Serialises the mapping state of every resource, so that one call maps all of its resources or none.
std::mutex sGraphicsMutex;

// The live resources of a call's list, all registered in the stream's context.
CUresult ResolveResources(char const* inEntry, unsigned inCount, CUgraphicsResource* inResources,
                          StreamPtr const& inStream, std::vector<GraphicsResourcePtr>& outResources)
{
    if (inCount == 0 || inResources == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    for (unsigned i = 0; i < inCount; ++i) {
        GraphicsResourcePtr resource = Find<GraphicsResource>(inResources[i]);
        if (resource == nullptr)
            return CUDA_ERROR_INVALID_HANDLE;
        if (resource->mContext != inStream->mContext)
            return RefuseOtherContext(inEntry, "graphics resource " + Hex(uintptr_t(inResources[i])),
                                      resource->mContext, "the stream's context", inStream->mContext,
                                      CUDA_ERROR_INVALID_CONTEXT);
        outResources.push_back(std::move(resource));
    }
    return CUDA_SUCCESS;
}

// Runs inChange on the resources of a map (inMapped false) or unmap call under sGraphicsMutex, once the stream
// and every resource are live, all in the stream's context and all in the state the call expects.
template <class Change>
CUresult ChangeMapping(unsigned inCount, CUgraphicsResource* inResources, CUstream inStream, bool inMapped,
                       Change&& inChange)
{
    StreamPtr stream;
    if (CUresult result = ResolveStream(inStream, stream))
        return result;
    std::lock_guard lock(sGraphicsMutex);
    std::vector<GraphicsResourcePtr> resources;
    if (CUresult result = ResolveResources(inMapped ? "cuGraphicsUnmapResources" : "cuGraphicsMapResources", inCount,
                                           inResources, stream, resources))
        return result;
    for (GraphicsResourcePtr const& resource : resources)
        if ((resource->mMapped != 0) != inMapped)
            return inMapped ? CUDA_ERROR_NOT_MAPPED : CUDA_ERROR_ALREADY_MAPPED;
    return inChange(stream, resources);
}

} // namespace

KORRIN_CUDA_API CUresult cuD3D11GetDevice(CUdevice* outDevice, IDXGIAdapter* inAdapter)
{
    return Call("cuD3D11GetDevice", [&] {
        if (outDevice == nullptr || inAdapter == nullptr)
            return CUDA_ERROR_INVALID_VALUE;
        if (!WindowsStandIn::IsLiveDXGIAdapter(inAdapter) || Driver::Get().CheckDevice(kAdapterDevice) != CUDA_SUCCESS)
            return CUDA_ERROR_NO_DEVICE;
        *outDevice = kAdapterDevice;
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuD3D11GetDevices(unsigned* outCount, CUdevice* outDevices, unsigned inCapacity,
                                           ID3D11Device* inDevice, CUd3d11DeviceList inList)
{
    return Call("cuD3D11GetDevices", [&] {
        if (outCount == nullptr || inDevice == nullptr || (outDevices == nullptr && inCapacity > 0) ||
            inList < CU_D3D11_DEVICE_LIST_ALL || inList > CU_D3D11_DEVICE_LIST_NEXT_FRAME)
            return CUDA_ERROR_INVALID_VALUE;
        if (!WindowsStandIn::IsLiveD3D11Device(inDevice) || Driver::Get().CheckDevice(kAdapterDevice) != CUDA_SUCCESS)
            return CUDA_ERROR_NO_DEVICE;
        *outCount = 1;
        if (inCapacity > 0)
            outDevices[0] = kAdapterDevice;
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuGraphicsD3D11RegisterResource(CUgraphicsResource* outResource, ID3D11Resource* inResource,
                                                         unsigned inFlags)
{
    return Call("cuGraphicsD3D11RegisterResource", [&] {
        ContextPtr context;
        if (CUresult result = CurrentContext(context))
            return result;
        if (outResource == nullptr || inResource == nullptr || (inFlags & ~kKnownRegisterFlags) != 0)
            return CUDA_ERROR_INVALID_VALUE;
        WindowsStandIn::D3D11TextureStorage storage;
        if (!WindowsStandIn::GetD3D11TextureStorage(inResource, storage))
            return CUDA_ERROR_INVALID_HANDLE;
        CUDA_ARRAY3D_DESCRIPTOR descriptor{storage.mWidth, storage.mHeight, 0, CU_AD_FORMAT_FLOAT, 0, 0};
        if (!ArrayFormat(storage.mFormat, descriptor.Format, descriptor.NumChannels))
            return CUDA_ERROR_INVALID_VALUE;
        auto resource = std::make_shared<GraphicsResource>(inResource, storage, descriptor);
        resource->mContext = context->Handle();
        *outResource = ToHandle<CUgraphicsResource>(Driver::Get().Add(resource));
        return CUDA_SUCCESS;
    });
}

// A mapped resource stays registered: unmap it first.
KORRIN_CUDA_API CUresult cuGraphicsUnregisterResource(CUgraphicsResource inResource)
{
    return Call("cuGraphicsUnregisterResource", [&] {
        std::lock_guard lock(sGraphicsMutex);
        GraphicsResourcePtr resource = Find<GraphicsResource>(inResource);
        if (resource == nullptr)
            return CUDA_ERROR_INVALID_HANDLE;
        if (resource->mMapped != 0)
            return CUDA_ERROR_ALREADY_MAPPED;
        Driver::Get().Remove(reinterpret_cast<uintptr_t>(inResource));
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuGraphicsMapResources(unsigned inCount, CUgraphicsResource* inResources, CUstream inStream)
{
    return Call("cuGraphicsMapResources", [&] {
        auto const map = [](StreamPtr const&, std::vector<GraphicsResourcePtr> const& inResolved) {
            for (GraphicsResourcePtr const& resource : inResolved) {
                WindowsStandIn::D3D11TextureStorage const& storage = resource->Storage();
                auto array =
                    std::make_shared<MappedArray>(resource->Descriptor(), storage.mData, storage.mRowPitch, resource);
                array->mContext = resource->mContext;
                resource->mMapped = Driver::Get().Add(array);
            }
            return CUDA_SUCCESS;
        };
        return ChangeMapping(inCount, inResources, inStream, false, map);
    });
}

KORRIN_CUDA_API CUresult cuGraphicsUnmapResources(unsigned inCount, CUgraphicsResource* inResources, CUstream inStream)
{
    return Call("cuGraphicsUnmapResources", [&] {
        auto const unmap = [](StreamPtr const& inResolvedStream, std::vector<GraphicsResourcePtr> const& inResolved) {
            CUresult const status = Enqueue(
                                        inResolvedStream, [](CUresult) { return CUDA_SUCCESS; }, true)
                                        ->Wait();
            for (GraphicsResourcePtr const& resource : inResolved) {
                Driver::Get().Remove(resource->mMapped);
                resource->mMapped = 0;
            }
            return status;
        };
        return ChangeMapping(inCount, inResources, inStream, true, unmap);
    });
}

KORRIN_CUDA_API CUresult cuGraphicsSubResourceGetMappedArray(CUarray* outArray, CUgraphicsResource inResource,
                                                             unsigned inArrayIndex, unsigned inMipLevel)
{
    return Call("cuGraphicsSubResourceGetMappedArray", [&] {
        std::lock_guard lock(sGraphicsMutex);
        GraphicsResourcePtr resource = Find<GraphicsResource>(inResource);
        if (resource == nullptr)
            return CUDA_ERROR_INVALID_HANDLE;
        if (outArray == nullptr || inArrayIndex != 0 || inMipLevel != 0)
            return CUDA_ERROR_INVALID_VALUE;
        if (resource->mMapped == 0)
            return CUDA_ERROR_NOT_MAPPED;
        *outArray = ToHandle<CUarray>(resource->mMapped);
        return CUDA_SUCCESS;
    });
}
