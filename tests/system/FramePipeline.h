#pragma once
// One frame through the public API, as a host renders it: a packed 8-bit BGRA frame is decoded into the
// device's float pixel, blurred, placed by Motion, composited over a background layer and encoded back
// into packed 8-bit BGRA. Every image comes from the device's pools for the one frame, and the whole frame
// runs under the device's exclusive access, uploads and read-back included.
//
// Every step's result is checked: the first failure (an allocation refused, a copy, a map or an operation
// that failed) ends the frame and is its result, and nothing is read back. The pipeline depends on no test
// framework, so that fault-injection sweeps can run it too.

#include <Korrin/Device.h>

#include <array>
#include <cstdint>
#include <vector>

namespace KR::Testing {

struct FrameSettings {
    int mWidth = 37;
    int mHeight = 21;
    // The standard deviation of the blur in both directions; 0 runs no pass (the blur copies).
    float mBlurRadius = 1.5f;
    // Motion draws the identity (one copy); otherwise the frame scaled by 0.8 and turned by 12 degrees about
    // its centre, at high quality, so that every destination pixel is written.
    bool mIdentityMotion = false;
    // The opacity of the placed frame over the background.
    float mOpacity = 0.75f;
};

// The source frame: B, G, R, A codes per pixel, rows without padding; distinct channels, alpha of at
// least 0.3.
std::vector<std::uint8_t> SourceCodes(int inWidth, int inHeight);
// The background layer's pixel (B, G, R, A), alpha of at least 0.5.
std::array<double, 4> BackgroundPixel(int inX, int inY);

struct FrameResult {
    int mResult = 0;                  // 0, or the result of the step that failed
    std::vector<std::uint8_t> mCodes; // the encoded frame as SourceCodes lays it out; empty after a failure
    bool mPaddingIntact = false;      // the encoded frame's row padding still holds its marker
};

FrameResult RunFramePipeline(DevicePtr const& inDevice, FrameSettings const& inSettings);

// The frame computed in double precision from the formats' and the operations' own definitions: codes over
// 255, a Gaussian of the premultiplied colour with transparent black around, Normal over, rounding to the
// nearest code. Motion is taken as the identity, so the settings must ask for it.
std::vector<double> ReferenceFrame(FrameSettings const& inSettings);

} // namespace KR::Testing
