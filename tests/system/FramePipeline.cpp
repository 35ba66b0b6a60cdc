/*
 * Renders a synthetic frame on a device and computes the same frame on the CPU in doubles, so that
 * a test can compare the two. RunFramePipeline allocates six images; RunSteps uploads three of
 * them and passes the frame from one image to the next; Download and Unpad turn the last one into
 * tight rows. ReferenceFrame repeats the decode, the blur and the composite. Both sides take their
 * pixels from SourceCodes and BackgroundPixel, so those two must depend on their arguments alone.
 * Result codes below zero mean failure throughout.
 */
#include "FramePipeline.h"

#include <Korrin/Blur.h>
#include <Korrin/CommandQueue.h>
#include <Korrin/Composite.h>
#include <Korrin/Motion.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <qelmediatypes/NamedFormats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace KR::Testing {
namespace {

using qelmediatypes::PixelFormat;

// The host allocation flag of a block that the CPU reads after the device wrote it (on Direct3D 12 a
// readback-heap buffer, which a copy can write).
constexpr u32 kReadBackFlag = 4;

PixelFormat const kPacked = qelmediatypes::kPixelFormat_BGRA_4444_8u;
PixelFormat const kFloat = kPixelFormat_GPU_BGRA_4444_32f;
constexpr int kChannels = 4;
// Fills the row padding of the uploaded images; Unpad looks for it in the encoded one to tell
// whether the padding was written.
constexpr std::uint8_t kMarker = 0xC5;

// Rows padded to whole 64-byte lines, which every framework binds a texture over; odd widths always leave
// padding.
int PaddedRowBytes(int inWidth, int inBytesPerPixel) { return ((inWidth + 1) * inBytesPerPixel + 63) / 64 * 64; }

// The fractional part, in [0, 1): 1.25 gives 0.25. It folds the growing ramps of the test patterns
// back into the range of a colour.
double Unit(double inValue) { return inValue - std::floor(inValue); }

// A block of the device pool for the frame, and its layout.
struct FrameImage {
    boost::shared_ptr<void> mMemory;
    int mRowBytes = 0;
    std::size_t mBytes = 0;
};

int Allocate(DevicePtr const& inDevice, int inWidth, int inHeight, int inBytesPerPixel, FrameImage& outImage)
{
    // PaddedRowBytes adds a spare pixel before rounding up, so a row of any width has padding. For
    // 37 pixels of 4 bytes it gives (38 * 4 + 63) / 64 * 64 = 192, of which 148 are pixels and 44
    // padding.
    outImage.mRowBytes = PaddedRowBytes(inWidth, inBytesPerPixel);
    outImage.mBytes = static_cast<std::size_t>(outImage.mRowBytes) * static_cast<std::size_t>(inHeight);
    outImage.mMemory = AllocateSharedDeviceMemory(inDevice, outImage.mBytes, 0);
    return outImage.mMemory ? kResult_Success : kResult_OutOfMemory;
}

int Wait(EventPtr const& inEvent)
{
    // A copy that reports success but hands out no event counts as failed, as its completion could
    // not be awaited.
    if (!inEvent)
        return kResult_Failure;
    inEvent->Wait();
    return kResult_Success;
}

// Through a block of the host pool, which goes back behind the copy's event.
int Upload(DevicePtr const& inDevice, std::vector<std::uint8_t> const& inBytes, FrameImage const& inImage)
{
    ScopedRecordedHostMemory staging(inDevice, inImage.mBytes, 0);
    if (int const result = staging.Map(); result < 0)
        return result;
    // Reads the image's full size from inBytes, so the caller's buffer must include the row
    // padding.
    std::memcpy(staging.GetCPUAddress(), inBytes.data(), inImage.mBytes);
    if (int const result = staging.Unmap(); result < 0)
        return result;
    EventPtr done;
    int const result = inDevice->mDefaultCommandQueue->CopyHostToDevice(staging.mHostMemory, inImage.mMemory.get(),
                                                                        inImage.mBytes, &done, true);
    staging.Record(done);
    return result < 0 ? result : Wait(done);
}

int Download(DevicePtr const& inDevice, FrameImage const& inImage, std::vector<std::uint8_t>& outBytes)
{
    ScopedRecordedHostMemory staging(inDevice, inImage.mBytes, kReadBackFlag);
    if (!staging.mHostMemory)
        return kResult_OutOfMemory;
    EventPtr done;
    if (int const result = inDevice->mDefaultCommandQueue->CopyDeviceToHost(inImage.mMemory.get(), staging.mHostMemory,
                                                                            inImage.mBytes, &done, true);
        result < 0)
        return result;
    // Mapping has to follow the copy's event; read sooner, the block might not hold the frame yet.
    if (int const result = Wait(done); result < 0)
        return result;
    if (int const result = staging.Map(); result < 0)
        return result;
    outBytes.assign(static_cast<std::uint8_t const*>(staging.GetCPUAddress()),
                    static_cast<std::uint8_t const*>(staging.GetCPUAddress()) + inImage.mBytes);
    return kResult_Success;
}

std::vector<std::uint8_t> PaddedSource(int inWidth, int inHeight, int inRowBytes)
{
    std::vector<std::uint8_t> const codes = SourceCodes(inWidth, inHeight);
    // Only the pixels are copied over the marker bytes, which stay in the padding. With a width of
    // 37, row 1 is read from byte 148 of the codes and written to byte 192.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(inRowBytes * inHeight), kMarker);
    for (int y = 0; y < inHeight; ++y)
        std::memcpy(&bytes[static_cast<std::size_t>(y * inRowBytes)],
                    &codes[static_cast<std::size_t>(y * inWidth * kChannels)],
                    static_cast<std::size_t>(inWidth * kChannels));
    return bytes;
}

std::vector<std::uint8_t> PaddedBackground(int inWidth, int inHeight, int inRowBytes)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(inRowBytes * inHeight), kMarker);
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x) {
            std::array<double, 4> const pixel = BackgroundPixel(x, y);
            // Narrowed to the 32-bit floats of kFloat, 16 bytes a pixel, while ReferenceFrame
            // keeps the doubles.
            float const values[kChannels] = {static_cast<float>(pixel[0]), static_cast<float>(pixel[1]),
                                             static_cast<float>(pixel[2]), static_cast<float>(pixel[3])};
            std::memcpy(&bytes[static_cast<std::size_t>(y * inRowBytes + x * kChannels * 4)], values, sizeof values);
        }
    return bytes;
}

