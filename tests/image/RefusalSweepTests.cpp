// Every public image operation, copy, transfer, conversion, texture binding and device load against a
// table of wrong or unusual arguments, on source, destination and every other image: each call either
// does its work or refuses with an error and writes nothing. Each image lies in a guarded block, whose
// guards and image are read back after every call.
#include "ImageTestSupport.h"

#include "convert/dispatch/Layout420.h"
#include "cuda/CUDADriverApi.h"
#include "opencl/OpenCLApi.h"

#include <Korrin/Accumulate.h>
#include <Korrin/Alpha.h>
#include <Korrin/BitDepth.h>
#include <Korrin/Blur.h>
#include <Korrin/BoxBlur.h>
#include <Korrin/ChannelOrder.h>
#include <Korrin/Composite.h>
#include <Korrin/CrossDissolve.h>
#include <Korrin/Deinterlace.h>
#include <Korrin/Fills.h>
#include <Korrin/MemoryLoading.h>
#include <Korrin/MemoryManager.h>
#include <Korrin/Motion.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>
#include <Korrin/Transfers.h>
#include <Korrin/Transform.h>

#include <qelcore/RecycledMemory.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace KR::Testing {
namespace {

// Both sizes are odd, so neither divides into the groups of the subsampled formats: 13 pixels need
// 7 UYVY pairs and 3 v210 groups of six, and 7 rows need 4 chroma rows. A new value here must be
// carried into kConversions, which has the 7 and the 3 written out.
constexpr int kWidth = 13;
constexpr int kHeight = 7;
// With the padding a row holds 16 pixels, 256 bytes in kFloats, of which 208 are picture. The
// padding is also the slack of the origin rows: x may go up to 3 before 13 pixels run over the
// row's end.
constexpr int kPaddingPixels = 3;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// What a call takes, as the rows change it. The destination is the image written; mSecond is the
// operation's other input (a lower layer, a second source, a mask).
struct Call {
    // Empty in the "no device" row, so code that needs a device for the test's own work must hold
    // one of its own, as TransferThroughImage does.
    DevicePtr mDevice;
    // All three images are void const*, the written one too, so that one pointer-to-member type
    // (void const* Call::*) can name whichever image a row changes.
    void const* mSource;
    int mSourceRowBytes;
    void const* mSecond;
    int mSecondRowBytes;
    void const* mDestination;
    int mDestinationRowBytes;
    int mWidth = kWidth;
    int mHeight = kHeight;
    int mX = 0;
    int mY = 0;
    // One offset serves all the images of a call, so a bad value reaches the source and the
    // destination at once.
    int mOffset = 0;
    // The default has to be a working value for each operation that takes it. Some scale it first:
    // FastBoxBlur makes 2.0 of it and Scale 1.5. A NaN or an infinity passes through such a
    // product unchanged.
    float mParameter = 0.5f;
    // The reference that SharedPitch compares with and that the negative pitch is made from. It is
    // taken from the source, so SharedPitch suits operations whose images have equal pitches, as
    // ShapeOf(Operation) gives them.
    int mRowBytes = 0; // of every image before a row changed one
    // A pitch a pixel (or, for a conversion, a byte) below each image's row.
    int mSourceShortPitch = 0;
    int mSecondShortPitch = 0;
    int mDestinationShortPitch = 0;
    // Null unless the sweep has a foreign device; the rows that read it are marked kForeign and
    // are skipped without one.
    void const* mForeign = nullptr; // an image in a block of another device, where the sweep has one
};

// The cast restores what the block gave as writable memory; it is const in Call merely to share
// the member-pointer type with the inputs.
void* Out(Call const& inCall) { return const_cast<void*>(inCall.mDestination); }

// The one pitch of operations whose images share it: a wrong pitch of any image is the call's.
int SharedPitch(Call const& inCall)
{
    // A row changes one pitch at most, so the first that differs from mRowBytes is the changed
    // one. With the second image's pitch at 0 and the others at 256, the loop passes the source
    // and returns 0; with nothing changed it falls through to 256.
    for (int const pitch : {inCall.mSourceRowBytes, inCall.mSecondRowBytes, inCall.mDestinationRowBytes})
        if (pitch != inCall.mRowBytes)
            return pitch;
    return inCall.mRowBytes;
}

// What an operation takes beyond a destination.
enum Uses : unsigned {
    // An operation combines these bits in mUses and a row names the ones it depends on in mNeeds.
    // A row runs where all its bits are present, so a missing bit here silently drops rows instead
    // of failing.
    kSource = 1,
    kSecond = 2,
    kOrigin = 4,      // a rectangle origin in its images
    kOffset = 8,      // a byte offset into its images
    // An operation with this bit but without kInfinite gets the NaN row and not the two infinite
    // ones; AlphaGain and CrossDissolve are such.
    kParameter = 16,  // a float that a NaN must not reach the kernels with
    kInfinite = 32,   // ... nor an infinity
    // Without a picture to start from, an operation that works on its own destination could leave
    // the uniform fill of a fresh block unchanged, and the good row would fail as nothing done.
    kInPlace = 64,    // the destination is also read: it starts as a picture
    // The sweep then runs the call without holding DeviceAccess, where it wraps the others in one.
    kOwnAccess = 128, // takes the device's exclusive access itself
    kForeign = 256    // the sweep has a block of another device at hand
};

struct Operation {
    // More than a label: ShapeOf picks the pixel size by this name, so renaming the swizzle or the
    // single-channel blur there or here breaks their layout.
    char const* mName;
    unsigned mUses;
    // Returns the library's result: 0 for success or nothing to do, negative for a refusal.
    std::function<int(Call const&)> mRun;
};

// What Sweep demands of each: kDone is result 0 with a changed destination, kNothing result 0 with
// an unchanged one, kRefused a negative result with an unchanged one.
enum class Outcome { kDone, kNothing, kRefused };

struct Row {
    std::string mName;
    // Zero means that the row applies to every operation, which holds for the size rows and for
    // those of the destination.
    unsigned mNeeds; // the operation uses all of these
    Outcome mOutcome;
    // Runs on the finished Call, after the pitches, the short pitches and mForeign are filled in,
    // because several changes compute from them.
    std::function<void(Call&)> mChange;
    // The image that the row places in a block of its own, which ends with it: a byte short of the image's
    // last pixel, or (mPixelIn) holding the image whole but with the image starting a pixel into it.
    void const* Call::*mOwnBlock = nullptr;
    bool mPixelIn = false;
};

// Four 32-bit floats, 16 bytes a pixel; the sizes written as 16 in this file rest on it.
constexpr qelmediatypes::PixelFormat kFloats = kPixelFormat_GPU_BGRA_4444_32f;

// Neither null nor the result of an allocation, so a null check alone does not catch it. It is
// const and not constexpr because a reinterpret_cast is no constant expression.
void* const kStray = reinterpret_cast<void*>(std::uintptr_t{0xdead0000});

std::vector<Row> const& Rows()
{
    // Built once, on the first call; the returned reference and the pointers kept in the rows stay
    // valid until the program ends.
    static std::vector<Row> const sRows = [] {
        // The numbers are measured against a 256-byte row of 7 rows. A width of 65536 needs 1 MiB
        // a row; INT_MAX pixels of 16 bytes overflow a 32-bit byte count. At x 4 the row ends at
        // pixel 17 of 16, at y 64 the first byte is 16384 of 1792, and the offset 65536 is far
        // beyond the image too. Exactly one row is kDone, and the tests count on that when they
        // compare the work done with the number of operations.
        std::vector<Row> rows = {
            {"good arguments", 0, Outcome::kDone, [](Call&) {}},
            {"width 0", 0, Outcome::kNothing, [](Call& c) { c.mWidth = 0; }},
            {"height -1", 0, Outcome::kNothing, [](Call& c) { c.mHeight = -1; }},
            {"width INT_MAX", 0, Outcome::kRefused, [](Call& c) { c.mWidth = INT_MAX; }},
            {"height INT_MAX", 0, Outcome::kRefused, [](Call& c) { c.mHeight = INT_MAX; }},
            {"width 65536", 0, Outcome::kRefused, [](Call& c) { c.mWidth = 65536; }},
            {"height 65536", 0, Outcome::kRefused, [](Call& c) { c.mHeight = 65536; }},
            {"no device", 0, Outcome::kRefused, [](Call& c) { c.mDevice.reset(); }},
            {"x -1", kOrigin, Outcome::kRefused, [](Call& c) { c.mX = -1; }},
            {"y INT_MIN", kOrigin, Outcome::kRefused, [](Call& c) { c.mY = INT_MIN; }},
            {"x 4, past the right edge", kOrigin, Outcome::kRefused, [](Call& c) { c.mX = kPaddingPixels + 1; }},
            {"y 64, past the block", kOrigin, Outcome::kRefused, [](Call& c) { c.mY = 64; }},
            {"x INT_MAX", kOrigin, Outcome::kRefused, [](Call& c) { c.mX = INT_MAX; }},
            {"offset -16", kOffset, Outcome::kRefused, [](Call& c) { c.mOffset = -16; }},
            {"offset past the block", kOffset, Outcome::kRefused, [](Call& c) { c.mOffset = 64 * 1024; }},
            {"offset INT_MAX", kOffset, Outcome::kRefused, [](Call& c) { c.mOffset = INT_MAX; }},
            {"offset INT_MIN", kOffset, Outcome::kRefused, [](Call& c) { c.mOffset = INT_MIN; }},
            {"parameter NaN", kParameter, Outcome::kRefused, [](Call& c) { c.mParameter = kNaN; }},
            {"parameter infinite", kInfinite, Outcome::kRefused, [](Call& c) { c.mParameter = kInfinity; }},
            {"parameter -infinite", kInfinite, Outcome::kRefused, [](Call& c) { c.mParameter = -kInfinity; }},
        };
        // The same wrong buffers and pitches on every image of the call.
        struct Image {
            char const* mName;
            unsigned mNeeds;
            // With pointers to members, one set of lambdas below can change the destination, the
            // source or the second image.
            void const* Call::*mData;
            int Call::*mRowBytes;
            int Call::*mShortPitch;
        };
        // Static because the rows keep its address for as long as they live, which is beyond this
        // lambda.
        static int sHostMemory[64];
        for (Image const image :
             {Image{"destination", 0, &Call::mDestination, &Call::mDestinationRowBytes, &Call::mDestinationShortPitch},
              Image{"source", kSource, &Call::mSource, &Call::mSourceRowBytes, &Call::mSourceShortPitch},
              Image{"second image", kSecond, &Call::mSecond, &Call::mSecondRowBytes, &Call::mSecondShortPitch}}) {
            // A helper for rows that are all refusals; it joins the image's name to the fault and
            // passes on the image's needs, so a source row skips operations without a source.
            auto const add = [&](char const* inWhat, std::function<void(Call&)> inChange) {
                rows.push_back(
                    {std::string(image.mName) + " " + inWhat, image.mNeeds, Outcome::kRefused, std::move(inChange)});
            };
            auto const pitch = [&](std::function<int(Call const&)> inPitch) {
                // Copies inPitch and image, since the loop variable and this helper are gone by
                // the time a row runs.
                return [=](Call& c) { c.*image.mRowBytes = inPitch(c); };
            };
            auto const data = [&](void const* inData) { return [=](Call& c) { c.*image.mData = inData; }; };
            add("null", data(nullptr));
            add("pitch 0", pitch([](Call const&) { return 0; }));
            // Made from the call, as the pitch differs by operation: -256 for float images, -64
            // for the swizzle.
            add("pitch negative", pitch([](Call const& c) { return -c.mRowBytes; }));
            // Read from the call when the row runs, for the smallest row depends on the pixel: 192
            // bytes against the 208 that 13 float pixels take, or 12 pixels of 4 bytes, 48 against
            // 52.
            add("pitch below its row",
                pitch([shortPitch = image.mShortPitch](Call const& c) { return c.*shortPitch; }));
            add("pitch INT_MAX", pitch([](Call const&) { return INT_MAX; }));
            add("pitch INT_MIN", pitch([](Call const&) { return INT_MIN; }));
            add("in host memory", data(sHostMemory));
            add("at 0xdead0000", data(kStray));
            // These rows have an empty change: Sweep reads mOwnBlock and mPixelIn and builds the
            // smaller block and the moved pointer itself. A loop over Rows() that applies mChange
            // alone sees good arguments here.
            for (bool const pixelIn : {false, true})
                rows.push_back({std::string(image.mName) +
                                    (pixelIn ? " a pixel into a block that ends with it" : " a byte past its block"),
                                image.mNeeds, Outcome::kRefused, [](Call&) {}, image.mData, pixelIn});
            // kForeign is added to the image's own needs, so the row waits for a sweep that has a
            // second device, and for an operation that takes this image.
            rows.push_back({std::string(image.mName) + " of another device", image.mNeeds | kForeign, Outcome::kRefused,
                            [data = image.mData](Call& c) { c.*data = c.mForeign; }});
        }
        return rows;
    }();
    return sRows;
}

TransformOperation IdentityTransform()
{
    // The sizes are constants and do not follow the call: in a row with a changed width or height
    // the transform still describes 13 x 7 pixels.
    return TransformOperation({kSamplingMethod_Bilinear, kSamplingSharpness_NA}, {Matrix{}}, true,
                              FrameGeometry({0, 0}, {kWidth, kHeight}), FrameGeometry({0, 0}, {kWidth, kHeight}),
                              Rect{0, 0, kWidth, kHeight}, boost::none, 1.0, false);
}

std::vector<Operation> const& Operations()
{
    // The first entry must keep 16-byte pixels in equal pitches: several tests take its shape
    // through Operations().front() as the layout of a plain float image. Each entry adds one to
    // the count of finished calls that the tests expect.
    static std::vector<Operation> const sOperations = {
        {"FillWithColor", kOrigin,
         [](Call const& c) {
             // The colour takes mParameter, but the operation does not list kParameter, so it
             // stays at 0.5 and no NaN row is run on it.
             return FillWithColor(c.mDevice, Out(c), c.mDestinationRowBytes, kFloats, c.mX, c.mY, c.mWidth, c.mHeight,
                                  {c.mParameter, 0.25f, 0.75f, 1.0f});
         }},
        {"FillWithOpaqueWhite", kOrigin,
         [](Call const& c) {
             return FillWithOpaqueWhite(c.mDevice, Out(c), c.mDestinationRowBytes, kFloats, c.mX, c.mY, c.mWidth,
                                        c.mHeight);
         }},
        {"FastDeviceMemcpy2D", kSource,
         [](Call const& c) {
             return FastDeviceMemcpy2D(c.mDevice, c.mSource, c.mSourceRowBytes, Out(c), c.mDestinationRowBytes, kFloats,
                                       c.mWidth, c.mHeight);
         }},
        {"FastDeviceMemcpy2DWithOffsets", kSource | kOffset,
         [](Call const& c) {
             // Both offsets are c.mOffset, zero in the good row; the copy between different
             // offsets in one buffer has a test of its own further down.
             return FastDeviceMemcpy2DWithOffsets(c.mDevice, c.mSource, c.mSourceRowBytes, c.mOffset, Out(c),
                                                  c.mDestinationRowBytes, c.mOffset, kFloats, c.mWidth, c.mHeight);
         }},
        {"DeviceCopyRect", kSource | kOrigin,
         [](Call const& c) {
             // The same origin is used in the source and the destination, so an origin row is
             // wrong on both sides.
             return DeviceCopyRect(c.mDevice, c.mSource, c.mSourceRowBytes, Out(c), c.mDestinationRowBytes, kFloats,
                                   c.mX, c.mY, c.mX, c.mY, c.mWidth, c.mHeight);
         }},
        {"AlphaGain", kSource | kParameter,
         [](Call const& c) {
             return AlphaGain(c.mDevice, c.mSource, c.mSourceRowBytes, Out(c), c.mDestinationRowBytes, kFloats,
                              c.mWidth, c.mHeight, c.mParameter);
         }},
        {"AlphaMultiplyWithMask", kSource | kInPlace,
         [](Call const& c) {
             // The destination is multiplied by the mask and thus read, hence kInPlace: its
             // starting picture also makes the change visible.
             return AlphaMultiplyWithMask(c.mDevice, c.mSource, c.mSourceRowBytes, Out(c), c.mDestinationRowBytes,
                                          kFloats, c.mWidth, c.mHeight, 3);
         }},
        {"Unpremultiply", kSource | kParameter | kInfinite,
         [](Call const& c) {
             return Unpremultiply(c.mDevice, c.mSource, c.mSourceRowBytes, Out(c), c.mDestinationRowBytes, kFloats,
                                  c.mWidth, c.mHeight, {c.mParameter, 0.0f, 0.0f, 1.0f});
         }},
        {"CopyPackedAlpha", kSource,
         [](Call const& c) {
             return CopyPackedAlpha(c.mDevice, c.mSource, c.mSourceRowBytes, kFloats, c.mWidth, c.mHeight, Out(c),
                                    c.mDestinationRowBytes, kFloats, c.mWidth, c.mHeight);
         }},
        {"CopyUnpackedAlpha", kSource,
         [](Call const& c) {
             return CopyUnpackedAlpha(c.mDevice, c.mSource, c.mSourceRowBytes, kFloats, c.mWidth, c.mHeight, Out(c),
                                      c.mDestinationRowBytes, kFloats, c.mWidth, c.mHeight);
         }},
        {"BlendUnpackedAlpha", kSource | kInPlace,
         [](Call const& c) {
             // Takes one pitch for both images, so SharedPitch hands it the wrong one whether the
             // row changed the source or the destination.
             return BlendUnpackedAlpha(c.mDevice, c.mSource, Out(c), kFloats, c.mWidth, c.mHeight, SharedPitch(c), 0,
                                       false);
         }},
        {"Accumulate", kSource | kSecond | kOffset | kParameter | kInfinite,
         [](Call const& c) {
             // Two layers, to match the count of 2 below. The second weight stays at 0.5, so a bad
             // parameter stands beside a good one. One pitch and one offset hold for all three
             // images.
             void const* const sources[] = {c.mSource, c.mSecond};
             float const weights[] = {c.mParameter, 0.5f};
             return Accumulate(c.mDevice, sources, weights, 2, Out(c), SharedPitch(c), c.mOffset, kFloats, c.mWidth,
                               c.mHeight);
         }},
        {"SwizzleRGBA8uToARGB8u", kSource,
         [](Call const& c) {
             // Takes no format: its pixels are 4 bytes, which ShapeOf allows for by the
             // operation's name.
             return SwizzleRGBA8uToARGB8u(c.mDevice, c.mSource, c.mSourceRowBytes, c.mWidth, c.mHeight, Out(c),
                                          c.mDestinationRowBytes);
         }},
        {"Composite", kSource | kSecond | kParameter | kInfinite,
         [](Call const& c) {
             return Composite(c.mDevice, c.mSource, c.mSourceRowBytes, c.mSecond, c.mSecondRowBytes, Out(c),
                              c.mDestinationRowBytes, kFloats, c.mWidth, c.mHeight, c.mParameter, QV_BlendMode_Multiply,
                              false, false);
         }},
        {"CrossDissolve", kSource | kSecond | kParameter,
         [](Call const& c) {
             // The three pointers come first and the three pitches after them, unlike most
             // operations here, where each pitch follows its image.
             return CrossDissolve(c.mDevice, c.mSource, c.mSecond, Out(c), c.mSourceRowBytes, c.mSecondRowBytes,
                                  c.mDestinationRowBytes, kFloats, c.mWidth, c.mHeight, c.mParameter, false);
         }},
        {"Deinterlace", kInPlace,
         [](Call const& c) {
             // Has no source; it reads its fields from the destination, so the picture written
             // beforehand is what it works on.
             return Deinterlace(c.mDevice, Out(c), c.mDestinationRowBytes, kFloats, c.mWidth, c.mHeight,
                                QV_DeinterlaceField_Upper);
         }},
        {"FieldReverse", kSource,
         [](Call const& c) {
             return FieldReverse(c.mDevice, c.mSource, c.mSourceRowBytes, Out(c), c.mDestinationRowBytes, kFloats,
                                 c.mWidth, c.mHeight);
         }},
        {"ReduceBitDepthInPlace", kInPlace,
         [](Call const& c) {
             // The picture must hold values that 8 bits cannot, or the good row would see nothing
             // written: 0.05, its lowest, lies at 12.75 / 255.
             return ReduceBitDepthInPlace(c.mDevice, Out(c), c.mDestinationRowBytes, kFloats, c.mWidth, c.mHeight, true,
                                          qelmediatypes::kChannelBitDepth_8);
         }},
        {"GaussianBlur", kSource,
         [](Call const& c) {
             return GaussianBlur(c.mDevice, c.mSource, c.mSourceRowBytes, c.mWidth, c.mHeight, Out(c),
                                 c.mDestinationRowBytes, c.mWidth, c.mHeight, kFloats, 2.0f, 2.0f, true,
                                 QV_BlurDirection_Both, false);
         }},
        {"SingleChannelBlur", kInPlace,
         [](Call const& c) {
             // The rows are laid out as one float a pixel, 64 bytes with padding, although the
             // format passed is kFloats; ShapeOf makes the exception.
             return SingleChannelBlur(c.mDevice, Out(c), c.mDestinationRowBytes, kFloats, c.mWidth, c.mHeight, 2.0f,
                                      2.0f, true, nullptr);
         }},
        {"FastBoxBlur", kSource | kParameter | kInfinite,
         [](Call const& c) {
             // The default 0.5 gives 2.0, the same as the fixed last argument. A NaN or an
             // infinity times 4 stays what it is and so reaches the options.
             BoxBlurOptions const options =
                 BoxBlurOptions::StandardOptions(true, true, true, 2, c.mParameter * 4.0f, 2.0f);
             return FastBoxBlur(c.mDevice, c.mSource, c.mSourceRowBytes, 0, 0, c.mWidth, c.mHeight, Out(c),
                                c.mDestinationRowBytes, 0, 0, c.mWidth, c.mHeight, kFloats, options);
         }},
        {"Motion", kSource | kOrigin | kParameter | kInfinite,
         [](Call const& c) {
             // Origins in the source and in the destination are the same, and both sizes are the
             // call's, so one row spoils both rectangles.
             return Motion(c.mDevice, c.mSource, c.mSourceRowBytes, c.mX, c.mY, c.mWidth, c.mHeight, 1, 1, Out(c),
                           c.mDestinationRowBytes, c.mX, c.mY, c.mWidth, c.mHeight, 1, 1, kFloats, 0.45f, 0.5f, 0.5f,
                           0.5f, 1.0f, 1.0f, 10.0f, c.mParameter, QV_BlendMode_Normal, false, false,
                           qelmediatypes::kRenderQuality_Draft);
         }},
        {"Scale", kSource | kParameter | kInfinite,
         [](Call const& c) {
             // 0.5 * 3 makes 1.5, equal to the fixed scale of the other axis; bad parameters
             // survive the product.
             return Scale(c.mDevice, c.mSource, c.mSourceRowBytes, c.mWidth, c.mHeight, Out(c), c.mDestinationRowBytes,
                          c.mWidth, c.mHeight, kFloats, c.mParameter * 3.0f, 1.5f, qelmediatypes::kRenderQuality_High,
                          false);
         }},
        {"TransformWithMotionBlur", kSource | kOwnAccess,
         [](Call const& c) {
             // Marked kOwnAccess because it takes the device's access itself, so the caller must
             // not hold it.
             return TransformWithMotionBlur(c.mDevice, c.mSource, c.mSourceRowBytes, c.mWidth, c.mHeight, Out(c),
                                            c.mDestinationRowBytes, c.mWidth, c.mHeight, kFloats, IdentityTransform());
         }},
    };
    return sOperations;
}

// A picture of distinct values in [0.05, 0.95], alpha included, in the storage of 32-bit floats or of
// 8-bit channels.
std::vector<std::uint8_t> Picture(std::size_t inBytes, bool inBytesOnly, int inSeed)
{
    // The bytes start at zero, and with floats a remainder below four bytes stays so: a block of
    // 1743 bytes gets 435 floats and three zero bytes. The same size, kind and seed give the same
    // picture, so checks can build it again instead of keeping it.
    std::vector<std::uint8_t> bytes(inBytes);
    if (inBytesOnly) {
        // Values run from 16 to 239 and repeat after 224 bytes, as 37 and 224 share no factor.
        // Seed 1 starts with 16 + 11 = 27, then 16 + 48 = 64.
        for (std::size_t i = 0; i < inBytes; ++i)
            bytes[i] = static_cast<std::uint8_t>(16 + (i * 37 + static_cast<std::size_t>(inSeed) * 11) % 224);
        return bytes;
    }
    // 97 is prime, so 97 floats in a row differ; seed 1 starts with 0.05 + 0.9 * 7 / 96, about
    // 0.116, then 0.3875. A padded row of 64 floats moves on by 13 of the 97 steps, so
    // neighbouring rows differ and a shifted or swapped row shows.
    for (std::size_t i = 0; i < inBytes / 4; ++i) {
        float const value =
            0.05f + 0.9f * static_cast<float>((i * 29 + static_cast<std::size_t>(inSeed) * 7) % 97) / 96.0f;
        // Copied bytewise, since the vector holds bytes and may not be accessed as floats.
        std::memcpy(&bytes[i * 4], &value, 4);
    }
    return bytes;
}

// The images of one operation: their pitches and bytes, and whether they hold bytes or floats; where an
// image's last pixel ends, from its first byte, and the bytes of the unit its rows are checked in (a pixel,
// or a byte of a conversion's row).
struct Shape {
    // The source half serves the second image too, which has the same layout as the source in each
    // operation that takes one.
    int mSourceRowBytes;
    std::size_t mSourceBytes;
    // Selects the kind of picture that Picture writes, bytes or floats, and that the checks
    // afterwards expect.
    bool mSourceBytesOnly;
    int mSourceShortPitch;
    int mDestinationRowBytes;
    std::size_t mDestinationBytes;
    bool mDestinationBytesOnly;
    int mDestinationShortPitch;
    // Excludes the padding of the last row, which an image need not own. It is the size from which
    // the "own block" rows are cut.
    std::size_t mSourceEnd;
    // How far the "pixel into a block" rows move the image's start.
    int mSourcePixelBytes;
    std::size_t mDestinationEnd;
    int mDestinationPixelBytes;
};

Shape ShapeOf(Operation const& inOperation)
{
    // Turned into a string so that == compares the text; on two char pointers it would compare
    // addresses.
    std::string const name = inOperation.mName;
    // The swizzle's pixels are four bytes; the single-channel blur's rows are of one float a pixel.
    bool const bytesOnly = name == "SwizzleRGBA8uToARGB8u";
    // A float image gets a pitch of 256, 1792 bytes, a short pitch of 192 and an end at 1744. The
    // two exceptions get 64, 448, 48 and 436.
    int const pixelBytes = bytesOnly || name == "SingleChannelBlur" ? 4 : 16;
    int const rowBytes = (kWidth + kPaddingPixels) * pixelBytes;
    std::size_t const imageBytes = static_cast<std::size_t>(rowBytes) * kHeight;
    // One pixel less than the picture part of a row, not less than the padded pitch: any pitch
    // from 13 pixels up is still a valid one.
    int const shortPitch = (kWidth - 1) * pixelBytes;
    // Takes the padding off the last row alone; that of the rows before lies inside the image.
    std::size_t const end = imageBytes - static_cast<std::size_t>(kPaddingPixels * pixelBytes);
    // Both sides are alike for every plain operation; conversions have the overload below, which
    // treats each side by itself.
    return {rowBytes,  imageBytes, bytesOnly, shortPitch, rowBytes, imageBytes,
            bytesOnly, shortPitch, end,       pixelBytes, end,      pixelBytes};
}

// A conversion between two formats, through PixelFormatConvert, with the bytes of a row of kWidth pixels
// on each side: whole pixels, pairs or six-pixel groups, a 4:2:0 picture's luma row (an even number of
// samples where the chroma interleaves its pairs).
struct Conversion {
    char const* mName;
    qelmediatypes::PixelFormat mSource;
    // Without padding. For 13 pixels UYVY takes 7 * 4 = 28 bytes, v210 3 * 16 = 48, the luma of
    // NV12 14 and its 10-bit form 28. Too small a number would make the "pitch below its row"
    // value and the cut-off blocks wrong in kind.
    int mSourceRow;
    qelmediatypes::PixelFormat mDestination;
    int mDestinationRow;
    // Also turns on the offset rows: the call has no offset argument of its own then, and the
    // value travels in the record from BayerSideData.
    bool mSideData = false; // a Bayer source: the offset of its first photosite comes with it
};

namespace mt = qelmediatypes;

// 208 bytes; it stands in the table for the float side of a conversion.
constexpr int kFloatRow = kWidth * 16;

// Every converter, both ways where it has both: packed 4:4:4 and 4:2:2 (8- and 10-bit), planar 4:2:0 (a
// field picture, whose lower fields are read too), bi-planar (frame and field, 8 and 10 bits, YVU order),
// the Bayer demosaic, and the equal-format copies.
constexpr Conversion kConversions[] = {
    {"BGRA 8u to float", mt::kPixelFormat_BGRA_4444_8u, kWidth * 4, kFloats, kFloatRow},
    {"UYVY to float", mt::kPixelFormat_UYVY_422_8u, 7 * 4, kFloats, kFloatRow},
    {"v210 to float", mt::kPixelFormat_V210_422_10u, 3 * 16, kFloats, kFloatRow},
    {"float to UYVY", kFloats, kFloatRow, mt::kPixelFormat_UYVY_422_8u, 7 * 4},
    {"planar 4:2:0 field picture to float", mt::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_709, kWidth, kFloats,
     kFloatRow},
    {"NV12 to float", mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, kWidth + 1, kFloats, kFloatRow},
    {"YVU field picture to float", mt::kPixelFormat_YVU_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601, kWidth + 1, kFloats,
     kFloatRow},
    {"10-bit bi-planar to float", mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709, (kWidth + 1) * 2,
     kFloats, kFloatRow},
    {"float to NV12", kFloats, kFloatRow, mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, kWidth + 1},
    {"Bayer to float", mt::kPixelFormat_Bayer_RGGB_32f, kWidth * 4, kFloats, kFloatRow, true},
    {"float copy", kFloats, kFloatRow, kFloats, kFloatRow},
    {"planar 4:2:0 copy", mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601, kWidth,
     mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601, kWidth},
};

// Planar pictures are kept apart because their planes follow the host's layout, where the pitch
// and size come from the library and not from padding a row.
bool IsPlanar420(mt::PixelFormat inFormat) { return mt::IsYUV_420_MPEG(inFormat) && !mt::IsBiPlanar(inFormat); }

// One side of a conversion: a planar picture in the host's layout of it, any other with its rows padded to
// a multiple of 32 bytes (CUDA binds textures at such pitches only); the short pitch is a byte below the row.
void ShapeSide(mt::PixelFormat inFormat, int inRow, int& outRowBytes, std::size_t& outBytes, bool& outBytesOnly,
               int& outShortPitch, std::size_t& outEnd, int& outPixelBytes)
{
    // A format that is not float gets the picture of bytes, also the 10-bit ones, whose words are
    // then filled with arbitrary bits.
    outBytesOnly = !mt::IsFloat(inFormat);
    // A byte below the row and not a pixel, as packed and subsampled formats have no pixel of
    // whole bytes that could be taken away.
    outShortPitch = inRow - 1;
    outPixelBytes = 1;
    if (IsPlanar420(inFormat)) {
        outRowBytes = LayoutRowBytes420(inFormat, kWidth, kHeight);
        outBytes = static_cast<std::size_t>(mt::PixelFormatSize(inFormat, kWidth, kHeight));
        // The whole size counts as picture, so the cut-off block lacks the last byte of the last
        // plane.
        outEnd = outBytes;
        return;
    }
    // A bi-planar picture's chroma rows, the last block's of an odd height among them.
    int const rows = mt::IsYUV_420_MPEG(inFormat) ? kHeight + (kHeight + 1) / 2 : kHeight;
    // Adds at least 32 bytes of padding and rounds up: 14 gives 64, 52 gives 96, 208 gives 256.
    // The padding is needed so that a pitch a little too large would still be told from the row
    // itself.
    outRowBytes = (inRow + 32 + 31) / 32 * 32;
    outBytes = static_cast<std::size_t>(outRowBytes) * static_cast<std::size_t>(rows);
    // For NV12 that is 11 rows of 64 bytes, 704, less the 50 bytes of padding after the last
    // chroma row: 654.
    outEnd = outBytes - static_cast<std::size_t>(outRowBytes - inRow);
}

Shape ShapeOf(Conversion const& inConversion)
{
    // Value-initialised, then filled in two halves through the reference parameters; the sides may
    // differ in pitch, size, kind of picture and unit.
    Shape shape{};
    ShapeSide(inConversion.mSource, inConversion.mSourceRow, shape.mSourceRowBytes, shape.mSourceBytes,
              shape.mSourceBytesOnly, shape.mSourceShortPitch, shape.mSourceEnd, shape.mSourcePixelBytes);
    ShapeSide(inConversion.mDestination, inConversion.mDestinationRow, shape.mDestinationRowBytes,
              shape.mDestinationBytes, shape.mDestinationBytesOnly, shape.mDestinationShortPitch, shape.mDestinationEnd,
              shape.mDestinationPixelBytes);
    return shape;
}

// The record that comes with a Bayer frame: the byte offset of its first photosite, and clip values of 1.
std::shared_ptr<qelcore::allocator::RecycledMemory const> BayerSideData(int inOffsetBytes)
{
    constexpr std::size_t kBytes = 0x20035;
    constexpr std::size_t kClipAt = 40;
    // Shared ownership lets the conversion hold the record beyond the caller's statement if it
    // needs to.
    auto memory = std::make_shared<qelcore::allocator::RecycledMemory>(kBytes);
    // Clears the whole record so that every field not set below reads as zero and runs do not
    // differ by leftover memory.
    std::memset(memory->Data(), 0, kBytes);
    // The offset is a 4-byte int at the very start of the record. The bad offset rows arrive here
    // too, so it is stored as given, negative or not.
    std::memcpy(memory->Data(), &inOffsetBytes, 4);
    // Three floats, at bytes 40, 44 and 48.
    for (std::size_t c = 0; c < 3; ++c) {
        float const clip = 1.0f;
        std::memcpy(memory->Data() + kClipAt + 4 * c, &clip, 4);
    }
    return memory;
}

Operation OperationOf(Conversion const& inConversion)
{
    // The conversion is captured by value, so the operation can outlive the reference it was made
    // from. The record is built anew at each call, from the offset as the row has left it.
    return {inConversion.mName, inConversion.mSideData ? kSource | kOffset : kSource, [inConversion](Call const& c) {
                return PixelFormatConvert(c.mDevice, c.mSource, c.mSourceRowBytes, inConversion.mSource, Out(c),
                                          c.mDestinationRowBytes, inConversion.mDestination, c.mWidth, c.mHeight,
                                          mt::kRenderQuality_High, false,
                                          inConversion.mSideData ? BayerSideData(c.mOffset) : nullptr, {}, {});
            }};
}

// Whether inTrace holds one refusal, for inReason.
::testing::AssertionResult TracesOneRefusal(std::string const& inTrace, char const* inReason)
{
    // Counts the phrase that starts a refusal in the trace. Resuming one character after each hit
    // finds the next; two refusals fail as surely as none, so a call that goes on after refusing
    // is noticed.
    std::size_t refusals = 0;
    for (std::size_t at = inTrace.find("refused the "); at != std::string::npos;
         at = inTrace.find("refused the ", at + 1))
        ++refusals;
    // The reason is looked for anywhere in the trace; with exactly one refusal found, that is
    // enough to tie it to the call.
    if (refusals != 1 || inTrace.find(inReason) == std::string::npos)
        return ::testing::AssertionFailure() << "traced: " << inTrace;
    return ::testing::AssertionSuccess();
}

class RefusalSweepTest : public DeviceTest {
protected:
    struct Counts {
        // Rows with the outcome kNothing are checked but enter neither count.
        int mDone = 0;
        int mRefused = 0;
        // The text of all rows, joined; useful for a sweep of a single row, whose trace it then
        // is.
        std::string mTraced; // what the library traced during the calls
    };

