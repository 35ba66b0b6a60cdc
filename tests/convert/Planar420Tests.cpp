/*
 * Uploads synthetic planar 4:2:0 pictures to the device, converts them to four-channel float
 * images and compares the result with two independent answers: the double-precision model of
 * Planar420Picture and zimg. The fixture carries the device and the two convert calls, while the
 * free functions build expected pixels, tolerances and colour records. Control runs the same way
 * in the tests: make a picture, upload it, convert it, check the return code, then compare pixels,
 * or markers where a refusal is expected. The expected pixels are blue first and row by row, as
 * the destination holds them.
 */
#include "ConvertReference.h"
#include "Planar420Reference.h"

#include <zimg.h>

#include <cstdlib>
#include <memory>
#include <sstream>

namespace KR::Testing {
namespace {

namespace mt = qelmediatypes;

// The planes go to the device as the bytes of a one-row image.
class Planar420Test : public DeviceTest {
protected:
    // The size check ties the model's layout to the library's: if the two disagreed, later pixel
    // differences would come from misplaced planes and not from the decode. For a 9 x 6 frame
    // picture both must give 128 x 32 + 2 x 128 x 16 = 8192 bytes, and for a field picture 8320,
    // with its extra chroma row.
    DeviceImage Upload(Planar420Picture const& inPicture)
    {
        EXPECT_EQ(inPicture.Bytes().size(),
                  static_cast<size_t>(mt::PixelFormatSize(inPicture.Format(), inPicture.Width(), inPicture.Height())));
        // Rounded up to whole four-byte pixels, so 8320 bytes need 2080 pixels. One row keeps the
        // planes contiguous, with no row pitch cutting through them.
        int const pixels = static_cast<int>((inPicture.Bytes().size() + 3) / 4);
        DeviceImage buffer(mDevice, mt::kPixelFormat_BGRA_4444_8u, pixels, 1);
        // The copy overwrites only the front of the image's own bytes, so whatever lies past the
        // planes goes back unchanged.
        std::vector<std::uint8_t> bytes = buffer.Bytes();
        std::copy(inPicture.Bytes().begin(), inPicture.Bytes().end(), bytes.begin());
        buffer.WriteBytes(bytes);
        return buffer;
    }

    // The source pitch is the row bytes of the layout's luma plane, the one pitch that describes it.
    int Convert(DeviceImage const& inSource, mt::PixelFormat inFormat, DeviceImage& ioDest, int inWidth, int inHeight,
                boost::shared_ptr<ColorConvertParams> inParams = {},
                qelcore::utility::Guid const& inGuid = qelcore::utility::Guid::CreateUnique())
    {
        return ConvertWithPitch(inSource, inFormat, Planar420LumaRowBytes(inWidth), ioDest, inWidth, inHeight,
                                std::move(inParams), inGuid);
    }

