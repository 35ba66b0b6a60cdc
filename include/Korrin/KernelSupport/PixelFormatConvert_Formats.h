#pragma once
// The named conversion descriptors: kPixelFormat_ then layout, sampling, depth, and the coding, _FullRange
// or _Linear where they apply. A _32f descriptor names the device's float pixel, whose storage (four
// floats or four halves) each kernel is told separately by its DevicePixelFormat.

#include <Korrin/KernelSupport/PixelFormatConvert_Types.h>

// Packed 4:4:4 Y'CbCr, limited range; float forms hold Y'PbPr.
KR_NAMED_VALUE(kPixelFormat_VUYA_4444_8u, kColorSpace_YUV | kChannelBitDepth_8 | kColorCoding_Rec601 |
                                              kColorRange_Limited | kAlphaChannel_Straight)
KR_NAMED_VALUE(kPixelFormat_VUYP_4444_8u, kColorSpace_YUV | kChannelBitDepth_8 | kColorCoding_Rec601 |
                                              kColorRange_Limited | kAlphaChannel_Premultiplied)
KR_NAMED_VALUE(kPixelFormat_VUYX_4444_8u,
               kColorSpace_YUV | kChannelBitDepth_8 | kColorCoding_Rec601 | kColorRange_Limited | kAlphaChannel_Ignore)
KR_NAMED_VALUE(kPixelFormat_VUYA_4444_8u_709, kColorSpace_YUV | kChannelBitDepth_8 | kColorCoding_Rec709 |
                                                  kColorRange_Limited | kAlphaChannel_Straight)
KR_NAMED_VALUE(kPixelFormat_VUYP_4444_8u_709, kColorSpace_YUV | kChannelBitDepth_8 | kColorCoding_Rec709 |
                                                  kColorRange_Limited | kAlphaChannel_Premultiplied)
KR_NAMED_VALUE(kPixelFormat_VUYX_4444_8u_709,
               kColorSpace_YUV | kChannelBitDepth_8 | kColorCoding_Rec709 | kColorRange_Limited | kAlphaChannel_Ignore)
KR_NAMED_VALUE(kPixelFormat_VUYA_4444_32f, kColorSpace_YUV | kChannelBitDepth_32 | kChannelStorageType_Float |
                                               kColorCoding_Rec601 | kColorRange_Limited | kAlphaChannel_Straight)
KR_NAMED_VALUE(kPixelFormat_VUYP_4444_32f, kColorSpace_YUV | kChannelBitDepth_32 | kChannelStorageType_Float |
                                               kColorCoding_Rec601 | kColorRange_Limited | kAlphaChannel_Premultiplied)
KR_NAMED_VALUE(kPixelFormat_VUYX_4444_32f, kColorSpace_YUV | kChannelBitDepth_32 | kChannelStorageType_Float |
                                               kColorCoding_Rec601 | kColorRange_Limited | kAlphaChannel_Ignore)
KR_NAMED_VALUE(kPixelFormat_VUYA_4444_32f_709, kColorSpace_YUV | kChannelBitDepth_32 | kChannelStorageType_Float |
                                                   kColorCoding_Rec709 | kColorRange_Limited | kAlphaChannel_Straight)
KR_NAMED_VALUE(kPixelFormat_VUYP_4444_32f_709, kColorSpace_YUV | kChannelBitDepth_32 | kChannelStorageType_Float |
                                                   kColorCoding_Rec709 | kColorRange_Limited |
                                                   kAlphaChannel_Premultiplied)
KR_NAMED_VALUE(kPixelFormat_VUYX_4444_32f_709, kColorSpace_YUV | kChannelBitDepth_32 | kChannelStorageType_Float |
                                                   kColorCoding_Rec709 | kColorRange_Limited | kAlphaChannel_Ignore)
