// Every pair of known formats, at an even and an odd size: each pair converts, or returns an error and
// writes nothing; nothing is written past the picture, into the row padding or the guard after it.

#include "ConvertReference.h"

#include "convert/dispatch/Layout420.h"
#include "core/formats/CustomPixelFormats.h"

#include <qelmediatypes/NamedFormats.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace KR::Testing {
namespace {

namespace mt = qelmediatypes;

constexpr int kGuardBytes = 256;

// Every named host format and every format the library registers.
std::vector<mt::PixelFormat> KnownFormats()
{
    std::vector<mt::PixelFormat> formats(mt::GetNamedPixelFormats().begin(), mt::GetNamedPixelFormats().end());
    formats.insert(formats.end(), kCustomPixelFormats.begin(), kCustomPixelFormats.end());
    return formats;
}

bool IsTenBit422(mt::PixelFormat inFormat)
{
    return mt::IsRegular(inFormat) && mt::SamplingLayout(inFormat) == 1 && mt::FormatClass(inFormat) == 0 &&
           mt::IsYUV(inFormat) && mt::DepthCode(inFormat) == 1 && !mt::IsFloat(inFormat);
}

// How a picture of the format lies in a buffer: rows of mRowBytes a mPitch apart, or (mPitch 0) one block
// of mRowBytes laid out by the format itself, whose pitch the call gives as mCallPitch.
struct Extent {
    int mPitch = 0;
    int mRowBytes = 0;
    int mRows = 0;
    std::size_t mBufferBytes = 0;
    int mCallPitch = mPitch;
};

Extent ExtentOf(mt::PixelFormat inFormat, int inWidth, int inHeight)
{
    if (mt::IsYUV_420_MPEG(inFormat)) {
        int const bytes = mt::PixelFormatSize(inFormat, inWidth, inHeight);
        return {0, bytes, 1, static_cast<std::size_t>(bytes) + kGuardBytes,
                LayoutRowBytes420(inFormat, inWidth, inHeight)};
    }
    // The unit a kernel indexes rows in: 16-byte groups of six pixels, pixel pairs, or pixels.
    int element = BytesPerPixel(inFormat);
    int rowBytes = inWidth * element;
    if (IsTenBit422(inFormat)) {
        element = 16;
        rowBytes = (inWidth + 5) / 6 * 16;
    } else if (mt::IsRegular(inFormat) && mt::SamplingLayout(inFormat) == 1 && element > 0) {
        element *= 2;
        rowBytes = (inWidth + 1) / 2 * element;
    }
    if (element == 0) {
        // No rows the library knows of (Bayer and RAW sources, compressed formats): a generous block of
        // 32-bit samples, read as its converter lays it out.
        int const bytes = 16 * inWidth * inHeight;
        return {0, bytes, 1, static_cast<std::size_t>(bytes) + kGuardBytes};
    }
    int const padding = (48 + element - 1) / element * element;
    int const pitch = rowBytes + padding;
    return {pitch, rowBytes, inHeight, static_cast<std::size_t>(pitch) * inHeight + kGuardBytes, pitch};
}

// The source formats of one test process, so that the pairs run side by side (the bi-planar pictures in
// two, fields and frames, as they have the most pairs).
enum class Family {
    kHostRGB,
    kHostYCbCr444,
    kPacked422,
    kPlanar420,
    kBiPlanarFields,
    kBiPlanarFrames,
    kLibrary,
    kCamera
};

// The format class of the bi-planar field pictures.
constexpr std::uint32_t kBiPlanarFieldClass =
    mt::FormatClass(mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601);

Family FamilyOf(mt::PixelFormat inFormat)
{
    if (std::find(kCustomPixelFormats.begin(), kCustomPixelFormats.end(), inFormat) != kCustomPixelFormats.end())
        return Family::kLibrary;
    if (mt::IsBiPlanar(inFormat))
        return mt::FormatClass(inFormat) == kBiPlanarFieldClass ? Family::kBiPlanarFields : Family::kBiPlanarFrames;
    if (mt::IsYUV_420_MPEG(inFormat))
        return Family::kPlanar420;
    if (mt::CodeText(inFormat)[0] == '@')
        return Family::kCamera;
    if (mt::SamplingLayout(inFormat) == 1)
        return Family::kPacked422;
    return mt::IsYUV(inFormat) ? Family::kHostYCbCr444 : Family::kHostRGB;
}

std::string FamilyName(Family inFamily)
{
    constexpr char const* kNames[] = {"HostRGB",        "HostYCbCr444",   "Packed422", "Planar420",
                                      "BiPlanarFields", "BiPlanarFrames", "Library",   "Camera"};
    return kNames[static_cast<int>(inFamily)];
}

struct SweepCase {
    DeviceFramework mFramework;
    Family mFamily;
};

class ConversionSweepTest : public ::testing::TestWithParam<SweepCase> {
protected:
    void SetUp() override
    {
        mDevice = DeviceOfFramework(GetParam().mFramework);
        ASSERT_TRUE(mDevice);
    }