    // Every row that the operation takes, each on fresh guarded blocks. With mForeignDevice, the good
    // arguments and the rows that hand over a guarded block of that device instead of one of mDevice's.
    Counts Sweep(Operation const& inOperation, Shape const& inShape, std::vector<Row> const& inRows = Rows())
    {
        Counts counts;
        // The bit comes from the fixture, not from the operation, so operations need not know
        // whether a second device is there.
        unsigned const uses = inOperation.mUses | (mForeignDevice ? kForeign : 0u);
        // The foreign block stands in for either image, so it has the size of the larger: a
        // refusal cannot then be due to its being too small.
        std::size_t const foreignBytes = std::max(inShape.mSourceBytes, inShape.mDestinationBytes);
        for (Row const& row : inRows) {
            // Skips a row that needs something the operation lacks. With a foreign device it also
            // skips each row that is neither the good one nor about foreign memory, since the
            // sweep on one device has covered those.
            if ((row.mNeeds & ~uses) != 0 ||
                (mForeignDevice && row.mOutcome != Outcome::kDone && (row.mNeeds & kForeign) == 0))
                continue;
            SCOPED_TRACE(std::string(inOperation.mName) + " with " + row.mName);
            // Made per row, inside the loop, so a write found in it belongs to this row.
            std::optional<GuardedBlock> foreign;
            if (mForeignDevice) {
                foreign.emplace(mForeignDevice, foreignBytes);
                // Seed 4 differs from the seeds 1 to 3 of the other images, so bytes copied
                // between blocks do not pass for the original.
                foreign->WriteImage(Picture(foreignBytes, false, 4));
            }
            // Chooses the block for one image. mOwnBlock is null in most rows and matches no
            // image, which gives the ordinary block.
            auto const blockOf = [&](void const* Call::*inImage, std::size_t inBytes, std::size_t inEnd) {
                if (row.mOwnBlock != inImage)
                    return GuardedBlock(mDevice, inBytes);
                // Created at its size: the pool would hand out an idle block of up to three times it.
                {
                    // The purge needs the device's access; the braces give it back before the
                    // block is made.
                    DeviceAccess const access(mDevice);
                    mDevice->mDeviceMemoryManager->Purge(std::numeric_limits<u64>::max());
                }
                // For floats the image ends at 1744. The first kind of block has 1743 bytes, one
                // too few. The second has 1744, but with the image starting at 16 its last pixel
                // would end at 1760.
                return GuardedBlock(mDevice, row.mPixelIn ? inEnd : inEnd - 1, 0);
            };
            // All three blocks exist even for operations that take fewer images; the unused ones
            // must come out untouched.
            GuardedBlock const source = blockOf(&Call::mSource, inShape.mSourceBytes, inShape.mSourceEnd);
            GuardedBlock const second = blockOf(&Call::mSecond, inShape.mSourceBytes, inShape.mSourceEnd);
            GuardedBlock const destination =
                blockOf(&Call::mDestination, inShape.mDestinationBytes, inShape.mDestinationEnd);
            // Sized by the block and not by the shape, because a block of its own is smaller than
            // the shape says.
            source.WriteImage(Picture(source.ImageBytes(), inShape.mSourceBytesOnly, 1));
            second.WriteImage(Picture(second.ImageBytes(), inShape.mSourceBytesOnly, 2));
            // For other operations the destination keeps the fill it was made with.
            if ((inOperation.mUses & kInPlace) != 0)
                destination.WriteImage(Picture(destination.ImageBytes(), inShape.mDestinationBytesOnly, 3));
            // Read from the device after the picture is in place, so it is the state against which
            // "written" is judged, whatever the destination started with.
            std::vector<std::uint8_t> const before = destination.ImageOf(destination.Read());
            // The members not listed keep their defaults: the full 13 x 7 size, origin and offset
            // zero, parameter 0.5.
            Call call{mDevice,
                      source.Image(),
                      inShape.mSourceRowBytes,
                      second.Image(),
                      inShape.mSourceRowBytes,
                      destination.Image(),
                      inShape.mDestinationRowBytes};
            // Must precede mChange: the negative pitch is computed from it, and the short pitches
            // set next are read by the rows as well.
            call.mRowBytes = inShape.mSourceRowBytes;
            call.mSourceShortPitch = inShape.mSourceShortPitch;
            call.mSecondShortPitch = inShape.mSourceShortPitch;
            call.mDestinationShortPitch = inShape.mDestinationShortPitch;
            // Moves the pointer in place of the row, whose change is empty. The step is that
            // image's unit: 16 bytes for a float pixel, 1 byte for a conversion.
            if (row.mPixelIn)
                call.*row.mOwnBlock =
                    static_cast<std::uint8_t const*>(call.*row.mOwnBlock) +
                    (row.mOwnBlock == &Call::mDestination ? inShape.mDestinationPixelBytes : inShape.mSourcePixelBytes);
            // Set before mChange, which copies it over the pointer of one image in the foreign
            // rows.
            call.mForeign = foreign ? foreign->Image() : nullptr;
            row.mChange(call);
            int result = 0;
            std::string traced;
            {
                // The capture spans the call alone, so traces of the set-up and of the reads
                // afterwards are not counted as refusals.
                TraceCapture const trace;
                // An operation that takes the device's access itself runs without it; the others
                // expect the caller to hold it during the call.
                if ((inOperation.mUses & kOwnAccess) != 0) {
                    result = inOperation.mRun(call);
                } else {
                    DeviceAccess const access(mDevice);
                    result = inOperation.mRun(call);
                }
                // Copied out, since the capture ends with these braces and the check of the
                // foreign rows comes later.
                traced = trace.mText;
                counts.mTraced += traced;
            }
            // Checked in the good row too, where the foreign block is not handed over at all and
            // still must not change.
            if (foreign) {
                std::vector<std::uint8_t> const bytes = foreign->Read();
                EXPECT_TRUE(foreign->GuardsHold(bytes));
                EXPECT_EQ(foreign->ImageOf(bytes), Picture(foreignBytes, false, 4))
                    << "another device's block was written";
            }
            // The frameworks detect it differently: for OpenCL the handle is none that the device
            // knows, elsewhere the memory is recognised as another device's. One refusal is
            // demanded, so later steps may not refuse again.
            if ((row.mNeeds & kForeign) != 0) {
                EXPECT_TRUE(TracesOneRefusal(traced, GetParam() == kDeviceFramework_OpenCL
                                                         ? "which is no buffer of the device"
                                                         : "which is memory of another device"));
            }
            // Read after the access is given back. The guards are checked for every outcome, as a
            // finished call may also write past its image.
            std::vector<std::uint8_t> const after = destination.Read();
            EXPECT_TRUE(destination.GuardsHold(after));
            // The inputs are compared with freshly built pictures, seeds 1 and 2 as written above;
            // a change of seed there must be made here as well.
            for (GuardedBlock const* input : {&source, &second}) {
                std::vector<std::uint8_t> const bytes = input->Read();
                EXPECT_TRUE(input->GuardsHold(bytes));
                EXPECT_EQ(input->ImageOf(bytes),
                          Picture(input->ImageBytes(), inShape.mSourceBytesOnly, input == &source ? 1 : 2))
                    << "an input was written";
            }
            // Compares the bytes of the image, its row padding included, so a refused call that
            // touched the padding counts as having written.
            bool const written = destination.ImageOf(after) != before;
            switch (row.mOutcome) {
            case Outcome::kDone:
                EXPECT_EQ(result, 0);
                // Catches a call that reports success without doing anything, which the result
                // alone would not show.
                EXPECT_TRUE(written) << "success for nothing done";
                ++counts.mDone;
                break;
            case Outcome::kNothing:
                EXPECT_EQ(result, 0);
                EXPECT_FALSE(written);
                break;
            case Outcome::kRefused:
                // Any negative result will do; the tests that care for the exact code check it
                // themselves.
                EXPECT_LT(result, 0) << "accepted";
                EXPECT_FALSE(written) << "refused, yet written";
                ++counts.mRefused;
                break;
            }
        }
        return counts;
    }

