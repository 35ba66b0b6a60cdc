/*
 * Prepares one pass of the device micro-benchmarks and turns measured times into rates. The
 * constructor resolves and opens the device, then sizes the profile image. The two function
 * members wrap the conversion methods so that a sampler can take them as its metric. The
 * destructor undoes this in reverse, buffers before device.
 */
#include "diagnostics/benchmarks/ProfileContext.h"

namespace KR {
namespace {

constexpr i32 kDiscreteWidth = 8192;
constexpr i32 kDiscreteHeight = 4096;
constexpr i32 kIntegratedWidth = 4096;
constexpr i32 kIntegratedHeight = 2048;
constexpr u64 kFloat4Bytes = 16;
// 10^12 as a single-precision constant, which it is not exactly.
constexpr double kFloatTera = 999999995904.0;

} // namespace

ProfileContext::ProfileContext(DeviceParameter const& inParameter)
    : mDevice(ResolveDeviceParameter(inParameter)),
      mToMegabytesPerSecond([this](double inMilliseconds) { return ToMegabytesPerSecond(inMilliseconds); }),
      mToTeraFlops([this](double inMilliseconds) { return ToTeraFlops(inMilliseconds); })
{
    // Thrown before the device is opened; since a throwing constructor runs no destructor, no
    // close happens without an open.
    if (!mDevice)
        throw tachy::ContextSkipException();
    OpenBenchmarkDevice(mDevice);
    mWidth = mDevice->mIntegrated ? kIntegratedWidth : kDiscreteWidth;
    mHeight = mDevice->mIntegrated ? kIntegratedHeight : kDiscreteHeight;
    mBytes = static_cast<u64>(static_cast<i64>(mHeight) * static_cast<i64>(mWidth)) * kFloat4Bytes;
    mMegabytes = mBytes >> 20;
}

ProfileContext::~ProfileContext()
{
    // Both functions capture this, so they are of no use once the context goes.
    mToMegabytesPerSecond = nullptr;
    mToTeraFlops = nullptr;
    // The buffers go back to the device's pools before the library may be torn down.
    mHostBuffer.reset();
    mDeviceBuffer.reset();
    CloseBenchmarkDevice(mDevice);
}

double ProfileContext::ToMegabytesPerSecond(double inMilliseconds) const
{
    // With 512 MiB, a time of 20 ms gives 512 / 0.02 = 25600.
    return static_cast<double>(mMegabytes) / (inMilliseconds / 1000.0);
}

double ProfileContext::ToTeraFlops(double inMilliseconds) const
{
    // Multiplied as floats because the product overflows i32: 8192 * 4096 * 32 * 500 is about
    // 5.37e11, which at 10 ms gives about 53.7.
    float const operations = static_cast<float>(mHeight) * static_cast<float>(mWidth) *
                             static_cast<float>(mFlopsPerIteration) * static_cast<float>(mFlopIterations);
    return static_cast<double>(operations) / (inMilliseconds / 1000.0) / kFloatTera;
}

} // namespace KR
