#include <Korrin/BoxBlur.h>

#include <algorithm>
#include <climits>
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
    float const whole = std::ceil(mBlurRadius);
    // The float nearest to INT_MAX is 2^31, which an int cannot hold.
    if (!(whole >= static_cast<float>(INT_MIN) && whole < static_cast<float>(INT_MAX)))
        throw kResult_Failure;
    mBlurRadiusWhole = static_cast<int>(whole);
    mInputNeedsMatting = mSrcAlphaType == kAlphaType_Straight && (mConvFlags & kBlurFlag_Colour) != 0;
    mReadInputDirectly = !inCopyInput && !mInputNeedsMatting;
}

void BoxBlur_1DImgOpInfo::SetupSpans(int inSrcOffset, int inSrcSpan, int inDestOffset, int inDestSpan, int inIterations,
                                     bool inReadInputDirectly, int inWholeRadius)
{
    SetupPlanSpans(inSrcOffset, inSrcSpan, inDestOffset, inDestSpan, inIterations, inReadInputDirectly, inWholeRadius);
}

namespace {

// A span's edge or width, reckoned in 64 bits, as the int that the kernels take.
int Fits(i64 inValue)
{
    if (inValue < INT_MIN || inValue > INT_MAX)
        throw kResult_Failure;
    return static_cast<int>(inValue);
}

} // namespace

// Span i of n passes with whole radius R: the data after i passes, widened by R a pass, and clamped to
// the destination widened by the (n - i) R that the remaining passes can still carry into it. The
// caller's numbers are reckoned in 64 bits; a reach n R, or a span, beyond an int has no plan.
void BoxBlur_1DImgOpInfo::SetupPlanSpans(int inSrcOffset, int inSrcSpan, int inDestOffset, int inDestSpan,
                                         int inIterations, bool inReadInputDirectly, int inWholeRadius)
{
    // A plan of no pass would have no place for the destination's span.
    if (inIterations < 1)
        throw kResult_Failure;
    i64 const n = inIterations;
    i64 const r = inWholeRadius;
    Fits(n * r);
    i64 const srcStart = inSrcOffset;
    i64 const srcEnd = srcStart + inSrcSpan;
    i64 const destStart = inDestOffset;
    i64 const destEnd = destStart + inDestSpan;
    mSrcPosition = inSrcOffset;
    mSpans.resize(static_cast<size_t>(n) + 1, BoxBlurSpan{0, 0});
    i64 widest = 0;
    if (inReadInputDirectly) {
        mSpans[0] = {Fits(srcStart), Fits(srcEnd)};
    } else {
        mSpans[0] = {Fits(std::max(srcStart, destStart - n * r)), Fits(std::min(srcEnd, destEnd + n * r))};
        widest = i64{mSpans[0].mEnd} - mSpans[0].mStart;
    }
    if (widest < 0)
        throw kResult_Failure;
    i64 start = srcStart;
    i64 end = srcEnd;
    for (i64 i = 1; i < n; ++i) {
        start = std::max(start - r, destStart - (n - i) * r);
        end = std::min(end + r, destEnd + (n - i) * r);
        mSpans[static_cast<size_t>(i)] = {Fits(start), Fits(end)};
        widest = std::max(widest, end - start);
    }
    mSpans[static_cast<size_t>(n)] = {Fits(destStart), Fits(destEnd)};
    mScratchSize = Fits(widest);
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