// Stored alpha (or an ignored word) first; the kernels reorder the components.
KR_NAMED_VALUE(kPixelFormat_XVYU_4444_16u, kPixelFormat_VUYX_4444_8u | kChannelBitDepth_16)
KR_NAMED_VALUE(kPixelFormat_AVYU_4444_16u, kPixelFormat_VUYA_4444_8u | kChannelBitDepth_16)
KR_NAMED_VALUE(kPixelFormat_XVYU_4444_601_8u, kPixelFormat_VUYX_4444_8u)
KR_NAMED_VALUE(kPixelFormat_XVYU_4444_709_8u, kPixelFormat_VUYX_4444_8u_709)
KR_NAMED_VALUE(kPixelFormat_AVYU_4444_601_8u, kPixelFormat_VUYA_4444_8u)
KR_NAMED_VALUE(kPixelFormat_AVYU_4444_709_8u, kPixelFormat_VUYA_4444_8u_709)
// RGB, Rec. 709 coding, full range: BGR... little endian, ...RGB big endian.
KR_NAMED_VALUE(kPixelFormat_BGRA_4444_8u, kColorCoding_Rec709 | kChannelBitDepth_8 | kAlphaChannel_Straight)
KR_NAMED_VALUE(kPixelFormat_BGRP_4444_8u, kColorCoding_Rec709 | kChannelBitDepth_8 | kAlphaChannel_Premultiplied)
KR_NAMED_VALUE(kPixelFormat_BGRX_4444_8u, kColorCoding_Rec709 | kChannelBitDepth_8 | kAlphaChannel_Ignore)
KR_NAMED_VALUE(kPixelFormat_ARGB_4444_8u, kEndian_Big | kPixelFormat_BGRA_4444_8u)
KR_NAMED_VALUE(kPixelFormat_PRGB_4444_8u, kEndian_Big | kPixelFormat_BGRP_4444_8u)
KR_NAMED_VALUE(kPixelFormat_XRGB_4444_8u, kEndian_Big | kPixelFormat_BGRX_4444_8u)
KR_NAMED_VALUE(kPixelFormat_BGRA_4444_16f,
               kColorCoding_Rec709 | kChannelBitDepth_16 | kChannelStorageType_Float | kAlphaChannel_Straight)
KR_NAMED_VALUE(kPixelFormat_BGRP_4444_16f,
               kColorCoding_Rec709 | kChannelBitDepth_16 | kChannelStorageType_Float | kAlphaChannel_Premultiplied)
KR_NAMED_VALUE(kPixelFormat_BGRX_4444_16f,
               kColorCoding_Rec709 | kChannelBitDepth_16 | kChannelStorageType_Float | kAlphaChannel_Ignore)
KR_NAMED_VALUE(kPixelFormat_BGRA_4444_32f,
               kColorCoding_Rec709 | kChannelBitDepth_32 | kChannelStorageType_Float | kAlphaChannel_Straight)
KR_NAMED_VALUE(kPixelFormat_BGRP_4444_32f,
               kColorCoding_Rec709 | kChannelBitDepth_32 | kChannelStorageType_Float | kAlphaChannel_Premultiplied)
KR_NAMED_VALUE(kPixelFormat_BGRX_4444_32f,
               kColorCoding_Rec709 | kChannelBitDepth_32 | kChannelStorageType_Float | kAlphaChannel_Ignore)
KR_NAMED_VALUE(kPixelFormat_ARGB_4444_32f, kEndian_Big | kPixelFormat_BGRA_4444_32f)
KR_NAMED_VALUE(kPixelFormat_PRGB_4444_32f, kEndian_Big | kPixelFormat_BGRP_4444_32f)
KR_NAMED_VALUE(kPixelFormat_XRGB_4444_32f, kEndian_Big | kPixelFormat_BGRX_4444_32f)
KR_NAMED_VALUE(kPixelFormat_BGRA_4444_15u, kColorCoding_Rec709 | kChannelBitDepth_15 | kAlphaChannel_Straight)
KR_NAMED_VALUE(kPixelFormat_BGRP_4444_15u, kColorCoding_Rec709 | kChannelBitDepth_15 | kAlphaChannel_Premultiplied)
KR_NAMED_VALUE(kPixelFormat_BGRX_4444_15u, kColorCoding_Rec709 | kChannelBitDepth_15 | kAlphaChannel_Ignore)
KR_NAMED_VALUE(kPixelFormat_ARGB_4444_15u, kEndian_Big | kPixelFormat_BGRA_4444_15u)
KR_NAMED_VALUE(kPixelFormat_PRGB_4444_15u, kEndian_Big | kPixelFormat_BGRP_4444_15u)
KR_NAMED_VALUE(kPixelFormat_XRGB_4444_15u, kEndian_Big | kPixelFormat_BGRX_4444_15u)
// Linear light.
KR_NAMED_VALUE(kPixelFormat_BGRX_4444_16f_Linear, kColorGamma_Linear | kPixelFormat_BGRX_4444_16f)
KR_NAMED_VALUE(kPixelFormat_BGRA_4444_32f_Linear, kColorGamma_Linear | kPixelFormat_BGRA_4444_32f)
KR_NAMED_VALUE(kPixelFormat_BGRP_4444_32f_Linear, kColorGamma_Linear | kPixelFormat_BGRP_4444_32f)
KR_NAMED_VALUE(kPixelFormat_BGRX_4444_32f_Linear, kColorGamma_Linear | kPixelFormat_BGRX_4444_32f)
KR_NAMED_VALUE(kPixelFormat_ARGB_4444_32f_Linear, kColorGamma_Linear | kPixelFormat_ARGB_4444_32f)
KR_NAMED_VALUE(kPixelFormat_PRGB_4444_32f_Linear, kColorGamma_Linear | kPixelFormat_PRGB_4444_32f)
KR_NAMED_VALUE(kPixelFormat_XRGB_4444_32f_Linear, kColorGamma_Linear | kPixelFormat_XRGB_4444_32f)
// Three 10-bit components in one word, no alpha.
KR_NAMED_VALUE(kPixelFormat_RGB_444_10u, kColorCoding_Rec709 | kChannelBitDepth_10)
// Packed 4:2:2: UYVY little endian, YUYV big endian.
KR_NAMED_VALUE(kPixelFormat_UYVY_422_8u,
               kColorSpace_YUV | kColorRange_Limited | kChannelBitDepth_8 | kColorCoding_Rec601)
