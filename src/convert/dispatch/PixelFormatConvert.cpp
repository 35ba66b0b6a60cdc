/*
 * One conversion request becomes one call of the copy or converter that fits its pair of formats.
 * The source is classed by its code, the pair is accepted or refused on its formats alone, and
 * only then are the size, the quality and the buffers looked at. An equal pair without colour work
 * is copied; otherwise RAW sources go by their class and the remaining ones by the sampling of
 * both sides. The order of the steps decides which result a caller sees when several things are
 * wrong at once, so moving a check changes results.
 */
#include <Korrin/PixelFormatConvert.h>

#include "convert/dispatch/ConvertArguments.h"
#include "convert/dispatch/Converters.h"
#include "convert/dispatch/EqualFormatCopy.h"
#include "core/config/Trace.h"
#include "image/frame/Enumerations.h"

#include <algorithm>
#include <array>

namespace KR {
namespace {

using qelmediatypes::MakeCode;
using qelmediatypes::PixelFormat;

constexpr u32 kRawClass = 15;
constexpr u32 kSampling444 = 0;
constexpr u32 kSampling422 = 1;

constexpr std::array<u32, 4> kBayerCodes{MakeCode("@RGG"), MakeCode("@BGG"), MakeCode("@GRG"), MakeCode("@GBG")};
constexpr std::array<u32, 2> kRedCodes{MakeCode("@RDB"), MakeCode("@RDC")};
constexpr std::array<u32, 2> kProResRawCodes{MakeCode("@PRB"), MakeCode("@PRb")};
// Recognised, but no converter reads them (not the library's own "@V26", "@Y46" and "@Y47").
constexpr std::array<u32, 5> kUnconvertedCodes{MakeCode("@v26"), MakeCode("@y46"), MakeCode("@y47"), MakeCode("@y48"),
                                               MakeCode("@y49")};

template <std::size_t N>
bool HasCode(std::array<u32, N> const& inCodes, PixelFormat inFormat)
{
    // Only the code is compared, so formats that share a code fall into one class whatever else
    // they carry.
    return std::find(inCodes.begin(), inCodes.end(), inFormat.mCode) != inCodes.end();
}

// The kind settles which checks a source is excused from and which converter takes it. kRegular
// only means that no other test matched; whether the format really is regular is tested in
// CheckFormats.
enum class SourceKind { kRegular, kBayer, kRed, kProResRaw, kBiPlanar, kUnconverted };

// The first match wins, with the code lists of the RAW families tried before the bi-planar test. A
// new kind is exempt from the source checks of CheckFormats by default, and without a case of its
// own in the dispatch switch it goes on to the sampling tests, as kBiPlanar does.
SourceKind ClassifySource(PixelFormat inFormat)
{
    if (HasCode(kBayerCodes, inFormat))
        return SourceKind::kBayer;
    if (HasCode(kRedCodes, inFormat))
        return SourceKind::kRed;
    if (HasCode(kProResRawCodes, inFormat))
        return SourceKind::kProResRaw;
    if (qelmediatypes::IsBiPlanar(inFormat))
        return SourceKind::kBiPlanar;
    if (HasCode(kUnconvertedCodes, inFormat))
        return SourceKind::kUnconverted;
    return SourceKind::kRegular;
}

// Steps that refuse a pair before anything is looked at: kResult_Failure, or 0 when the pair may go on.
int CheckFormats(PixelFormat inSrcFormat, SourceKind inSourceKind, PixelFormat inDestFormat)
{
    bool const special = inSourceKind != SourceKind::kRegular;
    if (!qelmediatypes::IsRegular(inSrcFormat) && !special)
        return kResult_Failure;
    // A destination gets no exemption by kind: bi-planar is the one layout accepted without being
    // regular, and the RAW class is refused below even for a format that passes here.
    if (!qelmediatypes::IsRegular(inDestFormat) && !qelmediatypes::IsBiPlanar(inDestFormat))
        return kResult_Failure;
    if (qelmediatypes::IsDV(inSrcFormat) || qelmediatypes::IsDV(inDestFormat))
        return kResult_Failure;
    if ((qelmediatypes::FormatClass(inSrcFormat) == kRawClass && !special) ||
        qelmediatypes::FormatClass(inDestFormat) == kRawClass)
        return kResult_Failure;
    return kResult_Success;
}

bool IsColourWork(ColorParamsPtr const& inColorConvertParams)
{
    // A record marked invalid counts the same as a null one, so an equal pair that carries it is
    // still copied.
    return inColorConvertParams && inColorConvertParams->mValid != kConverterValid_Invalid;
}

BayerMethod BayerMethodFor(qelmediatypes::RenderQuality inQuality)
{
    // The qualities are compared by their numbers, so the order of the enumeration matters: each
    // value below kRenderQuality_High gives the linear method, and High and above give the
    // edge-directed one.
    return static_cast<i32>(inQuality) < static_cast<i32>(qelmediatypes::kRenderQuality_High) ? kBayerMethod_Linear
                                                                                              : kBayerMethod_Lirrel;
}

} // namespace

int PixelFormatConvert(DevicePtr const& inDevice, void const* inSrc, int inSrcPitch, PixelFormat inSrcFormat,
                       void* outDest, int inDestPitch, PixelFormat inDestFormat, int inWidth, int inHeight,
                       qelmediatypes::RenderQuality inQuality, bool inFlipVertically,
                       RecycledMemoryPtr const& inRecycledMemory, ColorParamsPtr inColorConvertParams,
                       qelcore::utility::Guid const& inColorParamsGuid)
{
    SourceKind const kind = ClassifySource(inSrcFormat);
    // This stands before the size test, so a pair that is refused here fails even for a 0 x 0
    // picture.
    if (int const refused = CheckFormats(inSrcFormat, kind, inDestFormat); refused < 0)
        return refused;
    // An empty picture succeeds without its device, quality or pointers being examined. The
    // argument check further down requires at least 1 x 1, so this return has to come before it.
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    if (i32 const refused = CheckEnumerated("PixelFormatConvert", "quality", inQuality))
        return refused;
    // No converter writes a planar 4:2:0 picture; an equal-format copy moves one whole.
    if (qelmediatypes::IsYUV_420_MPEG(inDestFormat) && !qelmediatypes::IsBiPlanar(inDestFormat) &&
        inSrcFormat != inDestFormat)
        return kResult_NotImplemented;
    // A RAW frame is compressed: its pitch and format say nothing of its bytes.
    bool const sourceHasRows = kind != SourceKind::kRed && kind != SourceKind::kProResRaw;
    if (i32 const refused =
            CheckConvertArguments(inDevice, {"source", inSrc, inSrcPitch, inSrcFormat, sourceHasRows},
                                  {"destination", outDest, inDestPitch, inDestFormat}, inWidth, inHeight))
        return refused;
    // Equal formats with valid colour parameters do not stop here: they go on to a converter,
    // because a copy would leave the colour work undone.
    if (inSrcFormat == inDestFormat && !IsColourWork(inColorConvertParams)) {
        KR_TRACE("Korrin", 6,
                 "KR::PixelFormatConvert"
                     << ": Calling FastDeviceMemcpy2D(" << qelmediatypes::CodeText(inSrcFormat) << ") - why?"
                     << "\r\n");
        return CopyEqualFormats(inDevice, inSrc, inSrcPitch, outDest, inDestPitch, inDestFormat, inWidth, inHeight);
    }
    switch (kind) {
    case SourceKind::kBayer:
        return PixelFormatConvert_Bayer(inDevice, inSrc, inSrcPitch, inSrcFormat, outDest, inDestPitch, inDestFormat,
                                        inWidth, inHeight, BayerMethodFor(inQuality), inRecycledMemory);
    case SourceKind::kRed:
        return PixelFormatConvert_Red(inDevice, inSrc, outDest, inDestPitch, inDestFormat, inWidth, inHeight, inQuality,
                                      inRecycledMemory, inColorConvertParams, inColorParamsGuid);
    case SourceKind::kProResRaw:
        return PixelFormatConvert_ProResRaw(inDevice, inSrc, inSrcPitch, inSrcFormat, outDest, inDestPitch,
                                            inDestFormat, inWidth, inHeight, inQuality, inRecycledMemory,
                                            inColorConvertParams, inColorParamsGuid);
    case SourceKind::kUnconverted:
        return kResult_NotImplemented;
    default:
        break;
    }
    // Only regular and bi-planar sources reach this point, as each other kind has returned from
    // the switch. The tests that follow overlap, so their order is part of the routing.
    u32 const srcSampling = qelmediatypes::SamplingLayout(inSrcFormat);
    u32 const destSampling = qelmediatypes::SamplingLayout(inDestFormat);
    if (srcSampling == kSampling444 && destSampling == kSampling444)
        return PixelFormatConvert_444(inDevice, inSrc, inSrcPitch, inSrcFormat, outDest, inDestPitch, inDestFormat,
                                      inWidth, inHeight, inFlipVertically, inColorConvertParams, inColorParamsGuid);
    // One 4:2:2 side is enough. A 4:2:2 format paired with a bi-planar one therefore goes to this
    // converter and not to the bi-planar one below, and the route table there decides whether a
    // kernel exists.
    if (srcSampling == kSampling422 || destSampling == kSampling422)
        return PixelFormatConvert_422(inDevice, inSrc, inSrcPitch, inSrcFormat, outDest, inDestPitch, inDestFormat,
                                      inWidth, inHeight, inColorConvertParams, inColorParamsGuid);
    if (qelmediatypes::IsBiPlanar(inSrcFormat) || qelmediatypes::IsBiPlanar(inDestFormat))
        return PixelFormatConvert_BiPlanar(inDevice, inSrc, inSrcPitch, inSrcFormat, outDest, inDestPitch, inDestFormat,
                                           inWidth, inHeight, inColorConvertParams, inColorParamsGuid);
    // Bi-planar pairs have returned above, so a source that passes this test is planar.
    if (qelmediatypes::IsYUV_420_MPEG(inSrcFormat))
        return PixelFormatConvert_420(inDevice, inSrc, inSrcPitch, inSrcFormat, outDest, inDestPitch, inDestFormat,
                                      inWidth, inHeight, inColorConvertParams, inColorParamsGuid);
    return kResult_NotImplemented;
}

} // namespace KR
