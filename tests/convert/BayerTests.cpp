// The Bayer demosaic through the dispatcher: bilinear below high quality, the two-pass edge-directed
// method from high quality up. The references are written in the camera's terms (which photosite is which
// colour in memory), so that the flips and the exchange of red and blue that the kernels use are checked.
//
// The source buffer holds the colour matrix at float 1 and the mosaic at the side data's offset. Every
// float the kernels must not read is NaN: the floats around the matrix and the mosaic, the row padding,
// two rows before and after, and an odd last column or row, which lies outside the even image.

#include "ConvertReference.h"

#include "image/frame/LaunchPerPixel.h"

#include <qelcore/RecycledMemory.h>

#include <limits>

namespace KR::Testing {
namespace {

namespace mt = qelmediatypes;

using Matrix = std::array<double, 9>; // row-major: output R, G, B from the camera's (R, G, B)
using RGB = std::array<double, 3>;    // R, G, B
using SideDataPtr = std::shared_ptr<qelcore::allocator::RecycledMemory const>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr Matrix kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr Matrix kCamera{1.25, -0.15, -0.05, -0.1, 1.15, -0.08, 0.03, -0.22, 1.2};
constexpr int kPadding = 3; // floats after every row of the mosaic
constexpr int kSideDataBytes = 0x20035;
constexpr int kGammaAt = 0x20034;

constexpr mt::PixelFormat kPatterns[] = {mt::kPixelFormat_Bayer_RGGB_32f, mt::kPixelFormat_Bayer_BGGR_32f,
                                         mt::kPixelFormat_Bayer_GRBG_32f, mt::kPixelFormat_Bayer_GBRG_32f};

// The colour of photosite (x, y) in memory: 0 red, 1 green, 2 blue.
int SiteColour(mt::PixelFormat inPattern, int inX, int inY)
{
    std::string const code = mt::CodeText(inPattern);
    int const first = code == "@RGG" ? 0 : code == "@BGG" ? 2 : 1;
    if (first != 1)
        return (inX + inY) % 2 == 1 ? 1 : (inX % 2 == 0 ? first : 2 - first);
    int const second = code == "@GRG" ? 0 : 2; // the other colour of the first row
    return (inX + inY) % 2 == 0 ? 1 : (inY % 2 == 0 ? second : 2 - second);
}

// What the host sends with a frame: how the camera's colour becomes the output's.
struct Grading {
    Matrix mMatrix = kIdentity;
    RGB mClip{100, 100, 100};
    bool mGamma = false;
};

Pixel Graded(Grading const& inGrading, RGB const& inCamera)
{
    RGB limited;
    for (size_t c = 0; c < 3; ++c)
        limited[c] = std::min(inCamera[c], inGrading.mClip[c]);
    RGB out{};
    for (size_t row = 0; row < 3; ++row)
        for (size_t c = 0; c < 3; ++c)
            out[row] += inGrading.mMatrix[row * 3 + c] * limited[c];
    if (inGrading.mGamma)
        for (double& v : out)
            v = SignedPower(v, 1 / 2.4);
    return {out[2], out[1], out[0], 1.0};
}

// A mosaic as stored, row by row, and the frame around it.
struct Mosaic {
    mt::PixelFormat mPattern;
    int mWidth;
    int mHeight;
    std::vector<double> mSites;

