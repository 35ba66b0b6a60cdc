// Direct3D 11 interop of the software CUDA driver: the device of an adapter, and textures of the Windows
// stand-in registered, mapped as arrays and unmapped.
#include "CudaDriver.h"

#include <d3d11.h>
#include <dxgi1_4.h>

#include <WindowsStandIn/DriverQueries.h>
#include <WindowsStandIn/LiveObjects.h>

#include <cstdint>
#include <cstring>

namespace KR::Testing {
namespace {

// Each test starts from a small texture of known bits that SetUp creates on a device of the first
// adapter. The interop entry points are looked up by name once and called through one shared
// table, while copies, contexts and fault texts go through mDriver. A resource is registered,
// mapped, asked for its array, unmapped and unregistered in this order, and the tests check both
// this path and the errors for leaving it. Texels are reached from two sides, through the mapped
// array and in the texture's own storage, so a write on one side is checked on the other.
constexpr UINT kWidth = 5, kHeight = 3; // an odd width, so that texture rows are padded
constexpr unsigned kChannels = 4;

// The signatures are written out by hand and must match the driver's functions, since the cast in
// Entry checks nothing. Map and Unmap have the same type, so only the order of the initialisers in
// GetInterop keeps them apart.
struct Interop {
    CUresult (*GetDevice)(CUdevice*, IDXGIAdapter*);
    CUresult (*GetDevices)(unsigned*, CUdevice*, unsigned, ID3D11Device*, unsigned);
    CUresult (*Register)(CUgraphicsResource*, ID3D11Resource*, unsigned);
    CUresult (*Unregister)(CUgraphicsResource);
    CUresult (*Map)(unsigned, CUgraphicsResource*, CUstream);
    CUresult (*Unmap)(unsigned, CUgraphicsResource*, CUstream);
    CUresult (*MappedArray)(CUarray*, CUgraphicsResource, unsigned, unsigned);
    CUresult (*ArrayDescriptor)(CUDA_ARRAY3D_DESCRIPTOR*, CUarray);
};

// Function is the complete pointer type, as decltype of an Interop member gives it. It can't be
// deduced from the name, so callers have to spell it out.
template <class Function>
Function Entry(char const* inName)
{
    return reinterpret_cast<Function>(CudaDriver::Resolve(inName));
}

// The table is filled on the first call and shared from then on. Its initialisers go by position,
// so a new member needs its entry at the same place in the list.
Interop const& GetInterop()
{
    static Interop const sInterop{Entry<decltype(Interop::GetDevice)>("cuD3D11GetDevice"),
                                  Entry<decltype(Interop::GetDevices)>("cuD3D11GetDevices"),
                                  Entry<decltype(Interop::Register)>("cuGraphicsD3D11RegisterResource"),
                                  Entry<decltype(Interop::Unregister)>("cuGraphicsUnregisterResource"),
                                  Entry<decltype(Interop::Map)>("cuGraphicsMapResources"),
                                  Entry<decltype(Interop::Unmap)>("cuGraphicsUnmapResources"),
                                  Entry<decltype(Interop::MappedArray)>("cuGraphicsSubResourceGetMappedArray"),
                                  Entry<decltype(Interop::ArrayDescriptor)>("cuArray3DGetDescriptor_v2")};
    return sInterop;
}

// A distinct 16-bit value per texel and channel, as the texture's initial data and as expected.
std::uint16_t Texel(unsigned inX, unsigned inY, unsigned inChannel)
{
    // Row, column and channel each change a hex digit of their own: (4, 2, 3) gives 0x3C00 + 0x200
    // + 0x40 + 3 = 0x3E43. The top bit stays clear for the whole texture, so flipping it later
    // yields values that the initial data doesn't contain.
    return std::uint16_t(0x3C00 + inY * 0x100 + inX * 0x10 + inChannel);
}

// Holds one reference each to the adapter, the device and the texture. A test must unmap and
// unregister what it registers, or the texture's count doesn't reach zero in TearDown.
class CudaDriverInterop : public CudaDriverTest {
protected:
    void SetUp() override
    {
        CudaDriverTest::SetUp();
        IDXGIFactory4* factory = nullptr;
        ASSERT_EQ(CreateDXGIFactory2(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&factory)), S_OK);
        ASSERT_EQ(factory->EnumAdapters1(0, &mAdapter), S_OK);
        // EnumAdapters1 has given mAdapter a reference of its own, so the factory can go here.
        factory->Release();
        // Direct3D 11 accepts an explicit adapter only with D3D_DRIVER_TYPE_UNKNOWN; another
        // driver type makes the call fail.
        ASSERT_EQ(D3D11CreateDevice(mAdapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    &mDevice, nullptr, nullptr),
                  S_OK);
        std::vector<std::uint16_t> texels(kHeight * kWidth * kChannels);
        for (unsigned y = 0; y < kHeight; ++y)
            for (unsigned x = 0; x < kWidth; ++x)
                for (unsigned c = 0; c < kChannels; ++c)
                    texels[(y * kWidth + x) * kChannels + c] = Texel(x, y, c);
        // One mip level and one array slice, so 0, 0 is the only subresource there is to map. A
        // texel has four 16-bit channels, 8 bytes in all.
        D3D11_TEXTURE2D_DESC const desc{kWidth,
                                        kHeight,
                                        1,
                                        1,
                                        DXGI_FORMAT_R16G16B16A16_FLOAT,
                                        {1, 0},
                                        D3D11_USAGE_DEFAULT,
                                        D3D11_BIND_SHADER_RESOURCE,
                                        0,
                                        D3D11_RESOURCE_MISC_SHARED};
        // The initial rows are packed at 5 * 4 * 2 = 40 bytes, whatever row pitch the texture
        // itself uses.
        D3D11_SUBRESOURCE_DATA const data{texels.data(), kWidth * kChannels * 2, 0};
        ASSERT_EQ(mDevice->CreateTexture2D(&desc, &data, &mTexture), S_OK);
    }

