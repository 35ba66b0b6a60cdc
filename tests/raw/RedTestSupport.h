#pragma once
// What the RED route's tests share on every framework: synthetic frames of the decoder stand-in, whose
// decode is a closed formula (each 12-bit sample over 4095, blue first, alpha 1), the cases of destination,
// and a fixture that converts through the dispatcher and checks what the decoder gives back.

#include "ImageTestSupport.h"

#include <Korrin/Types.h>

#include <qelcore/RecycledMemory.h>

#include <qelmediatypes/PixelFormat.h>

#include <R3DSDK.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace KR::Testing {

// Distinct 12-bit red, green and blue samples per pixel.
std::array<int, 3> RedSamples(int inX, int inY);

// One frame: the host's block, with the decoder's header at its payload, and the samples on the device.
struct RedFrame {
    RedFrame(DevicePtr const& inDevice, int inWidth, int inHeight, bool inFlip = false,
             u32 inMagic = R3DSDK::kFrameMagic);

    // Whether the decoder has marked the host's block as converted.
    bool Converted() const;

    std::shared_ptr<qelcore::allocator::RecycledMemory> mMemory;
    DeviceBlock mSamples;
};

// The decoded frame by the closed formula, flipped vertically when asked.
std::vector<Pixel> RedExpected(int inWidth, int inHeight, bool inFlip);

struct RedCase {
    char const* mName;
    qelmediatypes::PixelFormat mDestFormat;
    int mPadding;
    bool mFlip;
};

// Packed four floats go straight to the destination; padding, a flip or another format go through the
// intermediate and the dispatcher.
extern RedCase const kRedCases[4];

// While it lives a test may terminate the library, which every test of the program shares: it starts the
// library again as the first test did, so that the tests after that one find it as they would alone.
struct LibraryStartedAgain {
    LibraryStartedAgain() = default;
    LibraryStartedAgain(LibraryStartedAgain const&) = delete;
    LibraryStartedAgain& operator=(LibraryStartedAgain const&) = delete;
    ~LibraryStartedAgain();
};

// The route on one framework, with the decoder stand-in asked for: mDevice is the framework's device.
class RedFixture : public ::testing::Test {
public: // the failure tables' steps run on the fixture
    using FailureStep = std::function<int(DeviceImage&)>;
    struct Failure {
        char const* mName;
        int mExpected;
        FailureStep mRun;
    };

    void SetUp() override;
    // Drops the decoder that the test made and empties the device's pools: the next test starts with a
    // fresh decoder and blocks of its own sizes.
    void TearDown() override;

    int Convert(RedFrame const& inFrame, DeviceImage& ioDest, int inWidth, int inHeight);
    // Waits until the decoder holds no working buffer: its asynchronous jobs have been completed. Services
    // the event poll itself, as a host thread may, so that a loaded machine only makes it slower.
    bool JobsCompleted() const;
    // Whether the decoder holds no block of the device any more.
    virtual bool NothingRecorded() const = 0;
    // Drops the device's decoder, as a purge of its memory does.
    virtual void PurgeDecoder() = 0;

    // The steps that fail on every framework: the decoder refuses the n-th call with inError; a frame with
    // another magic or wider than the destination; no frame memory; the decoder not loaded.
    FailureStep Injected(int inError);
    FailureStep ConvertBad(u32 inMagic, int inFrameWidth);
    FailureStep WithoutFrameMemory();
    FailureStep WithoutDecoder();

    DevicePtr mDevice;

protected:
    RedFixture(DeviceFramework inFramework, qelmediatypes::PixelFormat inFormat);

    // Every case, asynchronously and synchronously, at 7 x 5 and then at inSecondSize: the closed formula,
    // the padding kept, the frame marked converted, the jobs completed and every block given back.
    void CheckSyntheticFrames(std::pair<int, int> inSecondSize);
    // Each failure gives its error and everything back, and the next frame after it works.
    void CheckFailures(std::vector<Failure> const& inFailures);

private:
    DeviceFramework const mFramework;
    qelmediatypes::PixelFormat const mFormat;
};

} // namespace KR::Testing
