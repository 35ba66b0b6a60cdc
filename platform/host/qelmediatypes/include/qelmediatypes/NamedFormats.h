#pragma once
// The host's named pixel formats: kPixelFormat_<name>, described as "<name>". All are regular formats.

#include <qelmediatypes/PixelFormat.h>

#include <span>

namespace qelmediatypes {

namespace named {
using namespace properties;

constexpr std::uint32_t k8u = Depth(0), k10u = Depth(1), k15u = Depth(2), k16u = Depth(3);
constexpr std::uint32_t k32f = Depth(5) | kIsFloat;
constexpr std::uint32_t k709 = Matrix(1), k2020 = Matrix(2), k2020HDR = Matrix(3);
constexpr std::uint32_t kA = Alpha(1), kP = Alpha(2), kX = Alpha(3);
constexpr std::uint32_t k422 = Sampling(1), kFixedSize = Sampling(2), kVariableSize = Sampling(3);
constexpr std::uint32_t kYUV = kIsYUV, kFull = kIsFullRange, kRev = kIsReversedOrder, kLin = kIsLinear;
// 4:2:0 pictures: planar classes 9 to 12, bi-planar 13 and 14.
constexpr std::uint32_t kMPEG2Field = kYUV | kVariableSize | Class(9), kMPEG2Frame = kYUV | kVariableSize | Class(10);
constexpr std::uint32_t kMPEG4Field = kYUV | kVariableSize | Class(11), kMPEG4Frame = kYUV | kVariableSize | Class(12);
constexpr std::uint32_t kBiField = kYUV | kVariableSize | Class(13), kBiFrame = kYUV | kVariableSize | Class(14);
// Camera mosaics and RAW frames, which only their own decoders read.
constexpr std::uint32_t kBayer = k32f | kFixedSize | Class(15), kRaw = kVariableSize | Class(15);
} // namespace named

// X(name, code, properties without the regular kind)
#define QEL_NAMED_PIXEL_FORMATS(X)                                                                                     \
    X(BGRA_4444_8u, "BGRA", named::k8u | named::kA)                                                                    \
    X(BGRP_4444_8u, "BGRP", named::k8u | named::kP)                                                                    \
    X(BGRX_4444_8u, "BGRX", named::k8u | named::kX)                                                                    \
    X(ARGB_4444_8u, "ARGB", named::k8u | named::kA | named::kRev)                                                      \
    X(PRGB_4444_8u, "PRGB", named::k8u | named::kP | named::kRev)                                                      \
    X(XRGB_4444_8u, "XRGB", named::k8u | named::kX | named::kRev)                                                      \
    X(BGRA_4444_15u, "BGA5", named::k15u | named::kA)                                                                  \
    X(BGRP_4444_15u, "BGP5", named::k15u | named::kP)                                                                  \
    X(BGRX_4444_15u, "BGX5", named::k15u | named::kX)                                                                  \
    X(ARGB_4444_15u, "ARG5", named::k15u | named::kA | named::kRev)                                                    \
    X(PRGB_4444_15u, "PRG5", named::k15u | named::kP | named::kRev)                                                    \
    X(XRGB_4444_15u, "XRG5", named::k15u | named::kX | named::kRev)                                                    \
    X(BGRA_4444_32f, "BGAF", named::k32f | named::kA)                                                                  \
    X(BGRP_4444_32f, "BGPF", named::k32f | named::kP)                                                                  \
    X(BGRX_4444_32f, "BGXF", named::k32f | named::kX)                                                                  \
    X(ARGB_4444_32f, "ARGF", named::k32f | named::kA | named::kRev)                                                    \
    X(PRGB_4444_32f, "PRGF", named::k32f | named::kP | named::kRev)                                                    \
    X(XRGB_4444_32f, "XRGF", named::k32f | named::kX | named::kRev)                                                    \
    X(BGRA_4444_32f_Linear, "BGAL", named::k32f | named::kA | named::kLin)                                             \
    X(BGRP_4444_32f_Linear, "BGPL", named::k32f | named::kP | named::kLin)                                             \
    X(BGRX_4444_32f_Linear, "BGXL", named::k32f | named::kX | named::kLin)                                             \
    X(ARGB_4444_32f_Linear, "ARGL", named::k32f | named::kA | named::kRev | named::kLin)                               \
    X(PRGB_4444_32f_Linear, "PRGL", named::k32f | named::kP | named::kRev | named::kLin)                               \
    X(XRGB_4444_32f_Linear, "XRGL", named::k32f | named::kX | named::kRev | named::kLin)                               \
    X(RGB_444_10u, "R10u", named::k10u)                                                                                \
    X(VUYA_4444_8u, "VUYA", named::kYUV | named::k8u | named::kA)                                                      \
    X(VUYP_4444_8u, "VUYP", named::kYUV | named::k8u | named::kP)                                                      \
    X(VUYX_4444_8u, "VUYX", named::kYUV | named::k8u | named::kX)                                                      \
    X(VUYA_4444_8u_709, "VUA7", named::kYUV | named::k8u | named::kA | named::k709)                                    \
    X(VUYP_4444_8u_709, "VUP7", named::kYUV | named::k8u | named::kP | named::k709)                                    \
    X(VUYX_4444_8u_709, "VUX7", named::kYUV | named::k8u | named::kX | named::k709)                                    \
    X(VUYA_4444_32f, "VUAF", named::kYUV | named::k32f | named::kA)                                                    \
    X(VUYP_4444_32f, "VUPF", named::kYUV | named::k32f | named::kP)                                                    \
    X(VUYX_4444_32f, "VUXF", named::kYUV | named::k32f | named::kX)                                                    \
    X(VUYA_4444_32f_709, "VAF7", named::kYUV | named::k32f | named::kA | named::k709)                                  \
    X(VUYP_4444_32f_709, "VPF7", named::kYUV | named::k32f | named::kP | named::k709)                                  \
    X(VUYX_4444_32f_709, "VXF7", named::kYUV | named::k32f | named::kX | named::k709)                                  \
    X(UYVY_422_8u, "UYVY", named::kYUV | named::k422 | named::k8u)                                                     \
    X(UYVY_422_8u_709, "UYV7", named::kYUV | named::k422 | named::k8u | named::k709)                                   \
    X(YUYV_422_8u, "YUYV", named::kYUV | named::k422 | named::k8u | named::kRev)                                       \
    X(YUYV_422_8u_709, "YUY7", named::kYUV | named::k422 | named::k8u | named::kRev | named::k709)                     \
    X(UYVY_422_32f, "UYVF", named::kYUV | named::k422 | named::k32f)                                                   \
    X(UYVY_422_32f_709, "UYF7", named::kYUV | named::k422 | named::k32f | named::k709)                                 \
    X(YUYV_422_32f, "YUYF", named::kYUV | named::k422 | named::k32f | named::kRev)                                     \
    X(YUYV_422_32f_709, "YYF7", named::kYUV | named::k422 | named::k32f | named::kRev | named::k709)                   \
    X(V210_422_10u, "V210", named::kYUV | named::k422 | named::k10u)                                                   \
    X(V210_422_10u_709, "V217", named::kYUV | named::k422 | named::k10u | named::k709)                                 \
    X(V216_422_16u, "V216", named::kYUV | named::k422 | named::k16u)                                                   \
    X(V216_422_16u_709, "V267", named::kYUV | named::k422 | named::k16u | named::k709)                                 \
    QEL_NAMED_PIXEL_FORMATS_420(X)                                                                                     \
    X(Bayer_RGGB_32f, "@RGG", named::kBayer)                                                                           \
    X(Bayer_BGGR_32f, "@BGG", named::kBayer)                                                                           \
    X(Bayer_GRBG_32f, "@GRG", named::kBayer)                                                                           \
    X(Bayer_GBRG_32f, "@GBG", named::kBayer)                                                                           \
    X(RED_RAW_B, "@RDB", named::kRaw)                                                                                  \
    X(RED_RAW_C, "@RDC", named::kRaw)                                                                                  \
    X(ProRes_RAW_B, "@PRB", named::kRaw)                                                                               \
    X(ProRes_RAW_b, "@PRb", named::kRaw)

// The 4:2:0 pictures. Codes: P (three planes), B (bi-planar) or V (bi-planar, V before U), the MPEG kind,
// i (field) or p (frame), then the variant: a 601, b 601 full range, c 709, d 709 full range, and for
// 10-bit samples e 709, f 709 full range, g 2020, h 2020 full range, j 2020 HDR, k 2020 HDR full range,
// l 2020 HDR with HLG (its properties are those of j).
#define QEL_NAMED_PIXEL_FORMATS_420(X)                                                                                 \
    X(YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601, "P2ia", named::kMPEG2Field)                                           \
    X(YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601_FullRange, "P2ib", named::kMPEG2Field | named::kFull)                  \
    X(YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_709, "P2ic", named::kMPEG2Field | named::k709)                             \
    X(YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_709_FullRange, "P2id", named::kMPEG2Field | named::k709 | named::kFull)    \
    X(YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601, "P2pa", named::kMPEG2Frame)                                           \
    X(YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601_FullRange, "P2pb", named::kMPEG2Frame | named::kFull)                  \
    X(YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_709, "P2pc", named::kMPEG2Frame | named::k709)                             \
    X(YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_709_FullRange, "P2pd", named::kMPEG2Frame | named::k709 | named::kFull)    \
    X(YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_601, "P4ia", named::kMPEG4Field)                                           \
    X(YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_601_FullRange, "P4ib", named::kMPEG4Field | named::kFull)                  \
    X(YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_709, "P4ic", named::kMPEG4Field | named::k709)                             \
    X(YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_709_FullRange, "P4id", named::kMPEG4Field | named::k709 | named::kFull)    \
    X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601, "P4pa", named::kMPEG4Frame)                                           \
    X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601_FullRange, "P4pb", named::kMPEG4Frame | named::kFull)                  \
    X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_709, "P4pc", named::kMPEG4Frame | named::k709)                             \
    X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_709_FullRange, "P4pd", named::kMPEG4Frame | named::k709 | named::kFull)    \
    X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_10u_709, "P4pe", named::kMPEG4Frame | named::k10u | named::k709)              \
    X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_10u_709_FullRange, "P4pf",                                                    \
      named::kMPEG4Frame | named::k10u | named::k709 | named::kFull)                                                   \
    QEL_NAMED_PIXEL_FORMATS_BIPLANAR(X, YUV, "B4", 0)                                                                  \
    QEL_NAMED_PIXEL_FORMATS_BIPLANAR_10U(X, FIELD, "B4i", named::kBiField)                                             \
    QEL_NAMED_PIXEL_FORMATS_BIPLANAR_10U(X, FRAME, "B4p", named::kBiFrame)                                             \
    QEL_NAMED_PIXEL_FORMATS_BIPLANAR(X, YVU, "V4", named::kRev)                                                        \
    X(YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_HDR_HLG, "B4pl",                                             \
      named::kBiFrame | named::k10u | named::k2020HDR)

