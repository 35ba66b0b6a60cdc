#include "BiPlanarReference.h"

#include "convert/params/ColorParams.h"
#include "image/frame/LaunchPerPixel.h"
#include "support/ScopedFlags.h"

namespace KR::Testing {
namespace {

constexpr mt::PixelFormat kFloat = kPixelFormat_GPU_BGRA_4444_32f;

// A picture's buffer as the renderer lays it out, or with its rows a pitch apart, with room after it;
// every byte starts as the marker.
class PictureBuffer {
public:
    PictureBuffer(DevicePtr const& inDevice, mt::PixelFormat inFormat, int inWidth, int inHeight, int inPitch = 0)
        : mFormat(inFormat),
          mLayout(inPitch != 0 ? PitchLayout(inHeight, inPitch) : LayoutOf(inFormat, inWidth, inHeight)),
          mBytes(inDevice, mt::kPixelFormat_BGRA_4444_8u, mLayout.mBytes / 4 + 16, 1, 0)
    {
    }

    void Store(Picture const& inPicture)
    {
        std::vector<std::uint8_t> bytes = mBytes.Bytes();
        StorePicture(inPicture, mFormat, mLayout, bytes);
        mBytes.WriteBytes(bytes);
    }

    void* Buffer() const { return mBytes.Buffer(); }
    std::vector<std::uint8_t> Bytes() const { return mBytes.Bytes(); }
    PlaneLayout const& Layout() const { return mLayout; }
    mt::PixelFormat Format() const { return mFormat; }

private:
    mt::PixelFormat mFormat;
    PlaneLayout mLayout;
    DeviceImage mBytes;
};

// The device as one of another vendor while it lives.
class ScopedVendor {
public:
    ScopedVendor(DevicePtr inDevice, DeviceVendor inVendor) : mDevice(std::move(inDevice)), mPrevious(mDevice->mVendor)
    {
        mDevice->mVendor = inVendor;
    }
    ~ScopedVendor() { mDevice->mVendor = mPrevious; }
    ScopedVendor(ScopedVendor const&) = delete;
    ScopedVendor& operator=(ScopedVendor const&) = delete;

private:
    DevicePtr mDevice;
    DeviceVendor mPrevious;
};

struct DecodeCase {
    mt::PixelFormat mFormat;
    Rendering mRendering;
    Coefficients mK;
    bool mFull;
};

class BiPlanarTest : public DeviceTest {
protected:
    int Convert(void const* inSrc, int inSrcPitch, mt::PixelFormat inSrcFormat, void* outDest, int inDestPitch,
                mt::PixelFormat inDestFormat, int inWidth, int inHeight,
                boost::shared_ptr<ColorConvertParams> inParams = {})
    {
        DeviceAccess const access(mDevice);
        return PixelFormatConvert(mDevice, inSrc, inSrcPitch, inSrcFormat, outDest, inDestPitch, inDestFormat, inWidth,
                                  inHeight, mt::kRenderQuality_High, false, {}, std::move(inParams), {});
    }

    int Decode(PictureBuffer const& inSource, DeviceImage& ioDest, int inWidth, int inHeight,
               boost::shared_ptr<ColorConvertParams> inParams = {})
    {
        return Convert(inSource.Buffer(), inSource.Layout().mRowBytes, inSource.Format(), ioDest.Buffer(),
                       ioDest.RowBytes(), ioDest.Format(), inWidth, inHeight, std::move(inParams));
    }

    int Encode(DeviceImage const& inSource, PictureBuffer& ioDest, int inWidth, int inHeight,
               boost::shared_ptr<ColorConvertParams> inParams = {})
    {
        return Convert(inSource.Buffer(), inSource.RowBytes(), inSource.Format(), ioDest.Buffer(),
                       ioDest.Layout().mRowBytes, ioDest.Format(), inWidth, inHeight, std::move(inParams));
    }

    void ExpectDecoded(DecodeCase const& inCase, int inWidth, int inHeight, mt::PixelFormat inDestFormat,
                       int inPitch = 0);
    void ExpectEverySourceDecoded(bool inTenBit);
};

// Every bi-planar source, in the converter's order.
constexpr DecodeCase kDecodeCases[] = {
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_2020_HDR, Rendering::k2020PQ, k2020, false},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_HDR, Rendering::k2020PQ, k2020, false},
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_2020_HDR_FullRange, Rendering::k2020PQ, k2020,
     true},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_HDR_FullRange, Rendering::k2020PQ, k2020,
     true},
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_2020, Rendering::k2020SDR, k2020, false},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020, Rendering::k2020SDR, k2020, false},
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_2020_FullRange, Rendering::k2020SDR, k2020, true},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_FullRange, Rendering::k2020SDR, k2020, true},
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_709, Rendering::kYCbCr, k709, false},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709, Rendering::kYCbCr, k709, false},
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_709_FullRange, Rendering::kYCbCr, k709, true},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709_FullRange, Rendering::kYCbCr, k709, true},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_HDR_HLG, Rendering::k2020HLG, k2020, false},
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601, Rendering::kYCbCr, k601, false},
    {mt::kPixelFormat_YVU_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601, Rendering::kYCbCr, k601, false},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601, Rendering::kYCbCr, k601, false},
    {mt::kPixelFormat_YVU_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601, Rendering::kYCbCr, k601, false},
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_709, Rendering::kYCbCr, k709, false},
    {mt::kPixelFormat_YVU_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_709, Rendering::kYCbCr, k709, false},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, Rendering::kYCbCr, k709, false},
    {mt::kPixelFormat_YVU_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, Rendering::kYCbCr, k709, false},
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601_FullRange, Rendering::kYCbCr, k601, true},
    {mt::kPixelFormat_YVU_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601_FullRange, Rendering::kYCbCr, k601, true},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601_FullRange, Rendering::kYCbCr, k601, true},
    {mt::kPixelFormat_YVU_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601_FullRange, Rendering::kYCbCr, k601, true},
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_709_FullRange, Rendering::kYCbCr, k709, true},
    {mt::kPixelFormat_YVU_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_709_FullRange, Rendering::kYCbCr, k709, true},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709_FullRange, Rendering::kYCbCr, k709, true},
    {mt::kPixelFormat_YVU_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709_FullRange, Rendering::kYCbCr, k709, true},
};