KR_NAMED_VALUE(kPixelFormat_UYVY_422_8u_709,
               kColorSpace_YUV | kColorRange_Limited | kChannelBitDepth_8 | kColorCoding_Rec709)
KR_NAMED_VALUE(kPixelFormat_UYVY_422_32f, kColorSpace_YUV | kColorRange_Limited | kChannelBitDepth_32 |
                                              kChannelStorageType_Float | kColorCoding_Rec601)
KR_NAMED_VALUE(kPixelFormat_UYVY_422_32f_709, kColorSpace_YUV | kColorRange_Limited | kChannelBitDepth_32 |
                                                  kChannelStorageType_Float | kColorCoding_Rec709)
KR_NAMED_VALUE(kPixelFormat_YUYV_422_8u,
               kColorSpace_YUV | kColorRange_Limited | kChannelBitDepth_8 | kColorCoding_Rec601 | kEndian_Big)
KR_NAMED_VALUE(kPixelFormat_YUYV_422_8u_709,
               kColorSpace_YUV | kColorRange_Limited | kChannelBitDepth_8 | kColorCoding_Rec709 | kEndian_Big)
KR_NAMED_VALUE(kPixelFormat_YUYV_422_32f, kColorSpace_YUV | kColorRange_Limited | kChannelBitDepth_32 |
                                              kChannelStorageType_Float | kColorCoding_Rec601 | kEndian_Big)
KR_NAMED_VALUE(kPixelFormat_YUYV_422_32f_709, kColorSpace_YUV | kColorRange_Limited | kChannelBitDepth_32 |
                                                  kChannelStorageType_Float | kColorCoding_Rec709 | kEndian_Big)
KR_NAMED_VALUE(kPixelFormat_V210_422_10u,
               kColorSpace_YUV | kColorRange_Limited | kChannelBitDepth_10 | kColorCoding_Rec601)
KR_NAMED_VALUE(kPixelFormat_V210_422_10u_709,
               kColorSpace_YUV | kColorRange_Limited | kChannelBitDepth_10 | kColorCoding_Rec709)
KR_NAMED_VALUE(kPixelFormat_V216_422_16u,
               kColorSpace_YUV | kColorRange_Limited | kChannelBitDepth_16 | kColorCoding_Rec601)
KR_NAMED_VALUE(kPixelFormat_V216_422_16u_709,
               kColorSpace_YUV | kColorRange_Limited | kChannelBitDepth_16 | kColorCoding_Rec709)
// DV.
KR_NAMED_VALUE(kPixelFormat_NTSCDV25,
               kColorSpace_YUV | kColorRange_Limited | kColorCoding_Rec601 | kCompressedFormat_NTSCDV)
KR_NAMED_VALUE(kPixelFormat_PALDV25,
               kColorSpace_YUV | kColorRange_Limited | kColorCoding_Rec601 | kCompressedFormat_PALDV)
KR_NAMED_VALUE(kPixelFormat_NTSCDV50,
               kColorSpace_YUV | kColorRange_Limited | kColorCoding_Rec601 | kCompressedFormat_NTSCDV50)
KR_NAMED_VALUE(kPixelFormat_PALDV50,
               kColorSpace_YUV | kColorRange_Limited | kColorCoding_Rec601 | kCompressedFormat_PALDV50)
KR_NAMED_VALUE(kPixelFormat_NTSC_DV100_720p,
               kColorSpace_YUV | kColorRange_Limited | kColorCoding_Rec709 | kCompressedFormat_NTSC_DV100_720p)
KR_NAMED_VALUE(kPixelFormat_PAL_DV100_720p,
               kColorSpace_YUV | kColorRange_Limited | kColorCoding_Rec709 | kCompressedFormat_PAL_DV100_720p)
KR_NAMED_VALUE(kPixelFormat_NTSC_DV100_1080i,
               kColorSpace_YUV | kColorRange_Limited | kColorCoding_Rec709 | kCompressedFormat_NTSC_DV100_1080i)
