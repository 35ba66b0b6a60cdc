#include <Korrin/BoxBlur.h>

#include <algorithm>
#include <cmath>

namespace KR {

BoxBlurOptions BoxBlurOptions::StandardOptions(bool inHorizontal, bool inVertical, bool inRepeatEdge, int inIterations,
                                               float inRadiusHoriz, float inRadiusVert)
{
    int const flags = kBlurFlag_Alpha | kBlurFlag_Colour | (inRepeatEdge ? kBlurFlag_RepeatEdge : 0) |
                      (inVertical ? kBlurFlag_Vertical : 0) | (inHorizontal ? kBlurFlag_Horizontal : 0);
    return {flags, kAlphaType_Straight, kAlphaType_Straight, inIterations, inRadiusHoriz, inRadiusVert};
}

void BoxBlurOptions::SetBlurAlphaChannelOnly() { mBlurFlags = (mBlurFlags & ~kBlurFlag_Colour) | kBlurFlag_Alpha; }

float BoxBlurOptions::GetBlurRadius() const
{
    return (mBlurFlags & kBlurFlag_Horizontal) != 0 ? mBlurRadiusHoriz : mBlurRadiusVert;
}

Blur_1DImgOpInfo::Blur_1DImgOpInfo(AlphaType inSrcAlphaType, int inSrcSpan, int inSrcStride, AlphaType inDestAlphaType,
                                   int inDestSpan, int inDestStride)
    : mSrcStride(inSrcStride), mSrcSpan(inSrcSpan), mDestStride(inDestStride), mDestSpan(inDestSpan),
      mSrcAlphaType(inSrcAlphaType), mDestAlphaType(inDestAlphaType)
{
}

BoxBlur_1DImgOpInfo::BoxBlur_1DImgOpInfo(float inRadius, int inIterations, int inConvFlags, AlphaType inSrcAlphaType,
                                         int inSrcOffset, int inSrcSpan, int inSrcStride, AlphaType inDestAlphaType,
                                         int inDestOffset, int inDestSpan, int inDestStride, bool inCopyInput)
    : Blur_1DImgOpInfo(inSrcAlphaType, inSrcSpan, inSrcStride, inDestAlphaType, inDestSpan, inDestStride),
      mBlurRadius(inRadius), mConvFlags(inConvFlags), mIterations(inIterations)
{
    BoxBlur_1DImgOpInfo::Init(inCopyInput);
    SetupPlanSpans(inSrcOffset, inSrcSpan, inDestOffset, inDestSpan, mIterations, mReadInputDirectly, mBlurRadiusWhole);
}

BoxBlur_1DImgOpInfo::~BoxBlur_1DImgOpInfo() = default;

void BoxBlur_1DImgOpInfo::Init(bool inCopyInput)
{
    mBlurRadiusWhole = static_cast<int>(std::ceil(mBlurRadius));
    mInputNeedsMatting = mSrcAlphaType == kAlphaType_Straight && (mConvFlags & kBlurFlag_Colour) != 0;
    mReadInputDirectly = !inCopyInput && !mInputNeedsMatting;
}

void BoxBlur_1DImgOpInfo::SetupSpans(int inSrcOffset, int inSrcSpan, int inDestOffset, int inDestSpan, int inIterations,
                                     bool inReadInputDirectly, int inWholeRadius)
{
    SetupPlanSpans(inSrcOffset, inSrcSpan, inDestOffset, inDestSpan, inIterations, inReadInputDirectly, inWholeRadius);
}

// Span i of n passes with whole radius R: the data after i passes, widened by R a pass, and clamped to
// the destination widened by the (n - i) R that the remaining passes can still carry into it.
void BoxBlur_1DImgOpInfo::SetupPlanSpans(int inSrcOffset, int inSrcSpan, int inDestOffset, int inDestSpan,
                                         int inIterations, bool inReadInputDirectly, int inWholeRadius)
{
    // A plan of no pass would have no place for the destination's span.
    if (inIterations < 1)
        throw kResult_Failure;
    int const n = inIterations;
    int const r = inWholeRadius;
    int const srcStart = inSrcOffset;
    int const srcEnd = inSrcOffset + inSrcSpan;
    int const destStart = inDestOffset;
    int const destEnd = inDestOffset + inDestSpan;
    mSrcPosition = inSrcOffset;
    mSpans.resize(static_cast<size_t>(n) + 1, BoxBlurSpan{0, 0});
    int widest = 0;
    if (inReadInputDirectly) {
        mSpans[0] = {srcStart, srcEnd};
    } else {
        mSpans[0] = {std::max(srcStart, destStart - n * r), std::min(srcEnd, destEnd + n * r)};
        widest = mSpans[0].mEnd - mSpans[0].mStart;
    }
    if (widest < 0)
        throw kResult_Failure;
    int start = srcStart;
    int end = srcEnd;
    for (int i = 1; i < n; ++i) {
        start = std::max(start - r, destStart - (n - i) * r);
        end = std::min(end + r, destEnd + (n - i) * r);
        mSpans[static_cast<size_t>(i)] = {start, end};
        widest = std::max(widest, end - start);
    }
    mSpans[static_cast<size_t>(n)] = {destStart, destEnd};
    mScratchSize = widest;
    mNumberOfBuffers = n != 1 ? 2 : (inReadInputDirectly ? 0 : 1);
}

int BoxBlur_1DImgOpInfo::GetSrcOffset() const { return mSpans.front().mStart - mSrcPosition; }

int BoxBlur_1DImgOpInfo::GetSpanWidthAtIndex(int inIndex) const
{
    BoxBlurSpan const& span = mSpans[static_cast<size_t>(inIndex)];
    return span.mEnd - span.mStart;
}

int BoxBlur_1DImgOpInfo::GetSpanSrcDestOffsetAtIndex(int inIndex) const
{
    return mSpans[static_cast<size_t>(inIndex) + 1].mStart - mSpans[static_cast<size_t>(inIndex)].mStart;
}

} // namespace KR