// Codes within the nominal range of the format.
Picture PictureFor(mt::PixelFormat inFormat, bool inFull, int inWidth, int inHeight)
{
    int const foot = IsTenBit(inFormat) ? 4 : 1;
    return inFull ? TestPicture(inWidth, inHeight, 0, 255 * foot + foot - 1)
                  : TestPicture(inWidth, inHeight, 16 * foot, 235 * foot);
}

// The decoders' result for a pixel of the picture.
Pixel DecodedPixel(DecodeCase const& inCase, SourceView const& inView, int inX, int inRow)
{
    SampledPixel const sample = SampleAt(inView, inX, inRow);
    if (inCase.mRendering != Rendering::kYCbCr)
        return Decode2020(sample, inCase.mFull, inCase.mRendering);
    return DecodeYCbCr(sample, inCase.mK, inCase.mFull, IsTenBit(inCase.mFormat));
}

// k601YCbCr_To_RGB32f keeps its printed -0.00153396 (0.344136 / 224 is -0.00153632), which leaves limited
// Rec. 601 green up to 2.6e-4 off; the Rec. 2020 pipelines keep their printed four-digit coefficients.
double DecodeTolerance(DecodeCase const& inCase)
{
    if (inCase.mRendering != Rendering::kYCbCr)
        return 2e-4;
    return inCase.mK.kr == k601.kr && !inCase.mFull ? 4e-4 : 1e-4;
}

// Into a destination one pixel wider and higher than the picture: that column and row keep the marker.
void BiPlanarTest::ExpectDecoded(DecodeCase const& inCase, int inWidth, int inHeight, mt::PixelFormat inDestFormat,
                                 int inPitch)
{
    SCOPED_TRACE(::testing::Message() << inCase.mFormat << ", " << inWidth << " x " << inHeight << ", pitch "
                                      << inPitch);
    PictureBuffer source(mDevice, inCase.mFormat, inWidth, inHeight, inPitch);
    Picture const picture = PictureFor(inCase.mFormat, inCase.mFull, inWidth, inHeight);
    source.Store(picture);
    DeviceImage dest(mDevice, inDestFormat, inWidth + 1, inHeight + 1);
    ASSERT_EQ(Decode(source, dest, inWidth, inHeight), 0);
    SourceView const view = ViewOf(picture, inCase.mFormat);
    std::vector<Pixel> const all = dest.Download();
    std::vector<Pixel> actual, expected;
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x) {
            actual.push_back(all[static_cast<size_t>(y * (inWidth + 1) + x)]);
            Pixel p = DecodedPixel(inCase, view, x, y);
            for (double& v : p)
                v = StoredTowardZero(inDestFormat, v);
            expected.push_back(p);
        }
    Tolerance const tolerance = ToleranceOf(inDestFormat);
    double const relative = inCase.mRendering == Rendering::k2020PQ ? 1e-3 : tolerance.mRelative;
    EXPECT_TRUE(PixelsNear(actual, expected, std::max(tolerance.mAbsolute, DecodeTolerance(inCase)), relative));
    for (int y = 0; y <= inHeight; ++y)
        EXPECT_TRUE(dest.IsMarker(inWidth, y)) << "written past the width in row " << y;
    for (int x = 0; x < inWidth; ++x)
        EXPECT_TRUE(dest.IsMarker(x, inHeight)) << "written past the height in column " << x;
    EXPECT_TRUE(dest.PaddingIntact());
}

// Odd and even sizes; an odd field height leaves the field's last row doubled into the picture's last row
// only.
constexpr std::array<int, 2> kDecodeSizes[] = {{7, 5}, {6, 8}};

// Every source of one depth (ten bits or eight), through each path that the device may take: the paths
// decode a picture alike, so that it shows the same on every device.
void BiPlanarTest::ExpectEverySourceDecoded(bool inTenBit)
{
    struct Path {
        char const* mName;
        bool mTwoTextures;
        bool mCopyingBind;
    };
    for (Path const& path :
         {Path{"one texture over the buffer", false, false}, Path{"one texture copied", false, true},
          Path{"two textures over the buffer", true, false}, Path{"two textures copied", true, true}}) {
        if (path.mTwoTextures && GetParam() != kDeviceFramework_OpenCL)
            continue; // the two-texture path is that of Intel's OpenCL devices only
        SCOPED_TRACE(path.mName);
        ScopedFlags const flags(
            FlagMap{{"KR.disable_cl_khr_image2d_from_buffer", path.mCopyingBind ? "true" : "false"}});
        ScopedVendor const vendor(mDevice, path.mTwoTextures ? kDeviceVendor_Intel : mDevice->mVendor);
        for (DecodeCase const& c : kDecodeCases) {
            if (IsTenBit(c.mFormat) != inTenBit)
                continue;
            if (path.mTwoTextures && c.mRendering == Rendering::k2020HLG) {
                // The HLG source has no two-texture kernel.
                PictureBuffer source(mDevice, c.mFormat, 7, 5);
                DeviceImage dest(mDevice, kFloat, 7, 5);
                EXPECT_EQ(Decode(source, dest, 7, 5), kResult_NotImplemented);
                EXPECT_TRUE(dest.IsMarker(0, 0));
                continue;
            }
            for (auto const& [width, height] : kDecodeSizes)
                ExpectDecoded(c, width, height, kFloat);
        }
    }
}

// The two depths are two tests, so that the framework's cases spread over more processes.
TEST_P(BiPlanarTest, DecodesEveryTenBitSourceThroughOneTextureOrTwo) { ExpectEverySourceDecoded(true); }

TEST_P(BiPlanarTest, DecodesEveryEightBitSourceThroughOneTextureOrTwo) { ExpectEverySourceDecoded(false); }

