#pragma once
// The decoder transform, as a debayer instance drives it: created from its class identifier, checked for
// one input and one output stream, given its input and output media types, asked for its buffer sizes
// and started. Operations answer true on success; every failure is traced where it happens.
//
// Abstract, without a virtual destructor: an instance is always destroyed through its derived type.

#include "raw/prores/ComSupport.h"

#include <Korrin/Types.h>

#include <mftransform.h>

namespace ProResRawUtils {

class MFTransform {
public:
    // Ends the stream and drops the instance's Direct3D state.
    virtual void Terminate() = 0;
    // Makes the instance's Media Foundation set-up when it has none; whether Media Foundation started.
    virtual bool Init() = 0;

    void SetParameters(GUID const& inClassId, GUID const& inInputSubtype, GUID const& inOutputSubtype,
                       KR::u32 inInputWidth, KR::u32 inInputHeight, KR::u32 inOutputWidth, KR::u32 inOutputHeight);
    // Init, then the transform, its streams, its media types and its buffer sizes.
    bool InitializeDecoder();
    bool CreateDecoder();
    bool GetStreamCount();
    bool SetInputType();
    // The first of the transform's output types that it accepts with the wanted subtype and size.
    bool SetOutputType();
    bool SetMediaTypes();
    // A failure of the output half leaves mInputBufferSize updated.
    bool GetBufferRequirements();
    bool SendStartOfStream();
    // Leaves *outSample empty when no sample could be made.
    static void CreateEmptySample(IMFSample** outSample);

protected:
    MFTransform() = default;
    ~MFTransform() = default;
    MFTransform(MFTransform const&) = delete;
    MFTransform& operator=(MFTransform const&) = delete;

    GUID mDecoderClassId{};
    ComRef<IMFTransform> mDecoder;
    GUID mInputSubtype{};
    GUID mOutputSubtype{};
    KR::u32 mInputWidth = 0; // pixels
    KR::u32 mInputHeight = 0;
    KR::u32 mOutputWidth = 0;
    KR::u32 mOutputHeight = 0;
    KR::u32 mInputBufferSize = 0; // bytes
    KR::u32 mOutputBufferSize = 0;
    KR::u8 mInputIsBp64 = 0;
};

} // namespace ProResRawUtils