    double At(int inX, int inY) const { return mSites[static_cast<size_t>(inY * mWidth + inX)]; }
    int EvenWidth() const { return mWidth / 2 * 2; }
    int EvenHeight() const { return mHeight / 2 * 2; }
};

Mosaic MakeMosaic(mt::PixelFormat inPattern, int inWidth, int inHeight, std::function<double(int, int)> const& inSite)
{
    Mosaic mosaic{inPattern, inWidth, inHeight, {}};
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x)
            mosaic.mSites.push_back(x < mosaic.EvenWidth() && y < mosaic.EvenHeight() ? inSite(x, y) : kNaN);
    return mosaic;
}

// Distinct photosites in [0.05, 1.15], with a vertical edge of 0.55 in the middle.
double DistinctSite(int inX, int inY, int inWidth)
{
    double const unit = std::fmod(0.137 * inX + 0.291 * inY + 0.173 * ((inX % 2) + 2 * (inY % 2)) + 0.05, 1.0);
    return 0.05 + 0.55 * unit + (inX >= inWidth / 2 ? 0.55 : 0.0);
}

// The source buffer and the side data of a mosaic.
class BayerSource {
public:
    BayerSource(DevicePtr const& inDevice, Mosaic const& inMosaic, Grading const& inGrading)
        : mPitch(inMosaic.mWidth + kPadding), mOffset(12 + 2 * mPitch)
    {
        std::vector<float> floats(static_cast<size_t>(mOffset + (inMosaic.mHeight + 2) * mPitch),
                                  std::numeric_limits<float>::quiet_NaN());
        for (size_t i = 0; i < 9; ++i)
            floats[1 + i] = static_cast<float>(inGrading.mMatrix[i]);
        for (int y = 0; y < inMosaic.mHeight; ++y)
            for (int x = 0; x < inMosaic.mWidth; ++x)
                floats[static_cast<size_t>(mOffset + y * mPitch + x)] = static_cast<float>(inMosaic.At(x, y));
        mBuffer.emplace(inDevice, kPixelFormat_GPU_BGRA_4444_32f, static_cast<int>(floats.size() + 3) / 4, 1, 0);
        std::vector<std::uint8_t> bytes(static_cast<size_t>(mBuffer->RowBytes()), 0);
        std::memcpy(bytes.data(), floats.data(), floats.size() * sizeof(float));
        mBuffer->WriteBytes(bytes);
        mSideData = SideData(4 * mOffset, inGrading);
    }

    static SideDataPtr SideData(i32 inOffsetBytes, Grading const& inGrading, int inBytes = kSideDataBytes)
    {
        auto memory = std::make_shared<qelcore::allocator::RecycledMemory>(static_cast<size_t>(inBytes));
        std::memcpy(memory->Data(), &inOffsetBytes, 4);
        for (size_t c = 0; c < 3; ++c) {
            float const clip = static_cast<float>(inGrading.mClip[c]);
            std::memcpy(memory->Data() + 40 + 4 * c, &clip, 4);
        }
        if (inBytes > kGammaAt)
            memory->Data()[kGammaAt] = std::byte{inGrading.mGamma ? std::uint8_t{1} : std::uint8_t{0}};
        return memory;
    }

    void* Buffer() const { return mBuffer->Buffer(); }
    int RowBytes() const { return 4 * mPitch; }
    int OffsetFloats() const { return mOffset; }
    SideDataPtr const& Side() const { return mSideData; }

private:
    int mPitch;  // floats
    int mOffset; // floats
    std::optional<DeviceImage> mBuffer;
    SideDataPtr mSideData;
};

class BayerTest : public DeviceTest {
protected:
    int Convert(BayerSource const& inSource, Mosaic const& inMosaic, DeviceImage& ioDest, mt::RenderQuality inQuality,
                SideDataPtr const& inSide)
    {
        DeviceAccess const access(mDevice);
        return PixelFormatConvert(mDevice, inSource.Buffer(), inSource.RowBytes(), inMosaic.mPattern, ioDest.Buffer(),
                                  ioDest.RowBytes(), ioDest.Format(), inMosaic.mWidth, inMosaic.mHeight, inQuality,
                                  false, inSide, {}, {});
    }

    int Convert(BayerSource const& inSource, Mosaic const& inMosaic, DeviceImage& ioDest, mt::RenderQuality inQuality)
    {
        return Convert(inSource, inMosaic, ioDest, inQuality, inSource.Side());
    }
};

// The even image within the tolerance of the destination's format; its odd last column and row, and the
// padding, untouched.
void ExpectImage(DeviceImage const& inDest, std::function<Pixel(int, int)> const& inExpected, double inScale = 1.0)
{
    int const width = inDest.Width() / 2 * 2;
    int const height = inDest.Height() / 2 * 2;
    std::vector<Pixel> const all = inDest.Download();
    std::vector<Pixel> actual;
    std::vector<Pixel> expected;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            actual.push_back(all[static_cast<size_t>(y * inDest.Width() + x)]);
            expected.push_back(inExpected(x, y));
        }
    Tolerance const tolerance = ToleranceOf(inDest.Format());
    EXPECT_TRUE(PixelsNear(actual, expected, inScale * tolerance.mAbsolute, inScale * tolerance.mRelative));
    for (int y = 0; y < inDest.Height(); ++y)
        for (int x = 0; x < inDest.Width(); ++x)
            EXPECT_TRUE((x < width && y < height) || inDest.IsMarker(x, y))
                << "written outside the even image at " << x << ", " << y;
    EXPECT_TRUE(inDest.PaddingIntact());
}