// The frame's images, all of one frame's lifetime.
struct Frame {
    FrameImage mSource, mDecoded, mBlurred, mPlaced, mBackground, mEncoded;
};

int AllocateFrame(DevicePtr const& inDevice, FrameSettings const& inSettings, Frame& outFrame)
{
    int const w = inSettings.mWidth;
    int const h = inSettings.mHeight;
    int const packed = BytesPerPixel(kPacked);
    int const floats = BytesPerPixel(kFloat);
    // Only the two ends of the chain are packed. An early return leaves the remaining images
    // empty, and the blocks already obtained are released with the Frame.
    for (auto [image, bytesPerPixel] :
         {std::pair{&outFrame.mSource, packed}, std::pair{&outFrame.mDecoded, floats},
          std::pair{&outFrame.mBlurred, floats}, std::pair{&outFrame.mPlaced, floats},
          std::pair{&outFrame.mBackground, floats}, std::pair{&outFrame.mEncoded, packed}})
        if (int const result = Allocate(inDevice, w, h, bytesPerPixel, *image); result < 0)
            return result;
    return kResult_Success;
}

int Convert(DevicePtr const& inDevice, FrameImage const& inSource, PixelFormat inSourceFormat,
            FrameImage const& outDestination, PixelFormat inDestinationFormat, FrameSettings const& inSettings)
{
    return PixelFormatConvert(inDevice, inSource.mMemory.get(), inSource.mRowBytes, inSourceFormat,
                              outDestination.mMemory.get(), outDestination.mRowBytes, inDestinationFormat,
                              inSettings.mWidth, inSettings.mHeight, qelmediatypes::kRenderQuality_High, false, {}, {},
                              qelcore::utility::Guid{});
}

