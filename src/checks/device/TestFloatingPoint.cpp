// The kernels' floating-point functions against the host's: for each of 17 operations the kernel applies
// the device function to every group of inputs, and each result must be within 2^-15 of the host's
// (relative above 1, absolute below).

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckHarness.h"

#include "core/queue/LaunchKernel.h"
#include "image/frame/KernelCache.h"

#include <Korrin/MemoryLoading.h>
#include <Korrin/SharedMemory.h>

#include <qelcore/Utility.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace KR::Test {

// One row of the table, and the second test parameter. The inputs of all groups lie end to end in
// mInputs, and mReference computes the host's answer for the group whose index it is given.
struct Operation {
    char const* mName;
    // Passed to the kernel as it stands, so a row's position does not matter: cosf with 6 comes
    // before sinf with 5.
    i32 mTest; // the kernel's FpTest selector
    float (*mReference)(size_t, std::vector<float> const&);
    std::vector<float> mInputs;
    // Must equal the Count that the row's mReference uses with Input, or host and kernel would
    // group the inputs differently.
    u64 mInputsPerTest;
};

namespace {

constexpr float kFPEpsilon = 1.0f / 32768.0f;
// The margin of the four comparison operations. Their inputs lie on both sides of it, with
// differences of about 7e-6 and 9e-6.
constexpr float kComparisonEpsilon = 8e-6f;

template <int Count>
float Input(std::vector<float> const& inInputs, size_t inTest, int inIndex)
{
    // For Power, group 3 with Count 2 reads elements 6 and 7, which are 60 and -2, so the
    // reference is 1/3600.
    return inInputs[inTest * Count + static_cast<size_t>(inIndex)];
}

// The operations in the kernel's FpTest order of their selectors.
Operation const kOperations[] = {
    {"Power",
     0,
     [](size_t i, auto const& v) { return std::pow(Input<2>(v, i, 0), Input<2>(v, i, 1)); },
     {0, 10, 1, 42, 1.5f, 10.5f, 60, -2},
     2},
    {"fdividef",
     1,
     [](size_t i, auto const& v) { return Input<2>(v, i, 0) / Input<2>(v, i, 1); },
     {0.0001f, 10, -20, 42, 1.5f, -10.5f, 600000000, 3.3f},
     2},
    {"fabsf",
     2,
     [](size_t i, auto const& v) { return std::fabs(Input<1>(v, i, 0)); },
     {0, -1e-05f, 2e-05f, -10000000000.0f, 987654336.0f},
     1},
    {"rsqrtf",
     3,
     [](size_t i, auto const& v) { return 1.0f / std::sqrt(Input<1>(v, i, 0)); },
     {0.001f, 0.14285715f, 2, 8675.309f, 987654336.0f},
     1},
    {"sqrtf",
     4,
     [](size_t i, auto const& v) { return std::sqrt(Input<1>(v, i, 0)); },
     {0, 1e-05f, 0.14285715f, 2, 8675.309f, 987654336.0f},
     1},
    {"cosf",
     6,
     [](size_t i, auto const& v) { return std::cos(Input<1>(v, i, 0)); },
     {0, 0.2617994f, 0.5235988f, 0.7853982f, 1.0471976f, 1.5707964f, 3.1415927f, 3.6651917f, 4.712389f, 34.55752f},
     1},
    {"sinf",
     5,
     [](size_t i, auto const& v) { return std::sin(Input<1>(v, i, 0)); },
     {0, 0.2617994f, 0.5235988f, 0.7853982f, 1.0471976f, 1.5707964f, 3.1415927f, 3.6651917f, 4.712389f, 34.55752f},
     1},
    {"atan2f",
     7,
     [](size_t i, auto const& v) { return std::atan2(Input<2>(v, i, 0), Input<2>(v, i, 1)); },
     {0, 12, 1, 12, 2, 200, -45, 21.9f},
     2},
    {"log10f", 8, [](size_t i, auto const& v) { return std::log10(Input<1>(v, i, 0)); }, {0.02f, 0.6f, 24, 1200}, 1},
    {"expf", 9, [](size_t i, auto const& v) { return std::exp(Input<1>(v, i, 0)); }, {0.02f, 0.6f, 4, 4.04f}, 1},
    {"saturate",
     10,
     [](size_t i, auto const& v) { return std::min(std::max(Input<1>(v, i, 0), 0.0f), 1.0f); },
     {-22.2f, -0.0001f, 0, 0.0001f, 0.5f, 0.999f, 1, 1.0001f, 42.42f},
     1},
    {"LERP",
     11,
     [](size_t i, auto const& v) {
         // A weight outside 0 to 1 extrapolates: from -2 to 4.4, weight 0.33 gives 0.112, -1 gives
         // -8.4 and 2 gives 10.8.
         return (Input<3>(v, i, 1) - Input<3>(v, i, 0)) * Input<3>(v, i, 2) + Input<3>(v, i, 0);
     },
     {-2, 4.4f, 0, -2, 4.4f, 0.33f, -2, 4.4f, 1, -2, 4.4f, -1, -2, 4.4f, 2},
     3},
    {"Clamp",
     12,
     [](size_t i, auto const& v) {
         // The lower bound is applied first, so the upper one wins when they cross. The group
         // -3.000003, -2.000002, -3.000001 is such a case: the maximum is -2.000002, and the
         // minimum then gives -3.000001. The opposite order would give -2.000002.
         return std::min(std::max(Input<3>(v, i, 0), Input<3>(v, i, 1)), Input<3>(v, i, 2));
     },
     {0,          0.5f,       1,          -1,         0,          1,          3.000001f,  3.000002f,  3.000003f,
      3.000001f,  3.000001f,  3.000003f,  3.000001f,  3.000003f,  3.000003f,  3.000001f,  2.000001f,  3.000003f,
      -3.000003f, -3.000002f, -3.000001f, -3.000003f, -4.000002f, -3.000001f, -3.000003f, -2.000002f, -3.000001f,
      8.000012f,  8.000012f,  8.000012f,  -8.000012f, -8.000012f, -8.000012f},
     3},
    {"fIsEqual",
     13,
     [](size_t i, auto const& v) {
         // The six groups give 1, 1, 0, 1, 1, 0: a difference of about 7e-6 counts as equal, one
         // of about 9e-6 does not, on either side of zero.
         return std::fabs(Input<2>(v, i, 0) - Input<2>(v, i, 1)) < kComparisonEpsilon ? 1.0f : 0.0f;
     },
     {5, 5, 5.000007f, 5, 5.000009f, 5, -7, -7, -7.000007f, -7, -7.000009f, -7},
     2},
    {"fIsNotEqual",
     14,
     [](size_t i, auto const& v) {
         // The same inputs as fIsEqual with the answers swapped: 0, 0, 1, 0, 0, 1.
         return std::fabs(Input<2>(v, i, 0) - Input<2>(v, i, 1)) < kComparisonEpsilon ? 0.0f : 1.0f;
     },
     {5, 5, 5.000007f, 5, 5.000009f, 5, -7, -7, -7.000007f, -7, -7.000009f, -7},
     2},
    {"fIsLessThanOrEqual",
     15,
     [](size_t i, auto const& v) { return Input<2>(v, i, 1) >= Input<2>(v, i, 0) - kComparisonEpsilon ? 1.0f : 0.0f; },
     {5, 5, 5.000007f, 5, 5.000009f, 5, -7, -7, -7.000007f, -7, -7.000009f, -7},
     2},
    {"fIsGreaterThanOrEqual",
     16,
     [](size_t i, auto const& v) { return Input<2>(v, i, 0) + kComparisonEpsilon >= Input<2>(v, i, 1) ? 1.0f : 0.0f; },
     {5, 5, 5.000007f, 5, 5.000009f, 5, -7, -7, -7.000007f, -7, -7.000009f, -7},
     2},
};

using FloatingPointParam = std::tuple<DeviceFramework, Operation>;

} // namespace