// ---- the kernels' frame: red, green / green, blue, reached by the flip and the exchange of red and blue ----

struct KernelFrame {
    Mosaic const& mMosaic;
    bool mFlip;
    bool mSwap;

    explicit KernelFrame(Mosaic const& inMosaic)
        : mMosaic(inMosaic), mFlip(SiteColour(inMosaic.mPattern, 0, 0) == 1),
          mSwap(SiteColour(inMosaic.mPattern, 0, mFlip ? inMosaic.EvenHeight() - 1 : 0) == 2)
    {
    }

    int Width() const { return mMosaic.EvenWidth(); }
    int Height() const { return mMosaic.EvenHeight(); }
    int MemoryRow(int inY) const { return mFlip ? Height() - 1 - inY : inY; }
    double Site(int inX, int inY) const { return mMosaic.At(inX, MemoryRow(inY)); }
    // The camera's R, G, B from the frame's r, g, b.
    RGB Camera(double inR, double inG, double inB) const { return mSwap ? RGB{inB, inG, inR} : RGB{inR, inG, inB}; }
};

// The frame's colour of a site: 0 r, 1 g, 2 b.
int FrameColour(int inX, int inY) { return (inX + inY) % 2 == 1 ? 1 : (inX % 2 == 0 ? 0 : 2); }

// Channel c of site (x, y) of the cell at (cx, cy): the site itself, or the mean of the neighbours of that
// colour among the eight around it. A neighbour outside the image is the cell's own site of its colour;
// of the cell's two greens, the one in the neighbour's row, else in its column.
double Bilinear(std::function<double(int, int)> const& inSite, int inWidth, int inHeight, int inX, int inY, int inC)
{
    if (FrameColour(inX, inY) == inC)
        return inSite(inX, inY);
    int const cx = inX / 2 * 2;
    int const cy = inY / 2 * 2;
    double sum = 0;
    int count = 0;
    for (int ny = inY - 1; ny <= inY + 1; ++ny)
        for (int nx = inX - 1; nx <= inX + 1; ++nx) {
            if ((nx == inX && ny == inY) || FrameColour(nx + 2, ny + 2) != inC)
                continue;
            bool const inside = nx >= 0 && ny >= 0 && nx < inWidth && ny < inHeight;
            int sx = nx;
            int sy = ny;
            if (!inside && inC == 1) {
                bool const rowInCell = ny == cy || ny == cy + 1;
                sx = rowInCell ? (ny == cy ? cx + 1 : cx) : nx;
                sy = rowInCell ? ny : (nx == cx ? cy + 1 : cy);
            } else if (!inside) {
                sx = inC == 0 ? cx : cx + 1;
                sy = inC == 0 ? cy : cy + 1;
            }
            sum += inSite(sx, sy);
            ++count;
        }
    return sum / count;
}

Pixel LinearReference(KernelFrame const& inFrame, Grading const& inGrading, int inX, int inY)
{
    auto const site = [&](int x, int y) { return inFrame.Site(x, y); };
    int const y = inFrame.MemoryRow(inY); // the destination is flipped as the source is
    auto const channel = [&](int c) { return Bilinear(site, inFrame.Width(), inFrame.Height(), inX, y, c); };
    return Graded(inGrading, inFrame.Camera(channel(0), channel(1), channel(2)));
}

// ---- the edge-directed method ----

double ToLirrel(double inValue) { return SignedPower(inValue, 1 / 2.4); }

// Counts how often each choice was taken: the mean, the vertical and the horizontal estimate.
struct EdgeChoices {
    int mMean = 0, mVertical = 0, mHorizontal = 0;
};

double EdgeGreen(double u2, double u1, double l2, double l1, double c, double r1, double r2, double d1, double d2,
                 EdgeChoices& ioChoices)
{
    double const hY = 2 * c - u2 - d2;
    double const hX = 2 * c - l2 - r2;
    double const gY = (u1 + d1) / 2 + hY / 4;
    double const gX = (l1 + r1) / 2 + hX / 4;
    double const a = (std::abs(d1 - u1) + std::abs(hY)) - (std::abs(l1 - r1) + std::abs(hX));
    if (std::abs(a) < 0.0125 * (u1 + d1 + l1 + r1 + u2 + d2 + l2 + r2)) {
        ++ioChoices.mMean;
        return (gY + gX) / 2;
    }
    ++(a < 0 ? ioChoices.mVertical : ioChoices.mHorizontal);
    return a < 0 ? gY : gX;
}