    // Takes the pitch from the caller so that the refusal test can pass wrong ones; the other
    // tests go through Convert. Returns the library's result unchanged, with 0 for success.
    int ConvertWithPitch(DeviceImage const& inSource, mt::PixelFormat inFormat, int inPitch, DeviceImage& ioDest,
                         int inWidth, int inHeight, boost::shared_ptr<ColorConvertParams> inParams = {},
                         qelcore::utility::Guid const& inGuid = qelcore::utility::Guid::CreateUnique())
    {
        // A named object, so it lives until the conversion has returned; a temporary would end
        // with its own statement.
        DeviceAccess const access(mDevice);
        return PixelFormatConvert(mDevice, inSource.Buffer(), inPitch, inFormat, ioDest.Buffer(), ioDest.RowBytes(),
                                  ioDest.Format(), inWidth, inHeight, mt::kRenderQuality_High, false, {},
                                  std::move(inParams), inGuid);
    }
};

// Puts the named channels in the memory order of the BGRA and BGRX destinations.
Pixel BGRA(Colour const& inC) { return {inC.b, inC.g, inC.r, inC.a}; }

// k601YCbCr_To_RGB32f keeps its printed -0.00153396 where 0.344136 / 224 is -0.00153632: up to 128 codes of
// chroma leave the green of limited-range Rec. 601 3e-4 off the formula.
double DecodeTolerance(Planar420Format const& inFormat)
{
    // Comparing kr exactly is sound here, because the formats in the table copy their coefficients
    // from k601 or k709 unchanged.
    return inFormat.mK.kr == k601.kr && !inFormat.mFull ? 4e-4 : 1e-4;
}

// Evaluates inExpected for the whole image before comparing, so a lambda passed here may capture
// the caller's locals by reference. It reports with EXPECT, which lets the calling loop go on to
// the next format.
void ExpectPixels(DeviceImage const& inDest, std::function<Pixel(int, int)> const& inExpected, double inAbsolute,
                  std::string const& inWhat)
{
    std::vector<Pixel> expected;
    for (int y = 0; y < inDest.Height(); ++y)
        for (int x = 0; x < inDest.Width(); ++x)
            expected.push_back(inExpected(x, y));
    // The destination format's own tolerance is added to the caller's, so one inAbsolute for the
    // decode serves 32-bit and 16-bit float destinations alike.
    Tolerance const tolerance = ToleranceOf(inDest.Format());
    EXPECT_TRUE(PixelsNear(inDest.Download(), expected, inAbsolute + tolerance.mAbsolute, tolerance.mRelative))
        << inWhat;
    // Pixels can all be right while a kernel writes past the end of a row, so the padding is
    // checked apart from them.
    EXPECT_TRUE(inDest.PaddingIntact()) << inWhat;
}

std::string Describe(Planar420Format const& inFormat, DeviceImage const& inDest)
{
    std::ostringstream text;
    text << inFormat.mFormat << " " << inDest.Width() << " x " << inDest.Height() << " to " << inDest.Format();
    return text.str();
}

// Every chroma sample of the picture is read: an odd width has (width + 1) / 2 chroma columns, an odd
// height (height + 1) / 2 chroma rows, and each field of a field picture half its own rows, rounded up
// (height 6: two a field; 13: four and three). Pictures of one row, and fields below four rows, convert.
TEST_P(Planar420Test, EverySourceAgainstTheReference)
{
    struct Case {
        int mWidth, mHeight;
        mt::PixelFormat mDest;
    };
    // The small sizes aim at the clamped edges. With 7 x 1 the chroma row position is -0.25 in a
    // frame and -0.125 in a field, so both rows of the blend clamp to row 0. With 2 x 2 there is a
    // single chroma sample per plane, or one for each field, and every blend must return it.
    for (Planar420Format const& format : kPlanar420Formats)
        for (Case const c : {Case{9, 6, kPixelFormat_GPU_BGRA_4444_32f}, Case{9, 6, kPixelFormat_GPU_BGRA_4444_16f},
                             Case{14, 13, kPixelFormat_GPU_BGRX_4444_32f}, Case{7, 1, kPixelFormat_GPU_BGRA_4444_32f},
                             Case{3, 3, kPixelFormat_GPU_BGRA_4444_32f}, Case{2, 2, kPixelFormat_GPU_BGRA_4444_32f}}) {
            // The picture's generator has a fixed seed, so a failing pixel comes back with the
            // same codes on the next run.
            Planar420Picture const picture(format, c.mWidth, c.mHeight);
            DeviceImage const source = Upload(picture);
            DeviceImage dest(mDevice, c.mDest, c.mWidth, c.mHeight);
            // ASSERT ends the whole test here, since a destination that was not converted has
            // nothing to compare.
            ASSERT_EQ(Convert(source, format.mFormat, dest, c.mWidth, c.mHeight), 0) << Describe(format, dest);
            ExpectPixels(
                dest, [&](int x, int y) { return BGRA(FromYPbPr(format.mK, 1.0, picture.Decoded(x, y))); },
                DecodeTolerance(format), Describe(format, dest));
        }
}

// ---- the colour record ----

constexpr double kMix[3][3] = {{0.5, 0.25, 0.0}, {0.0, 1.0, 0.0}, {0.1, 0.0, 0.9}};

// The nine values of a 3 x 3 matrix are packed at the front of the sixteen, so the diagonal is at
// 0, 4 and 8, not at 0, 5 and 10 as in a 4 x 4 matrix. The last seven stay zero.
void SetIdentity(float (&outMatrix)[16])
{
    std::fill(std::begin(outMatrix), std::end(outMatrix), 0.0f);
    outMatrix[0] = outMatrix[4] = outMatrix[8] = 1.0f;
}

// The Y'PbPr to R'G'B' matrix of the coefficients, row-major.
std::array<double, 9> ToRGB(Coefficients const& inK)
{
    // The three luma weights add up to 1, so green follows from the other two: for Rec. 601, 1 -
    // 0.299 - 0.114 = 0.587.
    double const kg = 1 - inK.kr - inK.kb;
    // Rows are R', G', B' and columns Y', Pb, Pr. For Rec. 601 red takes 1.402 Pr, blue takes
    // 1.772 Pb, and green loses 2 x 0.886 x 0.114 / 0.587 = 0.344136 Pb.
    return {1,
            0,
            2 * (1 - inK.kr),
            1,
            -2 * (1 - inK.kb) * inK.kb / kg,
            -2 * (1 - inK.kr) * inK.kr / kg,
            1,
            2 * (1 - inK.kb),
            0};
}

// Codes to Y'PbPr by the record's scales (the kernel removes the format's offsets), its matrix to R'G'B', a
// 2.2 display curve to linear light, a mixing matrix, and the curve back.
boost::shared_ptr<ColorConvertParams> MixRecord(Planar420Format const& inFormat, double inChromaScale)
{
    auto params = boost::make_shared<ColorConvertParams>();
    // Clears the record before anything is set, so that fields not named below are zero and not
    // leftovers; it has to stay ahead of the assignments.
    std::memset(params.get(), 0, sizeof(ColorConvertParams));
    params->mValid = kConverterValid_Valid;
    params->mConversionToRGBLinearReqd = kBoolType_True;
    params->mConversionFromRGBLinearReqd = kBoolType_True;
    // Both sides start out neutral apart from the 2.2 curve. The output side stays that way, while
    // the input side gets its scales and matrix replaced below, so this loop must run first.
    for (LinearConversionParams* side : {&params->mConvertToRGBLinearParams, &params->mConvertFromRGBLinearParams}) {
        SetIdentity(side->mConversionMat);
        SetIdentity(side->mLMSRGBMat);
        side->mScaleFactors = {1.0f, 1.0f, 1.0f};
        side->mTaggedColorSpace.mTransferCharacteristic = kTransferCharacteristic_PureGamma;
        side->mTaggedColorSpace.mVideoColorimetry = kVideoColorimetry_DisplayReferred;
        side->mGamma = 2.2f;
    }
    LinearConversionParams& in = params->mConvertToRGBLinearParams;
    float const lumaScale = static_cast<float>(1.0 / (inFormat.mFull ? 255 : 219));
    // The chroma scale is the caller's, so that MixedReference can be given the very same number.
    in.mScaleFactors = {lumaScale, static_cast<float>(inChromaScale), static_cast<float>(inChromaScale)};
    std::array<double, 9> const toRGB = ToRGB(inFormat.mK);
    for (int i = 0; i < 9; ++i) {
        in.mConversionMat[i] = static_cast<float>(toRGB[static_cast<size_t>(i)]);
        // Row-major, as is the decode matrix: index 6 takes kMix[2][0] = 0.1. The matrix is not
        // symmetric, so a transposed reading would put 0 there and fail the comparison.
        params->mRGBToRGBGraphicsWhiteScaledMat[i] = static_cast<float>(kMix[i / 3][i % 3]);
    }
    return params;
}

// Follows the steps of MixRecord in double precision, starting from the picture's codes. It shares
// the chroma interpolation with Decoded but not its scales, which the record replaces.
Pixel MixedReference(Planar420Picture const& inPicture, Planar420Format const& inFormat, double inChromaScale, int inX,
                     int inY)
{
    std::array<double, 2> const chroma = inPicture.ChromaAt(inX, inY);
    // The offset comes from the format and not from the record: limited-range code 16 gives 0,
    // while full range subtracts nothing.
    double const luma = inPicture.Luma(inX, inY) - (inFormat.mFull ? 0 : 16);
    YPbPr const v{luma / (inFormat.mFull ? 255 : 219), (chroma[0] - 128) * inChromaScale,
                  (chroma[1] - 128) * inChromaScale};
    Colour const c = FromYPbPr(inFormat.mK, 1.0, v);
    // Nothing clamps the random codes, so colours below zero occur: limited-range luma 0 is
    // already -16 / 219. A plain power of 2.2 has no real value there.
    double const linear[3] = {SignedPow(c.r, 2.2), SignedPow(c.g, 2.2), SignedPow(c.b, 2.2)};
    double out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = SignedPow(kMix[i][0] * linear[0] + kMix[i][1] * linear[1] + kMix[i][2] * linear[2], 1 / 2.2);
    // Blue first, as in BGRA, with the alpha of 1 that the other references use.
    return {out[2], out[1], out[0], 1.0};
}

// The curve and the mixing matrix change the colours in a way the built-in decode cannot produce,
// so a record that was ignored shows up as wrong pixels.
TEST_P(Planar420Test, AValidRecordReplacesTheBuiltInMatrices)
{
    constexpr int kWidth = 9;
    constexpr int kHeight = 6;
    for (Planar420Format const& format : kPlanar420Formats) {
        // Full range uses 1 / 255 on purpose of contrast with the built-in 1 / 256: a chroma code
        // of 228 gives 0.39216 instead of 0.39063, a gap well above the 1e-4 allowed below.
        double const chromaScale = 1.0 / (format.mFull ? 255 : 224);
        Planar420Picture const picture(format, kWidth, kHeight);
        DeviceImage const source = Upload(picture);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
        ASSERT_EQ(Convert(source, format.mFormat, dest, kWidth, kHeight, MixRecord(format, chromaScale)), 0)
            << Describe(format, dest);
        ExpectPixels(
            dest, [&](int x, int y) { return MixedReference(picture, format, chromaScale, x, y); }, 1e-4,
            Describe(format, dest));
    }
    // A record marked invalid leaves the built-in conversion.
    Planar420Format const& format = kPlanar420Formats[0];
    Planar420Picture const picture(format, kWidth, kHeight);
    DeviceImage const source = Upload(picture);
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
    // Identical to the record the loop used for this format except for mValid, so that flag alone
    // decides the outcome. The first format is limited-range Rec. 601, hence 1 / 224.
    auto invalid = MixRecord(format, 1.0 / 224);
    invalid->mValid = kConverterValid_Invalid;
    ASSERT_EQ(Convert(source, format.mFormat, dest, kWidth, kHeight, invalid), 0);
    ExpectPixels(
        dest, [&](int x, int y) { return BGRA(FromYPbPr(format.mK, 1.0, picture.Decoded(x, y))); },
        DecodeTolerance(format), "an invalid record");
}

// ---- against zimg ----

struct AlignedFree {
    // Memory from std::aligned_alloc must go back through std::free; the default delete[] of the
    // array pointer would be undefined behaviour.
    void operator()(void* inBlock) const { std::free(inBlock); }
};
using AlignedBlock = std::unique_ptr<std::uint8_t[], AlignedFree>;

// Applies to the start of each block and to the strides, so each row of a plane starts aligned as
// well.
constexpr std::size_t kZimgAlignment = 64;

AlignedBlock AlignedBytes(std::size_t inBytes)
{
    // std::aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become
    // 128.
    std::size_t const rounded = (inBytes + kZimgAlignment - 1) / kZimgAlignment * kZimgAlignment;
    return AlignedBlock(static_cast<std::uint8_t*>(std::aligned_alloc(kZimgAlignment, rounded)));
}

// zimg's R'G'B' of one progressive picture or one field, from planes of one byte a sample; chroma is
// upsampled bilinearly, MPEG-2 siting as zimg's "left", MPEG-4 as its "center".
std::vector<Colour> ZimgDecode(Planar420Format const& inFormat, int inWidth, int inHeight,
                               std::array<std::vector<std::uint8_t>, 3> const& inPlanes, zimg_field_parity_e inParity)
{
    zimg_image_format source;
    zimg_image_format_default(&source, ZIMG_API_VERSION);
    source.width = static_cast<unsigned>(inWidth);
    source.height = static_cast<unsigned>(inHeight);
    source.pixel_type = ZIMG_PIXEL_BYTE;
    // Subsampling is given as a power of two: 1 halves the chroma in that direction, and the 0 set
    // for the output means full resolution.
    source.subsample_w = 1;
    source.subsample_h = 1;
    source.color_family = ZIMG_COLOR_YUV;
    source.matrix_coefficients = inFormat.mK.kr == k709.kr ? ZIMG_MATRIX_BT709 : ZIMG_MATRIX_ST170_M;
    // Transfer and primaries stay unspecified on both sides, so the graph only upsamples, applies
    // the matrix and changes range and type, with no step through linear light.
    source.transfer_characteristics = ZIMG_TRANSFER_UNSPECIFIED;
    source.color_primaries = ZIMG_PRIMARIES_UNSPECIFIED;
    source.depth = 8;
    source.pixel_range = inFormat.mFull ? ZIMG_RANGE_FULL : ZIMG_RANGE_LIMITED;
    source.field_parity = inParity;
    source.chroma_location = inFormat.mMPEG2 ? ZIMG_CHROMA_LEFT : ZIMG_CHROMA_CENTER;
    // Copied after the source is complete, so size, field parity and chroma location carry over
    // and only what differs is set.
    zimg_image_format dest = source;
    dest.pixel_type = ZIMG_PIXEL_FLOAT;
    dest.subsample_w = 0;
    dest.subsample_h = 0;
    dest.color_family = ZIMG_COLOR_RGB;
    dest.matrix_coefficients = ZIMG_MATRIX_RGB;
    dest.depth = 32;
    dest.pixel_range = ZIMG_RANGE_FULL;
    zimg_graph_builder_params params;
    zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
    // Bilinear matches the linear blend of ChromaAt; another chroma filter would give different
    // values between the sites.
    params.resample_filter_uv = ZIMG_RESIZE_BILINEAR;
    params.cpu_type = ZIMG_CPU_NONE;
    std::unique_ptr<zimg_filter_graph, decltype(&zimg_filter_graph_free)> graph(
        zimg_filter_graph_build(&source, &dest, &params), &zimg_filter_graph_free);
    // The empty result makes the caller's size check stop the test, so no pixel is read from it.
    if (!graph) {
        char message[256] = {};
        zimg_get_last_error(message, sizeof(message));
        ADD_FAILURE() << "zimg: " << message;
        return {};
    }

    zimg_image_buffer_const in{ZIMG_API_VERSION, {}};
    std::array<AlignedBlock, 3> inBlocks;
    for (std::size_t p = 0; p < 3; ++p) {
        // These halves round down, so width and height must be even, or the last chroma column or
        // row would be lost. The caller passes 10 x 8 frames or 10 x 4 fields.
        int const width = p == 0 ? inWidth : inWidth / 2;
        int const height = p == 0 ? inHeight : inHeight / 2;
        std::size_t const stride =
            (static_cast<std::size_t>(width) + kZimgAlignment - 1) / kZimgAlignment * kZimgAlignment;
        inBlocks[p] = AlignedBytes(stride * static_cast<std::size_t>(height));
        // The planes arrive without padding, one row straight after the other, and are spread out
        // here to the aligned stride: a 10-byte row takes 64 bytes.
        for (int row = 0; row < height; ++row)
            std::copy_n(&inPlanes[p][static_cast<size_t>(row * width)], width, &inBlocks[p][row * stride]);
        // ZIMG_BUFFER_MAX says that the buffer holds the whole plane, not a ring of a few lines.
        in.plane[p] = {inBlocks[p].get(), static_cast<ptrdiff_t>(stride), ZIMG_BUFFER_MAX};
    }
    zimg_image_buffer out{ZIMG_API_VERSION, {}};
    // Four bytes a sample for float output, so ten samples take 40 bytes, rounded up to 64.
    std::size_t const outStride =
        (static_cast<std::size_t>(inWidth) * 4 + kZimgAlignment - 1) / kZimgAlignment * kZimgAlignment;
    std::array<AlignedBlock, 3> outBlocks;
    for (std::size_t p = 0; p < 3; ++p) {
        outBlocks[p] = AlignedBytes(outStride * static_cast<std::size_t>(inHeight));
        out.plane[p] = {outBlocks[p].get(), static_cast<ptrdiff_t>(outStride), ZIMG_BUFFER_MAX};
    }
    std::size_t tmpBytes = 0;
    EXPECT_EQ(zimg_filter_graph_get_tmp_size(graph.get(), &tmpBytes), ZIMG_ERROR_SUCCESS);
    // At least one byte, so that a graph without scratch needs does not lead to a zero-size
    // allocation.
    AlignedBlock const tmp = AlignedBytes(std::max<std::size_t>(tmpBytes, 1));
    EXPECT_EQ(zimg_filter_graph_process(graph.get(), &in, &out, tmp.get(), nullptr, nullptr, nullptr, nullptr),
              ZIMG_ERROR_SUCCESS);

    std::vector<Colour> colours;
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x) {
            auto const value = [&](std::size_t p) {
                float v;
                // Copies the four bytes out, since the block is an array of bytes and not of
                // floats.
                std::memcpy(&v, &outBlocks[p][y * outStride + static_cast<size_t>(x) * 4], 4);
                return double(v);
            };
            // Alpha leads in Colour; the planes follow in zimg's order of red, green and blue.
            colours.push_back({1.0, value(0), value(1), value(2)});
        }
    return colours;
}

// The picture's planes, or the rows of one field of them, without padding.
std::array<std::vector<std::uint8_t>, 3> PlanesOf(Planar420Picture const& inPicture, bool inField, int inParity)
{
    // A field takes every second luma row from inParity on: with height 8 and parity 1, rows 1, 3,
    // 5 and 7. For a frame inParity must be 0, or the rows would be shifted.
    int const step = inField ? 2 : 1;
    int const lumaRows = inPicture.Height() / step;
    std::array<std::vector<std::uint8_t>, 3> planes;
    for (int y = 0; y < lumaRows; ++y)
        for (int x = 0; x < inPicture.Width(); ++x)
            planes[0].push_back(static_cast<std::uint8_t>(inPicture.Luma(x, step * y + inParity)));
    // Row j is counted within the field, and Chroma itself finds the interleaved row 2j +
    // inParity. In a frame picture it ignores the field number.
    for (int p = 1; p < 3; ++p)
        for (int j = 0; j < lumaRows / 2; ++j)
            for (int i = 0; i < inPicture.Width() / 2; ++i)
                planes[static_cast<size_t>(p)].push_back(
                    static_cast<std::uint8_t>(inPicture.Chroma(p, i, j, inParity)));
    return planes;
}

// zimg divides full-range chroma by 255 where the library divides it by 256: up to 128 codes of chroma
// leave full-range colour up to 3.6e-3 apart (blue: 1.772 x 128 x (1/255 - 1/256)). Limited range agrees
// within the printed Rec. 601 coefficient (3e-4) and, for Rec. 709, within float arithmetic (5e-7).
double ZimgTolerance(Planar420Format const& inFormat)
{
    // Range is tested before the matrix, because the chroma divisor outweighs the difference in
    // the Rec. 601 coefficient.
    if (inFormat.mFull)
        return 4e-3;
    return inFormat.mK.kr == k601.kr ? 4e-4 : 1e-5;
}

// Checks the siting and the upsampling without ChromaAt: only the raw codes come from the picture,
// so a mistake shared by the model and the kernels would still show.
TEST_P(Planar420Test, DecodesAgreeWithZimg)
{
    constexpr int kWidth = 10;
    // A multiple of four, so each field has four luma rows and two whole chroma rows.
    constexpr int kHeight = 8;
    for (Planar420Format const& format : kPlanar420Formats) {
        Planar420Picture const picture(format, kWidth, kHeight);
        DeviceImage const source = Upload(picture);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
        ASSERT_EQ(Convert(source, format.mFormat, dest, kWidth, kHeight), 0) << Describe(format, dest);
        // A field picture is two pictures of half the height, each 4:2:0 within itself.
        std::vector<Pixel> expected(kWidth * kHeight);
        for (int parity = 0; parity < (format.mField ? 2 : 1); ++parity) {
            zimg_field_parity_e const zimgParity =
                !format.mField ? ZIMG_FIELD_PROGRESSIVE : (parity == 0 ? ZIMG_FIELD_TOP : ZIMG_FIELD_BOTTOM);
            int const rows = format.mField ? kHeight / 2 : kHeight;
            std::vector<Colour> const colours =
                ZimgDecode(format, kWidth, rows, PlanesOf(picture, format.mField, parity), zimgParity);
            ASSERT_EQ(colours.size(), static_cast<size_t>(kWidth * rows));
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    // Puts the field's rows back into the frame: row 2 of the lower field lands on
                    // row 5.
                    int const frameRow = format.mField ? 2 * y + parity : y;
                    expected[static_cast<size_t>(frameRow * kWidth + x)] =
                        BGRA(colours[static_cast<size_t>(y * kWidth + x)]);
                }
        }
        EXPECT_TRUE(PixelsNear(dest.Download(), expected, ZimgTolerance(format))) << Describe(format, dest);
    }
}

