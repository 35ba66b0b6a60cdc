#pragma once
// The image arguments of an operation, described once and checked in one place before anything is
// launched. An operation that does not launch through LaunchPerPixel opens with
//
//   if (i32 const refused = CheckImages({inDevice, "Motion", inFormat, {inWidth, inHeight}},
//                                       {ImageArgument{"source", inSource, inSourceRowBytes},
//                                        ImageArgument{"destination", outDestination, inDestinationRowBytes}}))
//       return refused;
//
// A refusal is traced in one line that names the operation and the argument; nothing is written.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

#include <array>
#include <initializer_list>
#include <optional>

namespace KR {

// One buffer of pixels as the caller gave it. The pixels touched are mSize (the frame's size unless
// given) from mOrigin, in mFormat (the frame's unless given) or mPixelBytes to a pixel where that is not
// 0; mOffset bytes lie between mData and pixel (0, 0). The whole of them, last row included, must lie inside the device
// block that holds mData. An image that is more than its rows (the planes of a 4:2:0 picture) gives the
// bytes it spans from mData in mEnd (-1 when they overflow).
struct ImageArgument {
    char const* mName;
    void const* mData;
    int mRowBytes;
    std::array<int, 2> mOrigin{0, 0};
    i64 mOffset = 0;
    std::optional<std::array<int, 2>> mSize{};
    std::optional<qelmediatypes::PixelFormat> mFormat{};
    int mPixelBytes = 0;
    i64 mEnd = 0;
};

// What the images of one call share.
struct OperationFrame {
    DevicePtr const& mDevice;
    char const* mOperation;
    qelmediatypes::PixelFormat mFormat;
    std::array<int, 2> mSize;
};

// kResult_Failure for a device that is missing, not initialised, terminated or without its queue.
i32 CheckDevice(DevicePtr const& inDevice, char const* inOperation);

// The device, then each image: kResult_Failure for a null pointer, a format without a pixel size, a negative
// origin or offset, a pitch below the row's bytes, a block that does not hold every pixel (or, on OpenCL, a
// buffer that is none of the device's blocks) or memory of another device; kResult_ArgumentOverflow for a row
// or an extent beyond what a pitch or a 64-bit offset can address. The size must be at least 1 x 1.
i32 CheckImages(OperationFrame const& inFrame, std::initializer_list<ImageArgument> inImages);
// One image, the device already checked.
i32 CheckImage(OperationFrame const& inFrame, ImageArgument const& inImage);

// kResult_Failure, traced, for a parameter that is NaN or infinite where it would reach a kernel.
i32 CheckFinite(char const* inOperation, char const* inName, float inValue);
i32 CheckFinite(char const* inOperation, char const* inName, float4 const& inValue);

// kResult_Failure, traced with the value, for an enumerated parameter outside inFirst to inLast; the
// typed form for each enumeration the operations take is in Enumerations.h.
i32 CheckEnumerated(char const* inOperation, char const* inName, i64 inValue, i64 inFirst, i64 inLast);

// The bytes from mData to the end of the last pixel touched, or -1 when they overflow.
i64 ImageEnd(ImageArgument const& inImage, int inBytesPerPixel, std::array<int, 2> inSize);

} // namespace KR
