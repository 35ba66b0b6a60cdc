#pragma once
// What the two flavours of the decoder share: the start of the SDK, the counts, the injected failure and
// the decode of the synthetic frame.
#include <R3DSDK.h>

#include <atomic>
#include <cstdint>
#include <vector>

#define R3DSDK_EXPORT __attribute__((visibility("default")))

namespace R3DSDK::Shared {

extern std::atomic<int> sApis;
extern std::atomic<int> sJobs;
extern std::atomic<int> sBuffers;

// The frame's header when the host data holds a well-formed one, else null.
FrameHeader const* HeaderOf(void const* inRawHost);
// The bytes of the decoded image of a frame with that header (or none: 0).
std::uint64_t OutputBytes(FrameHeader const* inHeader);
// The bytes of the samples that the device data holds.
std::size_t SampleBytes(FrameHeader const& inHeader);
// Four floats per pixel, blue, green, red and 1, from three 12-bit samples (red first) per pixel.
std::vector<float> DecodeSamples(std::uint16_t const* inCodes, std::size_t inPixels);
// Whether this processing call is the one told to fail; sets the error then.
bool TakeInjectedFailure(int* outError);

} // namespace R3DSDK::Shared
