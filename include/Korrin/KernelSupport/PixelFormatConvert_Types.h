#pragma once
// The enumerations of a colour conversion that the kernels switch on, and the 32-bit descriptor of a
// conversion's pixel format. Values are 32 bits and shared with the host, which fills the conversion
// records with them.

#include <Korrin/KernelSupport/KernelCore.h>

// A named 32-bit constant in every language (HLSL has no enum; C++ deprecates mixing enumerations).
#if defined(KR_DIALECT_HLSL)
#define KR_NAMED_VALUE(Name, Value) static const uint Name = (Value);
#elif defined(KR_DIALECT_CUDA)
#define KR_NAMED_VALUE(Name, Value) static constexpr uint Name = (Value);
#else
#define KR_NAMED_VALUE(Name, Value) enum { Name = (Value) };
#endif

// The transfer function of a tagged colour space (this library's numbering).
#if defined(KR_DIALECT_HLSL)
typedef int TransferCharacteristic;
static const int kTransferCharacteristic_PureGamma = 0;
static const int kTransferCharacteristic_Linear = 1;
static const int kTransferCharacteristic_IEC61966_2_1 = 2;
static const int kTransferCharacteristic_BT2100PQ = 3;
static const int kTransferCharacteristic_BT2100HLG = 4;
static const int kTransferCharacteristic_ST428_1 = 5;
static const int kTransferCharacteristic_Sony_SLog2 = 1000;
static const int kTransferCharacteristic_Sony_SLog3 = 1001;
static const int kTransferCharacteristic_Panasonic_VLog = 1010;
static const int kTransferCharacteristic_Canon_CLog2 = 1020;
static const int kTransferCharacteristic_Canon_CLog3 = 1021;
#else
typedef enum {
    kTransferCharacteristic_PureGamma = 0,
    kTransferCharacteristic_Linear = 1,
    kTransferCharacteristic_IEC61966_2_1 = 2, // sRGB
    kTransferCharacteristic_BT2100PQ = 3,
    kTransferCharacteristic_BT2100HLG = 4,
    kTransferCharacteristic_ST428_1 = 5,
    kTransferCharacteristic_Sony_SLog2 = 1000,
    kTransferCharacteristic_Sony_SLog3 = 1001,
    kTransferCharacteristic_Panasonic_VLog = 1010,
    kTransferCharacteristic_Canon_CLog2 = 1020,
    kTransferCharacteristic_Canon_CLog3 = 1021
} TransferCharacteristic;
#endif

// ---- the conversion descriptor ----
// A bit set; each field's values are shifted into place and its _Bitfield is the field's mask. The zero
// value of every field means something: descriptor 0 is 8-bit unsigned full-range non-linear Rec. 601
// RGB without alpha, little endian, uncompressed. Endian is the order of the four components in memory:
// little is colour reversed and alpha last (B, G, R, A; V, U, Y, A; U, Y, V, Y for 4:2:2), big is the
// working order with alpha first (A, R, G, B; Y, U, Y, V for 4:2:2).
typedef uint ConversionPixelFormat;