// The first pass in the frame: every site in the Lirrel space, red and blue bilinear there, green at the
// red and blue sites along edges.
std::vector<RGB> LirrelGreenPass(KernelFrame const& inFrame, EdgeChoices& ioChoices)
{
    int const w = inFrame.Width();
    int const h = inFrame.Height();
    auto const site = [&](int x, int y) { return ToLirrel(inFrame.Site(x, y)); };
    auto const inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h; };
    std::vector<RGB> pass(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            RGB& p = pass[static_cast<size_t>(y * w + x)];
            for (int c = 0; c < 3; ++c)
                p[static_cast<size_t>(c)] = Bilinear(site, w, h, x, y, c);
            if (FrameColour(x, y) == 1)
                continue;
            // The greens beside the site, as the bilinear green's neighbours are replaced at the edges.
            auto const green = [&](int dx, int dy) {
                int const gx = x + dx;
                int const gy = y + dy;
                if (inside(gx, gy))
                    return site(gx, gy);
                int const cx = x / 2 * 2;
                int const cy = y / 2 * 2;
                return dy == 0 ? site(gx < cx ? cx + 1 : cx, gy) : site(gx, gy < cy ? cy + 1 : cy);
            };
            // Same-colour sites two away, the site itself where they lie outside.
            auto const twoAway = [&](int dx, int dy) {
                return inside(x + dx, y + dy) ? site(x + dx, y + dy) : site(x, y);
            };
            p[1] = EdgeGreen(twoAway(0, -2), green(0, -1), twoAway(-2, 0), green(-1, 0), site(x, y), green(1, 0),
                             twoAway(2, 0), green(0, 1), twoAway(0, 2), ioChoices);
        }
    return pass;
}

// The second pass: red and blue take the green detail, green minus the mean green of the same-colour
// neighbours, then the grading from linear light.
Pixel LirrelChroma(KernelFrame const& inFrame, std::vector<RGB> const& inPass, Grading const& inGrading, int inX,
                   int inY)
{
    int const w = inFrame.Width();
    int const h = inFrame.Height();
    int const cx = inX / 2 * 2;
    int const cy = inY / 2 * 2;
    auto const pixel = [&](int x, int y) { return inPass[static_cast<size_t>(y * w + x)]; };
    // Outside the image, the greens of the cell's sites that the second pass takes instead.
    auto const g = [&](int x, int y, int fx, int fy) {
        bool const inside = x >= 0 && y >= 0 && x < w && y < h;
        return inside ? pixel(x, y)[1] : pixel(fx, fy)[1];
    };
    double const g00 = pixel(cx, cy)[1];
    double const g11 = pixel(cx + 1, cy + 1)[1];
    double const g20 = g(cx + 2, cy, cx, cy + 1);
    double const g02 = g(cx, cy + 2, cx + 1, cy);
    double const g22 = cx + 2 < w && cy + 2 < h ? pixel(cx + 2, cy + 2)[1] : g11;
    double const g99 = cx > 0 && cy > 0 ? pixel(cx - 1, cy - 1)[1] : g11;
    double const g19 = g(cx + 1, cy - 1, cx + 1, cy);
    double const g91 = g(cx - 1, cy + 1, cx, cy + 1);
    RGB p = pixel(inX, inY);
    int const dx = inX - cx;
    int const dy = inY - cy;
    if (dx == 1 && dy == 0) {
        p[0] += p[1] - (g00 + g20) / 2;
        p[2] += p[1] - (g19 + g11) / 2;
    } else if (dx == 0 && dy == 1) {
        p[0] += p[1] - (g00 + g02) / 2;
        p[2] += p[1] - (g91 + g11) / 2;
    } else if (dx == 1) {
        p[0] += p[1] - (g00 + g20 + g02 + g22) / 4;
    } else {
        p[2] += p[1] - (g99 + g19 + g91 + g11) / 4;
    }
    for (double& v : p)
        v = SignedPower(v, 2.4);
    return Graded(inGrading, inFrame.Camera(p[0], p[1], p[2]));
}

