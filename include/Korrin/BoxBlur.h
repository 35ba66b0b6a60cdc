#pragma once
// The fast box blur of four-channel float device images, and the value types that describe it.
//
// A box blur repeats a sliding-window mean along lines, a given number of times, with a fractional
// radius: a radius of R - f (R whole, 0 <= f < 1) weighs the samples within R - 1 of the centre by 1 and
// the two at R by 1 - f. It runs separably, a horizontal pass, a vertical pass or both one after the other.
//
// Images are checked as Transfers.h describes; iterations below 1 and NaN or infinite radii are refused first.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

#include <vector>

namespace KR {

// How colour relates to alpha in a buffer. FastBoxBlur refuses any other value with kResult_Failure and a
// trace.
enum AlphaType : i32 {
    kAlphaType_Straight = 0,      // a straight source is premultiplied before its colour is blurred, and a
                                  // straight destination receives colour divided by the blurred alpha
    kAlphaType_Premultiplied = 1, // a premultiplied destination receives the premultiplied mean
};

// The blur flags. Other bits carry no meaning and are stored unchanged.
constexpr int kBlurFlag_Alpha = 0x01;
constexpr int kBlurFlag_Red = 0x02;
constexpr int kBlurFlag_Green = 0x04;
constexpr int kBlurFlag_Blue = 0x08;
constexpr int kBlurFlag_Colour = kBlurFlag_Red | kBlurFlag_Green | kBlurFlag_Blue;
// Near the ends of a line, divide by the weight of the samples inside the line instead of the full box
// weight (the image does not fade to transparent at its edges).
constexpr int kBlurFlag_RepeatEdge = 0x10;
constexpr int kBlurFlag_Vertical = 0x20;
constexpr int kBlurFlag_Horizontal = 0x40;

// What the host asks of a box blur: the channels, the directions, the passes per direction, the radii in
// pixels and the alpha types on either side.
struct KR_EXPORT BoxBlurOptions {
    int mBlurFlags;
    AlphaType mSrcAlphaType;
    AlphaType mDestAlphaType;
    int mIterations; // at least 1
    float mBlurRadiusHoriz;
    float mBlurRadiusVert;

    // All four channels, straight alpha on both sides.
    static BoxBlurOptions StandardOptions(bool inHorizontal, bool inVertical, bool inRepeatEdge, int inIterations,
                                          float inRadiusHoriz, float inRadiusVert);

    int GetBlurFlags() const { return mBlurFlags; }
    void SetBlurFlags(int inFlags) { mBlurFlags = inFlags; }
    // Clears the colour bits and sets the alpha bit; the other bits stay.
    void SetBlurAlphaChannelOnly();
    // The horizontal radius when the horizontal bit is set, otherwise the vertical one.
    float GetBlurRadius() const;
    float GetBlurRadiusHoriz() const { return mBlurRadiusHoriz; }
    void SetBlurRadiusHoriz(float inRadius) { mBlurRadiusHoriz = inRadius; }
    float GetBlurRadiusVert() const { return mBlurRadiusVert; }
    void SetBlurRadiusVert(float inRadius) { mBlurRadiusVert = inRadius; }
    AlphaType GetSrcAlphaType() const { return mSrcAlphaType; }
    void SetSrcAlphaType(AlphaType inType) { mSrcAlphaType = inType; }
    AlphaType GetDestAlphaType() const { return mDestAlphaType; }
    void SetDestAlphaType(AlphaType inType) { mDestAlphaType = inType; }
    int GetIterations() const { return mIterations; }
    void SetIterations(int inIterations) { mIterations = inIterations; }
};

// One line-wise blur: the source and destination extents along the line and their alpha types. The
// strides are kept for the caller; no blur reads them.
class KR_EXPORT Blur_1DImgOpInfo {
public:
    Blur_1DImgOpInfo(AlphaType inSrcAlphaType, int inSrcSpan, int inSrcStride, AlphaType inDestAlphaType,
                     int inDestSpan, int inDestStride);

