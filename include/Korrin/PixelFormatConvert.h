#pragma once
// Pixel-format conversion on the device, and the colour-conversion record that may come with it.
//
// PixelFormatConvert converts width x height pixels from inSrc (pitch in bytes, format inSrcFormat) to
// outDest. One side is normally one of the library's own formats (IsExtendedPixelFormat): the device's
// four-channel float pixel, or one of the library's packed ARGB, Y'CbCr, PQ and HLG formats. Equal formats
// without a valid colour record are copied byte for byte. Otherwise exactly one converter runs: the Bayer
// demosaic, the RED or ProRes RAW decoders, the packed 4:4:4 converter, the packed 4:2:2 converter, the
// bi-planar converter or the planar 4:2:0 converter.
//
// The side a converter reads or writes as float BGRA must be four float channels, 16 or 32 bits (the
// BGRA, BGRX and linear BGRX formats); any other library format there gives kResult_NotImplemented, as
// does a pair no converter takes. kResult_Failure: a format that is neither regular nor one of the special
// sources (Bayer, RAW, bi-planar), a DV format, or a RAW class where it is not a source. An empty size
// returns 0 with nothing launched. inFlipVertically applies to the 4:4:4 converter only, which then
// writes source row y to destination row height - 1 - y.
//
// Refused before anything runs, with a trace line naming the argument and nothing written: a quality other
// than kRenderQuality_Draft to kRenderQuality_Max, a missing or uninitialised device or one without its
// queue, a null source or destination, and a pitch below the bytes of a row, and a frame that does not lie
// inside the device block holding it or a pointer that is no memory of the device, as the transfers refuse
// them (Transfers.h) (kResult_Failure); a row longer than a pitch holds, or a frame whose last element the
// kernels' 32-bit indices cannot reach (kResult_ArgumentOverflow). A 4:2:0 row is its luma samples, a
// bi-planar one an even number of them. A bi-planar picture's rows lie the pitch apart, the chroma plane's
// right after the luma plane's, each row starting on a whole chroma pair (kResult_Failure otherwise). A
// planar 4:2:0 picture lies where the host's renderer lays it out, over the bytes that the host gives for its
// size (PixelFormatSize), and its pitch must be the row bytes of that layout's luma plane; so must both
// pitches of an equal-format copy of a 4:2:0 picture.
//
// The colour record: when inColorConvertParams holds one whose mValid is kConverterValid_Valid, the
// kernels convert by it (matrices, curves, scene- or display-referred light) instead of by the two
// formats' own rules; even equal formats are then converted. The record is uploaded once per device and
// inColorParamsGuid, which must therefore change whenever the record's contents do; a null Guid uploads
// the record at every call. The caller holds the device's exclusive access; the work runs on the device's
// default queue.

#include <Korrin/Device.h>
#include <Korrin/Export.h>
#include <Korrin/Types.h>

#include <qelcore/Utility.h>
#include <qelmediatypes/PixelFormat.h>
#include <qelmediatypes/RenderQuality.h>

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qelcore::allocator {
class RecycledMemory;
}