// ---- refusals ----

TEST_P(Planar420Test, RefusedPairsWriteNothing)
{
    // The MPEG-2 frame picture in limited-range Rec. 601, a pair that converts in the tests above,
    // so the refusals below are due to the one thing each case changes.
    Planar420Format const& format = kPlanar420Formats[1];
    Planar420Picture const picture(format, 9, 6);
    DeviceImage const source = Upload(picture);
    struct Case {
        mt::PixelFormat mSrc, mDest;
        int mResult;
    };
    for (Case const& c : {
             // The kernels write four float channels: a library format of other pixels is refused.
             Case{format.mFormat, kPixelFormat_GPU_ARGB_4444_8u, kResult_NotImplemented},
             Case{format.mFormat, kPixelFormat_GPU_AVYU_4444_16u, kResult_NotImplemented},
             // Four float channels, but not the library's.
             Case{format.mFormat, mt::kPixelFormat_BGRA_4444_32f, kResult_NotImplemented},
             // A planar 4:2:0 source without a kernel.
             Case{mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_10u_709, kPixelFormat_GPU_BGRA_4444_32f,
                  kResult_NotImplemented},
         }) {
        // A new destination for each pair, so its marker cannot have been disturbed by an earlier
        // one.
        DeviceImage dest(mDevice, c.mDest, 9, 6);
        EXPECT_EQ(Convert(source, c.mSrc, dest, 9, 6), c.mResult) << c.mSrc << " to " << c.mDest;
        EXPECT_TRUE(dest.IsMarker(0, 0)) << c.mSrc << " to " << c.mDest;
        EXPECT_TRUE(dest.PaddingIntact()) << c.mSrc << " to " << c.mDest;
    }
    // An empty size converts nothing and succeeds.
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 9, 6);
    // Convert passes a pitch of 0 here, since a width of 0 rounds up to nothing; the same pitch is
    // refused below for a width of 9.
    EXPECT_EQ(Convert(source, format.mFormat, dest, 0, 6), 0);
    EXPECT_TRUE(dest.IsMarker(0, 0));
    // The layout of a picture one column wide holds no chroma: a bad argument, and nothing is launched.
    EXPECT_EQ(Convert(source, format.mFormat, dest, 1, 6), kResult_Failure);
    // Half of one column is 0 samples, so the chroma rows round up to 0 bytes, whereas a width of
    // 2 already gets 128.
    EXPECT_TRUE(dest.IsMarker(0, 0));
    // The planes lie where the layout puts them, which no other pitch describes.
    for (int const pitch : {9, 3, 0, -128, Planar420LumaRowBytes(9) + 128}) {
        // The pitch expected for a width of 9 is 128. The list tries the bare width, a value below
        // it, zero, the right size with a negative sign, and 256, which is aligned and large
        // enough but still moves the rows.
        EXPECT_EQ(ConvertWithPitch(source, format.mFormat, pitch, dest, 9, 6), kResult_Failure) << pitch;
        EXPECT_TRUE(dest.IsMarker(0, 0)) << pitch;
    }
}

// Runs each test once for every framework that TestedFrameworks returns, with FrameworkName
// supplying the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Frameworks, Planar420Test, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