int Blur(DevicePtr const& inDevice, Frame const& inFrame, FrameSettings const& inSettings)
{
    int const w = inSettings.mWidth;
    int const h = inSettings.mHeight;
    return GaussianBlur(inDevice, inFrame.mDecoded.mMemory.get(), inFrame.mDecoded.mRowBytes, w, h,
                        inFrame.mBlurred.mMemory.get(), inFrame.mBlurred.mRowBytes, w, h, kFloat,
                        inSettings.mBlurRadius, inSettings.mBlurRadius, false, QV_BlurDirection_Both, false);
}

int Place(DevicePtr const& inDevice, Frame const& inFrame, FrameSettings const& inSettings)
{
    int const w = inSettings.mWidth;
    int const h = inSettings.mHeight;
    float const scale = inSettings.mIdentityMotion ? 1.0f : 0.8f;
    float const rotation = inSettings.mIdentityMotion ? 0.0f : 12.0f;
    return Motion(inDevice, inFrame.mBlurred.mMemory.get(), inFrame.mBlurred.mRowBytes, 0, 0, w, h, 1, 1,
                  inFrame.mPlaced.mMemory.get(), inFrame.mPlaced.mRowBytes, 0, 0, w, h, 1, 1, kFloat, 0.5f, 0.5f, 0.5f,
                  0.5f, scale, scale, rotation, 1.0f, QV_BlendMode_Normal, false, false,
                  qelmediatypes::kRenderQuality_High);
}

int CompositeOverBackground(DevicePtr const& inDevice, Frame const& inFrame, FrameSettings const& inSettings)
{
    // The background is both the lower input and the destination, so the composite replaces it in
    // place. The layer therefore has to be uploaded afresh for each frame, and the encode reads
    // mBackground, not mPlaced.
    return Composite(inDevice, inFrame.mPlaced.mMemory.get(), inFrame.mPlaced.mRowBytes,
                     inFrame.mBackground.mMemory.get(), inFrame.mBackground.mRowBytes,
                     inFrame.mBackground.mMemory.get(), inFrame.mBackground.mRowBytes, kFloat, inSettings.mWidth,
                     inSettings.mHeight, inSettings.mOpacity, QV_BlendMode_Normal, false, false);
}

// The steps in order; the first failure is the frame's result.
int RunSteps(DevicePtr const& inDevice, Frame const& inFrame, FrameSettings const& inSettings)
{
    int const w = inSettings.mWidth;
    int const h = inSettings.mHeight;
    int result = Upload(inDevice, PaddedSource(w, h, inFrame.mSource.mRowBytes), inFrame.mSource);
    if (result >= 0)
        result = Upload(inDevice, PaddedBackground(w, h, inFrame.mBackground.mRowBytes), inFrame.mBackground);
    // The encoded image gets the marker before any step writes it. Without this upload its padding
    // would hold whatever the block held before, and Unpad could not tell an overrun from old
    // contents.
    if (result >= 0)
        result = Upload(inDevice, std::vector<std::uint8_t>(inFrame.mEncoded.mBytes, kMarker), inFrame.mEncoded);
    if (result >= 0)
        result = Convert(inDevice, inFrame.mSource, kPacked, inFrame.mDecoded, kFloat, inSettings);
    if (result >= 0)
        result = Blur(inDevice, inFrame, inSettings);
    if (result >= 0)
        result = Place(inDevice, inFrame, inSettings);
    if (result >= 0)
        result = CompositeOverBackground(inDevice, inFrame, inSettings);
    if (result >= 0)
        result = Convert(inDevice, inFrame.mBackground, kFloat, inFrame.mEncoded, kPacked, inSettings);
    return result;
}

void Unpad(std::vector<std::uint8_t> const& inBytes, int inRowBytes, FrameSettings const& inSettings,
           FrameResult& ioResult)
{
    int const rowCodes = inSettings.mWidth * kChannels;
    // Starts true and can only turn false. For a width of 37 and rows of 192 bytes, bytes 0 to 147
    // of a row are codes and 148 to 191 must equal kMarker.
    ioResult.mPaddingIntact = true;
    for (int y = 0; y < inSettings.mHeight; ++y) {
        auto const row = inBytes.begin() + y * inRowBytes;
        ioResult.mCodes.insert(ioResult.mCodes.end(), row, row + rowCodes);
        ioResult.mPaddingIntact = ioResult.mPaddingIntact &&
                                  std::all_of(row + rowCodes, row + inRowBytes, [](auto b) { return b == kMarker; });
    }
}

} // namespace