    void TearDown() override
    {
        // TearDown runs even if an ASSERT ended SetUp early, so each of these pointers may still
        // be null.
        if (mTexture) {
            EXPECT_EQ(mTexture->Release(), 0u) << "no registration holds the texture any more";
        }
        if (mDevice)
            mDevice->Release();
        if (mAdapter)
            mAdapter->Release();
        CudaDriverTest::TearDown();
        // This comes after the three releases, as the adapter, device and texture would otherwise
        // count as left over.
        EXPECT_EQ(WindowsStandIn::GetLiveObjects(), mLiveBefore);
    }

    // The mapped array's texels, row after row without padding.
    std::vector<std::uint16_t> ReadArray(CUarray inArray)
    {
        // Texel never gives 0xFFFF, so a texel that the copy leaves out fails the comparison.
        std::vector<std::uint16_t> texels(kHeight * kWidth * kChannels, 0xFFFF);
        CUDA_MEMCPY3D copy{};
        copy.srcMemoryType = CU_MEMORYTYPE_ARRAY, copy.srcArray = inArray;
        copy.dstMemoryType = CU_MEMORYTYPE_HOST, copy.dstHost = texels.data(), copy.dstPitch = kWidth * kChannels * 2;
        copy.WidthInBytes = kWidth * kChannels * 2, copy.Height = kHeight, copy.Depth = 1;
        EXPECT_EQ(mDriver.cuMemcpy3D(&copy), CUDA_SUCCESS);
        return texels;
    }