// ---- tests ----

// One colour per filter colour: every method gives that colour everywhere, edges included, whichever
// photosite comes first. The clip and the matrix act on the camera's colours, so the exchange of red
// and blue must reach both.
TEST_P(BayerTest, FlatColourInEveryPatternAndMethod)
{
    RGB const camera{0.7, 0.45, 0.3};
    for (mt::PixelFormat const pattern : kPatterns)
        for (mt::RenderQuality const quality : {mt::kRenderQuality_Medium, mt::kRenderQuality_High})
            for (Grading const& grading : {Grading{}, Grading{kCamera, {0.6, 100, 100}, true}})
                for (mt::PixelFormat const format : kFloatFormats) {
                    Mosaic const mosaic = MakeMosaic(pattern, 9, 7, [&](int x, int y) {
                        return camera[static_cast<size_t>(SiteColour(pattern, x, y))];
                    });
                    BayerSource const source(mDevice, mosaic, grading);
                    DeviceImage dest(mDevice, format, mosaic.mWidth, mosaic.mHeight);
                    ASSERT_EQ(Convert(source, mosaic, dest, quality), 0) << pattern << " at quality " << quality;
                    SCOPED_TRACE(testing::Message() << pattern << " at quality " << quality << " to " << format);
                    Pixel const expected = Graded(grading, camera);
                    // The first pass stores the Lirrel space in the destination's format: halves raised to
                    // the power 2.4 and mixed by the matrix keep about three of their steps.
                    bool const halves = quality >= mt::kRenderQuality_High && format == kPixelFormat_GPU_BGRA_4444_16f;
                    ExpectImage(
                        dest, [&](int, int) { return expected; }, halves ? 4.0 : 1.0);
                }
}

TEST_P(BayerTest, BilinearBelowHighQuality)
{
    for (mt::PixelFormat const pattern : kPatterns)
        for (mt::PixelFormat const format : kFloatFormats) {
            Mosaic const mosaic = MakeMosaic(pattern, 11, 9, [](int x, int y) { return DistinctSite(x, y, 10); });
            Grading const grading{kCamera, {1.0, 0.9, 1.05}, format == kPixelFormat_GPU_BGRA_4444_16f};
            BayerSource const source(mDevice, mosaic, grading);
            DeviceImage dest(mDevice, format, mosaic.mWidth, mosaic.mHeight);
            ASSERT_EQ(Convert(source, mosaic, dest, mt::kRenderQuality_Medium), 0) << pattern;
            SCOPED_TRACE(testing::Message() << pattern << " to " << format);
            KernelFrame const frame(mosaic);
            ExpectImage(dest, [&](int x, int y) { return LinearReference(frame, grading, x, y); });
        }
}

// In float only: the first pass's halves would make the reference that of the rounding.
TEST_P(BayerTest, EdgeDirectedFromHighQuality)
{
    EdgeChoices choices;
    for (mt::PixelFormat const pattern : kPatterns) {
        Mosaic const mosaic = MakeMosaic(pattern, 13, 10, [](int x, int y) { return DistinctSite(x, y, 12); });
        Grading const grading{kCamera, {1.0, 0.95, 1.1}, pattern == mt::kPixelFormat_Bayer_GRBG_32f};
        BayerSource const source(mDevice, mosaic, grading);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, mosaic.mWidth, mosaic.mHeight);
        ASSERT_EQ(Convert(source, mosaic, dest, mt::kRenderQuality_High), 0) << pattern;
        SCOPED_TRACE(testing::Message() << pattern);
        KernelFrame const frame(mosaic);
        std::vector<RGB> const pass = LirrelGreenPass(frame, choices);
        ExpectImage(dest, [&](int x, int y) { return LirrelChroma(frame, pass, grading, x, frame.MemoryRow(y)); });
    }
    // The data reach all three choices of the green.
    EXPECT_GT(choices.mMean, 0);
    EXPECT_GT(choices.mVertical, 0);
    EXPECT_GT(choices.mHorizontal, 0);
}