// The eight-bit bi-planar pictures of one chroma order.
#define QEL_NAMED_PIXEL_FORMATS_BIPLANAR(X, ORDER, PREFIX, FLAGS)                                                      \
    X(ORDER##_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601, PREFIX "ia", named::kBiField | FLAGS)                           \
    X(ORDER##_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601_FullRange, PREFIX "ib", named::kBiField | named::kFull | FLAGS)  \
    X(ORDER##_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_709, PREFIX "ic", named::kBiField | named::k709 | FLAGS)             \
    X(ORDER##_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_709_FullRange, PREFIX "id",                                          \
      named::kBiField | named::k709 | named::kFull | FLAGS)                                                            \
    X(ORDER##_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601, PREFIX "pa", named::kBiFrame | FLAGS)                           \
    X(ORDER##_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601_FullRange, PREFIX "pb", named::kBiFrame | named::kFull | FLAGS)  \
    X(ORDER##_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, PREFIX "pc", named::kBiFrame | named::k709 | FLAGS)             \
    X(ORDER##_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709_FullRange, PREFIX "pd",                                          \
      named::kBiFrame | named::k709 | named::kFull | FLAGS)

// The ten-bit bi-planar pictures of one picture structure, each sample in 16 bits.
#define QEL_NAMED_PIXEL_FORMATS_BIPLANAR_10U(X, KIND, PREFIX, BASE)                                                    \
    X(YUV_420_MPEG4_##KIND##_PICTURE_BIPLANAR_10u_as16u_709, PREFIX "e", BASE | named::k10u | named::k709)             \
    X(YUV_420_MPEG4_##KIND##_PICTURE_BIPLANAR_10u_as16u_709_FullRange, PREFIX "f",                                     \
      BASE | named::k10u | named::k709 | named::kFull)                                                                 \
    X(YUV_420_MPEG4_##KIND##_PICTURE_BIPLANAR_10u_as16u_2020, PREFIX "g", BASE | named::k10u | named::k2020)           \
    X(YUV_420_MPEG4_##KIND##_PICTURE_BIPLANAR_10u_as16u_2020_FullRange, PREFIX "h",                                    \
      BASE | named::k10u | named::k2020 | named::kFull)                                                                \
    X(YUV_420_MPEG4_##KIND##_PICTURE_BIPLANAR_10u_as16u_2020_HDR, PREFIX "j", BASE | named::k10u | named::k2020HDR)    \
    X(YUV_420_MPEG4_##KIND##_PICTURE_BIPLANAR_10u_as16u_2020_HDR_FullRange, PREFIX "k",                                \
      BASE | named::k10u | named::k2020HDR | named::kFull)

#define QEL_DECLARE_NAMED_PIXEL_FORMAT(NAME, CODE, PROPERTIES)                                                         \
    inline constexpr PixelFormat kPixelFormat_##NAME = MakePixelFormat(CODE, (PROPERTIES) | properties::kRegular);
QEL_NAMED_PIXEL_FORMATS(QEL_DECLARE_NAMED_PIXEL_FORMAT)
#undef QEL_DECLARE_NAMED_PIXEL_FORMAT

// Every named format, in the order of the list above.
QEL_EXPORT std::span<PixelFormat const> GetNamedPixelFormats();

} // namespace qelmediatypes