// Rows the caller's pitch apart, as software writes them without padding: of the even width's samples, or of
// more; the chroma plane right after the luma rows, and nothing after it. CUDA binds textures at pitches of
// whole 32 bytes only, and refuses the others with nothing written and a trace that names the pitch.
TEST_P(BiPlanarTest, DecodesRowsThePitchApart)
{
    for (DecodeCase const& c : {kDecodeCases[19], kDecodeCases[13], kDecodeCases[1], kDecodeCases[9]}) {
        int const sample = IsTenBit(c.mFormat) ? 2 : 1;
        for (int const samples : {8, 14, 32}) {
            int const pitch = samples * sample;
            if (GetParam() != kDeviceFramework_CUDA || pitch % 32 == 0) {
                ExpectDecoded(c, 7, 5, kFloat, pitch);
                continue;
            }
            PictureBuffer source(mDevice, c.mFormat, 7, 5, pitch);
            DeviceImage dest(mDevice, kFloat, 7, 5);
            TraceCapture trace;
            EXPECT_EQ(Decode(source, dest, 7, 5), kResult_Failure) << c.mFormat << ", pitch " << pitch;
            // A field picture's textures step over every other row.
            auto const names = [&](int inPitch) {
                return trace.mText.find("refused the pitch of " + std::to_string(inPitch) + " bytes") !=
                       std::string::npos;
            };
            EXPECT_TRUE(names(pitch) || names(2 * pitch)) << trace.mText;
            EXPECT_TRUE(dest.IsMarker(0, 0));
        }
    }
}

// The decoders with a destination of halves, which they narrow toward zero.
TEST_P(BiPlanarTest, DecodesIntoHalves)
{
    for (DecodeCase const& c : {kDecodeCases[9], kDecodeCases[13], kDecodeCases[1]})
        ExpectDecoded(c, 7, 5, kPixelFormat_GPU_BGRA_4444_16f);
}

// ---- encoding ----

struct EncodeCase {
    mt::PixelFormat mFormat;
    Rendering mRendering;
};

constexpr EncodeCase kEncodeCases[] = {
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, Rendering::kYCbCr},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709, Rendering::kYCbCr},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_HDR, Rendering::k2020PQ},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020, Rendering::k2020SDR},
};

// The codes of one pixel before truncation: Rec. 709 as it is, over black; Rec. 2020 in its primaries,
// opaque, by BT.2020's matrix.
std::array<double, 3> EncodedCodes(EncodeCase const& inCase, Colour const& inColour)
{
    bool const tenBit = IsTenBit(inCase.mFormat);
    if (inCase.mRendering == Rendering::kYCbCr)
        return EncodeCodes(k709, {inColour.r, inColour.g, inColour.b}, inColour.a, tenBit);
    return EncodeCodes(k2020, inCase.mRendering == Rendering::k2020PQ ? PQ2020(inColour) : MapTo2020(inColour), 1.0,
                       tenBit);
}

// What an encoder writes into the picture's buffer, a code for each sample it writes (-1 elsewhere): the
// luma codes and one chroma pair for every 2 x 2 block, truncated, the pair from the mean of the block's
// pixels; a block past an odd width or height has fewer of them, and writes only those.
std::vector<int> EncodedSamples(EncodeCase const& inCase, PlaneLayout const& inLayout, int inWidth, int inHeight,
                                std::function<Colour(int, int)> const& inColour, std::size_t inBytes)
{
    int const sample = IsTenBit(inCase.mFormat) ? 2 : 1;
    std::vector<int> codes(inBytes / static_cast<size_t>(sample), -1);
    auto const put = [&](int inAt, double inCode) {
        codes[static_cast<size_t>(inAt / sample)] = static_cast<int>(inCode);
    };
    for (int by = 0; by < (inHeight + 1) / 2; ++by)
        for (int bx = 0; bx < (inWidth + 1) / 2; ++bx) {
            std::array<double, 2> chroma{};
            int pixels = 0;
            for (int y = 2 * by; y < std::min(2 * by + 2, inHeight); ++y)
                for (int x = 2 * bx; x < std::min(2 * bx + 2, inWidth); ++x) {
                    std::array<double, 3> const pixel = EncodedCodes(inCase, inColour(x, y));
                    put(y * inLayout.mRowBytes + x * sample, pixel[0]);
                    chroma = {chroma[0] + pixel[1], chroma[1] + pixel[2]};
                    ++pixels;
                }
            int const at = inLayout.mChromaOffset + by * inLayout.mRowBytes + 2 * bx * sample;
            put(at, chroma[0] / pixels);
            put(at + sample, chroma[1] / pixels);
        }
    return codes;
}

// Every written sample within one code of the reference (10-bit words with their low six bits clear), and
// every other byte as it was.
::testing::AssertionResult SamplesNear(std::vector<std::uint8_t> const& inActual,
                                       std::vector<std::uint8_t> const& inBefore, std::vector<int> const& inExpected,
                                       bool inTenBit)
{
    int const sample = inTenBit ? 2 : 1;
    int differing = 0;
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    for (size_t i = 0; i < inExpected.size(); ++i) {
        int const at = static_cast<int>(i) * sample;
        int const actual = GetSample(inActual, at, inTenBit);
        int const expected = inExpected[i];
        bool const near = expected < 0 ? actual == GetSample(inBefore, at, inTenBit)
                                       : (actual & (inTenBit ? 63 : 0)) == 0 &&
                                             std::abs((inTenBit ? actual >> 6 : actual) - expected) <= 1;
        if (!near && ++differing <= 8)
            result << "byte " << at << ": " << (inTenBit ? actual / 64.0 : actual) << ", expected "
                   << (expected < 0 ? "no write" : std::to_string(expected)) << "\n";
    }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return result << differing << " samples differ";
}

// Colours over and beyond the nominal range, and alpha from 0.2 to 1.
Colour WideColour(int inX, int inY)
{
    Pixel const p = TestPixel(inX, inY, true);
    return {0.2 + 0.8 * TestPixel(inX, inY)[3], p[2], p[1], p[0]};
}

