// The ProRes RAW route of the dispatcher: the device's debayer instance turns the host's sample into four
// half floats per pixel, straight into the destination when it has that layout and no colour work is
// asked for, else into a buffer that is then converted into the destination.

#include "raw/prores/ProResRawDebayer.h"

#include "convert/dispatch/Converters.h"
#include "core/config/Trace.h"
#include "core/modules/Stopwatch.h"
#include "image/frame/Enumerations.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/PixelFormatConvert_Raw.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>
#include <Korrin/Transfers.h>

#include <cuda_runtime_api.h>

#include <boost/make_shared.hpp>

#include <climits>
#include <cstring>

namespace KR {
namespace {

constexpr char const* kCategory = "ProResRaw";
// What the decoder writes: four half floats per pixel. A destination in this same format can take
// the output without a conversion.
constexpr qelmediatypes::PixelFormat kWorkFormat = kPixelFormat_GPU_BGRX_4444_16f_Linear;
constexpr char kOperation[] = "KR::PixelFormatConvert_ProResRaw";
// Four channels of 2 bytes each.
constexpr u64 kWorkBytesPerPixel = 8;
constexpr u32 kFirstWideGamut = 2;
constexpr u32 kLastWideGamut = 8;

// The host's frame record: the four fields the conversion reads.
struct FrameRecord {
    // Borrowed from the host. The reads below reach up to byte 315, so the record must be at least
    // 316 bytes long.
    std::byte const* mRecord;

    u8 Bp64() const { return Read<u8>(280); }
    // The pointer is copied out without taking a reference; the host's record keeps the sample.
    IMFSample* Sample() const { return Read<IMFSample*>(288); }
    ProResRawUtils::FrameParameters Parameters() const { return {Read<float>(308), Read<u32>(312)}; }

