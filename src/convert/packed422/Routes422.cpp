/*
 * A 4:2:2 pair is resolved by searching one of two static tables for the format on the side
 * opposite the library's. The tables live as long as the program, so a route can point at the
 * KernelCache inside a row, and that same object serves each later conversion of the format in
 * that direction.
 */
#include "convert/packed422/Routes422.h"

#include "convert/dispatch/FloatKernelNames.h"

#include <Korrin/PixelFormats.h>

#include <qelmediatypes/NamedFormats.h>

namespace KR {
namespace {

struct Row422 {
    qelmediatypes::PixelFormat mFormat;
    int mPixelsPerItem;
    KernelCache mKernel;
};

#define KR_ROW(Format, Pixels, Kernel)                                                                                 \
    {                                                                                                                  \
        Format, Pixels, { kModule422, Kernel }                                                                         \
    }
// The token makes both the format constant and the kernel name: V210_422_10u gives
// kPixelFormat_V210_422_10u and "PixelFormatConvert_V210_422_10u_To_BGRA_4444_32f_Kernel". A
// format whose constant and kernel differ in name has to use KR_ROW directly.
#define KR_SOURCE_ROW(Token, Pixels) KR_ROW(qelmediatypes::kPixelFormat_##Token, Pixels, KR_TO_FLOAT(Token))
#define KR_DEST_ROW(Token, Pixels) KR_ROW(qelmediatypes::kPixelFormat_##Token, Pixels, KR_FROM_FLOAT(Token))

// Sources of the conversions to the library's formats. The library's 16-bit 4:2:2 format is read by the
// Rec. 601 kernel of the V216 layout.
Row422 sSourceRows[] = {
    KR_SOURCE_ROW(UYVY_422_8u, 2),
    KR_SOURCE_ROW(UYVY_422_8u_709, 2),
    KR_SOURCE_ROW(YUYV_422_8u, 2),
    KR_SOURCE_ROW(YUYV_422_8u_709, 2),
    KR_SOURCE_ROW(V210_422_10u, 6),
    KR_SOURCE_ROW(V210_422_10u_709, 6),
    KR_SOURCE_ROW(UYVY_422_32f, 2),
    KR_SOURCE_ROW(UYVY_422_32f_709, 2),
    KR_SOURCE_ROW(YUYV_422_32f, 2),
    KR_SOURCE_ROW(YUYV_422_32f_709, 2),
    KR_ROW(kPixelFormat_GPU_YUV_422_16u, 2, KR_TO_FLOAT(V216_422_16u)),
};

// Destinations of the conversions from the library's formats.
Row422 sDestRows[] = {
    KR_DEST_ROW(UYVY_422_8u, 2),     KR_DEST_ROW(UYVY_422_8u_709, 2), KR_DEST_ROW(YUYV_422_8u, 2),
    KR_DEST_ROW(YUYV_422_8u_709, 2), KR_DEST_ROW(V210_422_10u, 6),    KR_DEST_ROW(V210_422_10u_709, 6),
};

template <std::size_t N>
Route422 FindRow(Row422 (&inRows)[N], qelmediatypes::PixelFormat inFormat, bool inToOwn)
{
    for (Row422& row : inRows)
        if (row.mFormat == inFormat)
            return {&row.mKernel, inToOwn, row.mPixelsPerItem};
    return {};
}

} // namespace

Route422 FindRoute422(qelmediatypes::PixelFormat inSrcFormat, qelmediatypes::PixelFormat inDestFormat)
{
    // When both formats are the library's, only the source table is searched. The library's 16-bit
    // 4:2:2 format is listed there, so such a pair has a route when that format is the source, but
    // not when it is only the destination.
    if (IsExtendedPixelFormat(inDestFormat))
        return FindRow(sSourceRows, inSrcFormat, true);
    if (IsExtendedPixelFormat(inSrcFormat))
        return FindRow(sDestRows, inDestFormat, false);
    return {};
}

} // namespace KR
