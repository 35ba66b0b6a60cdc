#pragma once
// The device side of the box blur: one line-wise pass of an image, and the deleter of its scratch.

#include <Korrin/BoxBlur.h>

namespace KR {

// An image on the blur's common grid: its pixel (c, r) lies at (c - mOriginX, r - mOriginY).
struct BlurImage {
    void const* mPixels;
    int mRowBytes;
    int mOriginX;
    int mOriginY;
    int mWidth;
    int mHeight;
};

// The caller's options with the radius and the flags of one direction: exactly one direction bit.
struct BoxBlurPassOptions : BoxBlurOptions {
    float mPassRadius;
    int mPassFlags;
};

// Returns a block to the device's pool with no release event, then drops the device.
void FreeDeviceMemoryDeleter(DevicePtr inDevice, void* inPointer);

// One direction from inSource to outDestination; waits for the device before it returns.
i32 FastBoxBlur1D(DevicePtr const& inDevice, BlurImage const& inSource, BlurImage const& outDestination,
                  qelmediatypes::PixelFormat inFormat, BoxBlurPassOptions const& inOptions);

} // namespace KR
