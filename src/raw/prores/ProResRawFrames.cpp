// The per-frame operations of a debayer instance: the frame in with its colour parameters, and the
// debayered frame out into the shared texture (CUDA) or the caller's image (OpenCL). The transform is
// driven synchronously: one input, then one output request, per frame.

#include "raw/prores/ProResRawDebayer.h"

#include "core/config/Trace.h"
#include "core/modules/Stopwatch.h"

#include <mfapi.h>
#include <mferror.h>

namespace ProResRawUtils {
namespace {

constexpr char const* kCategory = "ProResRaw";
// The first attribute is read from the host's input sample, and the next two are written back onto
// that sample. The image attribute goes on the output sample instead.
constexpr GUID kFrameMetadataAttribute = {0x8C29E30B, 0xACD0, 0x43B4, {0xA1, 0x5E, 0x6A, 0x68, 0x18, 0xEC, 0x57, 0x4A}};
constexpr GUID kDebayerParametersAttribute = {
    0x7FA65029, 0x3717, 0x46F5, {0xB6, 0x16, 0x01, 0x69, 0xDB, 0x3A, 0xA0, 0xAC}};
constexpr GUID kPrimariesAttribute = {0x49EFE421, 0xD896, 0x4291, {0xAC, 0xD1, 0x59, 0x33, 0xED, 0x85, 0xF7, 0xC5}};
constexpr GUID kOpenCLImageAttribute = {0xA8591694, 0x1297, 0x4CAE, {0xBB, 0x84, 0xC5, 0xCF, 0xB4, 0xB9, 0x11, 0x0C}};
constexpr KR::u32 kLastPrimaries = 8;

// Stops the watch; its milliseconds.
double Elapsed(KR::Stopwatch& ioWatch)
{
    // The watch must be stopped before it is read, so each watch gives one measurement.
    ioWatch.Stop();
    return ioWatch.ElapsedMilliseconds();
}

void TraceOutputFailure(HRESULT inResult)
{
    // With one input submitted before each output request, this answer means that the transform
    // holds no frame to give. The general message follows for this failure too.
    if (inResult == MF_E_TRANSFORM_NEED_MORE_INPUT)
        KR_TRACE(kCategory, 6, "Debayer is asking more Input..Invalid State for Pro Res Raw " << KR::TraceEndl);
    KR_TRACE(kCategory, 6, "Debayer ProcessOutput failed " << KR::TraceEndl);
}

} // namespace

bool ProResRawDebayer::ProcessInput(IMFSample* inSample, FrameParameters const* inParameters)
{
    KR::Stopwatch watch;
    watch.Start();
    // The added reference is for the ComRef built below, so the host's own stays valid after the
    // call. A null sample passes through and is refused in DoProcessInputDebayer.
    if (inSample)
        inSample->AddRef();
    bool const submitted = DoProcessInputDebayer(ComRef<IMFSample>(inSample), inParameters);
    if (!submitted)
        KR_TRACE(kCategory, 6, "Debayer ProcessInput failed " << KR::TraceEndl);
    KR_TRACE(kCategory, 10, "Debayer Input Time Taken is " << Elapsed(watch) << " ms" << KR::TraceEndl);
    return submitted;
}

// Works on the host's sample in place: the metadata is read, converted with the caller's
// parameters and stored under a second attribute. Both attributes must be on the sample before it
// is submitted, as the transform receives nothing else with the frame. The parameters are
// dereferenced unchecked and must not be null.
bool ProResRawDebayer::DoProcessInputDebayer(ComRef<IMFSample> inSample, FrameParameters const* inParameters)
{
    std::array<KR::u8, kFrameMetadataBytes> metadata{};
    UINT32 length = 0;
    // The null test comes first and guards the call after it. GetBlob fails if the blob is larger
    // than the array; a shorter one leaves the remaining bytes zero.
    if (!inSample || inSample->GetBlob(kFrameMetadataAttribute, metadata.data(), kFrameMetadataBytes, &length) < 0) {
        KR_TRACE(kCategory, 6,
                 "DoProcessInputDebayer: GetBlob ProResRAW_DECODE_FRAME_METADATA_Attribute failed" << KR::TraceEndl);
        return false;
    }
    std::array<KR::u8, kDebayerParameterBytes> parameters{};
    ConvertFrameMetadata(metadata, *inParameters, parameters);
    if (inSample->SetBlob(kDebayerParametersAttribute, parameters.data(), kDebayerParameterBytes) < 0) {
        KR_TRACE(kCategory, 6,
                 "DoProcessInputDebayer: SetBlob ProResRAW_DECODE_FRAME_METADATA_Attribute failed" << KR::TraceEndl);
        return false;
    }
    KR::u32 const primaries = inParameters->mPrimaries;
    // A value of 1 is written as 0, and 2 to 8 are written unchanged. For 0 or 9 the attribute is
    // not touched and the frame is still submitted.
    if (primaries >= 1 && primaries <= kLastPrimaries &&
        inSample->SetUINT32(kPrimariesAttribute, primaries == 1 ? 0 : primaries) < 0) {
        KR_TRACE(kCategory, 6, "SetUINT32 MF_MT_VIDEO_PRIMARIES failed" << KR::TraceEndl);
        return false;
    }
    // The transform refuses input while it still holds an earlier frame; DropPendingFrame clears
    // that state.
    if (FAILED(mDecoder->ProcessInput(0, inSample.Get(), 0))) {
        KR_TRACE(kCategory, 6, "Debayer ProcessInput failed" << KR::TraceEndl);
        return false;
    }
    return true;
}

// The size comes from the last successful negotiation, so UpdateOutputMediaResolution has to
// precede this for a frame of a new size. On false the buffer may still be set but holds no new
// frame, so callers must go by the return value.
bool ProResRawDebayer::ProcessOutputCUDA(std::shared_ptr<DirectXCUDAMemoryBuffer>& outBuffer)
{
    KR::Stopwatch watch;
    watch.Start();
    bool written = false;
    if (GetSampleDirectXCUDA(outBuffer, {mOutputWidth, mOutputHeight})) {
        // The caller supplies the sample, which belongs to the shared buffer, so no copy is made
        // here after ProcessOutput.
        MFT_OUTPUT_DATA_BUFFER output{0, outBuffer->mSample.Get(), 0, nullptr};
        DWORD status = 0;
        HRESULT const hr = mDecoder->ProcessOutput(0, 1, &output, &status);
        written = hr >= 0;
        if (!written)
            TraceOutputFailure(hr);
    }
    KR_TRACE(kCategory, 10, "Debayer Output Time Taken is " << Elapsed(watch) << " ms" << KR::TraceEndl);
    return written;
}

std::shared_ptr<DirectXCUDAMemoryBuffer>&
ProResRawDebayer::GetSampleDirectXCUDA(std::shared_ptr<DirectXCUDAMemoryBuffer>& outBuffer,
                                       DecompressionInfo const& inSize)
{
    // Null when there is no cached buffer or it carries no size; both count as a mismatch and lead
    // to a new buffer.
    std::shared_ptr<DecompressionInfo> const made =
        mDirectXCUDAMemoryBuffer ? mDirectXCUDAMemoryBuffer->mDecompressionInfo : nullptr;
    // With 4096 x 2160 cached, another request for that size gets the same buffer and overwrites
    // the previous frame. A request for 2048 x 1080 replaces it.
    if (made && made->mWidth == inSize.mWidth && made->mHeight == inSize.mHeight) {
        outBuffer = mDirectXCUDAMemoryBuffer;
        return outBuffer;
    }
    if (mDirectXCUDAMemoryBuffer && mDecoder) {
        // The address is read while the cache still holds the old texture; the assignment further
        // down gives up that reference.
        ULONG_PTR const oldTexture = reinterpret_cast<ULONG_PTR>(mDirectXCUDAMemoryBuffer->mTexture.Get());
        if (HRESULT const hr = mDecoder->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, oldTexture); hr < 0)
            KR_TRACE(kCategory, 6,
                     "GetSampleDirectXCUDA: MFT_MESSAGE_COMMAND_FLUSH failed, hr = 0x" << Hex{hr} << KR::TraceEndl);
    }
    // Replaces only the cached reference: a caller still sharing the old buffer keeps it.
    mDirectXCUDAMemoryBuffer = std::make_shared<DirectXCUDAMemoryBuffer>();
    ComRef<ID3D11Device> device = mMFInitializer ? mMFInitializer->GetD3D11Device() : ComRef<ID3D11Device>();
    // On failure the cache is emptied, so the next call tries again. The caller then receives an
    // empty pointer, which ProcessOutputCUDA takes as no frame.
    if (!mDirectXCUDAMemoryBuffer->GetDirectXCUDAMemoryBuffer(inSize.mWidth, inSize.mHeight, std::move(device))) {
        KR_TRACE(kCategory, 6, "GetDirectXCUDAMemoryBuffer() initialization failed returning NULL" << KR::TraceEndl);
        mDirectXCUDAMemoryBuffer.reset();
    }
    outBuffer = mDirectXCUDAMemoryBuffer;
    return outBuffer;
}

