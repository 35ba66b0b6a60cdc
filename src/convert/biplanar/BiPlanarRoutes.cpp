/*
 * Resolves a bi-planar 4:2:0 format to its kernels by linear search of two static tables, one for
 * each direction. The macros first define a KernelCache per decoding kernel, and the input rows
 * then point at those caches, while an output row holds its cache itself. The decoder gets a pair
 * of caches from FindBiPlanarInput and does the device lookup on the one it picks. The encoder
 * gets a finished kernel from PixelFormatConvert_BiPlanarOut, and then asks BiPlanarOutModule
 * which module's colour parameters to upload.
 */
#include "convert/biplanar/BiPlanarRoutes.h"

#include "convert/dispatch/FloatKernelNames.h"
#include "image/frame/LaunchPerPixel.h"

#include <Korrin/PixelFormatConvert.h>
#include <Korrin/PixelFormats.h>

#include <qelmediatypes/NamedFormats.h>

namespace KR {
namespace {

namespace mt = qelmediatypes;

// One cache per kernel: sources that share a kernel share its cache.
#define KR_INPUT_CACHE(Texture, Order, Suffix)                                                                         \
    KernelCache s##Texture##_##Order##_##Suffix{kBiPlanarInModule,                                                     \
                                                "PixelFormatConvert_" #Order "420_" #Texture "_" #Suffix "_Kernel"};
// The suffix is pasted into both the variable and the kernel name: BiPlanar, YUV, FRAME with _601
// defines sBiPlanar_YUV_FRAME_601 for "PixelFormatConvert_YUV420_BiPlanar_FRAME_601_Kernel". A
// changed suffix therefore changes the kernel that is looked up, and must be changed in the rows
// too.
#define KR_EIGHT_BIT_CACHES(Texture, Order, Picture)                                                                   \
    KR_INPUT_CACHE(Texture, Order, Picture##_601)                                                                      \
    KR_INPUT_CACHE(Texture, Order, Picture##_709)                                                                      \
    KR_INPUT_CACHE(Texture, Order, Picture##_601_FullRange)                                                            \
    KR_INPUT_CACHE(Texture, Order, Picture##_709_FullRange)
// These names carry no bit depth, since the table has Rec. 2020 rows for 10-bit sources only.
// NonHDR serves the formats whose own names end in plain 2020.
#define KR_2020_CACHES(Texture, Picture)                                                                               \
    KR_INPUT_CACHE(Texture, YUV, Picture##_2020_NonHDR)                                                                \
    KR_INPUT_CACHE(Texture, YUV, Picture##_2020_HDR)                                                                   \
    KR_INPUT_CACHE(Texture, YUV, Picture##_2020_NonHDR_FullRange)                                                      \
    KR_INPUT_CACHE(Texture, YUV, Picture##_2020_HDR_FullRange)
// The 10u keeps these apart from the 8-bit caches: without it FRAME_709 would be defined twice for
// the YUV order.
#define KR_10_BIT_709_CACHES(Texture, Picture)                                                                         \
    KR_INPUT_CACHE(Texture, YUV, Picture##_10u_709)                                                                    \
    KR_INPUT_CACHE(Texture, YUV, Picture##_10u_709_FullRange)
// Defines 28 caches for one texture path: 16 for 8 bits, 4 for 10-bit Rec. 709 and 8 for Rec.
// 2020. The YVU order has 8-bit kernels only.
#define KR_TEXTURE_PATH_CACHES(Texture)                                                                                \
    KR_EIGHT_BIT_CACHES(Texture, YUV, FRAME)                                                                           \
    KR_EIGHT_BIT_CACHES(Texture, YUV, FIELD)                                                                           \
    KR_EIGHT_BIT_CACHES(Texture, YVU, FRAME)                                                                           \
    KR_EIGHT_BIT_CACHES(Texture, YVU, FIELD)                                                                           \
    KR_10_BIT_709_CACHES(Texture, FRAME)                                                                               \
    KR_10_BIT_709_CACHES(Texture, FIELD)                                                                               \
    KR_2020_CACHES(Texture, FRAME)                                                                                     \
    KR_2020_CACHES(Texture, FIELD)

// Both paths must define the same suffixes, because KR_BOTH names a cache of each. The HLG kernel
// is defined for the one-texture path alone, so its row is written without KR_BOTH.
KR_TEXTURE_PATH_CACHES(BiPlanar)
KR_TEXTURE_PATH_CACHES(BiPlanar2)
KR_INPUT_CACHE(BiPlanar, YUV, FRAME_2020_HDR_HLG)

struct InputRow {
    mt::PixelFormat mFormat;
    // Points at the file's static caches, so a copy handed to a caller stays valid and still
    // reaches the shared cache.
    BiPlanarInput mKernels;
};

// The order follows the members of BiPlanarInput: one texture first, then two. Swapped, a kernel
// would be launched with the wrong number of texture arguments.
#define KR_BOTH(Order, Suffix)                                                                                         \
    {                                                                                                                  \
        &sBiPlanar_##Order##_##Suffix, &sBiPlanar2_##Order##_##Suffix                                                  \
    }
// Four rows for one matrix and range. The expansion ends in a comma, so uses stand side by side in
// the table with none between them.
#define KR_EIGHT_BIT_ROWS(Variant)                                                                                     \
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_##Variant, KR_BOTH(YUV, FIELD_##Variant)},               \
        {mt::kPixelFormat_YVU_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_##Variant, KR_BOTH(YVU, FIELD_##Variant)},           \
        {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_##Variant, KR_BOTH(YUV, FRAME_##Variant)},           \
        {mt::kPixelFormat_YVU_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_##Variant, KR_BOTH(YVU, FRAME_##Variant)},

// In the order of the search.
InputRow const sInputRows[] = {
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_2020_HDR, KR_BOTH(YUV, FIELD_2020_HDR)},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_HDR, KR_BOTH(YUV, FRAME_2020_HDR)},
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_2020_HDR_FullRange,
     KR_BOTH(YUV, FIELD_2020_HDR_FullRange)},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_HDR_FullRange,
     KR_BOTH(YUV, FRAME_2020_HDR_FullRange)},
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_2020, KR_BOTH(YUV, FIELD_2020_NonHDR)},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020, KR_BOTH(YUV, FRAME_2020_NonHDR)},
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_2020_FullRange,
     KR_BOTH(YUV, FIELD_2020_NonHDR_FullRange)},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_FullRange,
     KR_BOTH(YUV, FRAME_2020_NonHDR_FullRange)},
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_709, KR_BOTH(YUV, FIELD_10u_709)},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709, KR_BOTH(YUV, FRAME_10u_709)},
    {mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_709_FullRange,
     KR_BOTH(YUV, FIELD_10u_709_FullRange)},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709_FullRange,
     KR_BOTH(YUV, FRAME_10u_709_FullRange)},
    {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_HDR_HLG, {&sBiPlanar_YUV_FRAME_2020_HDR_HLG}},
    KR_EIGHT_BIT_ROWS(601) KR_EIGHT_BIT_ROWS(709) KR_EIGHT_BIT_ROWS(601_FullRange) KR_EIGHT_BIT_ROWS(709_FullRange)};

// Unlike an input row it owns its cache, so lookups must go through the row in the table and not
// through a copy.
struct OutputRow {
    mt::PixelFormat mFormat;
    // The module that mKernel searches, kept here as well so that the colour parameters can be
    // uploaded to the same module as the kernel.
    char const* mModule;
    KernelCache mKernel;
};

// Module is used twice on purpose, for the row and for its cache, which keeps the two from
// drifting apart. Token likewise yields both the format and the kernel name.
#define KR_OUTPUT_ROW(Module, Token)                                                                                   \
    {                                                                                                                  \
        mt::kPixelFormat_##Token, Module, { Module, KR_FROM_FLOAT(Token) }                                             \
    }

// Rec. 601 8-bit pictures, field pictures, full range and the YVU order have no encoder.
OutputRow sOutputRows[] = {
    KR_OUTPUT_ROW(kBiPlanarOutModule, YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709),
    KR_OUTPUT_ROW(kBiPlanarOut10bitModule, YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709),
    KR_OUTPUT_ROW(kBiPlanarOut10bitModule, YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_HDR),
    KR_OUTPUT_ROW(kBiPlanarOut10bitModule, YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020),
};

// Returns a pointer into the static table, or null for a format without an encoder, which both
// callers test.
OutputRow* FindOutputRow(qelmediatypes::PixelFormat inDestFormat)
{
    for (OutputRow& row : sOutputRows)
        if (row.mFormat == inDestFormat)
            return &row;
    return nullptr;
}

} // namespace

// An 8-bit YUV frame picture in Rec. 709 passes the 10-bit rows and the 601 rows, then matches in
// KR_EIGHT_BIT_ROWS(709) and yields sBiPlanar_YUV_FRAME_709 and sBiPlanar2_YUV_FRAME_709.
BiPlanarInput FindBiPlanarInput(qelmediatypes::PixelFormat inSrcFormat)
{
    for (InputRow const& row : sInputRows)
        if (row.mFormat == inSrcFormat)
            return row.mKernels;
    // Both pointers are null here, so the decoder finds no cache on either path and answers
    // kResult_NotImplemented.
    return {};
}

bool PixelFormatConvert_BiPlanarOut(DevicePtr const& inDevice, qelmediatypes::PixelFormat const& inSrcFormat,
                                    qelmediatypes::PixelFormat const& inDestFormat, void*& outKernel)
{
    // Cleared before any test, so that each early return leaves null and not the caller's old
    // value.
    outKernel = nullptr;
    OutputRow* const row = FindOutputRow(inDestFormat);
    // The row is tested first, as it is dereferenced below. The source must be both a library
    // format and one the device accepts as float pixels; the kernel is looked up only after that.
    if (!row || !IsExtendedPixelFormat(inSrcFormat) || !Accepts(inDevice, FloatPixels{inSrcFormat}))
        return false;
    outKernel = row->mKernel.Find(inDevice);
    return outKernel != nullptr;
}

// Encode calls this only after PixelFormatConvert_BiPlanarOut has succeeded for the same
// destination, so its result is not null there. Another caller must test it before building a
// string_view from it, as GlobalOf does.
char const* BiPlanarOutModule(qelmediatypes::PixelFormat inDestFormat)
{
    OutputRow const* const row = FindOutputRow(inDestFormat);
    return row ? row->mModule : nullptr;
}

// Runs the very lookup that the encoder runs and drops the kernel, so the two agree on formats and
// device. It says nothing of sizes or pitches: a destination pitch that splits a chroma pair is
// still refused at conversion.
bool ExistsGPUToBiPlanarConversion(DevicePtr const& inDevice, qelmediatypes::PixelFormat const& inSrcFormat,
                                   qelmediatypes::PixelFormat const& inDestFormat)
{
    void* kernel = nullptr;
    return PixelFormatConvert_BiPlanarOut(inDevice, inSrcFormat, inDestFormat, kernel);
}

} // namespace KR
