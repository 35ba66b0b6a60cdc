// Work-group memory of a fixed size and a barrier: each kernel stages twice its source pixel, waits for
// its group, and writes the staged value out. The image of a case has the shape of the kernel's array.

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckHarness.h"
#include "checks/harness/CheckImage.h"

#include "core/modules/KernelLookup.h"
#include "core/queue/LaunchKernel.h"

#include <Korrin/MemoryLoading.h>
#include <Korrin/SharedMemory.h>

#include <qelcore/Utility.h>

#include <sstream>
#include <tuple>

namespace KR::Test {

// One case's kernel, by its name in the module, with the width and height in pixels of the image
// it runs over.
struct KernelDim {
    char const* mKernel;
    unsigned int mX;
    unsigned int mY;
};

namespace {

using SharedMemoryParam = std::tuple<KernelDim, DeviceFramework>;

// Both shapes hold 64 pixels, once as a single row and once as a square. A shape must change
// together with the array of its kernel.
constexpr KernelDim kKernels[] = {{"SimpleRWStaticKernel", 64, 1}, {"SimpleRWStatic2DKernel", 8, 8}};

// Gives names such as "SimpleRWStatic2DKernel_8x8_<framework>".
std::string SharedMemoryName(::testing::TestParamInfo<SharedMemoryParam> const& inInfo)
{
    auto const& [kernel, framework] = inInfo.param;
    std::ostringstream name;
    name << kernel.mKernel << "_" << kernel.mX << "x" << kernel.mY << "_" << FrameworkName(framework);
    return name.str();
}

// Pixel n, counted row by row, of the source: (n, n, n, n); of the expected image: twice that.
std::function<float4()> CountingPixels(float inScale)
{
    // The counter lives inside the returned function, so each call of CountingPixels starts again
    // at pixel 0. The source and the expected image therefore each need a generator of their own.
    // At scale 2 the first three pixels hold 0, 2 and 4.
    return [inScale, n = 0.0f]() mutable {
        float4 const pixel{n * inScale, n * inScale, n * inScale, n * inScale};
        n += 1.0f;
        return pixel;
    };
}

} // namespace

class TestSharedMemory : public ParamTestBase<SharedMemoryParam> {};

TEST_P(TestSharedMemory, SharedMemory)
{
    auto const [record, framework] = GetParam();
    DevicePtr const device = GetPrimaryDevice(framework);
    if (!device)
        GTEST_SKIP() << "Skipped";
    ScopedExclusiveDeviceAccess const access(device);

    u32 const width = record.mX;
    u32 const height = record.mY;
    // Rows are packed without padding: 1024 bytes for the 64 x 1 image, 128 for the 8 x 8 one.
    u64 const rowBytes = width * 16;
    u64 size = 0;
    boost::shared_ptr<void> source;
    int allocRes = CreateSourceImage(width, height, rowBytes, CountingPixels(1.0f), size, source);
    ASSERT_TRUE(qelcore::ResultSucceeded(allocRes));
    boost::shared_ptr<void> deviceBufferPtr;
    int const loadDeviceRes =
        LoadDeviceMemory(device, deviceBufferPtr, source.get(), size, qelcore::utility::Guid{}, &DeviceBufferAllocator);
    ASSERT_TRUE(qelcore::ResultSucceeded(loadDeviceRes));
    ASSERT_TRUE(deviceBufferPtr);
    boost::shared_ptr<void> const destDeviceMemoryPtr = AllocateSharedDeviceMemory(device, size, 0);
    ASSERT_TRUE(destDeviceMemoryPtr);
    // The destination gets known contents before the launch, so that a pixel the kernel never
    // writes cannot match by way of leftovers from earlier use of the memory.
    int const markerRes = FillWithMarker(device, destDeviceMemoryPtr, size);
    ASSERT_TRUE(qelcore::ResultSucceeded(markerRes));

    CheckGrid const grid = GridFor(device, width, height);
    // Looked up by name in each case, as the kernel is itself a test parameter; a static cache
    // bound to one kernel name would not fit here.
    void* const kernel = GetKernelFromModule(device, "TestSharedMemory", record.mKernel);
    ASSERT_TRUE(kernel) << " No Kernel found";
    int const launchRes = LaunchKernel(device, kernel, nullptr, grid.mGroups, grid.mLocal, deviceBufferPtr.get(),
                                       destDeviceMemoryPtr.get(), static_cast<int>(width), static_cast<int>(width),
                                       static_cast<int>(height));
    ASSERT_TRUE(qelcore::ResultSucceeded(launchRes));
    // The launch is only queued until this wait; the destination is read back after it.
    WaitForQueue(device);

    boost::shared_ptr<void> const readBackSystemMemoryPtr = ReadbackDeviceBuffer(device, destDeviceMemoryPtr, size);
    ASSERT_TRUE(readBackSystemMemoryPtr);
    boost::shared_ptr<void> expected;
    // The expected image comes from the host alone: same shape and pitch as the source, with the
    // scale doubled. Pixel (3, 2) of the 8 x 8 case has count 19, so it must read 38 in all four
    // components.
    allocRes = CreateSourceImage(width, height, rowBytes, CountingPixels(2.0f), size, expected);
    ASSERT_TRUE(qelcore::ResultSucceeded(allocRes));
    auto const foundError = FindFirstFloat4Error(readBackSystemMemoryPtr.get(), expected.get(), width, height);
    ASSERT_TRUE(!foundError) << ErrorPosition{foundError ? foundError->mX : 0, foundError ? foundError->mY : 0};
}

// Two kernels make two cases per framework.
INSTANTIATE_TEST_SUITE_P(Korrin, TestSharedMemory,
                         ::testing::Combine(::testing::ValuesIn(kKernels), ::testing::ValuesIn(kCheckFrameworks)),
                         SharedMemoryName);

} // namespace KR::Test
