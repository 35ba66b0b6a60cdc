/*
 * Checks Deinterlace, which rebuilds every second line of a frame in place from the lines above
 * and below. Because the frame is overwritten, each comparison downloads the input first and
 * derives the expected pixels from that copy. Candidates models the rebuilding of one pixel: it
 * premultiplies the neighbours, compares three directions and returns each result that rounding
 * could make the winner. The remaining tests cover a diagonal edge, a frame that starts inside a
 * larger block, and calls that must leave the buffer alone.
 */
#include "ImageTestSupport.h"

#include <Korrin/Deinterlace.h>
#include <Korrin/PixelFormats.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace KR::Testing {
namespace {

// On this device (not NVIDIA's) the frame is staged in work-group memory.
class DeinterlaceTest : public DeviceTest {};

Pixel Premultiplied(Pixel const& inPixel)
{
    return {inPixel[0] * inPixel[3], inPixel[1] * inPixel[3], inPixel[2] * inPixel[3], inPixel[3]};
}

// Takes the alpha into [0, 1] before dividing. Alphas up to 8e-6 give four zeros, which avoids a
// division by zero.
Pixel Unpremultiplied(Pixel const& inPixel)
{
    double const alpha = std::clamp(inPixel[3], 0.0, 1.0);
    if (alpha <= 8e-6)
        return {0, 0, 0, 0};
    return {inPixel[0] / alpha, inPixel[1] / alpha, inPixel[2] / alpha, alpha};
}

Pixel Average(Pixel const& inA, Pixel const& inB)
{
    return {(inA[0] + inB[0]) / 2, (inA[1] + inB[1]) / 2, (inA[2] + inB[2]) / 2, (inA[3] + inB[3]) / 2};
}

// Works per channel and amounts to limiting inC to the range between inA and inB: for 0.2, 0.8 and
// 0.9 it gives max(0.2, min(0.8, 0.9)) = 0.8.
Pixel Median(Pixel const& inA, Pixel const& inB, Pixel const& inC)
{
    Pixel m;
    for (size_t c = 0; c < 4; ++c)
        m[c] = std::max(std::min(inA[c], inB[c]), std::min(std::max(inA[c], inB[c]), inC[c]));
    return m;
}

// The squared distance is enough, as the values are only compared with one another. Alpha itself
// is left out, but it still counts through the premultiplied colours the caller passes.
double Distance(Pixel const& inA, Pixel const& inB)
{
    double sum = 0.0;
    for (size_t c = 0; c < 3; ++c)
        sum += (inA[c] - inB[c]) * (inA[c] - inB[c]);
    return sum;
}

// The pixels a rebuilt pixel may become: the pair of least colour difference decides, and pairs whose
// differences lie within rounding of the least one are accepted too.
std::vector<Pixel> Candidates(std::vector<Pixel> const& inFrame, int inWidth, int inX, int inY)
{
    // Only the column is clamped. The row must have a line above and below it in the frame, which
    // the callers ensure by asking for inner lines only.
    auto at = [&](int inPx, int inPy) {
        int const x = std::clamp(inPx, 0, inWidth - 1);
        return Premultiplied(inFrame[static_cast<size_t>(inPy * inWidth + x)]);
    };
    Pixel const ul = at(inX - 1, inY - 1), uc = at(inX, inY - 1), ur = at(inX + 1, inY - 1);
    Pixel const dl = at(inX - 1, inY + 1), dc = at(inX, inY + 1), dr = at(inX + 1, inY + 1);
    // An edge column lacks one side of both diagonals, so only the vertical pair is used. In a
    // frame one or two pixels wide this holds for every column.
    if (inX == 0 || inX == inWidth - 1)
        return {Unpremultiplied(Average(uc, dc))};
    // Distances and results share their index: 0 is the diagonal from upper left to lower right, 1
    // the vertical, 2 the other diagonal.
    double const d[3] = {Distance(ul, dr), Distance(uc, dc), Distance(ur, dl)};
    // The median keeps a diagonal average between the vertical neighbours: with 0.2 above, 0.4
    // below and a diagonal average of 0.9 the result is 0.4.
    Pixel const results[3] = {Median(uc, dc, Average(ul, dr)), Average(uc, dc), Median(uc, dc, Average(ur, dl))};
    // The slack grows with the distance: a least value of 0 admits others up to 0.0001, a least
    // value of 0.5 those up to 0.50015. The least one itself always passes, so the list is never
    // empty and callers may use its front.
    double const least = std::min({d[0], d[1], d[2]});
    std::vector<Pixel> candidates;
    for (int i = 0; i < 3; ++i)
        if (d[i] <= least + 1e-4 * (1.0 + least))
            candidates.push_back(Unpremultiplied(results[i]));
    return candidates;
}

// Straight colour with some fully transparent pixels, which must come back as transparent black, not NaN.
Pixel FramePixel(int inX, int inY)
{
    Pixel pixel = TestPixel(inX, inY);
    // Pixel (1, 5) is transparent, for example, since 7 + 15 = 22. Elsewhere an alpha from [0, 1]
    // is moved into [0.2, 1], so dividing by it magnifies rounding at most five times.
    pixel[3] = (inX * 7 + inY * 3) % 11 == 0 ? 0.0 : 0.2 + 0.8 * pixel[3];
    return pixel;
}

TEST_P(DeinterlaceTest, RebuildsTheOtherFieldFromTheKeptLinesAroundIt)
{
    struct Size {
        int mWidth, mHeight;
    };
    // The sizes include frames made up of edge columns only, a frame without inner lines, and odd
    // and even heights, which decide whether the last line belongs to the kept or the rebuilt
    // field.
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (QV_DeinterlaceField field : {QV_DeinterlaceField_Upper, QV_DeinterlaceField_Lower})
            for (Size const size : {Size{19, 5}, Size{33, 36}, Size{1, 4}, Size{2, 2}, Size{17, 3}}) {
                SCOPED_TRACE(std::to_string(size.mWidth) + " x " + std::to_string(size.mHeight) + ", field " +
                             std::to_string(field) + (format == kPixelFormat_GPU_BGRA_4444_16f ? ", 16f" : ", 32f"));
                DeviceImage frame(mDevice, format, size.mWidth, size.mHeight, 3);
                frame.Upload(FramePixel);
                std::vector<Pixel> const input = frame.Download();
                {
                    DeviceAccess const access(mDevice);
                    ASSERT_EQ(Deinterlace(mDevice, frame.Buffer(), frame.RowBytes(), format, size.mWidth, size.mHeight,
                                          field),
                              0);
                }
                std::vector<Pixel> const output = frame.Download();
                // The upper field consists of the even lines, so keeping it means rebuilding the
                // odd ones.
                int const rebuilt = field == QV_DeinterlaceField_Upper ? 1 : 0;
                Tolerance const tolerance = ToleranceOf(format);
                for (int y = 0; y < size.mHeight; ++y)
                    for (int x = 0; x < size.mWidth; ++x) {
                        size_t const i = static_cast<size_t>(y * size.mWidth + x);
                        std::vector<Pixel> expected = {input[i]}; // kept lines, and lines without both neighbours
                        if (y % 2 == rebuilt) {
                            if (y > 0 && y < size.mHeight - 1)
                                expected = Candidates(input, size.mWidth, x, y);
                            else if (y == 0)
                                expected = {input[i + static_cast<size_t>(size.mWidth)]};
                            else if (rebuilt == 1)
                                expected = {input[i - static_cast<size_t>(size.mWidth)]};
                        }
                        bool const near = std::any_of(expected.begin(), expected.end(), [&](Pixel const& inPixel) {
                            return PixelsNear({output[i]}, {inPixel}, tolerance.mAbsolute, tolerance.mRelative);
                        });
                        // The failure text shows the difference from the first candidate only,
                        // even where several were tried.
                        EXPECT_TRUE(near)
                            << PixelsNear({output[i]}, {expected.front()}, tolerance.mAbsolute, tolerance.mRelative)
                            << " at (" << x << ", " << y << ")";
                    }
                EXPECT_TRUE(frame.PaddingIntact());
            }
}

// A diagonal edge whose two fields are shifted copies: the rebuilt line follows the diagonal.
TEST_P(DeinterlaceTest, FollowsADiagonalEdge)
{
    DeviceImage frame(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 12, 7);
    // At (4, 1) the upper left pixel (3, 0) and the lower right pixel (5, 2) are both white, while
    // (4, 0) is white and (4, 2) black. The diagonal has distance 0 and wins, giving white where a
    // vertical average would give grey.
    auto edge = [](int inX, int inY) { return inX >= inY + 3 ? Pixel{1, 1, 1, 1} : Pixel{0, 0, 0, 1}; };
    frame.Upload([&](int inX, int inY) { return inY % 2 == 0 ? edge(inX, inY) : Pixel{0.5, 0.25, 0.75, 1}; });
    {
        DeviceAccess const access(mDevice);
        ASSERT_EQ(Deinterlace(mDevice, frame.Buffer(), frame.RowBytes(), kPixelFormat_GPU_BGRA_4444_32f, 12, 7,
                              QV_DeinterlaceField_Upper),
                  0);
    }
    std::vector<Pixel> const output = frame.Download();
    for (int y = 1; y < 6; y += 2)
        for (int x = 1; x < 11; ++x)
            EXPECT_TRUE(PixelsNear({output[static_cast<size_t>(y * 12 + x)]}, {edge(x, y)}, 1e-6))
                << "(" << x << ", " << y << ")";
}

// A frame one pixel into its block, as a crop of a larger frame is: the rebuilt pixels come from the frame's
// own columns. Only where a buffer is a device address can a frame start inside a block.
TEST_P(DeinterlaceTest, AFrameThatStartsInsideItsBlockRebuildsFromItsOwnColumns)
{
    if (GetParam() != kDeviceFramework_CUDA)
        GTEST_SKIP() << "buffers of this framework are objects, not addresses";
    constexpr int kWidth = 9, kHeight = 5;
    DeviceImage block(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth + 1, kHeight);
    // Column 0 holds a colour far from the frame's own, so reading it as a left neighbour would
    // show up in the result.
    block.Upload([](int inX, int inY) { return inX == 0 ? Pixel{9, 9, 9, 1} : FramePixel(inX - 1, inY); });
    std::vector<Pixel> const input = [&] {
        std::vector<Pixel> const stored = block.Download();
        std::vector<Pixel> frame;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 1; x <= kWidth; ++x)
                frame.push_back(stored[static_cast<size_t>(y * (kWidth + 1) + x)]);
        return frame;
    }();
    {
        DeviceAccess const access(mDevice);
        // 16 bytes are one pixel of four 32-bit floats. The pitch stays that of the whole block,
        // since the lines are still that far apart.
        ASSERT_EQ(Deinterlace(mDevice, static_cast<char*>(block.Buffer()) + 16, block.RowBytes(),
                              kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight, QV_DeinterlaceField_Upper),
                  0);
    }
    std::vector<Pixel> const output = block.Download();
    for (int y = 1; y < kHeight - 1; y += 2)
        for (int x = 0; x < kWidth; ++x) {
            std::vector<Pixel> const expected = Candidates(input, kWidth, x, y);
            Pixel const actual = output[static_cast<size_t>(y * (kWidth + 1) + x + 1)];
            EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                    [&](Pixel const& inPixel) { return PixelsNear({actual}, {inPixel}, 1e-5); }))
                << PixelsNear({actual}, {expected.front()}, 1e-5) << " at (" << x << ", " << y << ")";
        }
    EXPECT_TRUE(PixelsNear({output[static_cast<size_t>(kWidth + 1)]}, {Pixel{9, 9, 9, 1}}, 0.0));
}

