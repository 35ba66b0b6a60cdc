/*
 * Drives one Media Foundation decoder from its class identifier to the point where it can take
 * frames. SetParameters only stores the wishes; InitializeDecoder then creates the transform,
 * checks its streams, negotiates both media types and reads the buffer sizes, stopping at the
 * first failure. SendStartOfStream is a separate step that needs the created transform. The
 * methods share mDecoder, and those after CreateDecoder use it without a test, so their order
 * matters.
 */
#include "raw/prores/MFTransform.h"

#include "core/config/Trace.h"

#include <mfapi.h>
#include <objbase.h>

namespace ProResRawUtils {
namespace {

constexpr char const* kCategory = "ProResRaw";

} // namespace

void MFTransform::SetParameters(GUID const& inClassId, GUID const& inInputSubtype, GUID const& inOutputSubtype,
                                KR::u32 inInputWidth, KR::u32 inInputHeight, KR::u32 inOutputWidth,
                                KR::u32 inOutputHeight)
{
    // Nothing reaches an existing transform from here; the values count at the next
    // InitializeDecoder or type call.
    mDecoderClassId = inClassId;
    mInputSubtype = inInputSubtype;
    mOutputSubtype = inOutputSubtype;
    mInputWidth = inInputWidth;
    mInputHeight = inInputHeight;
    mOutputWidth = inOutputWidth;
    mOutputHeight = inOutputHeight;
}

bool MFTransform::InitializeDecoder()
{
    // Init comes first so that Media Foundation is set up before the transform is created. A
    // failure further down leaves mDecoder filled.
    if (!Init() || !CreateDecoder())
        return false;
    if (!GetStreamCount()) {
        KR_TRACE(kCategory, 6, "Stream count not correct for decoder" << KR::TraceEndl);
        return false;
    }
    if (!SetMediaTypes()) {
        KR_TRACE(kCategory, 6, "Setting Media Types returned error" << KR::TraceEndl);
        return false;
    }
    if (!GetBufferRequirements()) {
        KR_TRACE(kCategory, 6, "GetBufferRequirements returned error" << KR::TraceEndl);
        return false;
    }
    return true;
}

bool MFTransform::CreateDecoder()
{
    // Loads the decoder into this process. COM must already be initialised for the calling thread.
    HRESULT const hr =
        CoCreateInstance(mDecoderClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IMFTransform, mDecoder.Out());
    if (FAILED(hr)) {
        // Here showbase writes the "0x" that other traces spell out, as in 0x80040154. It is
        // switched off again so that later numbers keep their form.
        KR_TRACE(kCategory, 5,
                 "CoCreateInstance failed  " << std::showbase << Hex{hr} << std::noshowbase << KR::TraceEndl);
        return false;
    }
    return true;
}

bool MFTransform::GetStreamCount()
{
    DWORD inputs = 0;
    DWORD outputs = 0;
    if (FAILED(mDecoder->GetStreamCount(&inputs, &outputs))) {
        KR_TRACE(kCategory, 5, "Failed to get stream count" << KR::TraceEndl);
        return false;
    }
    // The other methods address stream 0 on both sides, so any other layout is refused.
    return inputs == 1 && outputs == 1;
}

bool MFTransform::SetInputType()
{
    ComRef<IMFMediaType> type;
    // The chain runs each step only if the one before it worked, and keeps the text of the first
    // that failed. A null pointer at the end means success.
    char const* failure = nullptr;
    if (FAILED(MFCreateMediaType(type.OutTyped())))
        failure = "Failed to create empty media type object  ";
    else if (FAILED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)))
        failure = "SetGUID for major type failed  ";
    else if (FAILED(type->SetGUID(MF_MT_SUBTYPE, mInputSubtype)))
        failure = "SetGUID for subtype failed  ";
    else if (FAILED(MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, mInputWidth, mInputHeight)))
        failure = "MFSetAttributeSize failed  ";
    else if (FAILED(mDecoder->SetInputType(0, type.Get(), 0)))
        failure = "Failed to set decoder's input type  ";
    if (failure)
        KR_TRACE(kCategory, 6, failure << KR::TraceEndl);
    return !failure;
}

