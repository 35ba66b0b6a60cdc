/*
 * Holds the tables and rules by which converted pixels are compared with expected ones: which
 * formats are converted, how far a result may be off, and how one group of components is compared.
 * The format tables are built by macros that are undefined again right after them. FindInspector
 * picks a comparison function from a format's float bit, component count, depth and plane, and a
 * float comparison carries along the tolerance it was given, which GetConversionTolerance can
 * supply. ReadExpectedResults loads the expected images through LoadImagesCSV and merges them into
 * the caller's map only on success.
 */
#include "checks/harness/ConvertCheckResults.h"

#include "core/config/Config.h"

#include <Korrin/PixelFormats.h>

#include <qelmediatypes/NamedFormats.h>

#include <cmath>
#include <cstring>
#include <tuple>

namespace KR::Test {

namespace media = qelmediatypes;

// The address and the text come from the same token, so a row's name cannot drift away from its
// format.
#define KR_FORMAT_PARAMETER(inName)                                                                                    \
    FormatParameter { &media::inName, #inName }

// The layouts BGRA, BGRP, BGRX, ARGB, PRGB, XRGB of one depth.
#define KR_RGB_LAYOUTS(inDepth)                                                                                        \
    KR_FORMAT_PARAMETER(kPixelFormat_BGRA_4444_##inDepth), KR_FORMAT_PARAMETER(kPixelFormat_BGRP_4444_##inDepth),      \
        KR_FORMAT_PARAMETER(kPixelFormat_BGRX_4444_##inDepth), KR_FORMAT_PARAMETER(kPixelFormat_ARGB_4444_##inDepth),  \
        KR_FORMAT_PARAMETER(kPixelFormat_PRGB_4444_##inDepth), KR_FORMAT_PARAMETER(kPixelFormat_XRGB_4444_##inDepth)

// The layouts VUYA, VUYP, VUYX of one depth. The argument is everything after "4444_", so it also
// carries a matrix suffix, as in 8u_709.
#define KR_VUY_LAYOUTS(inDepth)                                                                                        \
    KR_FORMAT_PARAMETER(kPixelFormat_VUYA_4444_##inDepth), KR_FORMAT_PARAMETER(kPixelFormat_VUYP_4444_##inDepth),      \
        KR_FORMAT_PARAMETER(kPixelFormat_VUYX_4444_##inDepth)

// The ranges 601, 601 full, 709, 709 full, FIELD before FRAME in each.
#define KR_420_RANGES(inPrefix, inLayout)                                                                              \
    KR_FORMAT_PARAMETER(inPrefix##_FIELD_PICTURE_##inLayout##_8u_601),                                                 \
        KR_FORMAT_PARAMETER(inPrefix##_FRAME_PICTURE_##inLayout##_8u_601),                                             \
        KR_FORMAT_PARAMETER(inPrefix##_FIELD_PICTURE_##inLayout##_8u_601_FullRange),                                   \
        KR_FORMAT_PARAMETER(inPrefix##_FRAME_PICTURE_##inLayout##_8u_601_FullRange),                                   \
        KR_FORMAT_PARAMETER(inPrefix##_FIELD_PICTURE_##inLayout##_8u_709),                                             \
        KR_FORMAT_PARAMETER(inPrefix##_FRAME_PICTURE_##inLayout##_8u_709),                                             \
        KR_FORMAT_PARAMETER(inPrefix##_FIELD_PICTURE_##inLayout##_8u_709_FullRange),                                   \
        KR_FORMAT_PARAMETER(inPrefix##_FRAME_PICTURE_##inLayout##_8u_709_FullRange)

// FIELD before FRAME for one 10-bit range. An argument such as 709_FullRange is a single
// preprocessing token although it starts with a digit, which is why it can be pasted onto the
// name.
#define KR_10U_RANGE(inRange)                                                                                          \
    KR_FORMAT_PARAMETER(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_##inRange),                        \
        KR_FORMAT_PARAMETER(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_##inRange)

// Four RGB groups of 6, four VUY groups of 3 and 5 single rows make 41. The bound is repeated in
// the header: one row too many does not compile, but one too few leaves a last row with null
// pointers, so change both bounds along with the rows.
FormatParameter const kRoundTripFormats[41] = {
    KR_RGB_LAYOUTS(8u),
    KR_RGB_LAYOUTS(15u),
    KR_RGB_LAYOUTS(32f),
    KR_RGB_LAYOUTS(32f_Linear),
    KR_VUY_LAYOUTS(8u),
    KR_VUY_LAYOUTS(8u_709),
    KR_VUY_LAYOUTS(32f),
    KR_VUY_LAYOUTS(32f_709),
    KR_FORMAT_PARAMETER(kPixelFormat_UYVY_422_8u),
    KR_FORMAT_PARAMETER(kPixelFormat_UYVY_422_8u_709),
    KR_FORMAT_PARAMETER(kPixelFormat_YUYV_422_8u),
    KR_FORMAT_PARAMETER(kPixelFormat_YUYV_422_8u_709),
    KR_FORMAT_PARAMETER(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709),
};

// 16 planar rows, 7 single biplanar rows, 8 YVU rows, 12 rows of 10 bits and 4 rows of 4:2:2
// floats make 47. The biplanar MPEG4 rows are written out singly because the eighth of them, FRAME
// 8u_709, is in kRoundTripFormats and would otherwise be listed twice.
FormatParameter const kSourceOnlyFormats[47] = {
    KR_420_RANGES(kPixelFormat_YUV_420_MPEG2, PLANAR),
    KR_420_RANGES(kPixelFormat_YUV_420_MPEG4, PLANAR),
    KR_FORMAT_PARAMETER(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601),
    KR_FORMAT_PARAMETER(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601),
    KR_FORMAT_PARAMETER(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601_FullRange),
    KR_FORMAT_PARAMETER(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601_FullRange),
    KR_FORMAT_PARAMETER(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_709),
    KR_FORMAT_PARAMETER(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_709_FullRange),
    KR_FORMAT_PARAMETER(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709_FullRange),
    KR_420_RANGES(kPixelFormat_YVU_420_MPEG4, BIPLANAR),
    KR_10U_RANGE(709),
    KR_10U_RANGE(709_FullRange),
    KR_10U_RANGE(2020),
    KR_10U_RANGE(2020_FullRange),
    KR_10U_RANGE(2020_HDR),
    KR_10U_RANGE(2020_HDR_FullRange),
    KR_FORMAT_PARAMETER(kPixelFormat_UYVY_422_32f),
    KR_FORMAT_PARAMETER(kPixelFormat_UYVY_422_32f_709),
    KR_FORMAT_PARAMETER(kPixelFormat_YUYV_422_32f),
    KR_FORMAT_PARAMETER(kPixelFormat_YUYV_422_32f_709),
};

#undef KR_10U_RANGE
#undef KR_420_RANGES
#undef KR_VUY_LAYOUTS
#undef KR_RGB_LAYOUTS
#undef KR_FORMAT_PARAMETER

qelmediatypes::PixelFormat const* const kReferenceFormat = &kPixelFormat_GPU_BGRA_4444_32f;

ImageMap sExpectedImages;
qelcore::UTF16String const kResultsBaseName = u"TestPixelFormatConvertVectors";
char const* const kRelaxForPassKey = "KR.Test.RelaxForPass";

namespace {

// Just under 0.001, about a quarter of one step of an 8-bit component (1/255).
constexpr float kDefaultTolerance = 1.0f / 1024.0f;

struct SourceTolerance {
    // Binding a reference does not read the format, so the table does not depend on the named
    // constants being initialized before it.
    media::PixelFormat const& mSource;
    float mTolerance;
};

// 4:2:0 sources into 32-bit destinations whose decode differs from the one the file holds.
SourceTolerance const kRelaxedSources[] = {
    {media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_601, 0.275f},
    {media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_601_FullRange, 0.275f},
    {media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_709, 0.275f},
    {media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_709_FullRange, 0.275f},
    {media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_709, 0.002f},
    {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709, 0.002f},
    {media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_709_FullRange, 0.002f},
    {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709_FullRange, 0.002f},
    {media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_2020, 0.0033f},
    {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020, 0.0033f},
    {media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_2020_FullRange, 0.0033f},
    {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_FullRange, 0.0033f},
    {media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_2020_HDR, 0.275f},
    {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_HDR, 0.275f},
    {media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_2020_HDR_FullRange, 0.275f},
    {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_HDR_FullRange, 0.275f},
};

// Copies the bytes out instead of casting the pointer, so a group may start at any address,
// aligned for T or not. inIndex counts components, not bytes, and the group must hold at least
// inIndex + 1 of them.
template <class T>
T Component(void const* inGroup, int inIndex)
{
    T value;
    std::memcpy(&value, static_cast<u8 const*>(inGroup) + inIndex * sizeof(T), sizeof(T));
    return value;
}

template <class T, int kCount>
bool ComponentsDiffer(PairIterator2D::PairPtr const& inPair)
{
    for (int i = 0; i < kCount; ++i)
        if (Component<T>(inPair.first, i) != Component<T>(inPair.second, i))
            return true;
    return false;
}

// Bits 1 to 3 of the properties; shifted down by one they give a depth code from 0 to 7. Property
// bits 0110, for example, give code 3.
constexpr u32 kDepthMask = 0xE;

// The lookup of a one-plane format: float bit, components of a plane-0 group, depth code, planes.
using InspectorKey = std::tuple<bool, int, u32, int>;

} // namespace

std::string MakeResultKey(qelmediatypes::PixelFormat inFormat, qelmediatypes::PixelFormat inSource)
{
    return FourCCString(inFormat) + "-" + FourCCString(inSource);
}

float GetConversionTolerance(qelmediatypes::PixelFormat inSource, qelmediatypes::PixelFormat inDest)
{
    // A wider tolerance needs all three: the setting on, a 4:2:0 source and a destination of
    // 32-bit depth. The planar FIELD 8u_601 source is allowed 0.275 into the reference format, but
    // 1/1024 into an 8-bit destination.
    if (!ReadConfigBool(kRelaxForPassKey, true) || !media::IsYUV_420_MPEG(inSource) ||
        (inDest.mProperties & kDepthMask) >> 1 != media::kChannelBitDepth_32)
        return kDefaultTolerance;
    // A 4:2:0 source without a row, such as the planar FRAME formats, falls through to the
    // default.
    for (SourceTolerance const& row : kRelaxedSources)
        if (row.mSource == inSource)
            return row.mTolerance;
    return kDefaultTolerance;
}

// These wrappers give the template instances the plain signature that an Inspector can hold; the
// integer ones compare exactly and take no tolerance.
bool Pixel1x8Differs(PairIterator2D::PairPtr const& inPair) { return ComponentsDiffer<u8, 1>(inPair); }
bool Pixel2x8Differs(PairIterator2D::PairPtr const& inPair) { return ComponentsDiffer<u8, 2>(inPair); }
bool Pixel4x8Differs(PairIterator2D::PairPtr const& inPair) { return ComponentsDiffer<u8, 4>(inPair); }
bool Pixel4x16Differs(PairIterator2D::PairPtr const& inPair) { return ComponentsDiffer<u16, 4>(inPair); }

bool Pixel4x32fDiffers(PairIterator2D::PairPtr const& inPair, float inTolerance)
{
    // The test is written as "not within" because a comparison with NaN is false, so a NaN counts
    // as a difference. Two equal infinities differ as well, their difference being NaN. With a
    // tolerance of 1/1024, 0.5 and 0.5009 agree while 0.5 and 0.502 do not.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(Component<float>(inPair.first, i) - Component<float>(inPair.second, i)) <= inTolerance))
            return true;
    return false;
}

bool FindInspector(GroupInfo const& inInfo, int inPlane, float inTolerance, Inspector& outInspector)
{
    u32 const properties = inInfo.PixelFormat().mProperties;
    u32 const depth = (properties & kDepthMask) >> 1;
    // Formats of several planes have a comparison only when they are 4:2:0 with 8-bit components,
    // and inPlane must name one of their planes.
    if (inInfo.Planes() != 1) {
        u32 const formatClass = media::FormatClass(inInfo.PixelFormat());
        if (!media::IsYUV_420_MPEG(inInfo.PixelFormat()) || depth != media::kChannelBitDepth_8 || inPlane < 0 ||
            inPlane >= inInfo.Planes())
            return false;
        // Plane 0 is compared two bytes at a time. The later planes are too in format classes 13
        // and 14; in the other classes their groups are a single byte.
        bool const interleaved = inPlane == 0 || formatClass == 13 || formatClass == 14;
        outInspector = interleaved ? Inspector(Pixel2x8Differs) : Inspector(Pixel1x8Differs);
        return true;
    }
    // From here on the format has one plane, so inPlane plays no part. Float bit, component count
    // and depth must all match; 15-bit components are compared as whole 16-bit words.
    InspectorKey const key{media::IsFloat(inInfo.PixelFormat()), inInfo.ComponentsPerGroupX(0), depth, 1};
    if (key == InspectorKey{false, 4, media::kChannelBitDepth_8, 1})
        outInspector = Pixel4x8Differs;
    else if (key == InspectorKey{false, 4, media::kChannelBitDepth_15, 1})
        outInspector = Pixel4x16Differs;
    else if (key == InspectorKey{true, 4, media::kChannelBitDepth_32, 1})
        outInspector = [inTolerance](PairIterator2D::PairPtr const& inPair) {
            // The tolerance is captured by value because the inspector outlives this call.
            return Pixel4x32fDiffers(inPair, inTolerance);
        };
    else
        return false;
    return true;
}

bool ReadExpectedResults(qelcore::UTF16String const& inPath, ImageMap& ioImages)
{
    // The file is read into a map of its own because LoadImagesCSV can fail after some images are
    // already stored; this way ioImages sees none of them.
    ImageMap read;
    if (!LoadImagesCSV(read, inPath) || read.empty())
        return false;
    // An image of the file replaces one already held under the same key; other entries of ioImages
    // stay.
    for (auto& [key, image] : read)
        ioImages.insert_or_assign(key, std::move(image));
    return true;
}

} // namespace KR::Test