// Into the renderer's layout, and into rows the caller's pitch apart: of the even width's samples, and of
// six more.
TEST_P(BiPlanarTest, EncodesEveryBlockOfEveryDestination)
{
    struct Size {
        int mWidth, mHeight;
        int mPitchSamples; // 0: the renderer's layout
    };
    for (EncodeCase const& c : kEncodeCases)
        for (Size const& size : {Size{7, 5, 0}, Size{6, 4, 0}, Size{7, 5, 8}, Size{9, 3, 16}}) {
            int const width = size.mWidth, height = size.mHeight;
            int const pitch = size.mPitchSamples * (IsTenBit(c.mFormat) ? 2 : 1);
            SCOPED_TRACE(::testing::Message() << c.mFormat << ", " << width << " x " << height << ", pitch " << pitch);
            DeviceImage source(mDevice, kFloat, width, height);
            source.Upload([](int x, int y) {
                Colour const colour = WideColour(x, y);
                return Pixel{colour.b, colour.g, colour.r, colour.a};
            });
            std::vector<Pixel> const stored = source.Download();
            PictureBuffer dest(mDevice, c.mFormat, width, height, pitch);
            std::vector<std::uint8_t> const before = dest.Bytes();
            ASSERT_EQ(Encode(source, dest, width, height), 0);
            auto const colour = [&](int x, int y) {
                Pixel const p = stored[static_cast<size_t>(y * width + x)];
                return Colour{p[3], p[2], p[1], p[0]};
            };
            EXPECT_TRUE(SamplesNear(dest.Bytes(), before,
                                    EncodedSamples(c, dest.Layout(), width, height, colour, before.size()),
                                    IsTenBit(c.mFormat)));
        }
}
// A pitch that splits a chroma pair (an odd one of 8-bit samples, or one of 16-bit samples that is no
// multiple of four bytes) is refused on either side, and nothing is written.
TEST_P(BiPlanarTest, RefusesAPitchThatSplitsAChromaPair)
{
    for (DecodeCase const& c : {kDecodeCases[19], kDecodeCases[1]}) {
        SCOPED_TRACE(::testing::Message() << c.mFormat);
        int const pitch = IsTenBit(c.mFormat) ? 2 * 39 : 39;
        PictureBuffer picture(mDevice, c.mFormat, 37, 9, pitch);
        picture.Store(PictureFor(c.mFormat, c.mFull, 37, 9));
        DeviceImage dest(mDevice, kFloat, 37, 9);
        EXPECT_EQ(Decode(picture, dest, 37, 9), kResult_Failure);
        EXPECT_TRUE(dest.IsMarker(0, 0));
    }
    DeviceImage source(mDevice, kFloat, 37, 9);
    for (EncodeCase const& c : kEncodeCases) {
        SCOPED_TRACE(::testing::Message() << c.mFormat);
        PictureBuffer picture(mDevice, c.mFormat, 37, 9, IsTenBit(c.mFormat) ? 2 * 39 : 39);
        std::vector<std::uint8_t> const before = picture.Bytes();
        EXPECT_EQ(Encode(source, picture, 37, 9), kResult_Failure);
        EXPECT_EQ(picture.Bytes(), before);
    }
}

// ---- round trips and named values ----

Pixel BGRA(Colour const& inC) { return {inC.b, inC.g, inC.r, inC.a}; }

// Linear light, where the round trips of Rec. 2020 are compared.
std::vector<Pixel> Linear(std::vector<Pixel> inPixels)
{
    for (Pixel& p : inPixels)
        for (int c = 0; c < 3; ++c)
            p[static_cast<size_t>(c)] = SignedPow(p[static_cast<size_t>(c)], 2.4);
    return inPixels;
}

// A picture of one colour through an encoder and back through the decoder of the same format, within the
// quantisation of its codes. The limited-range Rec. 2020 decoders read the 16-bit words with the 8-bit code
// formula, which leaves white a little below 1 and chroma a little below 0, and the PQ curve magnifies
// that: their round trips are compared in linear light, within 0.02 and 0.08 (an encoder by the Rec. 601
// matrix would bring green back as 0.88, 0.26 off).
TEST_P(BiPlanarTest, EncodedPicturesDecodeToTheirColours)
{
    struct Case {
        EncodeCase mEncode;
        double mTolerance;
    };
    Colour const colours[] = {{1, 1, 1, 1}, {1, 0, 0, 0},       {1, 1, 0, 0},       {1, 0, 1, 0},
                              {1, 0, 0, 1}, {1, 0.5, 0.5, 0.5}, {1, 0.25, 0.6, 0.8}};
    for (Case const& c : {Case{kEncodeCases[0], 0.012}, Case{kEncodeCases[1], 0.004}, Case{kEncodeCases[2], 0.08},
                          Case{kEncodeCases[3], 0.02}})
        for (Colour const& colour : colours) {
            SCOPED_TRACE(::testing::Message()
                         << c.mEncode.mFormat << " of " << colour.r << ", " << colour.g << ", " << colour.b);
            DeviceImage source(mDevice, kFloat, 6, 4);
            source.Upload([&](int, int) { return BGRA(colour); });
            PictureBuffer picture(mDevice, c.mEncode.mFormat, 6, 4);
            ASSERT_EQ(Encode(source, picture, 6, 4), 0);
            DeviceImage back(mDevice, kFloat, 6, 4);
            ASSERT_EQ(Decode(picture, back, 6, 4), 0);
            std::vector<Pixel> const expected(24, BGRA(colour));
            if (c.mEncode.mRendering == Rendering::kYCbCr)
                EXPECT_TRUE(PixelsNear(back.Download(), expected, c.mTolerance));
            else
                EXPECT_TRUE(PixelsNear(Linear(back.Download()), Linear(expected), c.mTolerance));
        }
}

// A picture of one sample value decoded: limited and full-range black, and Rec. 2020 limited white, which
// decodes a little below 1 in standard range and to about 6.6 (some 9300 cd/m2 against 100 at 1.0) through PQ.
TEST_P(BiPlanarTest, DecodesNamedSampleValues)
{
    struct Case {
        mt::PixelFormat mFormat;
        int mY, mC;
        Pixel mExpected;
        double mTolerance;
    };
    for (Case const& c : {
             Case{mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, 16, 128, {0, 0, 0, 1}, 1e-5},
             Case{mt::kPixelFormat_YVU_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601, 16, 128, {0, 0, 0, 1}, 1e-5},
             Case{mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601_FullRange, 0, 128, {0, 0, 0, 1}, 1e-5},
             Case{mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, 235, 128, {1, 1, 1, 1}, 1e-5},
             Case{mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020, 940, 512, {1, 1, 1, 1}, 1e-4},
             // PQ's top, 10000 cd/m2, is 100 times 1.0; back by the 2.4 power law, 100^(1 / 2.4).
             Case{mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_HDR,
                  940,
                  512,
                  {6.8129, 6.8129, 6.8129, 1},
                  0.005},
         }) {
        SCOPED_TRACE(::testing::Message() << c.mFormat);
        Picture picture = TestPicture(4, 2, c.mY, c.mY);
        for (auto& pair : picture.mChroma)
            pair = {c.mC, c.mC};
        PictureBuffer source(mDevice, c.mFormat, 4, 2);
        source.Store(picture);
        DeviceImage dest(mDevice, kFloat, 4, 2);
        ASSERT_EQ(Decode(source, dest, 4, 2), 0);
        EXPECT_TRUE(PixelsNear(dest.Download(), std::vector<Pixel>(8, c.mExpected), c.mTolerance));
    }
}