    // The inverse of ReadArray: inTexels must hold all 5 * 3 * 4 = 60 values, packed in the order
    // ReadArray returns them.
    void WriteArray(CUarray inArray, std::vector<std::uint16_t> const& inTexels)
    {
        CUDA_MEMCPY3D copy{};
        copy.srcMemoryType = CU_MEMORYTYPE_HOST, copy.srcHost = inTexels.data(), copy.srcPitch = kWidth * kChannels * 2;
        copy.dstMemoryType = CU_MEMORYTYPE_ARRAY, copy.dstArray = inArray;
        copy.WidthInBytes = kWidth * kChannels * 2, copy.Height = kHeight, copy.Depth = 1;
        EXPECT_EQ(mDriver.cuMemcpy3D(&copy), CUDA_SUCCESS);
    }

    // The texture's own texels at (inX, inY), channel inChannel, as Direct3D 11 keeps them.
    std::uint16_t TextureTexel(unsigned inX, unsigned inY, unsigned inChannel)
    {
        WindowsStandIn::D3D11TextureStorage storage;
        // EXPECT, because a fatal ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(WindowsStandIn::GetD3D11TextureStorage(mTexture, storage));
        std::uint16_t value = 0;
        // Rows lie mRowPitch apart, not 40 bytes: (4, 2, 3) is at 2 * mRowPitch + (4 * 4 + 3) * 2,
        // which is byte 38 of the third row.
        std::memcpy(&value, storage.mData + inY * storage.mRowPitch + (inX * kChannels + inChannel) * 2, 2);
        return value;
    }

    // Changes the storage directly, without a Direct3D or CUDA call. A failed ASSERT leaves only
    // this function; the calling test goes on.
    void WriteTextureTexel(unsigned inX, unsigned inY, unsigned inChannel, std::uint16_t inValue)
    {
        WindowsStandIn::D3D11TextureStorage storage;
        ASSERT_TRUE(WindowsStandIn::GetD3D11TextureStorage(mTexture, storage));
        std::memcpy(storage.mData + inY * storage.mRowPitch + (inX * kChannels + inChannel) * 2, &inValue, 2);
    }