bool ProResRawDebayer::ProcessOutputOpenCL(void* inImage)
{
    KR::Stopwatch watch;
    watch.Start();
    HRESULT const hr = GetSampleOpenCL(inImage);
    if (hr < 0)
        TraceOutputFailure(hr);
    KR_TRACE(kCategory, 10, "Debayer Output Time Taken is " << Elapsed(watch) << " ms" << KR::TraceEndl);
    // A sample that could not be prepared answers 0, but no frame was written into the image.
    return hr >= 0 && mOpenCLFrameWritten;
}

HRESULT ProResRawDebayer::GetSampleOpenCL(void* inImage)
{
    // Cleared before anything can return, so an early exit does not leave the previous frame's
    // true behind for ProcessOutputOpenCL.
    mOpenCLFrameWritten = false;
    ComRef<IMFSample> sample;
    MFTransform::CreateEmptySample(sample.OutTyped());
    if (!sample) {
        KR_TRACE(kCategory, 5, "GetSample: failed to create empty output sample" << KR::TraceEndl);
        return 0;
    }
    if (!inImage) {
        KR_TRACE(kCategory, 5, "OpenCL Texture is NULL" << KR::TraceEndl);
        return 0;
    }
    // The image travels as a plain 64-bit number in an attribute, which adds no reference to it.
    // The caller must keep the image alive until the output call is done.
    if (FAILED(sample->SetUINT64(kOpenCLImageAttribute, reinterpret_cast<UINT64>(inImage)))) {
        KR_TRACE(kCategory, 5, "Setting openCL Texture failed" << KR::TraceEndl);
        return 0;
    }
    MFT_OUTPUT_DATA_BUFFER output{0, sample.Get(), 0, nullptr};
    DWORD status = 0;
    HRESULT const hr = mDecoder->ProcessOutput(0, 1, &output, &status);
    if (hr < 0)
        KR_TRACE(kCategory, 5, "OpenCL ProcessOutput() failed" << KR::TraceEndl);
    // Set only here, after the transform has answered, which separates a real success from the
    // zero returned by the early exits.
    mOpenCLFrameWritten = hr >= 0;
    return hr;
}

// The flush makes the transform discard its held input. The initialised flag and the negotiated
// size are untouched, so the next frame can go in without another Initialize. A failure is only
// traced, and without a decoder there is nothing to drop.
void ProResRawDebayer::DropPendingFrame()
{
    if (!mDecoder)
        return;
    if (HRESULT const hr = mDecoder->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0); hr < 0)
        KR_TRACE(kCategory, 6,
                 "DropPendingFrame: MFT_MESSAGE_COMMAND_FLUSH failed, hr = 0x" << Hex{hr} << KR::TraceEndl);
}

} // namespace ProResRawUtils
