#pragma once
// What the image-operation benchmarks share: the image size, the two samplers, the parameter lists and
// names, the device images and the timed loop.
//
// A body returns at once without a device (the run has no samples), throws kResult_OutOfMemory when an
// image cannot be had, and throws the result code of any operation that fails, in preparation or
// timed, so that a failure is never reported as a timing.

#include "diagnostics/benchmarks/BenchmarkDevice.h"
#include "diagnostics/benchmarks/image/FrameworkContext.h"
#include "diagnostics/benchmarks/SampleGPU.h"
#include "diagnostics/benchmarks/SampleWallClock.h"

#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

#include <tachy/Tachy.h>

#include <boost/shared_ptr.hpp>

#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace KR::bench {

constexpr i32 kImageWidth = 4096;
constexpr i32 kImageHeight = 2048;

// Five measured iterations after one warm-up iteration, in milliseconds.
using GPUTime = SampleGPU<5, 1>;
using WallClock = tachy::SampleWallClockN<5, 1>;

// What inValue writes to a text stream: the name a parameter adds to its benchmark's.
template <class T>
std::string StreamText(T const& inValue)
{
    std::ostringstream text;
    text << inValue;
    return text.str();
}

// A copy of each prototype for every value, in prototype order and then value order, with the value
// set by inSet; the prototypes themselves are not kept. The field set last varies fastest.
template <class TParameter, class Values, class Set>
std::vector<TParameter> Vary(std::vector<TParameter> const& inPrototypes, Values const& inValues, Set const& inSet)
{
    std::vector<TParameter> parameters;
    parameters.reserve(inPrototypes.size() * std::size(inValues));
    for (TParameter const& prototype : inPrototypes)
        for (auto const& value : inValues)
            inSet(parameters.emplace_back(prototype), value);
    return parameters;
}

// Device memory for an image of inBytes; throws kResult_OutOfMemory when there is none.
boost::shared_ptr<void> AllocateImageMemory(DevicePtr const& inDevice, i64 inBytes);

// One image of kImageWidth x kImageHeight on the device; buffer is empty when it could not be had.
struct DeviceImage {
    boost::shared_ptr<void> buffer;
    u32 rowBytes = 0; // of the first plane
    qelmediatypes::PixelFormat format;
};

DeviceImage MakeDeviceImage(DevicePtr const& inDevice, qelmediatypes::PixelFormat inFormat);

// Waits for the device's queue when it goes: declared after a body's images, it keeps them until the
// work queued on them is done, also when the body throws.
class QueueDrainOnExit {
public:
    explicit QueueDrainOnExit(DevicePtr inDevice) : mDevice(std::move(inDevice)) {}
    ~QueueDrainOnExit();
    QueueDrainOnExit(QueueDrainOnExit const&) = delete;
    QueueDrainOnExit& operator=(QueueDrainOnExit const&) = delete;

private:
    DevicePtr mDevice;
};

// Runs inOperation once per iteration of the sampler, each run timed; a failed run ends the loop by
// throwing its result, after its iteration has been stopped.
template <class Operation>
void TimeIterations(tachy::ISampler& ioSampler, Operation const& inOperation)
{
    while (ioSampler.Next()) {
        auto const stop = ioSampler.Start();
        int const result = inOperation();
        stop();
        ThrowOnFailure(result);
    }
}

} // namespace KR::bench