KR_NAMED_VALUE(kPixelFormat_PAL_DV100_1080i,
               kColorSpace_YUV | kColorRange_Limited | kColorCoding_Rec709 | kCompressedFormat_PAL_DV100_1080i)
// Planar 4:2:0.
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601,
               kColorSpace_YUV | kColorCoding_Rec601 | kColorRange_Limited | kCompressedFormat_MPEG2_FieldCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601_FullRange,
               kColorSpace_YUV | kColorCoding_Rec601 | kColorRange_Full | kCompressedFormat_MPEG2_FieldCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_709,
               kColorSpace_YUV | kColorCoding_Rec709 | kColorRange_Limited | kCompressedFormat_MPEG2_FieldCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_709_FullRange,
               kColorSpace_YUV | kColorCoding_Rec709 | kColorRange_Full | kCompressedFormat_MPEG2_FieldCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601,
               kColorSpace_YUV | kColorCoding_Rec601 | kColorRange_Limited | kCompressedFormat_MPEG2_FrameCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601_FullRange,
               kColorSpace_YUV | kColorCoding_Rec601 | kColorRange_Full | kCompressedFormat_MPEG2_FrameCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_709,
               kColorSpace_YUV | kColorCoding_Rec709 | kColorRange_Limited | kCompressedFormat_MPEG2_FrameCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_709_FullRange,
               kColorSpace_YUV | kColorCoding_Rec709 | kColorRange_Full | kCompressedFormat_MPEG2_FrameCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_601,
               kColorSpace_YUV | kColorCoding_Rec601 | kColorRange_Limited | kCompressedFormat_MPEG4_FieldCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_601_FullRange,
               kColorSpace_YUV | kColorCoding_Rec601 | kColorRange_Full | kCompressedFormat_MPEG4_FieldCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_709,
               kColorSpace_YUV | kColorCoding_Rec709 | kColorRange_Limited | kCompressedFormat_MPEG4_FieldCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_709_FullRange,
               kColorSpace_YUV | kColorCoding_Rec709 | kColorRange_Full | kCompressedFormat_MPEG4_FieldCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601,
               kColorSpace_YUV | kColorCoding_Rec601 | kColorRange_Limited | kCompressedFormat_MPEG4_FrameCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601_FullRange,
               kColorSpace_YUV | kColorCoding_Rec601 | kColorRange_Full | kCompressedFormat_MPEG4_FrameCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_709,
               kColorSpace_YUV | kColorCoding_Rec709 | kColorRange_Limited | kCompressedFormat_MPEG4_FrameCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_709_FullRange,
               kColorSpace_YUV | kColorCoding_Rec709 | kColorRange_Full | kCompressedFormat_MPEG4_FrameCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_10u_709, kColorSpace_YUV | kChannelBitDepth_10 |
                                                                            kColorCoding_Rec709 | kColorRange_Limited |
                                                                            kCompressedFormat_MPEG4_FrameCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_10u_709_FullRange,
               kColorSpace_YUV | kChannelBitDepth_10 | kColorCoding_Rec709 | kColorRange_Full |
                   kCompressedFormat_MPEG4_FrameCoded)
// Bi-planar 4:2:0 frame pictures.
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709,
               kColorSpace_YUV | kCompressedFormat_MPEG4_FrameCoded_BiPlanar | kChannelBitDepth_8 |
                   kColorCoding_Rec709 | kColorRange_Limited)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601,
               kColorSpace_YUV | kCompressedFormat_MPEG4_FrameCoded_BiPlanar | kChannelBitDepth_8 |
                   kColorCoding_Rec601 | kColorRange_Limited)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709_FullRange,
               kColorSpace_YUV | kCompressedFormat_MPEG4_FrameCoded_BiPlanar | kChannelBitDepth_8 |
                   kColorCoding_Rec709 | kColorRange_Full)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601_FullRange,
               kColorSpace_YUV | kCompressedFormat_MPEG4_FrameCoded_BiPlanar | kChannelBitDepth_8 |
                   kColorCoding_Rec601 | kColorRange_Full)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709,
               kColorSpace_YUV | kCompressedFormat_MPEG4_FrameCoded_BiPlanar | kChannelBitDepth_10 |
                   kColorCoding_Rec709 | kColorRange_Limited)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_HDR,
               kColorSpace_YUV | kCompressedFormat_MPEG4_FrameCoded_BiPlanar | kChannelBitDepth_10 |
                   kColorCoding_Rec2020_HDR | kColorRange_Limited)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020,
               kColorSpace_YUV | kCompressedFormat_MPEG4_FrameCoded_BiPlanar | kChannelBitDepth_10 |
                   kColorCoding_Rec2020 | kColorRange_Limited)