class TestFloatingPoint : public ParamTestBase<FloatingPointParam> {};

TEST_P(TestFloatingPoint, Functions)
{
    auto const& [framework, operation] = GetParam();
    // Rules out a division by zero in the next line and a last group that is cut short, which the
    // reference would read past the end of.
    ASSERT_TRUE(operation.mInputsPerTest > 0 && operation.mInputs.size() % operation.mInputsPerTest == 0);
    u32 const testCount = static_cast<u32>(operation.mInputs.size() / operation.mInputsPerTest);
    DevicePtr const device = GetPrimaryDevice(framework);
    if (!device)
        GTEST_SKIP() << "Skipped";
    // Taken only once the device is known to exist. It is declared before the buffers and so is
    // destroyed after them, which keeps the access through their release.
    ScopedExclusiveDeviceAccess const access(device);

    boost::shared_ptr<void> inputsOnGPU;
    // Four bytes per float, for the inputs of all groups at once; the results below take four
    // bytes per group.
    int const loadRes = LoadDeviceMemory(device, inputsOnGPU, operation.mInputs.data(), 4 * operation.mInputs.size(),
                                         qelcore::utility::Guid{}, &DeviceBufferAllocator);
    ASSERT_TRUE(qelcore::ResultSucceeded(loadRes));
    ASSERT_TRUE(inputsOnGPU);
    boost::shared_ptr<void> const gpuResults = AllocateSharedDeviceMemory(device, 4 * testCount, 0);
    ASSERT_TRUE(gpuResults);
    // Has to come before the launch, since it writes the buffer that receives the results.
    int const markerRes = FillWithMarker(device, gpuResults, 4 * testCount);
    ASSERT_TRUE(qelcore::ResultSucceeded(markerRes));

    // One row with a cell for each group of inputs; fdividef, with 8 inputs in pairs, needs 4.
    CheckGrid const grid = GridFor(device, testCount, 1);
    // Static, so all parameter cases share it; the device is passed to each lookup because the
    // cases run on different frameworks.
    static KernelCache sKernel{__FILE__, "TestFloatingPointOperation"};
    // Starts as a failure, so a kernel that cannot be found fails the assertion below instead of
    // passing without a launch.
    int result = kResult_Failure;
    if (void* const kernel = sKernel.Find(device))
        result = LaunchKernel(device, kernel, nullptr, {grid.mGroups[0], 1, 1}, grid.mLocal, inputsOnGPU.get(),
                              gpuResults.get(), operation.mTest, static_cast<int>(testCount));
    ASSERT_TRUE(qelcore::ResultSucceeded(result));
    // The kernel's work must be finished before its results are read back.
    WaitForQueue(device);

    boost::shared_ptr<void> const gpuResultsOnCPU = ReadbackDeviceBuffer(device, gpuResults, 4 * testCount);
    ASSERT_TRUE(gpuResultsOnCPU);
    auto const got = static_cast<float const*>(gpuResultsOnCPU.get());
    for (u32 i = 0; i < testCount; ++i) {
        float const expected = operation.mReference(i, operation.mInputs);
        float diff = expected - got[i];
        // Above magnitude 1 the error becomes relative. For 600000000 / 3.3, about 1.8e8, a
        // difference of some 5,500 is still accepted; for -20 / 42, about -0.48, the limit is the
        // plain 2^-15.
        if (std::fabs(expected) > 1.0f)
            diff /= expected;
        // Taken after the division, because a negative expected value flips the sign of the
        // quotient.
        diff = std::fabs(diff);
        // A NaN difference fails this comparison. That includes an infinite reference matched by
        // an infinite result, so new inputs need finite references.
        ASSERT_TRUE(diff < kFPEpsilon) << "at index " << i << " expected " << expected << " got " << got[i];
    }
}

// Runs each of the 17 operations on every framework in the list, as separate test cases.
INSTANTIATE_TEST_SUITE_P(Korrin, TestFloatingPoint,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks), ::testing::ValuesIn(kOperations)),
                         FrameworkCaseName{});

} // namespace KR::Test
