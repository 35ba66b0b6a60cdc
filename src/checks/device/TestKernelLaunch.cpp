// The most basic path: a kernel found by name is bound, launched over a grid, and what it wrote reads
// back unchanged. The second kind loads a constant record on the host and lets a kernel copy it out.

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckHarness.h"

#include "core/queue/LaunchKernel.h"
#include "image/frame/KernelCache.h"

#include <Korrin/MemoryLoading.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/SharedMemory.h>

#include <qelcore/Utility.h>

#include <array>
#include <cstring>
#include <sstream>
#include <tuple>

namespace KR {

// The buffer that stands in for a module's constant record where the framework has no module globals.
boost::shared_ptr<void> ConstantParamsAllocator(DevicePtr const& inDevice, unsigned long long inSize)
{
    constexpr u32 kDeviceFlags_Constant = 2;
    return AllocateSharedDeviceMemory(inDevice, inSize, kDeviceFlags_Constant);
}

namespace Test {
namespace {

enum TestKind : int {
    kTestKind_BufferWriteHardCoded = 0,
    kTestKind_CopyFromConstantMemory = 1,
};

using LaunchShape = std::tuple<unsigned int, unsigned int, TestKind>;
using LaunchParam = std::tuple<DeviceFramework, LaunchShape>;

constexpr LaunchShape kShapes[] = {{16, 16, kTestKind_BufferWriteHardCoded},
                                   {367, 229, kTestKind_BufferWriteHardCoded},
                                   {4, 1, kTestKind_CopyFromConstantMemory}};

// What BufferWriteHardCoded writes from its own constant.
constexpr float4 kHardCodedValue = {10.0f, 12.0f, 14.0f, 16.0f};

// The record of the module "TestConstantMemory": four float4 values, 64 bytes.
struct ConstantParams {
    float4 mVals[4];
};
static_assert(sizeof(ConstantParams) == 64);

// Four different entries, so that a kernel that reads the wrong entry shows.
constexpr ConstantParams kConstantRecord = {{{10.0f, 12.0f, 14.0f, 16.0f},
                                             {-1.5f, 0.25f, 3.0f, 1e6f},
                                             {7.0f, -8.0f, 0.125f, 2.5f},
                                             {0.0f, 1.0f, -0.0f, 42.0f}}};

std::string LaunchName(::testing::TestParamInfo<LaunchParam> const& inInfo)
{
    auto const& [framework, shape] = inInfo.param;
    auto const& [width, height, kind] = shape;
    std::ostringstream name;
    name << FrameworkName(framework);
    if (kind == kTestKind_BufferWriteHardCoded)
        name << "_BufferWriteHardCodedTest_" << width << "_" << height;
    else
        name << "_"
             << "ConstantMemory";
    return name.str();
}

// The device address of the record's home in the CUDA module, per device slot and context generation;
// 0 elsewhere or when the module has no such global.
unsigned long long ConstantGlobal(DevicePtr const& inDevice)
{
    struct Entry {
        u64 mGeneration = 0;
        unsigned long long mAddress = 0;
    };
    static std::array<Entry, kDeviceSlotCount> sEntries{};
    u32 const slot = DeviceSlotIndex(*inDevice);
    if (slot >= sEntries.size())
        return 0;
    Entry& entry = sEntries[slot];
    if (entry.mGeneration != inDevice->mContextGeneration) {
        entry.mGeneration = inDevice->mContextGeneration;
        entry.mAddress = GetModuleGlobal(inDevice, "TestConstantMemory", "inConstantBuffer");
    }
    return entry.mAddress;
}

} // namespace

class TestKernelLaunch : public ParamTestBase<LaunchParam> {};

TEST_P(TestKernelLaunch, Launch)
{
    auto const [framework, shape] = GetParam();
    auto const [width, height, kind] = shape;
    DevicePtr const device = GetPrimaryDevice(framework);
    if (!device)
        GTEST_SKIP() << "Skipped";
    ScopedExclusiveDeviceAccess const access(device);

    u32 const size = width * height * 16;
    boost::shared_ptr<void> const systemMemoryPtr = AllocateCPUBuffer(size);
    ASSERT_TRUE(systemMemoryPtr);
    auto const expected = static_cast<float4*>(systemMemoryPtr.get());
    for (u32 i = 0; i < width * height; ++i)
        expected[i] = kind == kTestKind_BufferWriteHardCoded ? kHardCodedValue : kConstantRecord.mVals[i % 4];

    boost::shared_ptr<void> const deviceMemoryPtr = AllocateSharedDeviceMemory(device, size, 0);
    ASSERT_TRUE(deviceMemoryPtr);
    int const markerRes = FillWithMarker(device, deviceMemoryPtr, size);
    ASSERT_TRUE(qelcore::ResultSucceeded(markerRes));
    CheckGrid const grid = GridFor(device, width, height);
    int const pitch = static_cast<int>(width);

    int launchRes = kResult_Failure;
    if (kind == kTestKind_CopyFromConstantMemory) {
        // The module's own constant global is used where the framework has one; elsewhere the record
        // goes to a buffer of its own.
        boost::shared_ptr<void> constantBuffer;
        if (unsigned long long const global = ConstantGlobal(device))
            constantBuffer = boost::shared_ptr<void>(reinterpret_cast<void*>(global), [](void*) {});
        int const result = LoadDeviceMemory(device, constantBuffer, &kConstantRecord, sizeof(kConstantRecord),
                                            qelcore::utility::Guid{}, &ConstantParamsAllocator);
        ASSERT_TRUE(qelcore::ResultSucceeded(result));
        static KernelCache sCopyKernel{"TestConstantMemory", "BufferCopyFromConstantMemory"};
        if (void* const kernel = sCopyKernel.Find(device))
            launchRes = LaunchKernel(device, kernel, nullptr, grid.mGroups, grid.mLocal, constantBuffer.get(),
                                     deviceMemoryPtr.get(), pitch, pitch, static_cast<int>(height));
    } else {
        static KernelCache sWriteKernel{__FILE__, "BufferWriteHardCoded"};
        if (void* const kernel = sWriteKernel.Find(device))
            launchRes = LaunchKernel(device, kernel, nullptr, grid.mGroups, grid.mLocal, deviceMemoryPtr.get(), pitch,
                                     pitch, static_cast<int>(height));
    }
    ASSERT_TRUE(qelcore::ResultSucceeded(launchRes));
    WaitForQueue(device);

    boost::shared_ptr<void> const readBackSystemMemoryPtr = ReadbackDeviceBuffer(device, deviceMemoryPtr, size);
    ASSERT_TRUE(readBackSystemMemoryPtr);
    bool const equality = std::memcmp(systemMemoryPtr.get(), readBackSystemMemoryPtr.get(), size) == 0;
    ASSERT_TRUE(equality);
}

INSTANTIATE_TEST_SUITE_P(Korrin, TestKernelLaunch,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks), ::testing::ValuesIn(kShapes)),
                         LaunchName);

} // namespace Test
} // namespace KR