bool MFTransform::SetOutputType()
{
    // Ends when a type is accepted or when the transform has no type left at this index, so a
    // rejected candidate just moves the walk on.
    for (DWORD index = 0;; ++index) {
        ComRef<IMFMediaType> type;
        if (FAILED(mDecoder->GetOutputAvailableType(0, index, type.OutTyped())) || !type) {
            KR_TRACE(kCategory, 6, "GUID was not found in GetOutputAvailableType() " << KR::TraceEndl);
            return false;
        }
        // The wanted subtype is written over the offered one, not compared with it; the type keeps
        // its other attributes. SetOutputType below then judges the altered type.
        if (FAILED(type->SetGUID(MF_MT_SUBTYPE, mOutputSubtype))) {
            KR_TRACE(kCategory, 6, "Failed to GetGUID() on GetOutputAvailableType()  " << index << KR::TraceEndl);
            continue;
        }
        // A failure here is only traced, and the type is still offered to the transform.
        if (FAILED(MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, mOutputWidth, mOutputHeight)))
            KR_TRACE(kCategory, 6, "MFGetAttributeSize failed to set width and height" << KR::TraceEndl);
        if (SUCCEEDED(mDecoder->SetOutputType(0, type.Get(), 0)))
            return true;
        KR_TRACE(kCategory, 6, "Failed to setoutputType" << KR::TraceEndl);
    }
}

// Input first, since a decoder commonly derives its list of output types from the input type. If
// the input is refused, the output is not tried.
bool MFTransform::SetMediaTypes() { return SetInputType() && SetOutputType(); }

bool MFTransform::GetBufferRequirements()
{
    MFT_INPUT_STREAM_INFO input{};
    if (FAILED(mDecoder->GetInputStreamInfo(0, &input))) {
        KR_TRACE(kCategory, 6, "Failed to get input stream info  " << KR::TraceEndl);
        return false;
    }
    KR_TRACE(kCategory, 10, "Min inputStreamInfo buffer size: " << input.cbSize << KR::TraceEndl);
    // An alignment demand is reported but does not fail the call; only the size is stored.
    if (input.cbAlignment > 0)
        KR_TRACE(kCategory, 6, "MFT requires input to be aligned" << KR::TraceEndl);
    mInputBufferSize = input.cbSize;
    MFT_OUTPUT_STREAM_INFO output{};
    if (FAILED(mDecoder->GetOutputStreamInfo(0, &output))) {
        KR_TRACE(kCategory, 6, "Failed to get output stream info" << KR::TraceEndl);
        return false;
    }
    KR_TRACE(kCategory, 6, "Min outputStreamInfo buffer size: " << output.cbSize << KR::TraceEndl);
    if (output.cbAlignment > 0)
        KR_TRACE(kCategory, 6, "MFT requires output to be aligned" << KR::TraceEndl);
    mOutputBufferSize = output.cbSize;
    return true;
}

bool MFTransform::SendStartOfStream()
{
    // The second message is sent only if the first was accepted. Both traces print the code in
    // decimal, so E_FAIL shows as -2147467259.
    if (HRESULT const hr = mDecoder->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0); FAILED(hr)) {
        KR_TRACE(kCategory, 10,
                 "ProcessMessage: MFT_MESSAGE_NOTIFY_START_OF_STREAM  failed, hr = " << hr << KR::TraceEndl);
        return false;
    }
    if (HRESULT const hr = mDecoder->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0); FAILED(hr)) {
        KR_TRACE(kCategory, 10,
                 "ProcessMessage: MFT_MESSAGE_NOTIFY_BEGIN_STREAMING  failed, hr = " << hr << KR::TraceEndl);
        return false;
    }
    return true;
}

void MFTransform::CreateEmptySample(IMFSample** outSample)
{
    // Callers look at the pointer, as no result is returned, so it is nulled on failure. On
    // success the caller owns the reference.
    if (FAILED(MFCreateSample(outSample))) {
        *outSample = nullptr;
        KR_TRACE(kCategory, 6, "MFCreateSample failed" << KR::TraceEndl);
    }
}

} // namespace ProResRawUtils
