/*
 * Each 4:4:4 pair with at least one library format is matched to a kernel here. Two library
 * formats walk an ordered list with a float-to-float kernel as the fallback; a library format with
 * a host format is looked up in the YUV, ARGB or RGB table. Routes point into these static tables,
 * so the kernel caches outlast them. A route also says which sides the kernel treats as float
 * BGRA, and the launching code checks just those sides, so the flags must agree with the kernel.
 */
#include "convert/packed444/Routes444.h"

#include "convert/dispatch/FloatKernelNames.h"

#include <Korrin/PixelFormats.h>

#include <qelmediatypes/NamedFormats.h>

#include <iterator>

namespace KR {
namespace {

enum class Side { kSource, kDestination };

// Both formats are the library's: the first row whose side matches decides.
struct OwnRow {
    // The side of the pair that mFormat is compared with. The kernel treats the opposite side as
    // float BGRA.
    Side mSide;
    qelmediatypes::PixelFormat mFormat;
    // The route passes this on so that the colour record goes to the global of the right module;
    // it must name the module given to mKernel.
    char const* mModule;
    KernelCache mKernel;
};

// Source rows stand before destination rows, so a pair that matches both takes the source's
// kernel: from the library's 8-bit ARGB to its 15-bit ARGB, the row for the 8-bit source wins and
// the destination must then pass as float pixels. The half-float and float linear BGRX sources
// share one kernel name.
OwnRow sOwnRows[] = {
    {Side::kSource, kPixelFormat_GPU_AVYU_4444_16u, kModule444YUV, {kModule444YUV, KR_TO_FLOAT(AVYU_4444_16u)}},
    {Side::kSource, kPixelFormat_GPU_XVYU_4444_16u, kModule444YUV, {kModule444YUV, KR_TO_FLOAT(XVYU_4444_16u)}},
    {Side::kSource, kPixelFormat_GPU_AVYU_4444_601_8u, kModule444YUV, {kModule444YUV, KR_TO_FLOAT(AVYU_4444_601_8u)}},
    {Side::kSource, kPixelFormat_GPU_AVYU_4444_709_8u, kModule444YUV, {kModule444YUV, KR_TO_FLOAT(AVYU_4444_709_8u)}},
    {Side::kSource, kPixelFormat_GPU_XVYU_4444_601_8u, kModule444YUV, {kModule444YUV, KR_TO_FLOAT(XVYU_4444_601_8u)}},
    {Side::kSource, kPixelFormat_GPU_XVYU_4444_709_8u, kModule444YUV, {kModule444YUV, KR_TO_FLOAT(XVYU_4444_709_8u)}},
    {Side::kSource, kPixelFormat_GPU_ARGB_4444_8u, kModule444, {kModule444, KR_TO_FLOAT(ARGB_4444_8u)}},
    {Side::kSource, kPixelFormat_GPU_ARGB_4444_15u, kModule444, {kModule444, KR_TO_FLOAT(ARGB_4444_15u)}},
    {Side::kSource, kPixelFormat_GPU_BGRX_4444_16f_Linear, kModule444, {kModule444, KR_TO_FLOAT(BGRX_4444_32f_Linear)}},
    {Side::kSource, kPixelFormat_GPU_BGRX_4444_32f_Linear, kModule444, {kModule444, KR_TO_FLOAT(BGRX_4444_32f_Linear)}},
    {Side::kDestination, kPixelFormat_RGB_444_12u_PQ_709, kModule444, {kModule444, KR_FROM_FLOAT(RGB_444_12u_PQ_709)}},
    {Side::kDestination, kPixelFormat_RGB_444_12u_PQ_P3, kModule444, {kModule444, KR_FROM_FLOAT(RGB_444_12u_PQ_P3)}},
    {Side::kDestination,
     kPixelFormat_RGB_444_12u_PQ_2020,
     kModule444,
     {kModule444, KR_FROM_FLOAT(RGB_444_12u_PQ_2020)}},
    {Side::kDestination, kPixelFormat_RGB_444_10u_HLG, kModule444, {kModule444, KR_FROM_FLOAT(RGB_444_10u_HLG)}},
    {Side::kDestination, kPixelFormat_RGB_444_12u_HLG, kModule444, {kModule444, KR_FROM_FLOAT(RGB_444_12u_HLG)}},
    {Side::kDestination, kPixelFormat_GPU_ARGB_4444_15u, kModule444, {kModule444, KR_FROM_FLOAT(ARGB_4444_15u)}},
    {Side::kDestination, kPixelFormat_GPU_ARGB_4444_8u, kModule444, {kModule444, KR_FROM_FLOAT(ARGB_4444_8u)}},
};
// Used when no row of sOwnRows matches. Its route marks both sides as float, so an unlisted format
// without float channels is turned away by the check before the launch.
KernelCache sFloatToFloat{kModule444, KR_FROM_FLOAT(BGRA_4444_32f)};

// A host format converted to and from the float pixel, by its token.
struct TokenRow {
    qelmediatypes::PixelFormat mFormat;
    KernelCache mToFloat;
    KernelCache mFromFloat;
};

// The comma at the end of the row lets a token list expand straight into an array initialiser.
// Each row names kernels for both directions, such as
// "PixelFormatConvert_RGB_444_10u_To_BGRA_4444_32f_Kernel" and its reverse.
#define KR_TOKEN_ROW(Module, Token)                                                                                    \
    {qelmediatypes::kPixelFormat_##Token, {Module, KR_TO_FLOAT(Token)}, {Module, KR_FROM_FLOAT(Token)}},
#define KR_YUV_ROW(Token) KR_TOKEN_ROW(kModule444YUV, Token)
#define KR_RGB_ROW(Token) KR_TOKEN_ROW(kModule444, Token)

// clang-format off
#define KR_YUV_TOKENS(X) \
    X(VUYA_4444_8u) X(VUYP_4444_8u) X(VUYX_4444_8u) X(VUYA_4444_8u_709) X(VUYP_4444_8u_709) X(VUYX_4444_8u_709) \
    X(VUYA_4444_32f) X(VUYP_4444_32f) X(VUYX_4444_32f) X(VUYA_4444_32f_709) X(VUYP_4444_32f_709) X(VUYX_4444_32f_709)
// A token added here needs a format constant of the same name, or the table does not compile. A
// missing kernel shows only at run time, when its look-up finds nothing and the conversion answers
// kResult_NotImplemented.
#define KR_RGB_TOKENS(X) \
    X(BGRA_4444_8u) X(BGRP_4444_8u) X(BGRX_4444_8u) X(ARGB_4444_8u) X(PRGB_4444_8u) X(XRGB_4444_8u) \
    X(BGRA_4444_15u) X(BGRP_4444_15u) X(BGRX_4444_15u) X(ARGB_4444_15u) X(PRGB_4444_15u) X(XRGB_4444_15u) \
    X(BGRA_4444_32f) X(BGRP_4444_32f) X(BGRX_4444_32f) X(ARGB_4444_32f) X(PRGB_4444_32f) X(XRGB_4444_32f) \
    X(BGRA_4444_32f_Linear) X(BGRP_4444_32f_Linear) X(BGRX_4444_32f_Linear) X(ARGB_4444_32f_Linear) \
    X(PRGB_4444_32f_Linear) X(XRGB_4444_32f_Linear) X(RGB_444_10u)
// clang-format on

TokenRow sYUVRows[] = {KR_YUV_TOKENS(KR_YUV_ROW)};
TokenRow sRGBRows[] = {KR_RGB_TOKENS(KR_RGB_ROW)};

// The 8- and 15-bit library ARGB formats to and from the host's ARGB formats of three depths. The module
// has no kernel for the 32-bit float partner: those lookups find nothing.
struct ARGBRow {
    qelmediatypes::PixelFormat mOwn;
    qelmediatypes::PixelFormat mHost;
    KernelCache mFromOwn;
    KernelCache mToOwn;
};

// The names carry no mark of which side is the library's. The row of 8-bit ARGB with 8-bit ARGB
// therefore has the same kernel name in both directions, and the name for 8-bit to 15-bit occurs
// in two rows with the roles exchanged.
#define KR_ARGB_KERNEL(Src, Dst) "PixelFormatConvert_" #Src "_To_" #Dst "_Kernel"
#define KR_ARGB_ROW(Own, Host)                                                                                         \
    {kPixelFormat_GPU_##Own,                                                                                           \
     qelmediatypes::kPixelFormat_##Host,                                                                               \
     {kModule444, KR_ARGB_KERNEL(Own, Host)},                                                                          \
     {kModule444, KR_ARGB_KERNEL(Host, Own)}},

ARGBRow sARGBRows[] = {KR_ARGB_ROW(ARGB_4444_8u, ARGB_4444_32f) KR_ARGB_ROW(ARGB_4444_8u, ARGB_4444_15u)
                           KR_ARGB_ROW(ARGB_4444_8u, ARGB_4444_8u) KR_ARGB_ROW(ARGB_4444_15u, ARGB_4444_32f)
                               KR_ARGB_ROW(ARGB_4444_15u, ARGB_4444_15u) KR_ARGB_ROW(ARGB_4444_15u, ARGB_4444_8u)};

bool IsOwnARGB(qelmediatypes::PixelFormat inFormat)
{
    return inFormat == kPixelFormat_GPU_ARGB_4444_8u || inFormat == kPixelFormat_GPU_ARGB_4444_15u;
}

Route444 OwnToOwn(qelmediatypes::PixelFormat inSrcFormat, qelmediatypes::PixelFormat inDestFormat)
{
    for (OwnRow& row : sOwnRows) {
        bool const bySource = row.mSide == Side::kSource;
        // A source row makes the destination the float side and a destination row makes the source
        // the float side, so exactly one of the two flags is set.
        if ((bySource ? inSrcFormat : inDestFormat) == row.mFormat)
            return {&row.mKernel, row.mModule, !bySource, bySource};
    }
    return {&sFloatToFloat, kModule444, true, true};
}

template <std::size_t N>
TokenRow* FindToken(TokenRow (&inRows)[N], qelmediatypes::PixelFormat inFormat)
{
    for (TokenRow& row : inRows)
        if (row.mFormat == inFormat)
            return &row;
    return nullptr;
}

// The host side is inHost; inFromOwn tells the direction.
Route444 OwnAndHost(qelmediatypes::PixelFormat inOwn, qelmediatypes::PixelFormat inHost, bool inFromOwn)
{
    // YUV hosts are settled first, even when the library format is ARGB. The route then marks the
    // library's side as float, and the check before the launch decides whether the format can be
    // used that way.
    if (qelmediatypes::IsYUV(inHost)) {
        TokenRow* const row = FindToken(sYUVRows, inHost);
        if (!row)
            return {};
        return {inFromOwn ? &row->mFromFloat : &row->mToFloat, kModule444YUV, inFromOwn, !inFromOwn};
    }
    // These two library formats are read and written as they are, so both flags stay false. There
    // is no fallback to the RGB table, whose kernels expect float pixels on the library's side:
    // 8-bit library ARGB with a host BGRA format ends without a route.
    if (IsOwnARGB(inOwn)) {
        for (ARGBRow& row : sARGBRows)
            if (row.mOwn == inOwn && row.mHost == inHost)
                return {inFromOwn ? &row.mFromOwn : &row.mToOwn, kModule444, false, false};
        return {};
    }
    TokenRow* const row = FindToken(sRGBRows, inHost);
    if (!row)
        return {};
    // From the library's format the kernel reads float and writes the host's format, so the source
    // flag is set; in the other direction the kernel and the flags are exchanged.
    return {inFromOwn ? &row->mFromFloat : &row->mToFloat, kModule444, inFromOwn, !inFromOwn};
}

} // namespace

Route444 FindRoute444(qelmediatypes::PixelFormat inSrcFormat, qelmediatypes::PixelFormat inDestFormat)
{
    bool const ownSource = IsExtendedPixelFormat(inSrcFormat);
    bool const ownDest = IsExtendedPixelFormat(inDestFormat);
    if (ownSource && ownDest)
        return OwnToOwn(inSrcFormat, inDestFormat);
    if (ownSource)
        return OwnAndHost(inSrcFormat, inDestFormat, true);
    // The library's format is passed first in both directions, so the arguments are swapped here
    // and false records that it is the destination.
    if (ownDest)
        return OwnAndHost(inDestFormat, inSrcFormat, false);
    // Two host formats have no route, even when both are listed in the token tables, because a
    // table kernel covers only one step to or from the float pixel.
    return {};
}

} // namespace KR