    int GetSrcStride() const { return mSrcStride; }
    int GetSrcSpan() const { return mSrcSpan; }
    int GetDestStride() const { return mDestStride; }
    int GetDestSpan() const { return mDestSpan; }
    AlphaType GetSrcAlphaType() const { return mSrcAlphaType; }
    AlphaType GetDestAlphaType() const { return mDestAlphaType; }

protected:
    int mSrcStride;
    int mSrcSpan;
    int mDestStride;
    int mDestSpan;
    AlphaType mSrcAlphaType;
    AlphaType mDestAlphaType;
};

// An extent on a line, end exclusive.
struct BoxBlurSpan {
    i32 mStart;
    i32 mEnd;
};

// The plan of an iterated line-wise box blur. All extents lie on one coordinate along the line, on which
// a buffer whose element 0 lies at c covers c up to c plus its span. Span i is what exists after i passes:
// span 0 the part of the source the first pass reads, the last the destination, those between the
// intermediate results, each pass widening the data by the whole radius on both sides, and nothing kept
// that the remaining passes cannot carry into the destination.
class KR_EXPORT BoxBlur_1DImgOpInfo : public Blur_1DImgOpInfo {
public:
    // inConvFlags are blur flags; with inCopyInput the source is copied into scratch before the first
    // pass (a straight source whose colour is blurred is always copied, and premultiplied on the way).
    // Throws the int kResult_Failure when the source and the widened destination do not meet, when
    // inIterations is below 1, or when the whole radius, the reach of all the passes (iterations times the
    // whole radius) or a span is beyond an int.
    BoxBlur_1DImgOpInfo(float inRadius, int inIterations, int inConvFlags, AlphaType inSrcAlphaType, int inSrcOffset,
                        int inSrcSpan, int inSrcStride, AlphaType inDestAlphaType, int inDestOffset, int inDestSpan,
                        int inDestStride, bool inCopyInput);
    BoxBlur_1DImgOpInfo(BoxBlur_1DImgOpInfo const&) = default;
    BoxBlur_1DImgOpInfo(BoxBlur_1DImgOpInfo&&) = default;
    BoxBlur_1DImgOpInfo& operator=(BoxBlur_1DImgOpInfo const&) = default;
    BoxBlur_1DImgOpInfo& operator=(BoxBlur_1DImgOpInfo&&) = default;

    // Recomputes the whole radius, the matting and the direct read from the stored fields.
    virtual void Init(bool inCopyInput);
    // Recomputes the source position, the spans, the scratch size and the number of buffers.
    virtual void SetupSpans(int inSrcOffset, int inSrcSpan, int inDestOffset, int inDestSpan, int inIterations,
                            bool inReadInputDirectly, int inWholeRadius);
    virtual ~BoxBlur_1DImgOpInfo();

    float GetBlurRadius() const { return mBlurRadius; }
    int GetConvFlags() const { return mConvFlags; }
    bool GetDoAlphaChannel() const { return (mConvFlags & kBlurFlag_Alpha) != 0; }
    bool GetDoRedChannel() const { return (mConvFlags & kBlurFlag_Red) != 0; }
    bool GetDoGreenChannel() const { return (mConvFlags & kBlurFlag_Green) != 0; }
    bool GetDoBlueChannel() const { return (mConvFlags & kBlurFlag_Blue) != 0; }
    bool GetRepeatEdge() const { return (mConvFlags & kBlurFlag_RepeatEdge) != 0; }
    int GetIterations() const { return mIterations; }
    int GetScratchSize() const { return mScratchSize; }
    int GetNumberOfBuffers() const { return mNumberOfBuffers; }
    bool GetReadInputDirectly() const { return mReadInputDirectly; }
    bool GetInputNeedsMatting() const { return mInputNeedsMatting; }
    // Where the first pass's input starts, in elements from the source's element 0.
    int GetSrcOffset() const;
    // The width of span i, 0 <= i <= iterations (unchecked).
    int GetSpanWidthAtIndex(int inIndex) const;
    // Where pass i's output starts within its input, 0 <= i < iterations (unchecked).
    int GetSpanSrcDestOffsetAtIndex(int inIndex) const;

private:
    void SetupPlanSpans(int inSrcOffset, int inSrcSpan, int inDestOffset, int inDestSpan, int inIterations,
                        bool inReadInputDirectly, int inWholeRadius);

    float mBlurRadius;
    int mBlurRadiusWhole = 0;
    int mConvFlags;
    int mScratchSize = 0;
    int mNumberOfBuffers = 0;
    int mSrcPosition = 0;
    int mIterations;
    bool mReadInputDirectly = false;
    bool mInputNeedsMatting = false;
    std::vector<BoxBlurSpan> mSpans;
};

// Blurs the source into the destination with inOptions. Each image is placed on one pixel grid: its
// pixel (c, r) lies at (c - origin x, r - origin y), and a destination pixel receives the blur of the
// source around the same position; pixels outside the source count as transparent black, or as absent
// with repeat edge. Only destination pixels that the blurred source reaches are written, and only lines
// present in both images. With both direction bits the horizontal pass goes into an intermediate image
// and the vertical pass from it; with neither, one vertical pass. Unlike the other operations, the blur
// waits for the device to finish each pass.
//
// 0 also when the blurred source does not reach the destination (nothing is written); kResult_Failure for
// a format other than the four-channel floats, half floats on a device without them, iterations below 1,
// an alpha type that is none of AlphaType's (traced), a missing kernel or a refused plan (a reach of
// iterations times the whole radius beyond an int among them); kResult_OutOfMemory when scratch is not to
// be had; otherwise the first failure of a pass, whose later passes are not queued.
KR_EXPORT int FastBoxBlur(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, int inSourceOriginX,
                          int inSourceOriginY, int inSourceWidth, int inSourceHeight, void* outDestination,
                          int inDestinationRowBytes, int inDestinationOriginX, int inDestinationOriginY,
                          int inDestinationWidth, int inDestinationHeight, qelmediatypes::PixelFormat inFormat,
                          BoxBlurOptions const& inOptions);

} // namespace KR