    DevicePtr mDevice;
};

// The first byte that differs from the marker where nothing may be written, as "offset n", or empty.
std::string FirstStrayWrite(std::vector<std::uint8_t> const& inBytes, Extent const& inExtent, bool inConverted)
{
    for (std::size_t i = 0; i < inBytes.size(); ++i) {
        if (inBytes[i] == DeviceImage::kMarker)
            continue;
        bool inside = false;
        if (inConverted && inExtent.mPitch == 0) {
            inside = i < static_cast<std::size_t>(inExtent.mRowBytes);
        } else if (inConverted) {
            std::size_t const row = i / static_cast<std::size_t>(inExtent.mPitch);
            inside = row < static_cast<std::size_t>(inExtent.mRows) &&
                     i % static_cast<std::size_t>(inExtent.mPitch) < static_cast<std::size_t>(inExtent.mRowBytes);
        }
        if (!inside)
            return "offset " + std::to_string(i);
    }
    return {};
}

TEST_P(ConversionSweepTest, EveryPairConvertsOrWritesNothing)
{
    std::vector<mt::PixelFormat> const formats = KnownFormats();
    std::map<int, int> results; // result code -> pairs, for the log
    for (auto const& [width, height] : {std::pair{6, 4}, std::pair{7, 5}}) {
        // The destinations, one block a size, set back to the marker when a conversion wrote into them.
        struct Destination {
            std::unique_ptr<DeviceBlock> mBlock;
            bool mHoldsMarker = false;
        };
        std::map<std::size_t, Destination> destinations;
        for (mt::PixelFormat const source : formats) {
            if (FamilyOf(source) != GetParam().mFamily)
                continue;
            Extent const sourceExtent = ExtentOf(source, width, height);
            DeviceBlock const sourceBytes(mDevice, sourceExtent.mBufferBytes);
            std::vector<std::uint8_t> pattern(sourceExtent.mBufferBytes);
            for (std::size_t i = 0; i < pattern.size(); ++i)
                pattern[i] = static_cast<std::uint8_t>(i * 37 + 11 + (i >> 8));
            sourceBytes.Write(pattern);
            for (mt::PixelFormat const dest : formats) {
                Extent const destExtent = ExtentOf(dest, width, height);
                Destination& destination = destinations[destExtent.mBufferBytes];
                if (!destination.mBlock)
                    destination.mBlock = std::make_unique<DeviceBlock>(mDevice, destExtent.mBufferBytes);
                DeviceBlock const& block = *destination.mBlock;
                if (!destination.mHoldsMarker)
                    block.Write(std::vector<std::uint8_t>(block.Size(), DeviceImage::kMarker));
                int result = 0;
                {
                    DeviceAccess const access(mDevice);
                    result = PixelFormatConvert(mDevice, sourceBytes.Buffer(), sourceExtent.mCallPitch, source,
                                                block.Buffer(), destExtent.mCallPitch, dest, width, height,
                                                mt::kRenderQuality_High, false, {}, {}, {});
                }
                ++results[result];
                std::vector<std::uint8_t> const written = block.Read();
                destination.mHoldsMarker = std::all_of(
                    written.begin(), written.end(), [](std::uint8_t inByte) { return inByte == DeviceImage::kMarker; });
                std::string const stray = FirstStrayWrite(written, destExtent, result == 0);
                EXPECT_LE(result, 0);
                EXPECT_EQ(stray, "") << mt::CodeText(source) << " to " << mt::CodeText(dest) << " at " << width << "x"
                                     << height << " (result 0x" << std::hex << result << ")";
            }
        }
    }
    std::ostringstream summary;
    for (auto const& [result, pairs] : results)
        summary << " 0x" << std::hex << static_cast<std::uint32_t>(result) << std::dec << ": " << pairs;
    RecordProperty("results", summary.str());
    std::cout << "pairs by result:" << summary.str() << "\n";
    // Every family but the camera sources, which need their side data, has pairs that convert.
    if (GetParam().mFamily != Family::kCamera) {
        EXPECT_GT(results[0], 0) << "no pair converted";
    }
}

std::vector<SweepCase> SweepCases()
{
    std::vector<SweepCase> cases;
    for (DeviceFramework const framework : TestedFrameworks())
        for (int family = 0; family <= static_cast<int>(Family::kCamera); ++family)
            cases.push_back({framework, static_cast<Family>(family)});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Frameworks, ConversionSweepTest, ::testing::ValuesIn(SweepCases()),
    [](::testing::TestParamInfo<SweepCase> const& inInfo) {
        return FrameworkName({inInfo.param.mFramework, inInfo.index}) + "_" + FamilyName(inInfo.param.mFamily);
    });

} // namespace
} // namespace KR::Testing