    Interop const& mInterop = GetInterop();
    // Taken while the fixture is constructed, before SetUp, so that whatever SetUp creates counts
    // as new.
    WindowsStandIn::LiveObjects const mLiveBefore = WindowsStandIn::GetLiveObjects();
    IDXGIAdapter1* mAdapter = nullptr;
    ID3D11Device* mDevice = nullptr;
    ID3D11Texture2D* mTexture = nullptr;
};

TEST_F(CudaDriverInterop, TheSystemAdapterAndItsDevicesDriveTheFirstDevice)
{
    // -1 is no device ordinal, so finding 0 afterwards shows that the call wrote its result.
    CUdevice device = -1;
    EXPECT_EQ(mInterop.GetDevice(&device, mAdapter), CUDA_SUCCESS);
    EXPECT_EQ(device, 0);
    unsigned count = 0;
    device = -1;
    EXPECT_EQ(mInterop.GetDevices(&count, &device, 1, mDevice, CU_D3D11_DEVICE_LIST_ALL), CUDA_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(device, 0);

    // An int has no virtual functions, so the driver must turn this pointer down without calling
    // through it.
    int stranger = 0;
    EXPECT_EQ(mInterop.GetDevice(&device, reinterpret_cast<IDXGIAdapter*>(&stranger)), CUDA_ERROR_NO_DEVICE);
    EXPECT_EQ(
        mInterop.GetDevices(&count, &device, 1, reinterpret_cast<ID3D11Device*>(&stranger), CU_D3D11_DEVICE_LIST_ALL),
        CUDA_ERROR_NO_DEVICE);
    // With a known adapter or device, a bad other argument gives INVALID_VALUE instead of
    // NO_DEVICE.
    EXPECT_EQ(mInterop.GetDevice(nullptr, mAdapter), CUDA_ERROR_INVALID_VALUE);
    EXPECT_EQ(mInterop.GetDevices(&count, &device, 1, mDevice, 7), CUDA_ERROR_INVALID_VALUE);
}

// The array is the texture's memory while mapped: what the Direct3D side writes then, as a decoder writes a
// texture that stays mapped, the array reads, and what CUDA writes the texture holds.
TEST_F(CudaDriverInterop, AMappedTextureIsAnArrayOverItsTexels)
{
    CUgraphicsResource resource = nullptr;
    std::size_t const liveBefore = mDriver.LiveObjects().size();
    ASSERT_EQ(mInterop.Register(&resource, mTexture, CU_GRAPHICS_REGISTER_FLAGS_NONE), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.LiveObjects().size(), liveBefore + 1) << "the registration is a live object";
    ASSERT_EQ(mInterop.Map(1, &resource, nullptr), CUDA_SUCCESS);
    CUarray array = nullptr;
    ASSERT_EQ(mInterop.MappedArray(&array, resource, 0, 0), CUDA_SUCCESS);
    CUDA_ARRAY3D_DESCRIPTOR descriptor{};
    ASSERT_EQ(mInterop.ArrayDescriptor(&descriptor, array), CUDA_SUCCESS);
    EXPECT_EQ(descriptor.Width, kWidth);
    EXPECT_EQ(descriptor.Height, kHeight);
    EXPECT_EQ(descriptor.Format, CU_AD_FORMAT_HALF);
    EXPECT_EQ(descriptor.NumChannels, kChannels);

    std::vector<std::uint16_t> texels = ReadArray(array);
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x)
            for (unsigned c = 0; c < kChannels; ++c)
                ASSERT_EQ(texels[(y * kWidth + x) * kChannels + c], Texel(x, y, c)) << x << "," << y << "," << c;

    // The last texel's last channel, element (2 * 5 + 4) * 4 + 3 = 59. The second ReadArray sees
    // it without a new Map, which a copy made at mapping time would not allow.
    WriteTextureTexel(4, 2, 3, 0x7777);
    EXPECT_EQ(ReadArray(array)[(2 * kWidth + 4) * kChannels + 3], 0x7777) << "written while mapped";
    // texels was read before the 0x7777 went in, so writing it back also replaces that value:
    // element 59 becomes 0x3E43 ^ 0x8000 = 0xBE43, and the loop below needs no exception for it.
    for (std::uint16_t& texel : texels)
        texel = std::uint16_t(texel ^ 0x8000);
    WriteArray(array, texels);
    EXPECT_EQ(mDriver.cuArrayDestroy(array), CUDA_ERROR_NOT_PERMITTED) << "the mapping owns its array";
    ASSERT_EQ(mInterop.Unmap(1, &resource, nullptr), CUDA_SUCCESS);
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x)
            for (unsigned c = 0; c < kChannels; ++c)
                ASSERT_EQ(TextureTexel(x, y, c), Texel(x, y, c) ^ 0x8000) << x << "," << y << "," << c;
    WindowsStandIn::D3D11TextureStorage storage;
    ASSERT_TRUE(WindowsStandIn::GetD3D11TextureStorage(mTexture, storage));
    // Byte 40 is the first one after the 40 bytes of texels in row 0; a copy that wrote too wide a
    // row would change it.
    EXPECT_EQ(storage.mData[kWidth * kChannels * 2], std::byte{0}) << "the row's padding stays untouched";
    EXPECT_EQ(mInterop.ArrayDescriptor(&descriptor, array), CUDA_ERROR_INVALID_HANDLE)
        << "the array lives only while the resource is mapped";

    // AddRef returns the new count, which makes the registration's reference visible: unmapping
    // has not dropped it. After this Release and Unregister only the test's own reference is left
    // for TearDown.
    EXPECT_EQ(mTexture->AddRef(), 3u) << "the test's, the registration's and this one";
    mTexture->Release();
    EXPECT_EQ(mInterop.Unregister(resource), CUDA_SUCCESS);
    EXPECT_EQ(mInterop.Unregister(resource), CUDA_ERROR_INVALID_HANDLE);
}

