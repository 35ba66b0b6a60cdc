/*
 * Checks the box blur at three levels: the plan for one direction, the options with their flag
 * bits, and the blur on the device. The plan tests compare spans, scratch size and offsets with
 * values worked out by hand, and expect the constructor to throw an int when no plan can be made.
 * The device tests compute a reference with BoxLine and BlurDirection, which convolve a sparse map
 * of pixels directly, horizontally first and then vertically. Source and destination are placed on
 * one common grid by their origins, so the reference can be looked up at each destination pixel.
 * Markers show which pixels must stay unwritten.
 */
#include "ImageTestSupport.h"

#include <Korrin/BoxBlur.h>
#include <Korrin/PixelFormats.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <string>

namespace KR::Testing {
namespace {

// ---- the plan ----

struct PlanCase {
    // A fractional radius counts as the next whole number when spans are reckoned: 1.5 reaches 2
    // elements in each pass, and 0.2 reaches 1.
    float mRadius;
    int mIterations;
    int mFlags;
    AlphaType mSourceType;
    int mSourceOffset, mSourceSpan, mDestOffset, mDestSpan;
    bool mCopyInput;
    // Half-open spans on the common grid, one more than there are passes: what is read of the
    // source, then what each pass writes, the last being the whole destination. An inner span is
    // the source widened by the passes done, cut to the destination widened by the passes left.
    // With radius 1.5, three passes and both at [0, 10), the first pass has [-2, 12) and [-4, 14),
    // which leaves [-2, 12).
    std::vector<BoxBlurSpan> mSpans;
    // The widest span before the last, or 0 when nothing is buffered. The destination's own span
    // does not count, as the cases with a destination of 30 elements show.
    int mScratchSize;
    int mBuffers;
    // How far into the source the first span starts. For a source [0, 100), a destination [20, 70)
    // and three passes of radius 5, that is 20 - 15 = 5, and the span runs to 70 + 15 = 85, hence
    // a scratch size of 80.
    int mSrcOffset;
};

TEST(BoxBlurPlan, SpansScratchAndBuffersFollowTheReachOfThePasses)
{
    PlanCase const cases[] = {
        {1.5f, 3, 0x0F, kAlphaType_Straight, 0, 10, 0, 10, true, {{0, 10}, {-2, 12}, {-2, 12}, {0, 10}}, 14, 2, 0},
        {3.0f, 2, 0x0F, kAlphaType_Straight, -5, 20, 0, 10, true, {{-5, 15}, {-3, 13}, {0, 10}}, 20, 2, 0},
        // Read in place: no scratch for one pass, whatever the spans.
        {2.0f, 1, 0x01, kAlphaType_Straight, 3, 7, 0, 30, false, {{3, 10}, {0, 30}}, 0, 0, 0},
        {2.0f, 1, 0x0F, kAlphaType_Premultiplied, 3, 7, 0, 30, false, {{3, 10}, {0, 30}}, 0, 0, 0},
        // A straight source whose colour is blurred is copied (premultiplied) even when no copy is asked for.
        {2.0f, 1, 0x02, kAlphaType_Straight, 3, 7, 0, 30, false, {{3, 10}, {0, 30}}, 7, 1, 0},
        // Span 0 clamped to the destination widened by the reach: the first pass starts 8 elements in.
        {5.0f, 3, 0x4F, kAlphaType_Straight, 0, 100, 20, 50, true, {{5, 85}, {10, 80}, {15, 75}, {20, 70}}, 80, 2, 5},
        {0.2f, 1, 0x0F, kAlphaType_Straight, 0, 4, 0, 4, true, {{0, 4}, {0, 4}}, 4, 1, 0},
    };
    for (PlanCase const& c : cases) {
        // The plan is made entirely in the constructor; the getters below only report it.
        BoxBlur_1DImgOpInfo const plan(c.mRadius, c.mIterations, c.mFlags, c.mSourceType, c.mSourceOffset,
                                       c.mSourceSpan, 0, kAlphaType_Straight, c.mDestOffset, c.mDestSpan, 0,
                                       c.mCopyInput);
        SCOPED_TRACE("radius " + std::to_string(c.mRadius) + ", " + std::to_string(c.mIterations) + " passes");
        EXPECT_EQ(plan.GetScratchSize(), c.mScratchSize);
        EXPECT_EQ(plan.GetNumberOfBuffers(), c.mBuffers);
        EXPECT_EQ(plan.GetSrcOffset(), c.mSrcOffset);
        // The bound is inclusive because a plan has one more span than passes.
        for (int i = 0; i <= c.mIterations; ++i)
            EXPECT_EQ(plan.GetSpanWidthAtIndex(i), c.mSpans[i].mEnd - c.mSpans[i].mStart) << "span " << i;
        // The offset of a pass is the distance between the starts of its input and output spans.
        // It is negative when the output begins earlier: the first case gives -2, 0 and 2.
        for (int i = 0; i < c.mIterations; ++i)
            EXPECT_EQ(plan.GetSpanSrcDestOffsetAtIndex(i), c.mSpans[i + 1].mStart - c.mSpans[i].mStart) << "pass " << i;
    }
}

TEST(BoxBlurPlan, RefusesSourcesOutOfReachAndPlansWithoutPasses)
{
    auto plan = [](int inIterations, int inDestOffset) {
        BoxBlur_1DImgOpInfo const info(1.0f, inIterations, 0x0F, kAlphaType_Straight, 0, 10, 0, kAlphaType_Straight,
                                       inDestOffset, 10, 0, true);
        return info.GetScratchSize();
    };
    // This plan differs from each refused one below by a single argument, so a refusal there can
    // only come from that argument.
    EXPECT_EQ(plan(1, 0), 10);
    try {
        // The source ends at 10 and one pass of radius 1 carries it to 11, far short of a
        // destination that starts at 100.
        plan(1, 100);
        // Reached only if the constructor did not throw; without this line a missing refusal would
        // pass unnoticed.
        ADD_FAILURE() << "a source out of reach was planned";
    } catch (int inResult) {
        EXPECT_EQ(inResult, kResult_Failure);
    }
    try {
        plan(0, 0);
        ADD_FAILURE() << "a plan of no pass was made";
    } catch (int inResult) {
        EXPECT_EQ(inResult, kResult_Failure);
    }
}

// The caller's radius, iterations and offsets are reckoned in 64 bits: a whole radius, a reach of all the
// passes or a span beyond an int has no plan (and one of INT_MAX passes none made span by span), while a
// plan that an int holds is made.
TEST(BoxBlurPlan, RefusesPlansBeyondAnInt)
{
    struct Case {
        float mRadius;
        int mIterations;
        int mSourceOffset, mSourceSpan, mDestOffset, mDestSpan;
    } const refused[] = {
        {2e9f, 2, 0, 10, 0, 10},                     // a reach of 4e9
        {3.0f, INT_MAX, 0, 10, 0, 10},               // a reach of 3 (2^31 - 1)
        {1e30f, 1, 0, 10, 0, 10},                    // a whole radius beyond an int
        {-1e30f, 1, 0, 10, 0, 10},                   // ... below one
        {1.0f, 2, INT_MAX - 5, 10, INT_MAX - 5, 10}, // spans that end beyond an int
    };
    for (Case const& c : refused) {
        SCOPED_TRACE("radius " + std::to_string(c.mRadius) + ", " + std::to_string(c.mIterations) + " passes, from " +
                     std::to_string(c.mSourceOffset));
        try {
            // The radius and offsets come straight from the table, so each row has to break the
            // int range on its own. Constructing the object is the whole test.
            BoxBlur_1DImgOpInfo const plan(c.mRadius, c.mIterations, 0x0F, kAlphaType_Straight, c.mSourceOffset,
                                           c.mSourceSpan, 0, kAlphaType_Straight, c.mDestOffset, c.mDestSpan, 0, true);
            ADD_FAILURE() << "planned, scratch " << plan.GetScratchSize();
        } catch (int inResult) {
            EXPECT_EQ(inResult, kResult_Failure);
        }
    }
    // 2,000,000 passes of radius 1000: the widest span, halfway, is 10 + 2e9 elements.
    BoxBlur_1DImgOpInfo const wide(1000.0f, 2000000, 0x0F, kAlphaType_Straight, 0, 10, 0, kAlphaType_Straight, 0, 10, 0,
                                   true);
    // After 1,000,000 passes the source has widened by 1000 * 1,000,000 = 1e9 on each side, and
    // the destination counted back over the other 1,000,000 passes has widened as much. The sum of
    // 2,000,000,010 still lies below INT_MAX, 2,147,483,647.
    EXPECT_EQ(wide.GetScratchSize(), 2000000010);
    EXPECT_EQ(wide.GetSpanWidthAtIndex(1000000), 2000000010);
    // A source at the bottom of the int range, widened below it and clamped back: spans (1, 10), (2, 11) and
    // the destination's (3, 13), counted from INT_MIN.
    BoxBlur_1DImgOpInfo const low(1.0f, 2, 0x0F, kAlphaType_Straight, INT_MIN, 10, 0, kAlphaType_Straight, INT_MIN + 3,
                                  10, 0, true);
    // Counted from INT_MIN, the destination [3, 13) widened by two passes is [1, 15), which cuts
    // the source [0, 10) to [1, 10). That gives an offset of 1 and 9 elements; the next span, [2,
    // 11), is also 9 wide.
    EXPECT_EQ(low.GetSrcOffset(), 1);
    EXPECT_EQ(low.GetScratchSize(), 9);
    EXPECT_EQ(low.GetSpanSrcDestOffsetAtIndex(0), 1);
    EXPECT_EQ(low.GetSpanSrcDestOffsetAtIndex(1), 1);
}

TEST(BoxBlurOptions, StandardOptionsAndTheirFlags)
{
    BoxBlurOptions options = BoxBlurOptions::StandardOptions(true, false, true, 3, 4.5f, 2.0f);
    // 0x40 is the horizontal bit, 0x10 repeats the edge and 0x0F holds the four channels; a
    // vertical blur has 0x20 instead, as the 0x2F below shows.
    EXPECT_EQ(options.GetBlurFlags(), 0x5F);
    EXPECT_EQ(options.GetSrcAlphaType(), kAlphaType_Straight);
    EXPECT_EQ(options.GetDestAlphaType(), kAlphaType_Straight);
    EXPECT_EQ(options.GetIterations(), 3);
    EXPECT_EQ(options.GetBlurRadius(), 4.5f);
    options.SetBlurAlphaChannelOnly();
    // Only the three colour bits go away; the direction and edge bits set earlier must survive.
    EXPECT_EQ(options.GetBlurFlags(), 0x51);
    EXPECT_EQ(BoxBlurOptions::StandardOptions(false, true, false, 1, 4.5f, 2.0f).GetBlurFlags(), 0x2F);
    // The second radius is the one reported here, as the blur is vertical. The next check shows
    // that options without a direction bit report it too.
    EXPECT_EQ(BoxBlurOptions::StandardOptions(false, true, false, 1, 4.5f, 2.0f).GetBlurRadius(), 2.0f);
    EXPECT_EQ(BoxBlurOptions::StandardOptions(false, false, false, 1, 4.5f, 2.0f).GetBlurRadius(), 2.0f);
}

// ---- the blur against a direct convolution ----

// Pixels on the blur's common grid; what is not in the map is absent.
using Canvas = std::map<std::pair<int, int>, Pixel>;

// An origin is the image's own pixel that lies on (0, 0) of the common grid, so image pixel x sits
// at x - mOriginX: an origin of 2 puts the first column at -2.
struct Geometry {
    int mOriginX, mOriginY, mWidth, mHeight;
};

// One pass along a line of positions [inStart, inEnd) of present samples: the output over the positions
// the window reaches, weighing the two end samples by 1 - f.
std::map<int, Pixel> BoxLine(std::map<int, Pixel> const& inLine, double inRadius, int inFlags, bool inPremultiplied)
{
    // A radius of 1.5 gives whole = 2 and f = 0.5: three samples of weight 1 and two end samples
    // of weight 0.5. Their sum, boxWeight, is 5 - 1 = 4, which equals 2 * 1.5 + 1.
    int const whole = static_cast<int>(std::ceil(inRadius));
    double const f = whole - inRadius;
    double const boxWeight = 2 * whole + 1 - 2 * f;
    bool const blurred[4] = {(inFlags & kBlurFlag_Blue) != 0, (inFlags & kBlurFlag_Green) != 0,
                             (inFlags & kBlurFlag_Red) != 0, (inFlags & kBlurFlag_Alpha) != 0};
    // The line must not be empty, since its first and last positions are read. The output is wider
    // than the input by the whole radius at each end, and a following pass treats those new
    // positions as present.
    int const first = inLine.begin()->first - whole;
    int const last = inLine.rbegin()->first + whole;
    std::map<int, Pixel> out;
    for (int c = first; c <= last; ++c) {
        Pixel sum{0, 0, 0, 0};
        double presentWeight = 0.0;
        for (int k = c - whole; k <= c + whole; ++k) {
            auto const at = inLine.find(k);
            if (at == inLine.end())
                continue;
            // With a radius of 0 the one sample is also the end sample, but f is 0 then, so it
            // keeps its full weight and the pass copies the value.
            double const weight = std::abs(k - c) == whole ? 1.0 - f : 1.0;
            presentWeight += weight;
            for (size_t ch = 0; ch < 4; ++ch)
                sum[ch] += weight * at->second[ch];
        }
        // Repeat edge divides by the weight of the samples that exist, and otherwise the full box
        // weight is used, so borders fade. At the end of a line of ones with radius 1, two samples
        // are present: the result is 2 / 2 = 1 with repeat edge and 2 / 3 without.
        double const w = (inFlags & kBlurFlag_RepeatEdge) != 0 ? presentWeight : boxWeight;
        auto const centre = inLine.find(c);
        // Channels that are not blurred take the centre's value, which is 0 where the line has no
        // sample.
        Pixel const kept = centre == inLine.end() ? Pixel{0, 0, 0, 0} : centre->second;
        Pixel value = kept;
        if (inPremultiplied) {
            for (size_t ch = 0; ch < 4; ++ch)
                if (blurred[ch])
                    value[ch] = w == 0.0 ? 0.0 : sum[ch] / w;
            // Only alpha is clamped; a premultiplied colour is passed on as it comes out of the
            // division.
            if (blurred[3] && w != 0.0)
                value[3] = std::clamp(value[3], 0.0, 1.0);
        } else {
            // The colour sums hold colour times alpha, so dividing by the sum of alpha both
            // averages and unpremultiplies, and w cancels out. If alpha is not blurred, the kept
            // alpha is multiplied by w to put it on the same scale as the sums.
            double const alphaWeight = blurred[3] ? sum[3] : kept[3] * w;
            // The limit applies to the summed alpha weight before it is divided by w. At or below
            // it the blurred channels become 0, which avoids dividing by a nearly empty alpha.
            bool const visible = w != 0.0 && alphaWeight > 1.0 / 4096.0;
            for (size_t ch = 0; ch < 3; ++ch)
                if (blurred[ch])
                    value[ch] = visible ? sum[ch] / alphaWeight : 0.0;
            if (blurred[3])
                value[3] = visible ? std::clamp(sum[3] / w, 0.0, 1.0) : 0.0;
        }
        out[c] = value;
    }
    return out;
}

// inPasses box passes along x (or y) of every line of the canvas, matting a straight source first.
Canvas BlurDirection(Canvas const& inCanvas, bool inHorizontal, double inRadius, int inPasses, int inFlags,
                     AlphaType inSourceType, AlphaType inDestinationType)
{
    // Keyed by the position across the blur and then along it, so that BoxLine can work on x or y
    // alike. A line exists only if the canvas has a pixel on it, which keeps BoxLine's input from
    // being empty.
    std::map<int, std::map<int, Pixel>> lines;
    for (auto const& [at, pixel] : inCanvas) {
        Pixel value = pixel;
        // Only the colours that will be blurred are multiplied by alpha. The others pass through
        // the blur unchanged and so must stay straight.
        if (inSourceType == kAlphaType_Straight) {
            if (inFlags & kBlurFlag_Blue)
                value[0] *= pixel[3];
            if (inFlags & kBlurFlag_Green)
                value[1] *= pixel[3];
            if (inFlags & kBlurFlag_Red)
                value[2] *= pixel[3];
        }
        lines[inHorizontal ? at.second : at.first][inHorizontal ? at.first : at.second] = value;
    }
    Canvas out;
    for (auto& [across, line] : lines) {
        std::map<int, Pixel> data = line;
        // Passes before the last always stay premultiplied, because the next one has to sum
        // alpha-weighted colours. Only the last pass divides by alpha, and only for a straight
        // destination.
        for (int pass = 0; pass < inPasses; ++pass)
            data =
                BoxLine(data, inRadius, inFlags, pass < inPasses - 1 || inDestinationType == kAlphaType_Premultiplied);
        // Turns the line-based keys back into (x, y), so that the result can feed the blur in the
        // other direction.
        for (auto const& [along, pixel] : data)
            out[inHorizontal ? std::make_pair(along, across) : std::make_pair(across, along)] = pixel;
    }
    return out;
}

struct BlurCase {
    char const* mName;
    Geometry mSource;
    Geometry mDestination;
    int mFlags;
    int mIterations;
    float mRadiusX, mRadiusY;
    AlphaType mSourceType, mDestinationType;
};

// Colour in [0, 1] and alpha in [0.25, 1], so that unpremultiplying does not magnify the halves' steps.
Pixel BlurPixel(int inX, int inY)
{
    Pixel pixel = TestPixel(inX, inY);
    // An alpha of 0 becomes 0.25, so the source has no transparent pixel and the fading comes from
    // the blur alone.
    pixel[3] = 0.25 + 0.75 * pixel[3];
    return pixel;
}

class BoxBlurTest : public DeviceTest {};

TEST_P(BoxBlurTest, MatchesADirectConvolutionWithFractionalEndWeights)
{
    AlphaType const straight = kAlphaType_Straight;
    AlphaType const premul = kAlphaType_Premultiplied;
    // The flags combine the direction, edge and channel bits: 0x7F is both directions, repeat edge
    // and all channels, and 0x23 is vertical with red and alpha only. For 0x14, which has no
    // direction bit, the blur is expected to run vertically with radius 1.5, so the horizontal
    // radius of 9 must have no effect.
    BlurCase const cases[] = {
        {"both ways, repeat edge, placed", {0, 0, 13, 9}, {2, 1, 17, 11}, 0x7F, 2, 2.5f, 1.5f, straight, straight},
        {"both ways, straight into premultiplied", {1, 0, 11, 7}, {0, 0, 9, 7}, 0x6F, 1, 1.25f, 2.0f, straight, premul},
        {"both ways, premultiplied into straight", {0, 0, 11, 7}, {0, 2, 11, 5}, 0x7F, 2, 0.5f, 1.0f, premul, straight},
        {"horizontal, fading, rows off source", {0, 0, 21, 5}, {3, 2, 15, 9}, 0x4F, 3, 1.5f, 0.0f, straight, premul},
        {"vertical, red and alpha only", {0, 0, 6, 19}, {0, 0, 6, 19}, 0x23, 1, 7.0f, 2.7f, straight, straight},
        {"no direction flag, green only", {0, 0, 5, 8}, {1, 0, 4, 8}, 0x14, 2, 9.0f, 1.5f, straight, straight},
        {"radius 0", {0, 0, 7, 3}, {0, 0, 7, 3}, 0x4F, 1, 0.0f, 0.0f, straight, straight},
        {"one pixel", {0, 0, 1, 1}, {0, 0, 1, 1}, 0x7F, 2, 2.0f, 2.0f, straight, straight},
        {"a single line over 128 lines", {0, 0, 3, 133}, {0, 0, 3, 133}, 0x4F, 1, 1.0f, 1.0f, straight, premul},
    };
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (BlurCase const& c : cases) {
            SCOPED_TRACE(std::string(c.mName) + (format == kPixelFormat_GPU_BGRA_4444_16f ? ", 16f" : ", 32f"));
            DeviceImage source(mDevice, format, c.mSource.mWidth, c.mSource.mHeight, 2);
            DeviceImage destination(mDevice, format, c.mDestination.mWidth, c.mDestination.mHeight, 3);
            source.Upload(BlurPixel);
            // The reference starts from the stored pixels, so rounding to half floats on upload
            // does not count as an error of the blur.
            std::vector<Pixel> const input = source.Download();

            // Puts the source on the common grid by subtracting its origin; the destination is
            // looked up in the same way further down.
            Canvas canvas;
            for (int y = 0; y < c.mSource.mHeight; ++y)
                for (int x = 0; x < c.mSource.mWidth; ++x)
                    canvas[{x - c.mSource.mOriginX, y - c.mSource.mOriginY}] =
                        input[static_cast<size_t>(y * c.mSource.mWidth + x)];
            int const directions = c.mFlags & (kBlurFlag_Horizontal | kBlurFlag_Vertical);
            if (directions & kBlurFlag_Horizontal) {
                canvas =
                    BlurDirection(canvas, true, c.mRadiusX, c.mIterations, c.mFlags, c.mSourceType, c.mDestinationType);
            }
            // True for vertical, for both directions and for no direction bit at all. With both,
            // this works on the result of the horizontal blur, and so the order of the two blocks
            // matters.
            if (directions != kBlurFlag_Horizontal) {
                // After a horizontal blur the canvas already has the destination's alpha type.
                // Treating it as the source's would premultiply twice for a straight source with a
                // premultiplied destination, or skip the step for the reverse.
                AlphaType const sourceType = directions & kBlurFlag_Horizontal ? c.mDestinationType : c.mSourceType;
                canvas =
                    BlurDirection(canvas, false, c.mRadiusY, c.mIterations, c.mFlags, sourceType, c.mDestinationType);
            }

            BoxBlurOptions options{c.mFlags, c.mSourceType, c.mDestinationType, c.mIterations, c.mRadiusX, c.mRadiusY};
            {
                DeviceAccess const access(mDevice);
                ASSERT_EQ(FastBoxBlur(mDevice, source.Buffer(), source.RowBytes(), c.mSource.mOriginX,
                                      c.mSource.mOriginY, c.mSource.mWidth, c.mSource.mHeight, destination.Buffer(),
                                      destination.RowBytes(), c.mDestination.mOriginX, c.mDestination.mOriginY,
                                      c.mDestination.mWidth, c.mDestination.mHeight, format, options),
                          0);
            }
            // Lines that the source does not cross stay as they were; in the others the blur of nothing
            // is transparent black.
            bool const horizontalOnly = directions == kBlurFlag_Horizontal;
            // Covers options without a direction bit as well, since they run vertically.
            bool const verticalOnly = directions != kBlurFlag_Horizontal && !(directions & kBlurFlag_Horizontal);
            std::vector<Pixel> const actual = destination.Download();
            std::vector<Pixel> expected, written;
            for (int y = 0; y < c.mDestination.mHeight; ++y)
                for (int x = 0; x < c.mDestination.mWidth; ++x) {
                    int const px = x - c.mDestination.mOriginX;
                    int const py = y - c.mDestination.mOriginY;
                    // A blur in one direction cannot leave its lines, so rows or columns beside
                    // the source are not touched. In the case with rows off the source, the
                    // destination covers rows -2 to 6 and the source 0 to 4, so four rows must
                    // keep their marker. With both directions, the vertical blur spreads over the
                    // other rows and all pixels are written.
                    bool const crossed =
                        horizontalOnly ? (py >= -c.mSource.mOriginY && py < c.mSource.mHeight - c.mSource.mOriginY)
                        : verticalOnly ? (px >= -c.mSource.mOriginX && px < c.mSource.mWidth - c.mSource.mOriginX)
                                       : true;
                    if (!crossed) {
                        EXPECT_TRUE(destination.IsMarker(x, y)) << "(" << x << ", " << y << ") was written";
                        continue;
                    }
                    // A position the reference never reached is expected as zeros, not as a
                    // marker, because its line does cross the source.
                    auto const at = canvas.find({px, py});
                    expected.push_back(at == canvas.end() ? Pixel{0, 0, 0, 0} : at->second);
                    written.push_back(actual[static_cast<size_t>(y * c.mDestination.mWidth + x)]);
                }
            Tolerance const tolerance = ToleranceOf(format);
            // Each pass adds its own rounding, so the tolerance grows with their number: two
            // iterations in both directions make 4 passes and allow five times the tolerance.
            double const passes = static_cast<double>(c.mIterations) * (horizontalOnly || verticalOnly ? 1 : 2);
            EXPECT_TRUE(
                PixelsNear(written, expected, tolerance.mAbsolute * (1 + passes), tolerance.mRelative * (1 + passes)));
            EXPECT_TRUE(destination.PaddingIntact());
        }
}

// A flat opaque frame stays flat with repeat edge, whatever the radius and passes; without it, it fades
// toward its borders as the direct convolution does.
TEST_P(BoxBlurTest, FlatFramesStayFlatWithRepeatEdge)
{
    Pixel const flat{0.25, 0.5, 0.9, 1.0};
    // The largest radius, 30.25, reaches 31 elements in each pass, more than the height of 23, so
    // the window runs past both ends of a column at once.
    struct Case {
        float mRadius;
        int mIterations;
    };
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (int flags : {0x7F, 0x6F})
            for (Case const c : {Case{1.5f, 1}, Case{4.0f, 3}, Case{30.25f, 2}}) {
                SCOPED_TRACE("radius " + std::to_string(c.mRadius) + ", " + std::to_string(c.mIterations) + " passes" +
                             (flags & kBlurFlag_RepeatEdge ? ", repeat" : "") +
                             (format == kPixelFormat_GPU_BGRA_4444_16f ? ", 16f" : ", 32f"));
                int const width = 37;
                int const height = 23;
                DeviceImage source(mDevice, format, width, height, 2);
                DeviceImage destination(mDevice, format, width, height, 3);
                source.Upload([&](int, int) { return flat; });
                Canvas canvas;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        canvas[{x, y}] = flat;
                canvas = BlurDirection(canvas, true, c.mRadius, c.mIterations, flags, kAlphaType_Straight,
                                       kAlphaType_Straight);
                canvas = BlurDirection(canvas, false, c.mRadius, c.mIterations, flags, kAlphaType_Straight,
                                       kAlphaType_Straight);
                std::vector<Pixel> expected;
                // With repeat edge the expected value is the flat colour itself and does not
                // depend on the reference; the computed canvas serves only the fading case.
                // Looking it up with at() is possible because the output of a blur always covers
                // its input.
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        expected.push_back(flags & kBlurFlag_RepeatEdge ? flat : canvas.at({x, y}));
                BoxBlurOptions const options{flags,         kAlphaType_Straight, kAlphaType_Straight,
                                             c.mIterations, c.mRadius,           c.mRadius};
                {
                    DeviceAccess const access(mDevice);
                    ASSERT_EQ(FastBoxBlur(mDevice, source.Buffer(), source.RowBytes(), 0, 0, width, height,
                                          destination.Buffer(), destination.RowBytes(), 0, 0, width, height, format,
                                          options),
                              0);
                }
                Tolerance const tolerance = ToleranceOf(format);
                double const passes = 2.0 * c.mIterations;
                // The expected values come from the exact colour and not from a download, so the
                // tolerance must also cover the rounding of 0.9 when it is stored. The floor of
                // 1e-4 leaves room for the long sums of the larger radii.
                EXPECT_TRUE(PixelsNear(destination.Download(), expected, std::max(1e-4, tolerance.mAbsolute * passes),
                                       tolerance.mRelative * (1 + passes)));
                EXPECT_TRUE(destination.PaddingIntact());
            }
}

// A destination out of the blurred source's reach is left alone, in either direction; a format without
// four float channels and a plan without passes are refused before anything is written.
TEST_P(BoxBlurTest, WritesNothingOutOfReachAndRefusesWhatItCannotBlur)
{
    DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 6, 5);
    DeviceImage destination(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 4, 4);
    source.Upload(BlurPixel);
    struct Case {
        // An origin of -12 puts the destination's first column at 12, exactly where the reach ends
        // (6 + 6). An origin of 10 covers columns -10 to -7, next to the first reached column, -6.
        // An error of one element in the reach would therefore write something.
        int mDestinationOriginX, mDestinationOriginY, mIterations;
        qelmediatypes::PixelFormat mFormat;
        int mResult;
    };
    // The source covers [0, 6) x [0, 5), reaching 2 x 3 = 6 beyond with radius 2 in 3 passes.
    for (Case const& c :
         {Case{-12, 0, 3, kPixelFormat_GPU_BGRA_4444_32f, 0}, Case{0, 15, 3, kPixelFormat_GPU_BGRA_4444_32f, 0},
          Case{10, 0, 3, kPixelFormat_GPU_BGRA_4444_32f, 0},
          Case{0, 0, 0, kPixelFormat_GPU_BGRA_4444_32f, kResult_Failure},
          Case{0, 0, -3, kPixelFormat_GPU_BGRA_4444_32f, kResult_Failure},
          Case{0, 0, 1, kPixelFormat_GPU_ARGB_4444_8u, kResult_Failure},
          Case{0, 0, 1, kPixelFormat_GPU_UV_32f, kResult_Failure}}) {
        BoxBlurOptions options = BoxBlurOptions::StandardOptions(true, true, false, c.mIterations, 2.0f, 2.0f);
        // The count is set once more, so that the refusal being tested is that of FastBoxBlur,
        // whatever StandardOptions does with a count below 1.
        if (c.mIterations < 1)
            options.SetIterations(c.mIterations);
        DeviceAccess const access(mDevice);
        EXPECT_EQ(FastBoxBlur(mDevice, source.Buffer(), source.RowBytes(), 0, 0, 6, 5, destination.Buffer(),
                              destination.RowBytes(), c.mDestinationOriginX, c.mDestinationOriginY, 4, 4, c.mFormat,
                              options),
                  c.mResult)
            << c.mDestinationOriginX << ", " << c.mDestinationOriginY;
    }
    // Origins 2^31 + 1 rows apart, within the reach of a vertical radius of 3e9, in a horizontal blur: no
    // line lies in both images.
    {
        // The source's first row is at 0 - INT_MIN = 2^31, which an int cannot hold, while the
        // destination covers rows -1 to 2. The call must find no shared row and return 0, even
        // though the unused vertical radius would span the gap.
        BoxBlurOptions const options = BoxBlurOptions::StandardOptions(true, false, false, 1, 2.0f, 3e9f);
        DeviceAccess const access(mDevice);
        EXPECT_EQ(FastBoxBlur(mDevice, source.Buffer(), source.RowBytes(), 0, INT_MIN, 6, 5, destination.Buffer(),
                              destination.RowBytes(), 0, 1, 4, 4, kPixelFormat_GPU_BGRA_4444_32f, options),
                  0);
    }
    // The destination is shared by all the calls above and never uploaded to, so a single look at
    // its bytes covers them all. It has to come after the last DeviceAccess scope has closed.
    std::vector<std::uint8_t> const bytes = destination.Bytes();
    EXPECT_TRUE(
        std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t inByte) { return inByte == DeviceImage::kMarker; }));
}

INSTANTIATE_TEST_SUITE_P(Frameworks, BoxBlurTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