// ---- flat neutral patches at ten bits, against BT.709's, BT.2020's and BT.2100's equations ----

// E' of a 10-bit luma code: (D - 64) / 876 in limited range, D / 1023 in full range.
double SignalOf(int inCode, bool inFull) { return inFull ? inCode / 1023.0 : (inCode - 64) / 876.0; }

// A neutral signal E' as the rendering shows it: as it is (Rec. 709 and standard-range Rec. 2020, whose
// primaries leave greys alone); through BT.2100's PQ EOTF in units of 100 cd/m2, or its HLG inverse OETF
// and the scene gain 1.20503199, and back to display gamma.
double NeutralShown(double inSignal, Rendering inRendering)
{
    if (inRendering == Rendering::k2020PQ) {
        constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
        constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
        double const e = std::pow(inSignal, 1 / m2);
        double const light = 10000 * std::pow(std::max(e - c1, 0.0) / (c2 - c3 * e), 1 / m1);
        return std::pow(light / 100, 1 / 2.4);
    }
    if (inRendering == Rendering::k2020HLG) {
        constexpr double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
        double const scene = inSignal <= 0.5 ? inSignal * inSignal / 3 : (std::exp((inSignal - c) / a) + b) / 12;
        return std::sqrt(1.20503199 * scene);
    }
    return inSignal;
}

// Every 10-bit decoder on every path the device may take: black, greys and white with neutral chroma
// 512 stay neutral and land on the standard's values.
TEST_P(BiPlanarTest, TenBitNeutralPatchesDecodeByTheirCodes)
{
    struct Path {
        char const* mName;
        bool mTwoTextures;
    };
    for (Path const& path : {Path{"one texture", false}, Path{"two textures", true}}) {
        if (path.mTwoTextures && GetParam() != kDeviceFramework_OpenCL)
            continue;
        ScopedVendor const vendor(mDevice, path.mTwoTextures ? kDeviceVendor_Intel : mDevice->mVendor);
        for (DecodeCase const& c : kDecodeCases) {
            if (!IsTenBit(c.mFormat) || (path.mTwoTextures && c.mRendering == Rendering::k2020HLG))
                continue;
            std::vector<int> const codes =
                c.mFull ? std::vector<int>{0, 300, 512, 1023} : std::vector<int>{64, 300, 509, 940};
            for (int const code : codes) {
                SCOPED_TRACE(::testing::Message() << path.mName << ", " << c.mFormat << ", code " << code);
                Picture picture = TestPicture(5, 3, code, code);
                for (auto& pair : picture.mChroma)
                    pair = {512, 512};
                PictureBuffer source(mDevice, c.mFormat, 5, 3);
                source.Store(picture);
                DeviceImage dest(mDevice, kFloat, 5, 3);
                ASSERT_EQ(Decode(source, dest, 5, 3), 0);
                double const v = NeutralShown(SignalOf(code, c.mFull), c.mRendering);
                EXPECT_TRUE(PixelsNear(dest.Download(), std::vector<Pixel>(15, Pixel{v, v, v, 1}), 2e-4,
                                       c.mRendering == Rendering::k2020PQ ? 1e-3 : 0.0));
            }
        }
    }
}

// Every 10-bit encoder: float greys v encode to luma 64 + 876 E' (E' = v, or for PQ the inverse EOTF of
// v^2.4 at 100 cd/m2 per 1.0) and chroma 512, in the top bits of each word.
TEST_P(BiPlanarTest, TenBitNeutralPatchesEncodeToTheirCodes)
{
    for (EncodeCase const& c : kEncodeCases) {
        if (!IsTenBit(c.mFormat))
            continue;
        for (double const grey : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            SCOPED_TRACE(::testing::Message() << c.mFormat << ", grey " << grey);
            DeviceImage source(mDevice, kFloat, 6, 4);
            source.Upload([&](int, int) { return Pixel{grey, grey, grey, 1}; });
            PictureBuffer picture(mDevice, c.mFormat, 6, 4);
            ASSERT_EQ(Encode(source, picture, 6, 4), 0);
            double signal = grey;
            if (c.mRendering == Rendering::k2020PQ) {
                constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
                constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
                double const y = std::pow(std::pow(grey, 2.4) / 100, m1);
                signal = std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
            }
            double const luma = 64 + 876 * signal;
            std::vector<std::uint8_t> const bytes = picture.Bytes();
            PlaneLayout const& layout = picture.Layout();
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x) {
                    int const word = GetSample(bytes, y * layout.mRowBytes + 2 * x, true);
                    EXPECT_EQ(word & 63, 0);
                    EXPECT_LE(std::abs((word >> 6) - luma), 0.55) << "luma at " << x << ", " << y;
                }
            for (int y = 0; y < 2; ++y)
                for (int k = 0; k < 6; ++k)
                    EXPECT_EQ(GetSample(bytes, layout.mChromaOffset + y * layout.mRowBytes + 2 * k, true), 512 << 6)
                        << "chroma " << k << " of row " << y;
        }
    }
}