    // Empty here, which turns the foreign rows off; OtherDeviceSweepTest sets it before its tests
    // run.
    DevicePtr mForeignDevice; // whose blocks the rows of another device's memory hand over
};

TEST_P(RefusalSweepTest, EveryCallDoesItsWorkOrRefusesAndWritesNothing)
{
    Counts total;
    for (Operation const& operation : Operations()) {
        Counts const counts = Sweep(operation, ShapeOf(operation));
        total.mDone += counts.mDone;
        total.mRefused += counts.mRefused;
    }
    // Holds because Rows() has one kDone row with no needs, so each operation meets it once.
    EXPECT_EQ(total.mDone, static_cast<int>(Operations().size()));
    EXPECT_GT(total.mRefused, 0);
}

TEST_P(RefusalSweepTest, EveryConversionDoesItsWorkOrRefusesAndWritesNothing)
{
    int done = 0;
    for (Conversion const& conversion : kConversions) {
        // The operation is a temporary, alive until the call to Sweep ends.
        Counts const counts = Sweep(OperationOf(conversion), ShapeOf(conversion));
        done += counts.mDone;
        // Checked for each conversion and not in the total, so one that refused nothing is named.
        EXPECT_GT(counts.mRefused, 0) << conversion.mName;
    }
    EXPECT_EQ(done, static_cast<int>(std::size(kConversions)));
}

// Enumerated arguments that are none of their enumeration's values, formats that are none of the library's,
// and counts or radii beyond what a pass can reckon: each call, its other arguments good, refuses with a
// trace that names the operation and the argument, and writes nothing.
struct OutOfRange {
    // Carries the bad value inside its function; the Call that it receives stays good.
    Operation mCall;
    Shape mShape;
    // With null the tests check the refusal and the untouched memory, and no text.
    char const* mTraced; // the start of the refusal's trace, or null where the frame refuses in silence
};

BoxBlurOptions BoxBlurWith(std::function<void(BoxBlurOptions&)> const& inChange)
{
    // Starts from working options, 2 iterations and radii of 2, so that what inChange sets is the
    // one thing wrong.
    BoxBlurOptions options = BoxBlurOptions::StandardOptions(true, true, true, 2, 2.0f, 2.0f);
    inChange(options);
    return options;
}

TransformOperation TransformWith(int inMethod, int inSharpness)
{
    // The parameters are ints, for the tests pass values outside the two enumerations; the casts
    // put them in place unchecked.
    SampleQuality const quality{static_cast<SamplingMethod>(inMethod), static_cast<SamplingSharpness>(inSharpness)};
    return TransformOperation(quality, {Matrix{}}, true, FrameGeometry({0, 0}, {kWidth, kHeight}),
                              FrameGeometry({0, 0}, {kWidth, kHeight}), Rect{0, 0, kWidth, kHeight}, boost::none, 1.0,
                              false);
}

// Well formed as a value but not one of the library's formats, so it must be turned away by a
// look-up and not by a null check.
constexpr mt::PixelFormat kUnknown = mt::MakePixelFormat("QQQQ", mt::kPixelFormatProperties_Invalid);

std::vector<OutOfRange> const& OutOfRangeCalls()
{
    // The first operation's shape is the plain float one; the first conversion's is BGRA bytes to
    // floats. The table below copies both into its entries.
    Shape const floats = ShapeOf(Operations().front());
    Shape const converted = ShapeOf(kConversions[0]);
    // Each of these lambdas builds a call with the bad value baked in. They capture by value,
    // since the static table keeps the results after this function has returned.
    auto const composite = [](int inMode, mt::PixelFormat inFormat) {
        return [=](Call const& c) {
            return Composite(c.mDevice, c.mSource, c.mSourceRowBytes, c.mSecond, c.mSecondRowBytes, Out(c),
                             c.mDestinationRowBytes, inFormat, c.mWidth, c.mHeight, 0.5f,
                             static_cast<QV_BlendMode>(inMode), false, false);
        };
    };
    // Blend mode and quality are both parameters, so a case can spoil one and keep the other good.
    auto const motion = [](int inMode, int inQuality) {
        return [=](Call const& c) {
            return Motion(c.mDevice, c.mSource, c.mSourceRowBytes, 0, 0, c.mWidth, c.mHeight, 1, 1, Out(c),
                          c.mDestinationRowBytes, 0, 0, c.mWidth, c.mHeight, 1, 1, kFloats, 0.45f, 0.5f, 0.5f, 0.5f,
                          1.0f, 1.0f, 10.0f, 1.0f, static_cast<QV_BlendMode>(inMode), false, false,
                          static_cast<mt::RenderQuality>(inQuality));
        };
    };
    auto const gaussian = [](int inDirection) {
        return [=](Call const& c) {
            return GaussianBlur(c.mDevice, c.mSource, c.mSourceRowBytes, c.mWidth, c.mHeight, Out(c),
                                c.mDestinationRowBytes, c.mWidth, c.mHeight, kFloats, 2.0f, 2.0f, true,
                                static_cast<QV_BlurDirection>(inDirection), false);
        };
    };
    auto const deinterlace = [](int inField) {
        return [=](Call const& c) {
            return Deinterlace(c.mDevice, Out(c), c.mDestinationRowBytes, kFloats, c.mWidth, c.mHeight,
                               static_cast<QV_DeinterlaceField>(inField));
        };
    };
    auto const bitDepth = [](int inDepth) {
        return [=](Call const& c) {
            return ReduceBitDepthInPlace(c.mDevice, Out(c), c.mDestinationRowBytes, kFloats, c.mWidth, c.mHeight, true,
                                         static_cast<mt::ChannelBitDepth>(inDepth));
        };
    };
    // Keeps inChange and builds the options at each call, so cases cannot disturb one another.
    auto const boxBlur = [](std::function<void(BoxBlurOptions&)> inChange) {
        return [=](Call const& c) {
            return FastBoxBlur(c.mDevice, c.mSource, c.mSourceRowBytes, 0, 0, c.mWidth, c.mHeight, Out(c),
                               c.mDestinationRowBytes, 0, 0, c.mWidth, c.mHeight, kFloats, BoxBlurWith(inChange));
        };
    };
    auto const transform = [](int inMethod, int inSharpness) {
        return [=](Call const& c) {
            return TransformWithMotionBlur(c.mDevice, c.mSource, c.mSourceRowBytes, c.mWidth, c.mHeight, Out(c),
                                           c.mDestinationRowBytes, c.mWidth, c.mHeight, kFloats,
                                           TransformWith(inMethod, inSharpness));
        };
    };
    // The destination stays kFloats; the source format and the quality vary. Both uses of a known
    // source take that of kConversions[0], to agree with the shape named converted.
    auto const convert = [](mt::PixelFormat inSource, int inQuality) {
        return [=](Call const& c) {
            return PixelFormatConvert(c.mDevice, c.mSource, c.mSourceRowBytes, inSource, Out(c), c.mDestinationRowBytes,
                                      kFloats, c.mWidth, c.mHeight, static_cast<mt::RenderQuality>(inQuality), false,
                                      nullptr, {}, {});
        };
    };
    unsigned const layers = kSource | kSecond;
    // Filled on the first call. The expected texts stop early where the range is left out; a case
    // matches if its text occurs anywhere in the trace. Limits are tested from just outside, as
    // with 27 for modes 0 to 26, and with values far off, such as 99.
    static std::vector<OutOfRange> const sCalls = {
        {{"Composite, blend mode 27", layers, composite(27, kFloats)},
         floats,
         "Composite: refused the blend mode, whose value 27 is not one from 0 to 26"},
        {{"Composite, blend mode -1", layers, composite(-1, kFloats)},
         floats,
         "Composite: refused the blend mode, whose value -1"},
        {{"Composite, an unknown format", layers, composite(QV_BlendMode_Multiply, kUnknown)}, floats, nullptr},
        {{"Motion, blend mode 99", kSource, motion(99, mt::kRenderQuality_High)},
         floats,
         "Motion: refused the blend mode, whose value 99"},
        {{"Motion, quality 0", kSource, motion(QV_BlendMode_Normal, 0)},
         floats,
         "Motion: refused the quality, whose value 0 is not one from 1 to 5"},
        {{"Motion, the quality kRenderQuality_Invalid", kSource,
          motion(QV_BlendMode_Normal, mt::kRenderQuality_Invalid)},
         floats,
         "Motion: refused the quality, whose value 6"},
        {{"Scale, quality 99", kSource,
          [](Call const& c) {
              // The refusal is expected under the name Motion and not Scale: the quality is turned
              // down there, and the trace carries that name.
              return Scale(c.mDevice, c.mSource, c.mSourceRowBytes, c.mWidth, c.mHeight, Out(c), c.mDestinationRowBytes,
                           c.mWidth, c.mHeight, kFloats, 1.5f, 1.5f, static_cast<mt::RenderQuality>(99), false);
          }},
         floats,
         "Motion: refused the quality, whose value 99"},
        {{"GaussianBlur, direction 0", kSource, gaussian(0)},
         floats,
         "GaussianBlur: refused the direction, whose value 0 is not one from 1 to 3"},
        {{"GaussianBlur, direction 4", kSource, gaussian(4)}, floats, "GaussianBlur: refused the direction"},
        {{"Deinterlace, field 2", kInPlace, deinterlace(2)},
         floats,
         "Deinterlace: refused the field, whose value 2 is not one from 0 to 1"},
        {{"Deinterlace, field -1", kInPlace, deinterlace(-1)}, floats, "Deinterlace: refused the field"},
        {{"ReduceBitDepthInPlace, depth 6", kInPlace, bitDepth(6)},
         floats,
         "ReduceBitDepthInPlace: refused the depth, whose value 6 is not one from 0 to 5"},
        {{"ReduceBitDepthInPlace, depth -1", kInPlace, bitDepth(-1)},
         floats,
         "ReduceBitDepthInPlace: refused the depth"},
        {{"FastBoxBlur, source alpha type 2", kSource,
          boxBlur([](BoxBlurOptions& o) { o.mSrcAlphaType = static_cast<AlphaType>(2); })},
         floats,
         "FastBoxBlur: refused the source alpha type, whose value 2 is not one from 0 to 1"},
        {{"FastBoxBlur, destination alpha type 99", kSource,
          boxBlur([](BoxBlurOptions& o) { o.mDestAlphaType = static_cast<AlphaType>(99); })},
         floats,
         "FastBoxBlur: refused the destination alpha type"},
        {{"FastBoxBlur, iterations INT_MAX", kSource, boxBlur([](BoxBlurOptions& o) { o.mIterations = INT_MAX; })},
         floats,
         nullptr},
        {{"FastBoxBlur, radius 1e30", kSource, boxBlur([](BoxBlurOptions& o) { o.mBlurRadiusHoriz = 1e30f; })},
         floats,
         nullptr},
        {{"TransformWithMotionBlur, sampling method 4", kSource | kOwnAccess, transform(4, kSamplingSharpness_NA)},
         floats,
         "TransformWithMotionBlur: refused the sampling method, whose value 4 is not one from 0 to 3"},
        {{"TransformWithMotionBlur, sampling method 99", kSource | kOwnAccess, transform(99, kSamplingSharpness_NA)},
         floats,
         "TransformWithMotionBlur: refused the sampling method"},
        {{"TransformWithMotionBlur, bicubic sharpness 99", kSource | kOwnAccess,
          transform(kSamplingMethod_BicubicAreaSample, 99)},
         floats,
         "TransformWithMotionBlur: refused the sampling sharpness, whose value 99 is not one from 0 to 2"},
        {{"PixelFormatConvert, quality 99", kSource, convert(kConversions[0].mSource, 99)},
         converted,
         "PixelFormatConvert: refused the quality, whose value 99"},
        {{"PixelFormatConvert, quality 0", kSource, convert(kConversions[0].mSource, 0)},
         converted,
         "PixelFormatConvert: refused the quality, whose value 0"},
        {{"PixelFormatConvert, an unknown source format", kSource, convert(kUnknown, mt::kRenderQuality_High)},
         converted,
         nullptr},
        {{"FillWithColor, an unknown format", 0,
          [](Call const& c) {
              return FillWithColor(c.mDevice, Out(c), c.mDestinationRowBytes, kUnknown, 0, 0, c.mWidth, c.mHeight,
                                   {0.5f, 0.25f, 0.75f, 1.0f});
          }},
         floats,
         nullptr},
    };
    return sCalls;
}

TEST_P(RefusalSweepTest, EveryArgumentOutOfItsRangeIsRefusedAndWritesNothing)
{
    // Replaces the common table by one row that changes nothing, so the single fault is the one
    // inside the call. The count below must therefore be exactly 1.
    std::vector<Row> const asGiven = {{"its other arguments good", 0, Outcome::kRefused, [](Call&) {}}};
    for (OutOfRange const& c : OutOfRangeCalls()) {
        Counts const counts = Sweep(c.mCall, c.mShape, asGiven);
        EXPECT_EQ(counts.mRefused, 1) << c.mCall.mName;
        if (c.mTraced) {
            // Prints the whole trace on failure, which shows what was refused instead.
            EXPECT_NE(counts.mTraced.find(c.mTraced), std::string::npos) << c.mCall.mName << ": " << counts.mTraced;
        }
    }
    // A texture's address and filter modes (CUDA's texture references take them), refused before the
    // device's handler is asked: the texture stays empty.
    for (auto const& [address, filter, traced] :
         {std::tuple{4, 0, "LoadTexture: refused the address mode, whose value 4 is not one from 0 to 3"},
          std::tuple{-1, 0, "LoadTexture: refused the address mode, whose value -1"},
          std::tuple{1, 2, "LoadTexture: refused the filter mode, whose value 2 is not one from 0 to 1"}}) {
        // A capture for each case, so the text found belongs to this pair of modes.
        TraceCapture trace;
        // An empty mImpl shows that no texture object was made; LoadTexture has no result code to
        // look at.
        EXPECT_FALSE(LoadTexture(mDevice, "Motion", "inPointSrc", address, filter).mImpl) << traced;
        EXPECT_NE(trace.mText.find(traced), std::string::npos) << trace.mText;
    }
}

// The binders attach memory to a texture that kernels then read, so a texture over memory past its block
// reads outside it; the texture form of CopyBufferToImage fills a texture from memory. Neither writes to
// the memory: a row is taken where it changes what the call takes (device, memory, pitch, offset, size).
struct TextureCall {
    char const* mName;
    // A depth of 2 needs 14 rows of memory, so SweepTexture is told the number of slices.
    int mDepth; // slices of the call's height, one after the other; 0 binds through BindTexture
    qelmediatypes::PixelFormat mFormat;
    int mChannels;
    int mShortPitch; // a texel below the row, at the smallest texel that a backend reads
};

// The short pitch follows the texel: 12 * 16 = 192 bytes for floats, 12 for one channel of bytes.
// The memory behind all three has the same pitch of 256.
constexpr TextureCall kBindings[] = {
    {"BindTexture", 0, kFloats, 0, (kWidth - 1) * 16},
    {"BindTexture of one channel of bytes", 0, mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, 1,
     kWidth - 1},
    {"Bind3DTexture", 2, kFloats, 0, (kWidth - 1) * 16},
};

int Bind(Call const& inCall, TextureCall const& inBinding, Texture& ioTexture)
{
    // The offset and the pitch are handed on as the row left them; the depth comes from the
    // binding, as no row changes it.
    if (inBinding.mDepth > 0)
        return Bind3DTexture(inCall.mDevice, ioTexture, inCall.mSource, inCall.mOffset, inCall.mSourceRowBytes,
                             inCall.mWidth, inCall.mHeight, inBinding.mDepth, inBinding.mFormat, inBinding.mChannels);
    return BindTexture(inCall.mDevice, ioTexture, inCall.mSource, inCall.mOffset, inCall.mSourceRowBytes, inCall.mWidth,
                       inCall.mHeight, inBinding.mFormat, inBinding.mChannels);
}

// A pooled image of kWidth x kHeight floats as a texture's framework object.
class PooledImage : public TextureImpl {
public:
    // Keeps the pooled image alive as long as a copy of the texture exists; it goes back to the
    // pool when the last one is gone.
    explicit PooledImage(boost::shared_ptr<void> inImage) : mImage(std::move(inImage)) {}
    void* GetPlatformHandle() override { return mImage.get(); }

private:
    boost::shared_ptr<void> mImage;
};

Texture PooledTexture(DevicePtr const& inDevice)
{
    // The image has the size that the transfers use, whatever size a row asks for, so an oversized
    // copy finds a texture too small for it.
    boost::shared_ptr<void> const image = AllocateSharedDeviceImage(inDevice, kWidth, kHeight, kFloats);
    Texture texture;
    // A failed allocation is reported here and an empty texture is returned, so callers that read
    // its mImpl must check it. On DirectX the texture shares ownership with the image while
    // pointing at it as a TextureImpl; elsewhere a wrapper does both jobs.
    if (!image)
        ADD_FAILURE() << "no image";
    else if (inDevice->mFramework == kDeviceFramework_DirectX) // the pool's image is the texture's object
        texture.mImpl = boost::shared_ptr<TextureImpl>(image, static_cast<TextureImpl*>(image.get()));
    else
        texture.mImpl = boost::make_shared<PooledImage>(image);
    return texture;
}

// The texels of a pooled texture, read by each framework's own copy.
std::vector<std::uint8_t> ReadTexels(DevicePtr const& inDevice, Texture const& inTexture)
{
    // The result is packed: 208 bytes a row, 1456 in all, the same form that ImageRows gives.
    constexpr std::size_t kRowBytes = kWidth * 16;
    std::vector<std::uint8_t> texels(kRowBytes * kHeight);
    // The texture must hold an object; this reads through mImpl without a check.
    void* const handle = inTexture.mImpl->GetPlatformHandle();
    CommandQueuePtr const queue = inDevice->mDefaultCommandQueue;
    DeviceAccess const access(inDevice);
    if (inDevice->mFramework == kDeviceFramework_OpenCL) {
        auto const clQueue = static_cast<cl_command_queue>(queue->GetPlatformHandle());
        size_t const origin[3] = {0, 0, 0};
        size_t const region[3] = {kWidth, kHeight, 1};
        // CL_TRUE makes the read blocking, so the vector is filled on return; the two zeros are
        // the pitches and mean tightly packed rows.
        EXPECT_EQ(CL().clEnqueueReadImage(clQueue, static_cast<cl_mem>(handle), CL_TRUE, origin, region, 0, 0,
                                          texels.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
    } else if (inDevice->mFramework == kDeviceFramework_CUDA) {
        // The copy below goes through the driver and not through this queue, so work still queued
        // that writes the array has to finish first.
        queue->RecordEvent()->Wait();
        // Zero-initialised, so all the offsets start at the array's first texel.
        CUDA_MEMCPY3D copy{};
        copy.srcMemoryType = CU_MEMORYTYPE_ARRAY;
        copy.srcArray = static_cast<CUarray>(handle);
        copy.dstMemoryType = CU_MEMORYTYPE_HOST;
        copy.dstHost = texels.data();
        copy.dstPitch = kRowBytes;
        copy.dstHeight = kHeight;
        copy.WidthInBytes = kRowBytes;
        copy.Height = kHeight;
        // One slice, also when the array has more: of a volume the first slice is read.
        copy.Depth = 1;
        EXPECT_EQ(CUDADriverAPI.cuMemcpy3D(&copy), CUDA_SUCCESS);
    } else {
        // This path copies through a buffer with a pitch of 256, the 208 bytes of a row rounded up
        // to the multiple of 256 that Direct3D 12 wants.
        DeviceBlock const block(inDevice, 256 * kHeight);
        EXPECT_EQ(queue->CopyTextureToBuffer(handle, 0, 256, kFloats, block.Buffer(), kWidth, kHeight, 1), 0);
        std::vector<std::uint8_t> const bytes = block.Read();
        // Drops the 48 bytes of padding from each row on the way into the packed result.
        for (std::size_t y = 0; y < kHeight; ++y)
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(y * 256), kRowBytes,
                        texels.begin() + static_cast<std::ptrdiff_t>(y * kRowBytes));
    }
    return texels;
}

// The rows of a picture's first kWidth pixels.
std::vector<std::uint8_t> ImageRows(std::vector<std::uint8_t> const& inPicture, int inRowBytes)
{
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < kHeight; ++y) {
        auto const row = inPicture.begin() + static_cast<std::ptrdiff_t>(y) * inRowBytes;
        // Takes 208 bytes from the start of each row and leaves the padding, which a texture does
        // not have.
        rows.insert(rows.end(), row, row + kWidth * 16);
    }
    return rows;
}

// The OpenCL transfers: the source into a pooled image, then the image out into the destination, the
// rows on the buffer side of each.
class OpenCLRefusalSweepTest : public RefusalSweepTest {};

// The source into a pooled image of inDevice, then the image out into the destination.
Operation TransferThroughImage(DevicePtr const& inDevice)
{
    // inDevice is captured because c.mDevice is empty in one row, and the image and the wait at
    // the end need a device even then.
    return {"CopyBufferToImage, then CopyImageToBuffer", kSource | kOffset, [inDevice](Call const& c) {
                Texture const image = PooledTexture(inDevice);
                // Passes mImpl and flags, the form for transfers; the sweep over textures below
                // uses the overload that takes a Texture.
                int result = CopyBufferToImage(c.mDevice, c.mSource, c.mOffset, c.mSourceRowBytes, kFloats, image.mImpl,
                                               c.mWidth, c.mHeight, false, false);
                // After a refused first step the second is not tried, so the destination stays as
                // it was and the first refusal is the one returned.
                if (result == 0)
                    result = CopyImageToBuffer(c.mDevice, image, Out(c), c.mOffset, c.mDestinationRowBytes, kFloats,
                                               c.mWidth, c.mHeight, false, false);
                // The image goes back to its pool at once.
                inDevice->mDefaultCommandQueue->RecordEvent()->Wait();
                return result;
            }};
}

TEST_P(OpenCLRefusalSweepTest, EveryTransferDoesItsWorkOrRefusesAndWritesNothing)
{
    Operation const transfer = TransferThroughImage(mDevice);
    // Both buffers are laid out as plain float images, which the format of the two copies
    // requires.
    Counts const counts = Sweep(transfer, ShapeOf(Operations().front()));
    EXPECT_EQ(counts.mDone, 1);
    EXPECT_GT(counts.mRefused, 0);
}

// TEST_P binds a test to the fixture named in it, so this suite runs the transfer test alone and
// not those of its base class.
INSTANTIATE_TEST_SUITE_P(Frameworks, OpenCLRefusalSweepTest, ::testing::Values(kDeviceFramework_OpenCL), FrameworkName);

class TextureSweepTest : public RefusalSweepTest {
protected:
    // Every row that changes what a call into a texture takes, on memory of inSlices x kHeight rows in a
    // fresh guarded block: the memory stays as it was, and inCheck sees the result.
    void SweepTexture(char const* inName, int inSlices, int inShortPitch,
                      std::function<void(Row const&, Call const&, std::vector<std::uint8_t> const&)> const& inCheck)
    {
        // 256 bytes; the slices lie one after the other at this pitch, without a gap.
        int const rowBytes = ShapeOf(Operations().front()).mSourceRowBytes;
        std::size_t const bytes = static_cast<std::size_t>(rowBytes) * kHeight * static_cast<std::size_t>(inSlices);
        // Gathers everything that a bind or a copy into a texture reads from the Call, so that two
        // calls can be compared for a difference that matters.
        auto const takes = [](Call const& c) {
            return std::tuple{c.mDevice, c.mSource, c.mSourceRowBytes, c.mOffset, c.mWidth, c.mHeight};
        };
        for (Row const& row : Rows()) {
            // Leaves out the rows about origins, parameters, a second image and foreign memory,
            // none of which these calls have.
            if ((row.mNeeds & ~(kSource | kOffset)) != 0)
                continue;
            GuardedBlock const memory(mDevice, bytes);
            std::vector<std::uint8_t> const picture = Picture(bytes, false, 1);
            memory.WriteImage(picture);
            // Second image and destination are null with pitch 0: there is nothing else that the
            // calls could touch.
            Call const base{mDevice, memory.Image(), rowBytes, nullptr, 0, nullptr, 0};
            Call call = base;
            call.mRowBytes = rowBytes;
            call.mSourceShortPitch = inShortPitch;
            row.mChange(call);
            // Drops rows that changed the destination alone, and also those with a block of their
            // own, whose change is empty and would look like good arguments here. The good row is
            // equal to the base as well and is kept by its outcome.
            if (row.mOutcome != Outcome::kDone && takes(call) == takes(base))
                continue;
            SCOPED_TRACE(std::string(inName) + " with " + row.mName);
            // The check makes the call itself, since each test judges results in its own way; the
            // memory is compared afterwards for all of them.
            inCheck(row, call, picture);
            std::vector<std::uint8_t> const after = memory.Read();
            EXPECT_TRUE(memory.GuardsHold(after));
            EXPECT_EQ(memory.ImageOf(after), picture) << "the memory was written";
        }
    }
};

TEST_P(TextureSweepTest, EveryBindAttachesItsMemoryOrRefuses)
{
    int refused = 0;
    for (TextureCall const& binding : kBindings) {
        // Direct3D 12 binds no volume.
        if (binding.mDepth > 1 && GetParam() == kDeviceFramework_DirectX)
            continue;
        // The depth of 0 that stands for BindTexture is raised to one slice of memory.
        SweepTexture(binding.mName, std::max(binding.mDepth, 1), binding.mShortPitch,
                     [&](Row const& inRow, Call const& inCall, std::vector<std::uint8_t> const& inPicture) {
                         // A new texture for each row, so what an earlier row bound cannot be
                         // taken for this one's.
                         Texture texture = LoadTexture(mDevice, "Motion", "inPointSrc", 1, 0);
                         int result = 0;
                         {
                             // The access covers the bind and ends before ReadTexels, which takes
                             // it again.
                             DeviceAccess const access(mDevice);
                             result = Bind(inCall, binding, texture);
                         }
                         // Includes the rows of width 0 and height -1, which other operations
                         // answer with 0 and nothing done.
                         if (inRow.mOutcome != Outcome::kDone) { // no texture is made of nothing either
                             EXPECT_LT(result, 0) << "accepted";
                             ++refused;
                             return;
                         }
                         EXPECT_EQ(result, 0);
                         // A CUDA texture of two dimensions is a reference to the memory, with no object.
                         if (GetParam() == kDeviceFramework_CUDA && binding.mDepth == 0)
                             return;
                         // A failed ASSERT leaves this lambda, not the test; the sweep goes on
                         // with the next row.
                         ASSERT_TRUE(texture.mImpl) << "nothing bound";
                         // The one-channel texture is left out, as ReadTexels copies texels of 16
                         // bytes.
                         if (binding.mFormat == kFloats) { // the first slice
                             EXPECT_EQ(ReadTexels(mDevice, texture), ImageRows(inPicture, inCall.mSourceRowBytes));
                         }
                     });
    }
    EXPECT_GT(refused, 0);
}

TEST_P(TextureSweepTest, EveryCopyIntoATextureFillsItOrRefuses)
{
    int done = 0;
    SweepTexture("CopyBufferToImage into a texture", 1, (kWidth - 1) * 16,
                 [&](Row const& inRow, Call const& inCall, std::vector<std::uint8_t> const& inPicture) {
                     if (inRow.mOutcome == Outcome::kNothing) // the queue's backend decides what empty sizes do
                         return;
                     // A fresh image of 13 x 7, so a copy that did nothing would leave other
                     // texels than the picture.
                     Texture texture = PooledTexture(mDevice);
                     ASSERT_TRUE(texture.mImpl);
                     int result = 0;
                     {
                         // Held for the copy alone, because ReadTexels below takes the access
                         // itself.
                         DeviceAccess const access(mDevice);
                         result =
                             CopyBufferToImage(inCall.mDevice, inCall.mSource, inCall.mOffset, inCall.mSourceRowBytes,
                                               kFloats, texture, inCall.mWidth, inCall.mHeight, 1);
                     }
                     if (inRow.mOutcome == Outcome::kDone) {
                         EXPECT_EQ(result, 0);
                         EXPECT_EQ(ReadTexels(mDevice, texture), ImageRows(inPicture, inCall.mSourceRowBytes));
                         ++done;
                     } else {
                         EXPECT_LT(result, 0) << "accepted";
                     }
                 });
    // Guards against a sweep that skipped its good row and then passed without a single copy.
    EXPECT_EQ(done, 1);
}

// LoadDeviceMemory into a buffer that the caller holds (the image of a guarded block, or one of its own),
// or into a new one: a load that the buffer cannot hold, or from nowhere, is refused, leaves no buffer and
// writes nothing.
TEST_P(RefusalSweepTest, EveryLoadFillsItsBufferOrRefuses)
{
    // Few enough that the pool may answer with a larger block, which is why the overrun case below
    // asks for the block's true size.
    constexpr unsigned long long kBytes = 64;
    static int sHostMemory[kBytes];
    // A block of the device pool, which may be one of more bytes than asked that the pool held.
    MemoryManagerPtr const pool = mDevice->mDeviceMemoryManager;
    u64 blockBytes = 0;
    // blockBytes is written by this call and must be read after it. The deleter holds the pool, so
    // the block can go back even if the device lets go of it first, and it tests for null because
    // a shared_ptr calls its deleter for a null pointer too.
    boost::shared_ptr<void> const block(pool->Allocate(kBytes, &blockBytes, 0), [pool](void* inBlock) {
        if (inBlock)
            pool->Release(inBlock, {});
    });
    ASSERT_TRUE(block);
    std::vector<std::uint8_t> const source = Picture(kBytes, true, 4);
    enum class Into { kGuarded, kBlock, kNew };
    struct Case {
        char const* mName;
        Into mInto;
        void* mBuffer; // in place of the guarded image
        // Two cases ask for more than the 64 bytes that the source vector holds, so their refusal
        // has to come before the source is read.
        unsigned long long mBytes;
        bool mNullSource;
        bool mNoDevice;
    } const cases[] = {
        {"good arguments", Into::kGuarded, nullptr, kBytes, false, false},
        {"no device", Into::kGuarded, nullptr, kBytes, false, true},
        {"source null", Into::kGuarded, nullptr, kBytes, true, false},
        {"a byte past its block", Into::kBlock, nullptr, blockBytes + 1, false, false},
        {"in host memory", Into::kGuarded, sHostMemory, kBytes, false, false},
        {"at 0xdead0000", Into::kGuarded, kStray, kBytes, false, false},
        {"a new buffer of 2^62 bytes", Into::kNew, nullptr, 1ull << 62, false, false},
    };
    for (Case const& c : cases) {
        // Direct3D 12's queue refuses, and asserts on, a buffer that is none of its resources.
        if (c.mBuffer && GetParam() == kDeviceFramework_DirectX)
            continue;
        SCOPED_TRACE(c.mName);
        // Present in every case, also those that load elsewhere, to show that nothing landed in
        // it.
        GuardedBlock const guarded(mDevice, kBytes);
        // Left empty for kNew. The guarded block and the bad pointers get a deleter that does
        // nothing, as the load must not free what it does not own; the pooled block is shared, so
        // dropping this copy does not release it.
        boost::shared_ptr<void> buffer;
        if (c.mInto == Into::kBlock)
            buffer = block;
        else if (c.mInto == Into::kGuarded)
            buffer = boost::shared_ptr<void>(c.mBuffer ? c.mBuffer : guarded.Image(), [](void*) {});
        int result = 0;
        {
            DeviceAccess const access(mDevice);
            // The access is taken on the real device even in the case that passes none. The
            // function at the end is what the load may allocate with when buffer is empty.
            result = LoadDeviceMemory(c.mNoDevice ? DevicePtr{} : mDevice, buffer,
                                      c.mNullSource ? nullptr : source.data(), c.mBytes, qelcore::utility::Guid{},
                                      [](DevicePtr const& inDevice, unsigned long long inBytes) {
                                          return AllocateSharedDeviceMemory(inDevice, inBytes, 0);
                                      });
        }
        std::vector<std::uint8_t> const after = guarded.Read();
        EXPECT_TRUE(guarded.GuardsHold(after));
        // The good case is known by its place, so it has to stay first in the table.
        if (&c == &cases[0]) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(guarded.ImageOf(after), source);
            continue;
        }
        EXPECT_LT(result, 0) << "accepted";
        // The load clears the caller's pointer on a refusal, so that no half-filled buffer is used
        // later.
        EXPECT_FALSE(buffer) << "a buffer is left";
        // The image still shows the fill of a fresh guarded block, in each of its 64 bytes.
        EXPECT_EQ(guarded.ImageOf(after), std::vector<std::uint8_t>(kBytes, GuardedBlock::kMarker));
    }
    boost::shared_ptr<void> host;
    DeviceAccess const access(mDevice);
    // Out of memory has to be found before the fill function is called; being called is a failure
    // in itself.
    EXPECT_EQ(
        LoadHostMemory(mDevice, [](void*, unsigned long long) { ADD_FAILURE() << "filled"; }, host, 1ull << 62, {}),
        kResult_OutOfMemory);
    EXPECT_FALSE(host);
}