// The side data steer the kernels' reads: without them, short, or with an offset that is negative or not of
// whole floats, nothing is launched. A destination that is not four float channels has no kernel.
TEST_P(BayerTest, RefusesSideDataAndDestinationsItCannotUse)
{
    Mosaic const mosaic = MakeMosaic(kPatterns[0], 5, 4, [](int x, int y) { return DistinctSite(x, y, 4); });
    BayerSource const source(mDevice, mosaic, {});
    int const offset = 4 * source.OffsetFloats();
    struct Case {
        char const* mName;
        SideDataPtr mSide;
    };
    for (Case const& c : {Case{"no side data", nullptr}, Case{"short", BayerSource::SideData(offset, {}, kGammaAt)},
                          Case{"negative offset", BayerSource::SideData(-4, {})},
                          Case{"misaligned offset", BayerSource::SideData(offset + 2, {})}})
        for (mt::RenderQuality const quality : {mt::kRenderQuality_Medium, mt::kRenderQuality_Max}) {
            DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, mosaic.mWidth, mosaic.mHeight);
            EXPECT_EQ(Convert(source, mosaic, dest, quality, c.mSide), kResult_Failure) << c.mName;
            EXPECT_TRUE(dest.IsMarker(0, 0)) << c.mName;
        }
    for (mt::PixelFormat const format : {kPixelFormat_GPU_ARGB_4444_8u, mt::kPixelFormat_BGRA_4444_8u}) {
        DeviceImage dest(mDevice, format, mosaic.mWidth, mosaic.mHeight);
        EXPECT_EQ(Convert(source, mosaic, dest, mt::kRenderQuality_High), kResult_NotImplemented) << format;
        EXPECT_TRUE(dest.IsMarker(0, 0)) << format;
    }
}

// The two kernels that no conversion uses: the photosites in their own colours, and the cell's colour
// repeated. The exchange of red and blue shows the first photosite in blue.
TEST_P(BayerTest, PhotositeAndNearestKernels)
{
    static KernelCache sBayered{"PixelFormatConvert_Bayer", "PixelFormatConvert_Bayer_To_BGRA_4444_32f_Bayered_Kernel"};
    static KernelCache sNearest{"PixelFormatConvert_Bayer", "PixelFormatConvert_Bayer_To_BGRA_4444_32f_Nearest_Kernel"};
    Mosaic const mosaic = MakeMosaic(kPatterns[0], 7, 5, [](int x, int y) { return DistinctSite(x, y, 6); });
    Grading const grading{kCamera, {0.8, 0.9, 1.0}, false};
    BayerSource const source(mDevice, mosaic, grading);
    for (int const swap : {0, 1})
        for (KernelCache* const kernel : {&sBayered, &sNearest}) {
            DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, mosaic.mWidth, mosaic.mHeight);
            {
                DeviceAccess const access(mDevice);
                void* const found = kernel->Find(mDevice);
                ASSERT_NE(found, nullptr);
                // Work groups of one item each: every item reads the matrix itself.
                LaunchShape const shape{{3, 2}, {1, 1}};
                float4 const clip = swap ? float4{1.0f, 0.9f, 0.8f, 1.0f} : float4{0.8f, 0.9f, 1.0f, 1.0f};
                ASSERT_EQ(LaunchKernel2D(mDevice, found, shape.mGroups, shape.mLocal,
                                         static_cast<void const*>(source.Buffer()), dest.Buffer(),
                                         source.OffsetFloats(), source.RowBytes() / 4, 0, mosaic.mPattern,
                                         dest.RowBytes() / 16, 0, dest.Format(), 6, 4, swap, clip, 1, 0),
                          0);
            }
            SCOPED_TRACE(testing::Message() << (kernel == &sBayered ? "photosites" : "nearest") << ", swap " << swap);
            ExpectImage(dest, [&](int x, int y) {
                int const cx = x / 2 * 2;
                int const cy = y / 2 * 2;
                RGB frame{mosaic.At(cx, cy), mosaic.At(cx + (y == cy ? 1 : 0), cy + (y == cy ? 0 : 1)),
                          mosaic.At(cx + 1, cy + 1)};
                if (kernel == &sBayered) {
                    int const colour = FrameColour(x, y);
                    frame = {0, 0, 0};
                    frame[static_cast<size_t>(colour)] = mosaic.At(x, y);
                }
                RGB const camera = swap ? RGB{frame[2], frame[1], frame[0]} : frame;
                return Graded(grading, camera);
            });
        }
}

INSTANTIATE_TEST_SUITE_P(Frameworks, BayerTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