std::vector<std::uint8_t> SourceCodes(int inWidth, int inHeight)
{
    std::vector<std::uint8_t> codes;
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x)
            for (int c = 0; c < kChannels; ++c) {
                // The channel term sets B, G, R and A apart, and the x * y term varies the slope
                // from row to row. That product starts with a double, so dividing by inWidth is no
                // integer division.
                double const unit = Unit(0.061 * x + 0.087 * y + 0.173 * c + 0.05 * x * y / inWidth);
                // Alpha is squeezed into [0.3, 1): pixel (0, 0) has unit 0.519 for c == 3, so
                // value 0.6633 and code 169. As unit stays below 1, the rounded code cannot exceed
                // 255 and the cast never wraps.
                double const value = c == 3 ? 0.3 + 0.7 * unit : unit;
                codes.push_back(static_cast<std::uint8_t>(std::lround(255.0 * value)));
            }
    return codes;
}

std::array<double, 4> BackgroundPixel(int inX, int inY)
{
    // Pixel (0, 0) is 0.2, 0.5, 0.7 with alpha 0.5. Keep the alpha above zero: NormalOver divides
    // by the combined alpha.
    return {Unit(0.031 * inX + 0.2), Unit(0.043 * inY + 0.5), Unit(0.017 * (inX + inY) + 0.7),
            0.5 + 0.5 * Unit(0.023 * inX + 0.029 * inY)};
}

FrameResult RunFramePipeline(DevicePtr const& inDevice, FrameSettings const& inSettings)
{
    FrameResult frameResult;
    // Declared before the frame: locals are destroyed in reverse order, so the blocks are released
    // while the exclusive access is still held.
    ScopedExclusiveDeviceAccess const access(inDevice);
    Frame frame;
    // Failures are carried in mResult instead of returned at once, so that a failed frame reaches
    // Synchronize too before its blocks go.
    frameResult.mResult = AllocateFrame(inDevice, inSettings, frame);
    if (frameResult.mResult >= 0)
        frameResult.mResult = RunSteps(inDevice, frame, inSettings);
    std::vector<std::uint8_t> bytes;
    if (frameResult.mResult >= 0)
        frameResult.mResult = Download(inDevice, frame.mEncoded, bytes);
    if (frameResult.mResult >= 0)
        Unpad(bytes, frame.mEncoded.mRowBytes, inSettings, frameResult);
    // The pool takes the frame's blocks back at once: the device must be done with them.
    inDevice->Synchronize();
    return frameResult;
}