// Nothing to rebuild in a frame of one line or no column; other formats are refused.
TEST_P(DeinterlaceTest, DegenerateFramesAndOtherFormatsWriteNothing)
{
    DeviceImage frame(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 4, 3);
    {
        DeviceAccess const access(mDevice);
        EXPECT_EQ(Deinterlace(mDevice, frame.Buffer(), frame.RowBytes(), kPixelFormat_GPU_BGRA_4444_32f, 4, 1,
                              QV_DeinterlaceField_Lower),
                  0);
        EXPECT_EQ(Deinterlace(mDevice, frame.Buffer(), frame.RowBytes(), kPixelFormat_GPU_BGRA_4444_32f, 0, 3,
                              QV_DeinterlaceField_Upper),
                  0);
        // A negative height gives 0 despite the null buffer and a format refused just below, so
        // the size has to be checked first.
        EXPECT_EQ(Deinterlace(mDevice, nullptr, 0, kPixelFormat_GPU_UV_32f, 4, -2, QV_DeinterlaceField_Upper), 0);
        EXPECT_EQ(Deinterlace(mDevice, frame.Buffer(), frame.RowBytes(), kPixelFormat_GPU_UV_32f, 4, 3,
                              QV_DeinterlaceField_Upper),
                  kResult_Failure);
        EXPECT_EQ(Deinterlace(mDevice, frame.Buffer(), frame.RowBytes(), kPixelFormat_GPU_ARGB_4444_8u, 4, 3,
                              QV_DeinterlaceField_Upper),
                  kResult_Failure);
    }
    // Nothing was uploaded, so the whole buffer must still hold the marker byte.
    std::vector<std::uint8_t> const bytes = frame.Bytes();
    EXPECT_TRUE(
        std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t inByte) { return inByte == DeviceImage::kMarker; }));
}

INSTANTIATE_TEST_SUITE_P(Frameworks, DeinterlaceTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