// Blocks of one colour, or two white pixels over two black: luma per pixel, chroma the mean of the block's
// offset values. 10-bit codes are the 8-bit ones times 4: white encodes as 940.
// Rec. 2020 greys beyond [0, 1] have no colour for the gamut mapping to move and are held to black and white;
// colours of negative luminance, a near grey among them, are black.
TEST_P(BiPlanarTest, EncodesNamedColours)
{
    struct Case {
        mt::PixelFormat mFormat;
        Colour mTop, mBottom;
        int mTopY, mBottomY, mCb, mCr;
    };
    Colour const white{1, 1, 1, 1}, black{1, 0, 0, 0};
    mt::PixelFormat const eight = mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709;
    mt::PixelFormat const ten = mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709;
    mt::PixelFormat const rec2020 = mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020;
    for (Case const& c : {
             Case{eight, white, white, 235, 235, 128, 128},
             Case{eight, black, black, 16, 16, 128, 128},
             Case{eight, white, black, 235, 16, 128, 128},
             Case{eight, {0, 1, 0.5, 0.2}, {0, 0.3, 0.9, 1}, 16, 16, 128, 128}, // no alpha: black
             Case{ten, white, white, 940, 940, 512, 512},
             Case{ten, black, black, 64, 64, 512, 512},
             Case{rec2020, {1, 1.5, 1.5, 1.5}, {1, -0.2, -0.2, -0.2}, 940, 64, 512, 512},
             Case{rec2020, {1, -1, 0.1, 0.1}, {1, -0.2001, -0.2, -0.2}, 64, 64, 512, 512},
             // Mapped to a red of exactly 0: a rounding just below 0 would take a code off Y' and Cr.
             Case{rec2020, {1, -1, 0.925, -0.025}, {1, -1, 0.925, -0.025}, 552, 552, 497, 174},
         }) {
        SCOPED_TRACE(::testing::Message() << c.mFormat << " " << c.mTopY << " over " << c.mBottomY);
        DeviceImage source(mDevice, kFloat, 2, 2);
        source.Upload([&](int, int y) { return BGRA(y == 0 ? c.mTop : c.mBottom); });
        PictureBuffer picture(mDevice, c.mFormat, 2, 2);
        ASSERT_EQ(Encode(source, picture, 2, 2), 0);
        std::vector<std::uint8_t> const bytes = picture.Bytes();
        bool const tenBit = IsTenBit(c.mFormat);
        int const sample = tenBit ? 2 : 1, shift = tenBit ? 6 : 0;
        int const rowBytes = picture.Layout().mRowBytes;
        EXPECT_EQ(GetSample(bytes, 0, tenBit), c.mTopY << shift);
        EXPECT_EQ(GetSample(bytes, sample, tenBit), c.mTopY << shift);
        EXPECT_EQ(GetSample(bytes, rowBytes, tenBit), c.mBottomY << shift);
        EXPECT_EQ(GetSample(bytes, picture.Layout().mChromaOffset, tenBit), c.mCb << shift);
        EXPECT_EQ(GetSample(bytes, picture.Layout().mChromaOffset + sample, tenBit), c.mCr << shift);
    }
}

// ---- the colour record ----

void SetIdentity(float (&outMatrix)[16])
{
    std::fill(std::begin(outMatrix), std::end(outMatrix), 0.0f);
    outMatrix[0] = outMatrix[4] = outMatrix[8] = 1.0f;
}

constexpr double kMix[3][3] = {{0.5, 0.25, 0.0}, {0.0, 1.0, 0.0}, {0.1, 0.0, 0.9}};

// A 2.2 display curve to linear light, where the colour is mixed, and back; the model matrices identities.
boost::shared_ptr<ColorConvertParams> MixRecord()
{
    auto params = boost::make_shared<ColorConvertParams>();
    std::memset(params.get(), 0, sizeof(ColorConvertParams));
    params->mValid = kConverterValid_Valid;
    params->mConversionToRGBLinearReqd = kBoolType_True;
    params->mConversionFromRGBLinearReqd = kBoolType_True;
    for (LinearConversionParams* side : {&params->mConvertToRGBLinearParams, &params->mConvertFromRGBLinearParams}) {
        SetIdentity(side->mConversionMat);
        SetIdentity(side->mLMSRGBMat);
        side->mTaggedColorSpace.mTransferCharacteristic = kTransferCharacteristic_PureGamma;
        side->mTaggedColorSpace.mVideoColorimetry = kVideoColorimetry_DisplayReferred;
        side->mGamma = 2.2f;
    }
    for (int i = 0; i < 9; ++i)
        params->mRGBToRGBGraphicsWhiteScaledMat[i] = static_cast<float>(kMix[i / 3][i % 3]);
    return params;
}

std::array<double, 3> Mixed(std::array<double, 3> const& inRGB)
{
    std::array<double, 3> linear{};
    for (int i = 0; i < 3; ++i)
        linear[static_cast<size_t>(i)] = SignedPow(inRGB[static_cast<size_t>(i)], 2.2);
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[static_cast<size_t>(i)] =
            SignedPow(kMix[i][0] * linear[0] + kMix[i][1] * linear[1] + kMix[i][2] * linear[2], 1 / 2.2);
    return out;
}

// The record's matrix from Y'PbPr to R'G'B' by Kr and Kb, or back, row-major.
void SetYPbPr(Coefficients const& inK, bool inToRGB, float (&outMatrix)[16])
{
    double const kg = 1 - inK.kr - inK.kb;
    double const to[9] = {1,
                          0,
                          2 * (1 - inK.kr),
                          1,
                          -2 * inK.kb * (1 - inK.kb) / kg,
                          -2 * inK.kr * (1 - inK.kr) / kg,
                          1,
                          2 * (1 - inK.kb),
                          0};
    double const from[9] = {inK.kr,
                            kg,
                            inK.kb,
                            -inK.kr / (2 * (1 - inK.kb)),
                            -kg / (2 * (1 - inK.kb)),
                            0.5,
                            0.5,
                            -kg / (2 * (1 - inK.kr)),
                            -inK.kb / (2 * (1 - inK.kr))};
    std::fill(std::begin(outMatrix), std::end(outMatrix), 0.0f);
    for (int i = 0; i < 9; ++i)
        outMatrix[i] = static_cast<float>(inToRGB ? to[i] : from[i]);
}