namespace {

using Plane = std::vector<double>; // one channel, row by row

// A line of inCount samples, inStride apart, convolved with a sampled Gaussian; zero outside.
void GaussianLine(double* ioLine, int inCount, int inStride, double inSigma)
{
    // Six standard deviations on each side: a sigma of 1.5 gives a reach of 9 and 19 weights. They
    // are samples of the normalised density and are not divided by their sum.
    int const reach = static_cast<int>(std::ceil(6.0 * inSigma));
    std::vector<double> weights;
    for (int k = -reach; k <= reach; ++k)
        weights.push_back(std::exp(-0.5 * k * k / (inSigma * inSigma)) / (std::sqrt(2.0 * std::numbers::pi) * inSigma));
    // A copy of the input, because ioLine is overwritten in place and later samples still need
    // their unfiltered neighbours.
    std::vector<double> line(static_cast<std::size_t>(inCount));
    for (int i = 0; i < inCount; ++i)
        line[static_cast<std::size_t>(i)] = ioLine[i * inStride];
    for (int i = 0; i < inCount; ++i) {
        double sum = 0.0;
        // Neighbours outside the line are skipped without raising the other weights. A long line
        // of ones therefore drops to about 0.63 at its ends for a sigma of 1.5.
        for (int k = -reach; k <= reach; ++k)
            if (i + k >= 0 && i + k < inCount)
                sum += weights[static_cast<std::size_t>(k + reach)] * line[static_cast<std::size_t>(i + k)];
        ioLine[i * inStride] = sum;
    }
}

void GaussianPlane(Plane& ioPlane, int inWidth, int inHeight, double inSigma)
{
    // A two-dimensional Gaussian splits into one pass per direction. A column starts at index x
    // with a stride of inWidth, a row at y * inWidth with a stride of 1.
    for (int x = 0; x < inWidth; ++x)
        GaussianLine(&ioPlane[static_cast<std::size_t>(x)], inHeight, inWidth, inSigma);
    for (int y = 0; y < inHeight; ++y)
        GaussianLine(&ioPlane[static_cast<std::size_t>(y * inWidth)], inWidth, 1, inSigma);
}

// Straight colour in and out, filtered premultiplied.
std::vector<std::array<double, 4>> Blurred(std::vector<std::array<double, 4>> const& inPixels, int inWidth,
                                           int inHeight, double inSigma)
{
    // GaussianLine divides by sigma, so zero has to leave here, with the pixels unchanged.
    if (inSigma <= 0.0)
        return inPixels;
    std::array<Plane, 4> planes;
    for (auto const& pixel : inPixels)
        for (int c = 0; c < kChannels; ++c)
            planes[static_cast<std::size_t>(c)].push_back(c == 3 ? pixel[3]
                                                                 : pixel[static_cast<std::size_t>(c)] * pixel[3]);
    // Alpha is filtered like the premultiplied colours, so all four fade together at the frame's
    // edges. The division below then gives a uniform frame its own colour there, and only its
    // alpha falls.
    for (Plane& plane : planes)
        GaussianPlane(plane, inWidth, inHeight, inSigma);
    std::vector<std::array<double, 4>> pixels(inPixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        double const alpha = planes[3][i];
        for (std::size_t c = 0; c < 3; ++c)
            pixels[i][c] = alpha > 0.0 ? planes[c][i] / alpha : 0.0;
        pixels[i][3] = alpha;
    }
    return pixels;
}

double Saturate(double inValue) { return std::clamp(inValue, 0.0, 1.0); }

std::array<double, 4> NormalOver(std::array<double, 4> const& inUpper, std::array<double, 4> const& inLower,
                                 double inOpacity)
{
    // With an upper alpha of 0.8, an opacity of 0.75 and a lower alpha of 0.5, the upper weight is
    // 0.6, the lower 0.5 * 0.4 = 0.2 and the alpha 0.8, so the colour is 0.75 of the upper and
    // 0.25 of the lower.
    double const upperAlpha = Saturate(inUpper[3]) * inOpacity;
    double const lowerWeight = Saturate(inLower[3]) * (1.0 - upperAlpha);
    double const alpha = Saturate(upperAlpha + lowerWeight);
    std::array<double, 4> result{0.0, 0.0, 0.0, alpha};
    for (std::size_t c = 0; c < 3; ++c)
        result[c] = (inUpper[c] * upperAlpha + inLower[c] * lowerWeight) / alpha;
    return result;
}

} // namespace

std::vector<double> ReferenceFrame(FrameSettings const& inSettings)
{
    int const w = inSettings.mWidth;
    int const h = inSettings.mHeight;
    std::vector<std::uint8_t> const codes = SourceCodes(w, h);
    std::vector<std::array<double, 4>> decoded;
    for (std::size_t i = 0; i < codes.size(); i += kChannels)
        decoded.push_back({codes[i] / 255.0, codes[i + 1] / 255.0, codes[i + 2] / 255.0, codes[i + 3] / 255.0});
    std::vector<std::array<double, 4>> const blurred = Blurred(decoded, w, h, inSettings.mBlurRadius);
    std::vector<double> encoded;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The values line up index by index with FrameResult::mCodes. They are clamped but not
            // rounded, so a comparison sees how far a code lies from the exact value.
            std::array<double, 4> const pixel =
                NormalOver(blurred[static_cast<std::size_t>(y * w + x)], BackgroundPixel(x, y), inSettings.mOpacity);
            for (double const value : pixel)
                encoded.push_back(std::clamp(255.0 * value, 0.0, 255.0));
        }
    return encoded;
}

} // namespace KR::Testing