// Sizes at 2^64: a size that no memory holds, and sizes whose rounding to an allocation's alignment
// wraps, are refused with out of memory at every layer (the pools, the shared blocks, the staging block,
// memory loading) and leave nothing; what fits is allocated afterwards.
TEST_P(RefusalSweepTest, SizesAt2To64AreOutOfMemoryAtEveryLayer)
{
    static std::uint8_t const sSource[64] = {};
    // Held to the end of the test, over all the allocations.
    DeviceAccess const access(mDevice);
    // The last two lie just below 2^64, where rounding up wraps: 2^64 - 255 to a multiple of 256
    // gives 0, as does 2^64 - 65535 to one of 65536. An allocator that checked the rounded size
    // would see a request for nothing.
    for (u64 const bytes : {kAllBytes, u64{1} << 63, kAllBytes - 254, kAllBytes - 65534}) {
        SCOPED_TRACE(bytes);
        for (MemoryManagerPtr const& pool : {mDevice->mDeviceMemoryManager, mDevice->mHostMemoryManager}) {
            // An arbitrary start value that no allocation here would report; it must still be
            // there after the failure.
            u64 size = 7;
            EXPECT_EQ(pool->Allocate(bytes, &size, 0), nullptr);
            EXPECT_EQ(size, 7u) << "a size written for no block";
        }
        EXPECT_FALSE(AllocateSharedDeviceMemory(mDevice, bytes, 0));
        EXPECT_FALSE(AllocateSharedHostMemory(mDevice, bytes, 0));
        {
            // Construction does not report the failure; the null pointer and the result of Map do.
            // The braces end the staging block before the next layer is tried.
            ScopedRecordedHostMemory staging(mDevice, bytes, 0);
            EXPECT_EQ(staging.mHostMemory, nullptr);
            EXPECT_EQ(staging.Map(), kResult_OutOfMemory);
        }
        boost::shared_ptr<void> buffer;
        // The source has 64 bytes and the size is vastly larger, so the load must fail at the
        // allocation and not reach the copy.
        EXPECT_EQ(LoadDeviceMemory(mDevice, buffer, sSource, bytes, qelcore::utility::Guid{},
                                   [](DevicePtr const& inDevice, unsigned long long inBytes) {
                                       return AllocateSharedDeviceMemory(inDevice, inBytes, 0);
                                   }),
                  kResult_OutOfMemory);
        EXPECT_FALSE(buffer);
        boost::shared_ptr<void> host;
        EXPECT_EQ(
            LoadHostMemory(mDevice, [](void*, unsigned long long) { ADD_FAILURE() << "filled"; }, host, bytes, {}),
            kResult_OutOfMemory);
        EXPECT_FALSE(host);
    }
    // Shows that the failed requests left the pools in working order, with no size booked for
    // them.
    EXPECT_TRUE(AllocateSharedDeviceMemory(mDevice, 64, 0)) << "what fits is refused after them";
    EXPECT_TRUE(AllocateSharedHostMemory(mDevice, 64, 0)) << "what fits is refused after them";
}