// A valid record replaces the built-in conversion of the Rec. 601 and 709 decoders and encoders; the Rec.
// 2020 decoders keep their own pipelines.
TEST_P(BiPlanarTest, AValidRecordAppliesWhereTheBuiltInConversionWould)
{
    // From 8-bit codes less their offsets, and to them.
    boost::shared_ptr<ColorConvertParams> const record = MixRecord();
    SetYPbPr(k709, true, record->mConvertToRGBLinearParams.mConversionMat);
    record->mConvertToRGBLinearParams.mScaleFactors = {1 / 219.0f, 1 / 224.0f, 1 / 224.0f};
    boost::shared_ptr<ColorConvertParams> const encodeRecord = MixRecord();
    SetYPbPr(k709, false, encodeRecord->mConvertFromRGBLinearParams.mConversionMat);
    encodeRecord->mConvertFromRGBLinearParams.mScaleFactors = {219.0f, 224.0f, 224.0f};

    mt::PixelFormat const rec709 = mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709;
    Picture const picture = PictureFor(rec709, false, 7, 5);
    PictureBuffer source(mDevice, rec709, 7, 5);
    source.Store(picture);
    DeviceImage dest(mDevice, kFloat, 7, 5);
    ASSERT_EQ(Decode(source, dest, 7, 5, record), 0);
    SourceView const view = ViewOf(picture, rec709);
    std::vector<Pixel> expected;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            Pixel const p = DecodeYCbCr(SampleAt(view, x, y), k709, false, false);
            std::array<double, 3> const out = Mixed({p[2], p[1], p[0]});
            expected.push_back({out[2], out[1], out[0], 1});
        }
    EXPECT_TRUE(PixelsNear(dest.Download(), expected, 2e-4));

    DecodeCase const rec2020 = kDecodeCases[5];
    PictureBuffer hdr(mDevice, rec2020.mFormat, 7, 5);
    hdr.Store(PictureFor(rec2020.mFormat, false, 7, 5));
    DeviceImage plain(mDevice, kFloat, 7, 5);
    DeviceImage recorded(mDevice, kFloat, 7, 5);
    ASSERT_EQ(Decode(hdr, plain, 7, 5), 0);
    ASSERT_EQ(Decode(hdr, recorded, 7, 5, record), 0);
    EXPECT_TRUE(PixelsNear(recorded.Download(), plain.Download(), 0.0));

    // Encoded: the record's curve and mix, its matrix and scale to codes, then the offsets, over black.
    DeviceImage colours(mDevice, kFloat, 6, 4);
    colours.Upload([](int x, int y) { return BGRA(TestColour(x, y)); });
    PictureBuffer encoded(mDevice, rec709, 6, 4);
    std::vector<std::uint8_t> const before = encoded.Bytes();
    ASSERT_EQ(Encode(colours, encoded, 6, 4, encodeRecord), 0);
    std::vector<int> codes(before.size(), -1);
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 3; ++bx) {
            double cb = 0, cr = 0;
            for (int y = 2 * by; y < 2 * by + 2; ++y)
                for (int x = 2 * bx; x < 2 * bx + 2; ++x) {
                    Colour const c = TestColour(x, y);
                    std::array<double, 3> const m = Mixed({c.r, c.g, c.b});
                    YPbPr const v = ToYPbPr(k709, {1, m[0], m[1], m[2]});
                    auto const code = [&](double inOffset, double inExcursion) {
                        return std::clamp(inOffset + inExcursion * c.a + 0.5, 0.0, 255.0);
                    };
                    codes[static_cast<size_t>(y * encoded.Layout().mRowBytes + x)] =
                        static_cast<int>(code(16, 219 * v.y));
                    cb += code(128, 224 * v.pb);
                    cr += code(128, 224 * v.pr);
                }
            int const at = encoded.Layout().mChromaOffset + by * encoded.Layout().mRowBytes + 2 * bx;
            codes[static_cast<size_t>(at)] = static_cast<int>(cb / 4);
            codes[static_cast<size_t>(at + 1)] = static_cast<int>(cr / 4);
        }
    EXPECT_TRUE(SamplesNear(encoded.Bytes(), before, codes, false));
}

// ---- what has no conversion ----

TEST_P(BiPlanarTest, PairsWithoutAConversionAreRefusedUntouched)
{
    mt::PixelFormat const frame709 = mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709;
    struct Case {
        mt::PixelFormat mSrc, mDest;
        bool mExists; // an encoder from mSrc to mDest
    };
    for (Case const& c : {
             Case{kFloat, frame709, true},
             Case{kPixelFormat_GPU_BGRA_4444_16f, mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709,
                  true},
             Case{kFloat, mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_HDR, true},
             Case{kFloat, mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020, true},
             // Rec. 601, full range, the YVU order and field pictures have no encoder.
             Case{kFloat, mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601, false},
             Case{kFloat, mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709_FullRange, false},
             Case{kFloat, mt::kPixelFormat_YVU_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, false},
             Case{kFloat, mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_709, false},
             // The source must be a library format of four float channels.
             Case{mt::kPixelFormat_BGRA_4444_32f, frame709, false},
             Case{kPixelFormat_GPU_ARGB_4444_8u, frame709, false},
         }) {
        SCOPED_TRACE(::testing::Message() << c.mSrc << " to " << c.mDest);
        EXPECT_EQ(ExistsGPUToBiPlanarConversion(mDevice, c.mSrc, c.mDest), c.mExists);
        if (c.mExists)
            continue;
        DeviceImage source(mDevice, c.mSrc, 4, 2);
        PictureBuffer dest(mDevice, c.mDest, 4, 2);
        std::vector<std::uint8_t> const before = dest.Bytes();
        EXPECT_EQ(Encode(source, dest, 4, 2), kResult_NotImplemented);
        EXPECT_EQ(dest.Bytes(), before);
    }
    // A bi-planar source goes only into four float channels of the library.
    PictureBuffer source(mDevice, frame709, 4, 2);
    for (mt::PixelFormat const format : {mt::kPixelFormat_BGRA_4444_32f, kPixelFormat_GPU_ARGB_4444_8u}) {
        DeviceImage dest(mDevice, format, 4, 2);
        EXPECT_EQ(Decode(source, dest, 4, 2), kResult_NotImplemented) << format;
        EXPECT_TRUE(dest.IsMarker(0, 0)) << format;
    }
}

// ---- the buffer tools of the module ----

// A kernel of the decoders' module over inItems work items, groups of one, so that every bound is met at
// the grid's edge.
template <class... Arguments>
int LaunchTool(DevicePtr const& inDevice, char const* inKernel, std::array<u32, 2> const& inItems,
               Arguments const&... inArguments)
{
    KernelCache kernel{"PixelFormatConvert_BiPlanar", inKernel};
    DeviceAccess const access(inDevice);
    void* const found = kernel.Find(inDevice);
    if (!found)
        return kResult_NotImplemented;
    return LaunchKernel2D(inDevice, found, inItems, {1, 1}, inArguments...);
}