TEST_F(CudaDriverInterop, CallsOutOfOrderOrOnOtherObjectsAreRefused)
{
    CUgraphicsResource resource = nullptr;
    CUarray array = nullptr;
    // A live object of the wrong kind, to show that the driver looks at what it is given and not
    // just at whether it exists.
    auto* const device = reinterpret_cast<ID3D11Resource*>(mDevice);
    EXPECT_EQ(mInterop.Register(&resource, device, 0), CUDA_ERROR_INVALID_HANDLE) << "a device is no texture";
    EXPECT_EQ(mInterop.Register(&resource, mTexture, 0x100), CUDA_ERROR_INVALID_VALUE);
    EXPECT_EQ(mInterop.Register(nullptr, mTexture, 0), CUDA_ERROR_INVALID_VALUE);
    // The refused calls above must not have kept a reference to the texture, or TearDown would
    // find its count too high.
    ASSERT_EQ(mInterop.Register(&resource, mTexture, 0), CUDA_SUCCESS);

    // Registered but not yet mapped: there is no array to get and nothing to unmap. A count of 0
    // is refused as well and leaves the resource unmapped, so the Map after it succeeds.
    EXPECT_EQ(mInterop.MappedArray(&array, resource, 0, 0), CUDA_ERROR_NOT_MAPPED);
    EXPECT_EQ(mInterop.Unmap(1, &resource, nullptr), CUDA_ERROR_NOT_MAPPED);
    EXPECT_EQ(mInterop.Map(0, &resource, nullptr), CUDA_ERROR_INVALID_VALUE);
    ASSERT_EQ(mInterop.Map(1, &resource, nullptr), CUDA_SUCCESS);
    EXPECT_EQ(mInterop.Map(1, &resource, nullptr), CUDA_ERROR_ALREADY_MAPPED);
    // The array index comes first, then the mip level; the texture has one of each, so 1 is out of
    // range for both.
    EXPECT_EQ(mInterop.MappedArray(&array, resource, 1, 0), CUDA_ERROR_INVALID_VALUE);
    EXPECT_EQ(mInterop.MappedArray(&array, resource, 0, 1), CUDA_ERROR_INVALID_VALUE);
    EXPECT_EQ(mInterop.Unregister(resource), CUDA_ERROR_ALREADY_MAPPED) << "unmap first";

    // cuCtxCreate also makes the new context current, and the null stream belongs to the current
    // context. That is how the Unmap below reaches the resource from the wrong context.
    CUcontext other = nullptr;
    ASSERT_EQ(mDriver.cuCtxCreate(&other, 0, 0), CUDA_SUCCESS);
    EXPECT_EQ(mInterop.Unmap(1, &resource, nullptr), CUDA_ERROR_INVALID_CONTEXT) << "registered in another context";
    char fault[512] = {};
    mDriver.LastFault(fault, sizeof fault);
    // Position 0 means that the text begins with the name of the failing call; the handle's digits
    // vary from run to run and are left out of the comparison.
    EXPECT_EQ(std::string(fault).find("cuGraphicsUnmapResources: graphics resource 0x"), 0u) << fault;
    EXPECT_NE(std::string(fault).find(", not to the stream's context 0x"), std::string::npos) << fault;
    EXPECT_EQ(mDriver.cuCtxDestroy(other), CUDA_SUCCESS);
    // Destroying the other context doesn't leave a usable one to rely on, so the fixture's is set
    // explicitly. The Unmap after it succeeds only because the refused one left the resource
    // mapped.
    ASSERT_EQ(mDriver.cuCtxSetCurrent(mContext), CUDA_SUCCESS);

    EXPECT_EQ(mInterop.Unmap(1, &resource, nullptr), CUDA_SUCCESS);
    EXPECT_EQ(mInterop.Unregister(resource), CUDA_SUCCESS);
    EXPECT_EQ(mInterop.Map(1, &resource, nullptr), CUDA_ERROR_INVALID_HANDLE);
}

} // namespace
} // namespace KR::Testing
