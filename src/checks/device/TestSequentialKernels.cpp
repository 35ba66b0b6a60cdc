// Launches queued back to back on the default queue run in order, each seeing all of the one before:
// one kernel ping-pongs between two buffers, multiplying and adding in turn, so that a reordered, early or
// lost launch changes the result.

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckHarness.h"
#include "checks/harness/CheckImage.h"

#include "core/queue/LaunchKernel.h"
#include "image/frame/KernelCache.h"

#include <Korrin/MemoryLoading.h>
#include <Korrin/SharedMemory.h>

#include <qelcore/Utility.h>

#include <sstream>
#include <tuple>
#include <utility>

namespace KR::Test {
namespace {

using ImageSize = std::tuple<unsigned int, unsigned int>;
using SequentialParam = std::tuple<DeviceFramework, ImageSize, unsigned int>;

// One size: 16 x 16 pixels of 16 bytes, so each buffer holds 4096 bytes.
constexpr ImageSize kSizes[] = {{16, 16}};
// These counts are odd, so each case ends in the second buffer; the choice of result buffer after
// the loop also covers even counts.
constexpr unsigned int kLaunchCounts[] = {1, 5, 25};
// With these values the expected pixel runs 33, 66, 68, 136, 138, 276 over five launches. Two
// launches turn v into 2v + 2, so 25 launches end at 286716, still below 2^24 and therefore exact
// in a float.
constexpr float kStartValue = 33.0f;
constexpr float kIncrement = 2.0f;

// Gives "<framework>_16_16_5" for five launches. GoogleTest needs a distinct name for each case,
// so every parameter that varies must appear in it.
std::string SequentialName(::testing::TestParamInfo<SequentialParam> const& inInfo)
{
    auto const& [framework, size, count] = inInfo.param;
    std::ostringstream name;
    name << FrameworkName(framework) << "_" << std::get<0>(size) << "_" << std::get<1>(size) << "_" << count;
    return name.str();
}

// inCount is in pixels, not bytes: the buffer must have room for 16 * inCount bytes.
void FillFloat4(void* outPixels, u32 inCount, float inValue)
{
    auto const pixels = static_cast<float4*>(outPixels);
    for (u32 i = 0; i < inCount; ++i)
        pixels[i] = {inValue, inValue, inValue, inValue};
}

} // namespace

class TestSequentialKernels : public ParamTestBase<SequentialParam> {};

TEST_P(TestSequentialKernels, IncrementByOne)
{
    auto const [framework, size, count] = GetParam();
    auto const [width, height] = size;
    DevicePtr const device = GetPrimaryDevice(framework);
    if (!device)
        GTEST_SKIP() << "Skipped";
    ScopedExclusiveDeviceAccess const access(device);

    u32 const bytes = width * height * 16;
    boost::shared_ptr<void> const inputSystemMemoryPtr = AllocateCPUBuffer(bytes);
    ASSERT_TRUE(inputSystemMemoryPtr);
    FillFloat4(inputSystemMemoryPtr.get(), width * height, kStartValue);
    boost::shared_ptr<void> deviceMemoryPtr1;
    int const loadRes = LoadDeviceMemory(device, deviceMemoryPtr1, inputSystemMemoryPtr.get(), bytes,
                                         qelcore::utility::Guid{}, &DeviceBufferAllocator);
    ASSERT_TRUE(qelcore::ResultSucceeded(loadRes));
    WaitForQueue(device);
    ASSERT_TRUE(deviceMemoryPtr1);
    boost::shared_ptr<void> const deviceMemoryPtr2 = AllocateSharedDeviceMemory(device, bytes, 0);
    ASSERT_TRUE(deviceMemoryPtr2);

    CheckGrid const grid = GridFor(device, width, height);
    // Static, so the cases share one cache; the lookup passes the device of the current case each
    // time.
    static KernelCache sKernel{"TestSequentialKernels", "AlternativeAddandMul"};
    float expected = kStartValue;
    void* source = deviceMemoryPtr1.get();
    void* destination = deviceMemoryPtr2.get();
    for (unsigned int i = 0; i < count; ++i) {
        void* const kernel = sKernel.Find(device);
        // The host follows the same steps as the launches: an even i doubles, an odd i adds. The
        // kernel receives i and kIncrement as arguments.
        expected = i % 2 == 1 ? expected + kIncrement : expected + expected;
        // Starts as a failure, so that a missing kernel stops the test at the assertion below
        // without being launched.
        int launchRes = kResult_Failure;
        if (kernel)
            launchRes = LaunchKernel(device, kernel, nullptr, grid.mGroups, grid.mLocal, source, destination,
                                     static_cast<int>(i), kIncrement, static_cast<int>(width), static_cast<int>(width),
                                     static_cast<int>(height));
        ASSERT_TRUE(qelcore::ResultSucceeded(launchRes));
        // What this launch writes is what the next one reads. Nothing waits inside the loop, so
        // only the order of the queue keeps a launch from reading unfinished pixels.
        std::swap(source, destination);
    }
    WaitForQueue(device);

    // The first launch writes the second buffer and each swap alternates the target: five launches
    // write 2, 1, 2, 1, 2. Changing the initial source and destination means changing this choice
    // too.
    boost::shared_ptr<void> const result = count % 2 == 1 ? deviceMemoryPtr2 : deviceMemoryPtr1;
    boost::shared_ptr<void> const readBackSystemMemoryPtr = ReadbackDeviceBuffer(device, result, bytes);
    ASSERT_TRUE(readBackSystemMemoryPtr);
    boost::shared_ptr<void> const systemMemoryPtr = AllocateCPUBuffer(bytes);
    ASSERT_TRUE(systemMemoryPtr);
    FillFloat4(systemMemoryPtr.get(), width * height, expected);
    auto const foundError = FindFirstFloat4Error(systemMemoryPtr.get(), readBackSystemMemoryPtr.get(), width, height);
    ASSERT_TRUE(!foundError) << ErrorPosition{foundError ? foundError->mX : 0, foundError ? foundError->mY : 0};
}

// One size and three counts make three cases per framework.
INSTANTIATE_TEST_SUITE_P(Korrin, TestSequentialKernels,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks), ::testing::ValuesIn(kSizes),
                                            ::testing::ValuesIn(kLaunchCounts)),
                         SequentialName);

} // namespace KR::Test