    template <typename T>
    T Read(std::size_t inOffset) const
    {
        // Copied through memcpy because the record is raw bytes, with no promise of alignment or
        // of an object of type T at the offset.
        T value;
        std::memcpy(&value, mRecord + inOffset, sizeof(T));
        return value;
    }
};

// Wide gamuts are described as non-linear; BT.709 stays linear.
qelmediatypes::PixelFormat DecodedFormat(u32 inPrimaries)
{
    // Only the low byte decides: 2 and 8 give the non-linear format, 1 and 9 the linear one.
    u32 const code = inPrimaries & 0xFF;
    return code >= kFirstWideGamut && code <= kLastWideGamut ? kPixelFormat_GPU_BGRX_4444_16f : kWorkFormat;
}

// An image of the device pool behind a texture, given back to the pool with the texture.
class PooledImage : public TextureImpl {
public:
    explicit PooledImage(boost::shared_ptr<void> inImage) : mImage(std::move(inImage)) {}
    // Borrowed; the handle is good for as long as this object holds the image.
    void* GetPlatformHandle() override { return mImage.get(); }

private:
    boost::shared_ptr<void> mImage;
};

struct Working {
    // Either memory from the device's allocator or the caller's destination behind a deleter that
    // does nothing.
    boost::shared_ptr<void> mBuffer;
    int mRowBytes;
};

int FetchCUDA(ProResRawUtils::ProResRawDebayer& ioDebayer, Working const& inWorking, int inWidth, int inHeight)
{
    std::shared_ptr<ProResRawUtils::DirectXCUDAMemoryBuffer> buffer;
    // Three ways to have no picture: the decoder failed, gave no buffer, or gave one without a
    // CUDA mapping.
    if (!ioDebayer.ProcessOutputCUDA(buffer) || !buffer || !buffer->mMappedResource)
        return kResult_Failure;
    // An own share in the mapping, so the array stays mapped until the copy below has been issued.
    std::shared_ptr<ScopedMapCUDAGraphicsResource> const mapping = buffer->mMappedResource;
    CUarray array = nullptr;
    CUDADriverAPI.cuGraphicsSubResourceGetMappedArray(&array, mapping->GetResource(), 0, 0);
    // The width is in bytes and the pitch may be larger: 1920 pixels copy 15360 bytes per row, and
    // any padding in the buffer is left alone.
    cudaError_t const copied = cudaMemcpy2DFromArray(
        inWorking.mBuffer.get(), static_cast<std::size_t>(inWorking.mRowBytes),
        reinterpret_cast<cudaArray_const_t>(array), 0, 0, static_cast<std::size_t>(inWidth) * kWorkBytesPerPixel,
        static_cast<std::size_t>(inHeight), cudaMemcpyDeviceToDevice);
    return copied == cudaSuccess ? kResult_Success : kResult_Failure;
}

int FetchOpenCL(DevicePtr const& inDevice, ProResRawUtils::ProResRawDebayer& ioDebayer, Working const& inWorking,
                qelmediatypes::PixelFormat inDecoded, int inWidth, int inHeight)
{
    Texture texture;
    // Tries to lay a writable image over the working buffer, so that the decoder's output lands
    // there without a copy.
    bool const bound =
        BindTextureCommon(inDevice->mTextureHandler, inDevice, texture, inWorking.mBuffer.get(), 0, inWorking.mRowBytes,
                          inWidth, inHeight, 1, inDecoded, 1, kAccessMode_Write) >= 0;
    if (!bound) {
        KR_TRACE(kCategory, 5, " Texture Bind failed falling back " << TraceEndl);
        // Without such an image the decoder writes into a pooled one, which is copied into the
        // buffer further down. The kind of image changes, not the buffer that the caller reads.
        boost::shared_ptr<void> image = AllocateSharedDeviceImage(inDevice, inWidth, inHeight, kWorkFormat);
        if (!image)
            return kResult_OutOfMemory;
        texture.mImpl = boost::make_shared<PooledImage>(std::move(image));
    }
    if (!texture.mImpl || !ioDebayer.ProcessOutputOpenCL(texture.mImpl->GetPlatformHandle()))
        return kResult_Failure;
    if (!bound) {
        // Needed only on the fallback path. Just negative codes count as failure here.
        if (int const copied = CopyImageToBuffer(inDevice, texture, inWorking.mBuffer.get(), 0, inWorking.mRowBytes,
                                                 inDecoded, inWidth, inHeight, false, false);
            copied < 0)
            return copied;
    }
    Stopwatch compute;
    compute.Start();
    // Waits for the default queue before the texture goes out of scope and, on the fallback path,
    // its image returns to the pool. The buffer is read only after this function returns. The
    // stopwatch covers this wait alone.
    if (EventPtr const event = inDevice->mDefaultCommandQueue->RecordEvent())
        event->Wait();
    compute.Stop();
    KR_TRACE(kCategory, 10, "Debayer Compute Time Taken is " << compute.ElapsedMilliseconds() << " ms" << TraceEndl);
    return kResult_Success;
}

} // namespace

// Checks the arguments, picks the working buffer, feeds the sample to the device's debayer,
// fetches the picture and converts it if needed. inSrc points to the host's frame record, not to
// pixels, so the source pitch and format are left unnamed and unused.
int PixelFormatConvert_ProResRaw(DevicePtr const& inDevice, void const* inSrc, int, qelmediatypes::PixelFormat,
                                 void* outDest, int inDestPitch, qelmediatypes::PixelFormat inDestFormat, int inWidth,
                                 int inHeight, qelmediatypes::RenderQuality inQuality, RecycledMemoryPtr const&,
                                 ColorParamsPtr inColorConvertParams, qelcore::utility::Guid const& inColorParamsGuid)
{
    KR_TRACE(kCategory, 6, "PixelFormatConvert_ProResRaw Enter" << TraceEndl);
    Stopwatch overall;
    overall.Start();
    // Writing straight into the destination requires both: the decoder's own format, and no colour
    // parameters, which only the final conversion applies.
    bool const direct = inDestFormat == kWorkFormat && !inColorConvertParams;
    if (!inSrc || !outDest || !inDevice)
        return kResult_Failure;
    // An empty picture succeeds without touching anything. It also guarantees a height of at least
    // 1 for the divisions below.
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    if (i32 const refused = CheckDevice(inDevice, kOperation))
        return refused;
    if (i32 const refused = CheckEnumerated(kOperation, "quality", inQuality))
        return refused;
    // The decoder writes whole rows into the destination itself.
    if (direct)
        if (i32 const refused = CheckImage({inDevice, kOperation, kWorkFormat, {inWidth, inHeight}},
                                           ImageArgument{"destination", outDest, inDestPitch}))
            return refused;
    bool const cuda = inDevice->mFramework == kDeviceFramework_CUDA;
    if (!cuda && inDevice->mFramework != kDeviceFramework_OpenCL)
        return kResult_Failure; // no other framework has a route for the decoder's output
    // Rows aligned as the texture handler binds them, so that on OpenCL the decoder writes the buffer itself.
    u64 const alignment = inDevice->mTextureHandler->GetRowPixelAlignment(inDevice, kWorkFormat);
    // The alignment counts pixels, so it is turned into bytes before rounding up. Width 1921 with
    // alignment 64 needs 15368 bytes and gets 15872, which is 31 times 512. The value 1 stands for
    // no alignment.
    u64 const alignedPitch = alignment > 1 ? (u64(inWidth) * kWorkBytesPerPixel + alignment * kWorkBytesPerPixel - 1) /
                                                 (alignment * kWorkBytesPerPixel) * (alignment * kWorkBytesPerPixel)
                                           : 1;
    // The destination's own pitch on the direct path; otherwise the aligned pitch, or tightly
    // packed rows when no alignment is asked for.
    u64 const size = direct ? u64(inDestPitch) * u64(inHeight)
                            : (alignedPitch > 1 ? alignedPitch : u64(inWidth) * kWorkBytesPerPixel) * u64(inHeight);
    // Dividing by the height gives the row size back, and it must fit the int that carries it.
    // Packed rows pass up to 268435455 pixels; one more makes 2147483648 bytes and is refused.
    if (size / u64(inHeight) > u64(INT_MAX))
        return kResult_ArgumentOverflow;
    // The deleter that does nothing leaves the destination with its owner, while both paths can go
    // on using one type.
    Working working{direct ? boost::shared_ptr<void>(outDest, [](void*) {})
                           : AllocateSharedDeviceMemory(inDevice, size, 0),
                    static_cast<int>(size / u64(inHeight))};
    if (!working.mBuffer)
        return kResult_OutOfMemory;
    FrameRecord const record{static_cast<std::byte const*>(inSrc)};
    ProResRawUtils::FrameParameters const parameters = record.Parameters();
    qelmediatypes::PixelFormat const decoded = DecodedFormat(parameters.mPrimaries);
    std::shared_ptr<ProResRawUtils::ProResRawDebayer> const debayer = ProResRawUtils::GetProResRawDebayer(inDevice);
    // Initialised only if it is not yet so, at this frame's size. The update below is run for each
    // frame, so later changes of size or of the Bp64 byte arrive there.
    if (!debayer->IsInitialized() && !debayer->Initialize(u32(inWidth), u32(inHeight), inDevice))
        return kResult_Failure;
    // A frame that the decoder did not write leaves the buffer as it was: nothing is converted from it.
    if (!debayer->UpdateOutputMediaResolution(u32(inWidth), u32(inHeight), record.Bp64()) ||
        !debayer->ProcessInput(record.Sample(), &parameters))
        return kResult_Failure;
    int const fetched = cuda ? FetchCUDA(*debayer, working, inWidth, inHeight)
                             : FetchOpenCL(inDevice, *debayer, working, decoded, inWidth, inHeight);
    if (fetched != kResult_Success) {
        // A frame whose output could not be prepared is still held by the transform, which would refuse
        // every later frame.
        debayer->DropPendingFrame();
        return fetched;
    }
    // On the direct path the picture is already in place. Otherwise the source format is the
    // decoded one, so that the conversion knows whether the values are linear.
    int const result = direct ? kResult_Success
                              : PixelFormatConvert(inDevice, working.mBuffer.get(), working.mRowBytes, decoded, outDest,
                                                   inDestPitch, inDestFormat, inWidth, inHeight, inQuality, false, {},
                                                   inColorConvertParams, inColorParamsGuid);
    // Reached only when the fetch worked, so frames that stopped earlier leave no exit trace. The
    // time includes the conversion, whatever its result.
    overall.Stop();
    KR_TRACE(kCategory, 6,
             "PixelFormatConvert_ProResRaw Exit , Time Taken " << overall.ElapsedMilliseconds() << " ms" << TraceEndl);
    return result;
}

bool ProResRawDebayerTest(int inWidth, int inHeight, DevicePtr const& inDevice)
{
    std::shared_ptr<ProResRawUtils::ProResRawDebayer> const debayer = ProResRawUtils::GetProResRawDebayer(inDevice);
    // More than a query: success leaves the device's instance initialised at the given size, and
    // an instance that is already initialised answers true without looking at the size.
    return debayer->IsInitialized() || debayer->Initialize(u32(inWidth), u32(inHeight), inDevice);
}

void TerminatePixelFormatConvert_ProResRaw() { ProResRawUtils::TerminateProResRawDebayers(); }

} // namespace KR