KR_NAMED_VALUE(kAlphaChannel_None, 0)
KR_NAMED_VALUE(kAlphaChannel_Straight, 0x0001)
KR_NAMED_VALUE(kAlphaChannel_Premultiplied, 0x0002)
KR_NAMED_VALUE(kAlphaChannel_Ignore, 0x0004)
KR_NAMED_VALUE(kAlphaChannel_Bitfield, 0x0007)
KR_NAMED_VALUE(kChannelBitDepth_8, 0)
KR_NAMED_VALUE(kChannelBitDepth_10, 0x0008)
KR_NAMED_VALUE(kChannelBitDepth_15, 0x0010)
KR_NAMED_VALUE(kChannelBitDepth_16, 0x0020)
KR_NAMED_VALUE(kChannelBitDepth_24, 0x0040)
KR_NAMED_VALUE(kChannelBitDepth_32, 0x0080)
KR_NAMED_VALUE(kChannelBitDepth_Bitfield, 0x00F8)
KR_NAMED_VALUE(kChannelStorageType_UnsignedInt, 0)
KR_NAMED_VALUE(kChannelStorageType_Float, 0x0100)
KR_NAMED_VALUE(kChannelStorageType_Bitfield, 0x0100)
KR_NAMED_VALUE(kColorSpace_RGB, 0)
KR_NAMED_VALUE(kColorSpace_YUV, 0x0200)
KR_NAMED_VALUE(kColorSpace_Bitfield, 0x0200)
KR_NAMED_VALUE(kColorGamma_NonLinear, 0)
KR_NAMED_VALUE(kColorGamma_Linear, 0x0400)
KR_NAMED_VALUE(kColorGamma_Bitfield, 0x0400)
KR_NAMED_VALUE(kColorCoding_Rec601, 0)
KR_NAMED_VALUE(kColorCoding_Rec709, 0x0800)
KR_NAMED_VALUE(kColorCoding_Rec2020, 0x1000)
KR_NAMED_VALUE(kColorCoding_Rec2020_HDR, 0x2000)
KR_NAMED_VALUE(kColorCoding_Bitfield, 0x3800)
KR_NAMED_VALUE(kColorRange_Full, 0)
KR_NAMED_VALUE(kColorRange_Limited, 0x4000)
KR_NAMED_VALUE(kColorRange_Bitfield, 0x4000)
KR_NAMED_VALUE(kEndian_Little, 0)
KR_NAMED_VALUE(kEndian_Big, 0x8000)
KR_NAMED_VALUE(kEndian_Bitfield, 0x8000)
// One-hot in bits 16 to 29; bits 30 and 31 belong to no field.
KR_NAMED_VALUE(kCompressedFormat_Uncompressed, 0)
KR_NAMED_VALUE(kCompressedFormat_NTSCDV, 0x10000)
KR_NAMED_VALUE(kCompressedFormat_PALDV, 0x20000)
KR_NAMED_VALUE(kCompressedFormat_NTSC_DV100_720p, 0x40000)
KR_NAMED_VALUE(kCompressedFormat_PAL_DV100_720p, 0x80000)
KR_NAMED_VALUE(kCompressedFormat_NTSC_DV100_1080i, 0x100000)
KR_NAMED_VALUE(kCompressedFormat_PAL_DV100_1080i, 0x200000)
KR_NAMED_VALUE(kCompressedFormat_NTSCDV50, 0x400000)
KR_NAMED_VALUE(kCompressedFormat_PALDV50, 0x800000)
KR_NAMED_VALUE(kCompressedFormat_MPEG2_FieldCoded, 0x1000000)
KR_NAMED_VALUE(kCompressedFormat_MPEG2_FrameCoded, 0x2000000)
KR_NAMED_VALUE(kCompressedFormat_MPEG4_FieldCoded, 0x4000000)
KR_NAMED_VALUE(kCompressedFormat_MPEG4_FrameCoded, 0x8000000)
KR_NAMED_VALUE(kCompressedFormat_MPEG4_FieldCoded_BiPlanar, 0x10000000)
KR_NAMED_VALUE(kCompressedFormat_MPEG4_FrameCoded_BiPlanar, 0x20000000)
KR_NAMED_VALUE(kCompressedFormat_Bitfield, 0x3FFF0000)

KR_FUNC uint GetAlphaChannel(ConversionPixelFormat inFormat) { return inFormat & kAlphaChannel_Bitfield; }

KR_FUNC uint GetChannelBitDepth(ConversionPixelFormat inFormat) { return inFormat & kChannelBitDepth_Bitfield; }

KR_FUNC uint GetChannelStorageType(ConversionPixelFormat inFormat) { return inFormat & kChannelStorageType_Bitfield; }

KR_FUNC uint GetColorSpace(ConversionPixelFormat inFormat) { return inFormat & kColorSpace_Bitfield; }

KR_FUNC uint GetColorGamma(ConversionPixelFormat inFormat) { return inFormat & kColorGamma_Bitfield; }

KR_FUNC uint GetColorCoding(ConversionPixelFormat inFormat) { return inFormat & kColorCoding_Bitfield; }

KR_FUNC uint GetColorRange(ConversionPixelFormat inFormat) { return inFormat & kColorRange_Bitfield; }

KR_FUNC uint GetEndian(ConversionPixelFormat inFormat) { return inFormat & kEndian_Bitfield; }

KR_FUNC uint GetCompressedFormat(ConversionPixelFormat inFormat) { return inFormat & kCompressedFormat_Bitfield; }

// inValue counts the field's bits from one: 0 gives 0, n the field's lowest bit shifted by n - 1.
KR_FUNC uint MakeConversionValue(uint inValue, uint inBitfield)
{
    if (inValue == 0u)
        return 0u;
    const uint lowest = inBitfield & (~inBitfield + 1u);
    return lowest << (inValue - 1u);
}

KR_FUNC ConversionPixelFormat SetConversionValue(ConversionPixelFormat inFormat, uint inValue, uint inBitfield)
{
    return (inFormat & ~inBitfield) | MakeConversionValue(inValue, inBitfield);
}
