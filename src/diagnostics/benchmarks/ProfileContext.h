#pragma once
// The context of the device micro-benchmarks: the device, held for the whole pass, and the two profile
// buffers that the bodies hand on from one benchmark to the next (the allocation benchmarks make them,
// the free benchmarks drop them), so the order of the benchmarks matters.

#include "diagnostics/benchmarks/BenchmarkDevice.h"

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <tachy/Tachy.h>

#include <boost/shared_ptr.hpp>

#include <functional>

namespace KR {

class ProfileContext : public tachy::IContext<DeviceParameter> {
public:
    // Throws tachy::ContextSkipException when the parameter names no device.
    explicit ProfileContext(DeviceParameter const& inParameter);
    ~ProfileContext() override;
    ProfileContext(ProfileContext const&) = delete;
    ProfileContext& operator=(ProfileContext const&) = delete;

    // Metrics of a time in milliseconds: the buffer's whole MiB per second, and the flop kernel's
    // operations in units of 10^12 (as a float constant) per second.
    double ToMegabytesPerSecond(double inMilliseconds) const;
    double ToTeraFlops(double inMilliseconds) const;

    DevicePtr mDevice;
    boost::shared_ptr<void> mDeviceBuffer;
    boost::shared_ptr<void> mHostBuffer;
    // The profile image of float4 pixels: 8192 x 4096 (512 MiB), or 4096 x 2048 (128 MiB) on an
    // integrated device.
    i32 mWidth = 1;
    i32 mHeight = 1;
    u64 mBytes = 1024;
    u64 mMegabytes = 0;
    bool mBuffersInitialized = false; // the host buffer has been filled
    std::function<double(double)> mToMegabytesPerSecond;
    i32 mFlopIterations = 500;
    i32 mFlopsPerIteration = 32;
    std::function<double(double)> mToTeraFlops;
};

} // namespace KR
