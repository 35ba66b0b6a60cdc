/*
 * Loads texture references from CUDA modules and binds device memory to them. Loading leaves
 * either a fully configured reference or 0 in the texture's mNativeHandle, and a bind refuses a
 * handle of 0, so loading comes first. A depth below 2 binds the caller's memory in place, with an
 * aligned base and a texel offset; a greater depth copies the data into a pooled 3-D array that
 * the texture then owns. The format helpers choose the element type and channel count of the
 * linear binding.
 */
#include "cuda/CUDATextureHandler.h"

#include "core/config/Trace.h"
#include "cuda/CUDAResults.h"

#include <Korrin/MemoryManager.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <boost/make_shared.hpp>

#include <cstdint>

namespace KR {
namespace {

namespace properties = qelmediatypes::properties;

// The texture's own object when it has an array.
class CUDATextureImage : public TextureImpl {
public:
    explicit CUDATextureImage(boost::shared_ptr<void> inArray) : mArray(std::move(inArray)) {}
    void* GetPlatformHandle() override { return mArray.get(); }

private:
    // Keeps the array out of the pool while the texture uses it; the deleter set at allocation
    // gives it back.
    boost::shared_ptr<void> mArray;
};

CUtexref Reference(Texture const& inTexture)
{
    return reinterpret_cast<CUtexref>(static_cast<std::uintptr_t>(inTexture.mNativeHandle));
}

i32 BindResult(CUresult inResult) { return inResult == CUDA_SUCCESS ? kResult_Success : MapCUDAResult(inResult); }

unsigned ChannelBytes(CUarray_format inFormat)
{
    switch (inFormat) {
    case CU_AD_FORMAT_UNSIGNED_INT8:
        return 1;
    case CU_AD_FORMAT_UNSIGNED_INT16:
    case CU_AD_FORMAT_HALF:
        return 2;
    // 32-bit integer and float elements end here, the only other formats that
    // GetCUDATextureArrayFormat returns.
    default:
        return 4;
    }
}

int DeviceAttribute(DevicePtr const& inDevice, CUdevice_attribute inAttribute)
{
    // Stays 1 if the driver writes no value, so that every address and pitch then counts as
    // aligned and the remainder by the alignment stays defined.
    int value = 1;
    auto const device = static_cast<CUdevice>(reinterpret_cast<std::intptr_t>(inDevice->GetDeviceHandle()));
    CUDADriverAPI.cuDeviceGetAttribute(&value, inAttribute, device);
    return value;
}

i32 BindLinear(DevicePtr const& inDevice, Texture& ioTexture, void const* inData, int inOffset, int inPitch,
               int inWidth, int inHeight, qelmediatypes::PixelFormat inFormat, int inChannels)
{
    // The rows of a pitched texture start on the device's pitch alignment, whatever a pixel's size.
    if (int const pitchAlignment = DeviceAttribute(inDevice, CU_DEVICE_ATTRIBUTE_TEXTURE_PITCH_ALIGNMENT);
        pitchAlignment > 1 && inPitch % pitchAlignment != 0) {
        KR_TRACE("Korrin", 0,
                 "KR::BindTexture: refused the pitch of " << inPitch << " bytes, which is no multiple of the device's "
                                                          << "texture pitch alignment of " << pitchAlignment << " bytes"
                                                          << TraceEndl);
        return kResult_Failure;
    }
    u64 const alignment = inDevice->mTextureHandler->GetBaseAddressAlignment(inDevice);
    // The offset is widened with its sign first, so that -16 moves the address back by 16 bytes
    // when the unsigned sum wraps.
    u64 const address = reinterpret_cast<std::uintptr_t>(inData) + static_cast<u64>(static_cast<i64>(inOffset));
    // With an alignment of 256, address 4160 gives base 4096 and a distance of 64 bytes. Four
    // float channels make a texel of 16 bytes, so mOffset becomes 4 and a width of 100 is declared
    // as 104.
    u64 const base = address - address % alignment;
    CUDA_ARRAY_DESCRIPTOR descriptor{};
    descriptor.Format = GetCUDATextureArrayFormat(inFormat);
    descriptor.NumChannels = GetCUDATextureChannels(inFormat, inChannels);
    u64 const texelBytes = ChannelBytes(descriptor.Format) * descriptor.NumChannels;
    // The shift can only be expressed in whole texels: a distance of 8 bytes with 16-byte texels
    // is refused.
    if ((address - base) % texelBytes != 0)
        return kResult_Failure;
    auto const misalignment = static_cast<u32>((address - base) / texelBytes);
    ioTexture.mOffset = misalignment;
    descriptor.Width = static_cast<std::size_t>(inWidth) + misalignment;
    descriptor.Height = static_cast<std::size_t>(inHeight);
    return BindResult(
        CUDADriverAPI.cuTexRefSetAddress2D(Reference(ioTexture), &descriptor, base, static_cast<std::size_t>(inPitch)));
}

// A 3-D array of the device's device pool, given back to the pool when the last owner lets go; empty when
// refused.
boost::shared_ptr<void> AllocateSharedDeviceImage3D(DevicePtr const& inDevice, int inWidth, int inHeight, int inDepth,
                                                    qelmediatypes::PixelFormat inFormat)
{
    MemoryManagerPtr const manager = inDevice->mDeviceMemoryManager;
    void* const array = manager ? manager->AllocateImage3D(inWidth, inHeight, inDepth, inFormat, nullptr) : nullptr;
    if (!array)
        return {};
    return boost::shared_ptr<void>(
        array, MakeMemoryReleaseDeleter(&MemoryManager::Release, manager, boost::placeholders::_1, EventPtr()));
}

} // namespace

CUarray_format GetCUDATextureArrayFormat(qelmediatypes::PixelFormat inFormat)
{
    u32 const depth = qelmediatypes::DepthCode(inFormat);
    // Floats are settled before the switch because the depth alone cannot tell a 16-bit half from
    // a 16-bit integer.
    if (qelmediatypes::IsFloat(inFormat))
        return depth == qelmediatypes::kChannelBitDepth_16 ? CU_AD_FORMAT_HALF : CU_AD_FORMAT_FLOAT;
    switch (depth) {
    case qelmediatypes::kChannelBitDepth_8:
        return CU_AD_FORMAT_UNSIGNED_INT8;
    case qelmediatypes::kChannelBitDepth_10:
    case qelmediatypes::kChannelBitDepth_15: // stored in 16 bits, as the pools' arrays hold it
    case qelmediatypes::kChannelBitDepth_16:
        return CU_AD_FORMAT_UNSIGNED_INT16;
    case qelmediatypes::kChannelBitDepth_32:
        return CU_AD_FORMAT_UNSIGNED_INT32;
    default:
        return CU_AD_FORMAT_FLOAT;
    }
}

unsigned GetCUDATextureChannels(qelmediatypes::PixelFormat inFormat, int inChannels)
{
    if (inChannels != 0)
        return static_cast<unsigned>(inChannels);
    // A bi-planar format's interleaved chroma plane is read as pairs, as on OpenCL; its luma plane is bound
    // with a count of 1.
    if (inFormat == kPixelFormat_GPU_UV_32f || qelmediatypes::IsBiPlanar(inFormat))
        return 2;
    return qelmediatypes::SamplingLayout(inFormat) != 0 ? 1 : 4;
}

u32 CUDATextureHandler::GetBaseAddressAlignment(DevicePtr const& inDevice)
{
    return static_cast<u32>(DeviceAttribute(inDevice, CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT));
}

void CUDATextureHandler::LoadTextureImpl(DevicePtr const& inDevice, Texture& outTexture, char const* inModuleName,
                                         char const* inTextureName, int inAddressMode, int inFilterMode)
{
    auto const module = static_cast<CUmodule>(inDevice->FindModule(inModuleName));
    CUtexref reference = nullptr;
    if (module && CUDADriverAPI.cuModuleGetTexRef(&reference, module, inTextureName) != CUDA_SUCCESS)
        reference = nullptr;
    // The mode is set for all three dimensions, since the same reference may later be bound as 2-D
    // or 3-D. The first failure clears reference, which ends the loop, skips the filter step and
    // stores 0 below. Both mode numbers are cast unchanged, so they have to be the driver's own
    // values.
    for (int dimension = 0; dimension < 3 && reference; ++dimension)
        if (CUDADriverAPI.cuTexRefSetAddressMode(reference, dimension, static_cast<CUaddress_mode>(inAddressMode)) !=
            CUDA_SUCCESS)
            reference = nullptr;
    if (reference &&
        CUDADriverAPI.cuTexRefSetFilterMode(reference, static_cast<CUfilter_mode>(inFilterMode)) != CUDA_SUCCESS)
        reference = nullptr;
    outTexture.mNativeHandle = reinterpret_cast<std::uintptr_t>(reference);
}

i32 CUDATextureHandler::BindImpl(DevicePtr const& inDevice, Texture& ioTexture, void const* inData, int inOffset,
                                 int inPitch, int inWidth, int inHeight, int inDepth,
                                 qelmediatypes::PixelFormat inFormat, int inChannels, AccessMode)
{
    if (!Reference(ioTexture))
        return kResult_OutOfMemory;
    if (inDepth < 2)
        return BindLinear(inDevice, ioTexture, inData, inOffset, inPitch, inWidth, inHeight, inFormat, inChannels);
    boost::shared_ptr<void> array = AllocateSharedDeviceImage3D(inDevice, inWidth, inHeight, inDepth, inFormat);
    if (!array)
        return kResult_OutOfMemory;
    // The raw handle is read before the move below empties array.
    auto const handle = static_cast<CUarray>(array.get());
    // The texture takes ownership before the copy, so the array outlives this call and stays valid
    // for the reference bound to it. When the copy fails, the texture still holds it.
    ioTexture.mImpl = boost::make_shared<CUDATextureImage>(std::move(array));
    // Straight through the queue, as the image copy of the transfers does: a backend stays below them.
    if (!inDevice->mDefaultCommandQueue)
        return kResult_Failure;
    // A nonzero result goes back unchanged, before the reference is pointed at an array that lacks
    // its data.
    if (i32 const copied = inDevice->mDefaultCommandQueue->CopyBufferToTexture(inData, inOffset, inPitch, inFormat,
                                                                               handle, inWidth, inHeight, inDepth))
        return copied;
    // The flag makes the reference take its format from the array, so inChannels plays no part in
    // a 3-D bind.
    return BindResult(CUDADriverAPI.cuTexRefSetArray(Reference(ioTexture), handle, CU_TRSA_OVERRIDE_FORMAT));
}

} // namespace KR