INSTANTIATE_TEST_SUITE_P(Frameworks, TextureSweepTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

INSTANTIATE_TEST_SUITE_P(Frameworks, RefusalSweepTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

// Another device's memory: the calls run on the framework's second device and are handed blocks of its
// first, each refused with one trace line while neither device's memory is written.
class OtherDeviceSweepTest : public RefusalSweepTest {
protected:
    void SetUp() override
    {
        // The base has to run first, as it provides mDevice. That device then becomes the foreign
        // one and the second takes its place, so Sweep calls on the second and hands over memory
        // of the first.
        RefusalSweepTest::SetUp();
        mForeignDevice = mDevice;
        mDevice = SecondDeviceOfFramework(GetParam());
        ASSERT_TRUE(mDevice);
    }
};

TEST_P(OtherDeviceSweepTest, EveryCallRefusesMemoryOfAnotherDevice)
{
    // Built inside the test, after SetUp, so the transfer below captures the second device and
    // takes its pooled image from there.
    std::vector<std::pair<Operation, Shape>> calls;
    for (Operation const& operation : Operations())
        calls.emplace_back(operation, ShapeOf(operation));
    for (Conversion const& conversion : kConversions)
        calls.emplace_back(OperationOf(conversion), ShapeOf(conversion));
    if (GetParam() == kDeviceFramework_OpenCL)
        calls.emplace_back(TransferThroughImage(mDevice), ShapeOf(Operations().front()));
    for (auto const& [operation, shape] : calls) {
        Counts const counts = Sweep(operation, shape);
        // The good row must pass on the second device as well; without it, a device that refused
        // everything would look right.
        EXPECT_EQ(counts.mDone, 1) << operation.mName;
        EXPECT_GT(counts.mRefused, 0) << operation.mName;
    }
}

// The binders, the copy into a texture and the device load, each handed memory of the first device.
TEST_P(OtherDeviceSweepTest, EveryBindCopyAndLoadRefusesMemoryOfAnotherDevice)
{
    int const rowBytes = ShapeOf(Operations().front()).mSourceRowBytes;
    // Two slices, 3584 bytes, so that the volume bind finds enough memory and can object to
    // nothing but its owner.
    std::size_t const bytes = static_cast<std::size_t>(rowBytes) * kHeight * 2;
    std::vector<std::uint8_t> const source = Picture(bytes, true, 5);
    struct Case {
        char const* mName;
        std::function<int(void*)> mRun;
    };
    // The lambdas capture by reference and are used in this function alone. All arguments but the
    // memory are good and belong to the second device.
    std::vector<Case> const cases = {
        {"BindTexture",
         [&](void* inMemory) {
             Texture texture = LoadTexture(mDevice, "Motion", "inPointSrc", 1, 0);
             return BindTexture(mDevice, texture, inMemory, 0, rowBytes, kWidth, kHeight, kFloats, 0);
         }},
        {"Bind3DTexture",
         [&](void* inMemory) {
             Texture texture = LoadTexture(mDevice, "Motion", "inPointSrc", 1, 0);
             return Bind3DTexture(mDevice, texture, inMemory, 0, rowBytes, kWidth, kHeight, 2, kFloats, 0);
         }},
        {"CopyBufferToImage into a texture",
         [&](void* inMemory) {
             Texture texture = PooledTexture(mDevice);
             return CopyBufferToImage(mDevice, inMemory, 0, rowBytes, kFloats, texture, kWidth, kHeight, 1);
         }},
        {"LoadDeviceMemory",
         [&](void* inMemory) {
             // The deleter does nothing: the foreign block owns the memory, and the refused load
             // drops this pointer.
             boost::shared_ptr<void> buffer(inMemory, [](void*) {});
             return LoadDeviceMemory(mDevice, buffer, source.data(), bytes, qelcore::utility::Guid{},
                                     [](DevicePtr const& inDevice, unsigned long long inBytes) {
                                         return AllocateSharedDeviceMemory(inDevice, inBytes, 0);
                                     });
         }},
    };
    for (Case const& c : cases) {
        // Direct3D 12 binds no volume.
        if (c.mName == std::string("Bind3DTexture") && GetParam() == kDeviceFramework_DirectX)
            continue;
        SCOPED_TRACE(c.mName);
        GuardedBlock const foreign(mForeignDevice, bytes);
        std::vector<std::uint8_t> const picture = Picture(bytes, false, 4);
        foreign.WriteImage(picture);
        int result = 0;
        // Declared outside the braces, so it is still readable below. It covers the making of the
        // texture too, which therefore must not trace a refusal.
        TraceCapture const trace;
        {
            DeviceAccess const access(mDevice);
            // The case gets the block's image as it is, at offset zero and with a valid pitch.
            result = c.mRun(foreign.Image());
        }
        EXPECT_LT(result, 0) << "accepted";
        EXPECT_TRUE(TracesOneRefusal(trace.mText, GetParam() == kDeviceFramework_OpenCL ? "no buffer of the device"
                                                                                        : "memory of another device"));
        std::vector<std::uint8_t> const after = foreign.Read();
        EXPECT_TRUE(foreign.GuardsHold(after));
        EXPECT_EQ(foreign.ImageOf(after), picture) << "another device's block was written";
    }
}

INSTANTIATE_TEST_SUITE_P(Frameworks, OtherDeviceSweepTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

// Copies within one block, between rectangles a few bytes, rows or pixels apart: overlapping ones are
// refused, one copied onto itself does nothing, and those that share no byte are copied, also where one
// lies in the other's row padding or starts at the byte after its last pixel. Where a pointer is an
// address (CUDA) the copies are also handed two pointers into the block.
TEST_P(RefusalSweepTest, CopiesWithinOneBlockRefuseOverlapAndCopyWhatIsApart)
{
    // 256 bytes, so one row down is an offset of 256 and one pixel to the right is 16.
    constexpr int kPitch = (kWidth + kPaddingPixels) * 16;
    // 6 * 256 + 208 = 1744. A copy starting there lies in the last row's padding at first, then
    // beyond the image; its rows never meet the other image's.
    constexpr int kLastByte = (kHeight - 1) * kPitch + kWidth * 16; // after the last pixel of a whole image
    // Room for three images, so that a source starting at 1744 still ends inside the block, at
    // 3488.
    constexpr std::size_t kBytes = static_cast<std::size_t>(kPitch) * kHeight * 3;
    enum class Copy { kMemcpy, kWithOffsets, kRect };
    struct Case {
        char const* mName;
        Copy mCopy;
        // For a start of 1728 the source's first pixel is the destination's last: 16 shared bytes
        // are an overlap.
        int mSourceStart; // bytes from the block's image, as pointers where they are addresses, else as offsets
        int mDestinationStart;
        // Added to the start: a source 16 bytes in at {0, 0} and a destination at {1, 0} both
        // begin at byte 16 and are thus one region, which does nothing.
        std::array<int, 2> mSourceAt; // pixels, for the rectangle copy
        std::array<int, 2> mDestinationAt;
        int mWidth;
        int mHeight;
        // Overlap is decided row by row. Images of 3 pixels starting at 0 and 208 take bytes 0 to
        // 48 and 208 to 256 of each row and are apart, though their whole ranges interleave;
        // starting at 0 and 32 they share 32 to 48.
        Outcome mOutcome;
    } const cases[] = {
        {"source 16 bytes after the destination", Copy::kMemcpy, 16, 0, {}, {}, kWidth, kHeight, Outcome::kRefused},
        {"source 16 bytes before the destination",
         Copy::kWithOffsets,
         0,
         16,
         {},
         {},
         kWidth,
         kHeight,
         Outcome::kRefused},
        {"source a row below the destination",
         Copy::kWithOffsets,
         kPitch,
         0,
         {},
         {},
         kWidth,
         kHeight,
         Outcome::kRefused},
        {"source from the last pixel of the destination",
         Copy::kWithOffsets,
         kLastByte - 16,
         0,
         {},
         {},
         kWidth,
         kHeight,
         Outcome::kRefused},
        {"source at the byte after the destination",
         Copy::kWithOffsets,
         kLastByte,
         0,
         {},
         {},
         kWidth,
         kHeight,
         Outcome::kDone},
        {"narrow images side by side in each row",
         Copy::kWithOffsets,
         kWidth * 16,
         0,
         {},
         {},
         kPaddingPixels,
         kHeight,
         Outcome::kDone},
        {"narrow images sharing a column",
         Copy::kWithOffsets,
         32,
         0,
         {},
         {},
         kPaddingPixels,
         kHeight,
         Outcome::kRefused},
        {"the same region", Copy::kWithOffsets, 32, 32, {}, {}, kWidth, kHeight, Outcome::kNothing},
        {"rectangle a pixel to the right", Copy::kRect, 0, 0, {1, 0}, {0, 0}, kWidth - 1, kHeight, Outcome::kRefused},
        {"rectangle a row down", Copy::kRect, 0, 0, {0, 0}, {0, 1}, kWidth, kHeight - 1, Outcome::kRefused},
        {"rectangle beside its source", Copy::kRect, 0, 0, {0, 0}, {6, 2}, 6, 4, Outcome::kDone},
        {"rectangle onto itself", Copy::kRect, 0, 0, {2, 1}, {2, 1}, 4, 4, Outcome::kNothing},
        {"rectangle source 16 bytes after the destination",
         Copy::kRect,
         16,
         0,
         {},
         {},
         kWidth - 1,
         kHeight,
         Outcome::kRefused},
        {"rectangle source 16 bytes after, onto itself", Copy::kRect, 16, 0, {0, 0}, {1, 0}, 4, 4, Outcome::kNothing},
    };
    // On CUDA an image is an address that can be added to; on the others it is a handle, where a
    // sum would name nothing.
    bool const addresses = GetParam() == kDeviceFramework_CUDA;
    for (Case const& c : cases) {
        // Without offsets, starts apart in one buffer need pointers that are addresses.
        bool const pointers = c.mCopy == Copy::kMemcpy || c.mCopy == Copy::kRect;
        // The rectangle cases with both starts at 0 run on every framework, since their distance
        // lies in the pixel origins.
        if (!addresses && pointers && c.mSourceStart != c.mDestinationStart)
            continue;
        SCOPED_TRACE(c.mName);
        GuardedBlock const block(mDevice, kBytes);
        std::vector<std::uint8_t> const picture = Picture(kBytes, false, 6);
        block.WriteImage(picture);
        auto* const image = static_cast<std::uint8_t*>(block.Image());
        // The start is added for CUDA's pointer cases alone; the offset copy always gets the plain
        // image and its starts as arguments.
        void const* const source = pointers && addresses ? image + c.mSourceStart : image;
        void* const destination = pointers && addresses ? image + c.mDestinationStart : image;
        int result = 0;
        {
            DeviceAccess const access(mDevice);
            // The offset copy is given the same buffer twice, so it has to compare the offsets,
            // not the pointers, to find an overlap.
            if (c.mCopy == Copy::kMemcpy)
                result = FastDeviceMemcpy2D(mDevice, source, kPitch, destination, kPitch, kFloats, c.mWidth, c.mHeight);
            else if (c.mCopy == Copy::kWithOffsets)
                result = FastDeviceMemcpy2DWithOffsets(mDevice, image, kPitch, c.mSourceStart, image, kPitch,
                                                       c.mDestinationStart, kFloats, c.mWidth, c.mHeight);
            else
                result = DeviceCopyRect(mDevice, source, kPitch, destination, kPitch, kFloats, c.mSourceAt[0],
                                        c.mSourceAt[1], c.mDestinationAt[0], c.mDestinationAt[1], c.mWidth, c.mHeight);
        }
        // What the copy should leave, worked out on the host.
        std::vector<std::uint8_t> expected = picture;
        if (c.mOutcome == Outcome::kDone)
            for (int y = 0; y < c.mHeight; ++y) {
                // The first byte of row y in one region. For the rectangle at {6, 2}, row 0 starts
                // at 2 * 256 + 6 * 16 = 608.
                auto const at = [&](int inStart, std::array<int, 2> inAt) {
                    return static_cast<std::ptrdiff_t>(inStart + (inAt[1] + y) * kPitch + inAt[0] * 16);
                };
                // Reads from picture and writes to expected, so the order of the rows cannot
                // matter.
                std::copy_n(picture.begin() + at(c.mSourceStart, c.mSourceAt), c.mWidth * 16,
                            expected.begin() + at(c.mDestinationStart, c.mDestinationAt));
            }
        // Asks for this code exactly, where the sweeps accept any negative result.
        if (c.mOutcome == Outcome::kRefused)
            EXPECT_EQ(result, kResult_Failure);
        else
            EXPECT_EQ(result, 0);
        std::vector<std::uint8_t> const after = block.Read();
        EXPECT_TRUE(block.GuardsHold(after));
        // Compares all three images' worth of bytes, so padding and everything beside the copied
        // rows must be unchanged too.
        EXPECT_EQ(block.ImageOf(after), expected);
    }
    if (GetParam() != kDeviceFramework_OpenCL)
        return;
    // On OpenCL a second buffer over the block's bytes is a sub-buffer, which no pool made: a copy between
    // it and its block is refused like any buffer the device's pools do not know.
    GuardedBlock const block(mDevice, kBytes);
    std::vector<std::uint8_t> const picture = Picture(kBytes, false, 7);
    block.WriteImage(picture);
    // Starts a row into the block and runs to its end, 5120 bytes. OpenCL demands that the origin
    // fit the device's base address alignment; otherwise the creation fails and the ASSERT below
    // ends the test.
    cl_buffer_region const region{kPitch, kBytes - kPitch};
    cl_int error = CL_SUCCESS;
    cl_mem const below = CL().clCreateSubBuffer(static_cast<cl_mem>(block.Image()), CL_MEM_READ_WRITE,
                                                CL_BUFFER_CREATE_TYPE_REGION, &region, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    {
        // Declared before the access and read while both are alive; the braces end them before the
        // block is read back.
        TraceCapture const trace;
        DeviceAccess const access(mDevice);
        // The handles differ although the bytes overlap, so comparing handles would not reveal it;
        // the refusal comes from the source being unknown to the device.
        EXPECT_EQ(FastDeviceMemcpy2D(mDevice, below, kPitch, block.Image(), kPitch, kFloats, kWidth, kHeight),
                  kResult_Failure);
        EXPECT_TRUE(TracesOneRefusal(trace.mText, "which is no buffer of the device"));
    }
    std::vector<std::uint8_t> const after = block.Read();
    EXPECT_TRUE(block.GuardsHold(after));
    EXPECT_EQ(block.ImageOf(after), picture);
    // Released by hand, as no pool owns it, after the last call that uses it and before the block
    // it lies in goes out of scope.
    CL().clReleaseMemObject(below);
}

} // namespace
} // namespace KR::Testing