namespace KR {

// ---- the record's enumerations (32 bits each; the values are part of its layout) ----
enum BoolType : std::int32_t { kBoolType_False = 0, kBoolType_True = 1 };
enum ConverterValid : std::int32_t { kConverterValid_Valid = 1, kConverterValid_Invalid = 2 };
enum ColorConverterType : std::int32_t {
    kColorConverterType_ICCToICC = 0,
    kColorConverterType_ICCToModel = 1,
    kColorConverterType_ModelToICC = 2,
    kColorConverterType_ModelToModel = 3,
};
enum ColorType : std::int32_t { kColorType_YCC = 0, kColorType_RGB = 1 };
enum VideoRange : std::int32_t { kVideoRange_Narrow = 0, kVideoRange_Full = 1 };
enum VideoColorimetry : std::int32_t {
    kVideoColorimetry_DisplayReferred = 0,
    kVideoColorimetry_SceneReferred = 1,
    kVideoColorimetry_SceneDisplayReferred = 2,
};
enum EncodingBitDepth : std::int32_t {
    kEncodingBitDepth_8u = 8,
    kEncodingBitDepth_10u = 10,
    kEncodingBitDepth_12u = 12,
    kEncodingBitDepth_15u = 15,
    kEncodingBitDepth_16u = 16,
    kEncodingBitDepth_32f = 32,
};
// Below 1000 the code points of ITU-T H.273.
enum ColorPrimaries : std::int32_t {
    kColorPrimaries_Reserved1 = 0,
    kColorPrimaries_BT709 = 1,
    kColorPrimaries_Unspecified = 2,
    kColorPrimaries_Reserved2 = 3,
    kColorPrimaries_BT470M = 4,
    kColorPrimaries_BT601_625 = 5,
    kColorPrimaries_BT601_525 = 6,
    kColorPrimaries_SMPTE_240M = 7,
    kColorPrimaries_GenericFilm = 8,
    kColorPrimaries_BT2020 = 9,
    kColorPrimaries_BT2100 = 9,
    kColorPrimaries_SMPTE_ST428_1 = 10,
    kColorPrimaries_XYZ = 10,
    kColorPrimaries_SMPTE_RP431 = 11,
    kColorPrimaries_P3D65 = 12,
    kColorPrimaries_EBU3213 = 22,
    kColorPrimaries_ACES_AP0 = 1000,
    kColorPrimaries_Sony_SGamut = 1010,
    kColorPrimaries_Sony_SGamut3 = 1011,
    kColorPrimaries_Sony_SGamut3Cine = 1012,
    kColorPrimaries_Panasonic_VGamut = 1020,
    kColorPrimaries_Canon_CGamut = 1030,
};
// This library's numbering.
enum TransferCharacteristic : std::int32_t {
    kTransferCharacteristic_PureGamma = 0,
    kTransferCharacteristic_Linear = 1,
    kTransferCharacteristic_IEC61966_2_1 = 2,
    kTransferCharacteristic_BT2100PQ = 3,
    kTransferCharacteristic_BT2100HLG = 4,
    kTransferCharacteristic_ST428_1 = 5,
    kTransferCharacteristic_Sony_SLog2 = 1000,
    kTransferCharacteristic_Sony_SLog3 = 1001,
    kTransferCharacteristic_Panasonic_VLog = 1010,
    kTransferCharacteristic_Canon_CLog2 = 1020,
    kTransferCharacteristic_Canon_CLog3 = 1021,
};
// The matrix coefficients code points of ITU-T H.273.
enum MatrixEquations : std::int32_t {
    kMatrixEquations_Identity = 0,
    kMatrixEquations_BT709 = 1,
    kMatrixEquations_Unspecified = 2,
    kMatrixEquations_Reserved = 3,
    kMatrixEquations_FCCTitle47 = 4,
    kMatrixEquations_BT601_625 = 5,
    kMatrixEquations_BT601_525 = 6,
    kMatrixEquations_SMPTE_240M = 7,
    kMatrixEquations_YCgCo = 8,
    kMatrixEquations_BT2020NCL = 9,
    kMatrixEquations_BT2020CL = 10,
    kMatrixEquations_SMPTE_ST2085 = 11,
    kMatrixEquations_ChromaticityDerivedNCL = 12,
    kMatrixEquations_ChromaticityDerivedCL = 13,
    kMatrixEquations_BT2100ICtCp = 14,
};

// ---- the record, byte for byte as the kernels read it ----
// Matrices are 16 floats of which the first nine are read: a row-major 3 x 3 applied to the three colour
// components.

struct FloatShared3 {
    float m0;
    float m1;
    float m2;
};

struct TaggedColorSpace {
    ColorPrimaries mColorPrimaries;
    TransferCharacteristic mTransferCharacteristic; // read by the kernels
    MatrixEquations mMatrixEquations;
    EncodingBitDepth mEncodingBitDepth;
    VideoRange mVideoRange;
    ColorType mColorType;
    VideoColorimetry mVideoColorimetry; // read by the kernels (the source direction's)
};

// One direction of a conversion: into linear light (source) or out of it (destination).
struct LinearConversionParams {
    float mConversionMat[16];   // Y'CbCr to R'G'B' on the way in, R'G'B' to the destination model on the way out
    float mLMSRGBMat[16];       // linear light: after the source curve, before the destination curve
    FloatShared3 mScaleFactors; // of integer codes
    FloatShared3 mOffsets;      // subtracted from integer codes before scaling (source direction)
    BoolType mLinearize;
    TaggedColorSpace mTaggedColorSpace;
    ConverterValid mValid;
    float mGamma;                            // of the pure-gamma and sRGB curves
    BoolType mConvertToOppositeLinearityPQ;  // the PQ OOTF, scene to display light (destination)
    BoolType mConvertToOppositeLinearityHLG; // the HLG inverse OOTF, display to scene light (destination)
    BoolType mConvertToOppositeLinearityRequired;
};

struct ColorConvertParams {
    float mRGBToRGBGraphicsWhiteScaledMat[16]; // linear-light RGB to RGB between the two directions
    BoolType mConversionToRGBLinearReqd;
    LinearConversionParams mConvertToRGBLinearParams;
    BoolType mConversionFromRGBLinearReqd;
    LinearConversionParams mConvertFromRGBLinearParams;
    ColorConverterType mConverterType;
    ConverterValid mValid; // kConverterValid_Valid: the kernels convert by this record
};

static_assert(sizeof(TaggedColorSpace) == 28);
static_assert(sizeof(LinearConversionParams) == 204);
static_assert(offsetof(LinearConversionParams, mTaggedColorSpace) == 156);
static_assert(offsetof(LinearConversionParams, mGamma) == 188);
static_assert(sizeof(ColorConvertParams) == 488);
static_assert(offsetof(ColorConvertParams, mConvertToRGBLinearParams) == 68);
static_assert(offsetof(ColorConvertParams, mConvertFromRGBLinearParams) == 276);
static_assert(offsetof(ColorConvertParams, mValid) == 484);

KR_EXPORT int PixelFormatConvert(DevicePtr const& inDevice, void const* inSrc, int inSrcPitch,
                                 qelmediatypes::PixelFormat inSrcFormat, void* outDest, int inDestPitch,
                                 qelmediatypes::PixelFormat inDestFormat, int inWidth, int inHeight,
                                 qelmediatypes::RenderQuality inQuality, bool inFlipVertically,
                                 std::shared_ptr<qelcore::allocator::RecycledMemory const> const& inRecycledMemory,
                                 boost::shared_ptr<ColorConvertParams> inColorConvertParams,
                                 qelcore::utility::Guid const& inColorParamsGuid);

// Whether the device has an encoder from the library format inSrcFormat (four float channels) into the host
// bi-planar frame picture inDestFormat. The first question for a device may load the encoder's module.
KR_EXPORT bool ExistsGPUToBiPlanarConversion(DevicePtr const& inDevice, qelmediatypes::PixelFormat const& inSrcFormat,
                                             qelmediatypes::PixelFormat const& inDestFormat);

// Puts the record on the device: into the module global at inModuleGlobal on CUDA when there is one
// (every call), otherwise into a device block cached under a key made from inColorParamsGuid, which a
// later call with the same Guid reuses without copying; a null Guid makes a new block every call.
// ioDeviceParams then holds the device copy. 0, or kResult_OutOfMemory or the copy's failure with
// ioDeviceParams left empty.
KR_EXPORT int CopyColorParams(DevicePtr const& inDevice, unsigned long long inModuleGlobal,
                              ColorConvertParams const& inParams, qelcore::utility::Guid const& inColorParamsGuid,
                              boost::shared_ptr<void>& ioDeviceParams);

// The device address of the global inGlobalName of the kernel module inModuleName: CUDA only, 0 on every
// other framework and when the module or the global is missing.
KR_EXPORT unsigned long long GetModuleGlobal(DevicePtr const& inDevice, char const* inModuleName,
                                             char const* inGlobalName);

} // namespace KR