std::vector<std::uint8_t> DistinctBytes(std::size_t inCount)
{
    std::vector<std::uint8_t> bytes(inCount);
    for (std::size_t i = 0; i < inCount; ++i)
        bytes[i] = static_cast<std::uint8_t>(37 * i + 11);
    return bytes;
}

// The bytes that a tool writes, as (offset, value); every other byte of the block keeps the marker.
::testing::AssertionResult BytesAre(std::vector<std::uint8_t> const& inActual,
                                    std::vector<std::optional<std::uint8_t>> const& inExpected)
{
    for (std::size_t i = 0; i < inActual.size(); ++i) {
        std::uint8_t const expected = inExpected[i].value_or(DeviceImage::kMarker);
        if (inActual[i] != expected)
            return ::testing::AssertionFailure() << "byte " << i << ": " << int{inActual[i]} << ", expected "
                                                 << int{expected} << (inExpected[i] ? "" : " (no write)");
    }
    return ::testing::AssertionSuccess();
}

// CopyNV12_Kernel drops the rows between the planes and copies only words inside both rows;
// ConvertYFlip32 turns 32-bit pixels upside down inside both sizes; NV12FillFail paints luma 76 above the
// height and chroma (128, 255) below it.
TEST_P(BiPlanarTest, BufferToolsCopyFlipAndFill)
{
    std::vector<std::uint8_t> const source = DistinctBytes(16 * 7); // 4 words a row, 7 rows
    DeviceBlock const input(mDevice, source.size());
    input.Write(source);
    auto const block = [&](std::size_t inBytes) {
        DeviceBlock const out(mDevice, inBytes + 16);
        out.Write(std::vector<std::uint8_t>(inBytes + 16, DeviceImage::kMarker));
        return out;
    };
    {
        SCOPED_TRACE("copy: 3 luma rows, 2 rows skipped, 2 chroma rows, into rows of 3 words");
        DeviceBlock const out = block(12 * 5);
        ASSERT_EQ(LaunchTool(mDevice, "CopyNV12_Kernel", {5, 6}, static_cast<void const*>(input.Buffer()), out.Buffer(),
                             4, 3, 3, 5, 2),
                  0);
        std::vector<std::optional<std::uint8_t>> expected(out.Size());
        for (int y = 0; y < 5; ++y)
            for (int b = 0; b < 12; ++b)
                expected[static_cast<size_t>(y * 12 + b)] = source[static_cast<size_t>((y < 3 ? y : y + 2) * 16 + b)];
        EXPECT_TRUE(BytesAre(out.Read(), expected));
    }
    {
        SCOPED_TRACE("flip: 4 x 4 of a 4 x 7 input at 16 bytes into 3 x 5 at 20 bytes");
        DeviceBlock const out = block(20 * 5);
        ASSERT_EQ(LaunchTool(mDevice, "ConvertYFlip32", {6, 8}, static_cast<void const*>(input.Buffer()), out.Buffer(),
                             4, 7, 16, 3, 5, 20),
                  0);
        std::vector<std::optional<std::uint8_t>> expected(out.Size());
        for (int y = 0; y < 5; ++y)
            for (int b = 0; b < 12; ++b)
                expected[static_cast<size_t>(y * 20 + b)] = source[static_cast<size_t>((6 - y) * 16 + b)];
        EXPECT_TRUE(BytesAre(out.Read(), expected));
    }
    {
        SCOPED_TRACE("fill: 3 pairs a row of 8 bytes, 3 luma rows, 5 rows in all");
        DeviceBlock const out = block(8 * 6);
        ASSERT_EQ(LaunchTool(mDevice, "NV12FillFail", {5, 7}, out.Buffer(), 8, kFloat, 3, 3, 5), 0);
        std::vector<std::optional<std::uint8_t>> expected(out.Size());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x) {
                expected[static_cast<size_t>(y * 8 + 2 * x)] = y < 3 ? 76 : 128;
                expected[static_cast<size_t>(y * 8 + 2 * x + 1)] = y < 3 ? 76 : 255;
            }
        EXPECT_TRUE(BytesAre(out.Read(), expected));
    }
}

// The plain-buffer decoder of 8-bit Rec. 709 frames: each pixel with the chroma pair of its 2 x 2 block as it
// lies, the picture's buffer serving as both planes; nothing outside the picture is written.
TEST_P(BiPlanarTest, BufferDecoderReadsEachPixelWithItsBlocksChroma)
{
    mt::PixelFormat const format = mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709;
    Picture const picture = PictureFor(format, false, 7, 5);
    PictureBuffer source(mDevice, format, 7, 5);
    source.Store(picture);
    DeviceImage dest(mDevice, kFloat, 8, 6);
    boost::shared_ptr<void> params;
    {
        DeviceAccess const access(mDevice);
        ASSERT_EQ(UploadColorParams(mDevice, 0, {}, {}, params), 0);
    }
    ASSERT_EQ(LaunchTool(mDevice, "PixelFormatConvert_YUV420_BiPlanarBuffer_FRAME_709_Kernel", {9, 7},
                         static_cast<void const*>(source.Buffer()), static_cast<void const*>(source.Buffer()),
                         dest.Buffer(), static_cast<void const*>(params.get()),
                         static_cast<unsigned>(source.Layout().mRowBytes), static_cast<unsigned>(dest.RowBytes() / 16),
                         dest.Format(), 7u, 5u),
              0);
    std::vector<Pixel> const all = dest.Download();
    std::vector<Pixel> actual, expected;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            actual.push_back(all[static_cast<size_t>(y * 8 + x)]);
            std::array<int, 2> const chroma = picture.Chroma(x / 2, y / 2);
            SampledPixel const sample{picture.Luma(x, y) / 255.0, chroma[0] / 255.0, chroma[1] / 255.0};
            expected.push_back(DecodeYCbCr(sample, k709, false, false));
        }
    EXPECT_TRUE(PixelsNear(actual, expected, 1e-4));
    for (int y = 0; y < 6; ++y)
        EXPECT_TRUE(dest.IsMarker(7, y)) << "written past the width in row " << y;
    for (int x = 0; x < 7; ++x)
        EXPECT_TRUE(dest.IsMarker(x, 5)) << "written past the height in column " << x;
    EXPECT_TRUE(dest.PaddingIntact());
}

INSTANTIATE_TEST_SUITE_P(Frameworks, BiPlanarTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
