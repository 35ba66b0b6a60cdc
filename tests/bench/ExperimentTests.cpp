// The vertical-convolution experiment and the experiment suite it runs in.

#include "BenchTestSupport.h"

#include "ImageTestSupport.h"

#include "diagnostics/benchmarks/BenchmarkReporters.h"
#include "diagnostics/experiments/VerticalConvExperiment.h"

#include <Korrin/Benchmarks.h>
#include <Korrin/CommandQueue.h>
#include <Korrin/SharedMemory.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace KR::Testing {
namespace {

using Experiments::VertConvParam;

std::string RecordName(ExperimentRecord const& inRecord)
{
    return std::string(inRecord.name, strnlen(inRecord.name, sizeof inRecord.name));
}

// The experiment on small frames, in a suite of the test's own on inDevice: what its reporter collected.
// It reads its interleaved source as four planes, so the widths give rows without padding (whose bytes
// nobody writes): 48 pixels of either depth, 24 of 32-bit floats. 48 is no multiple of 32, so the 32 x 8
// groups have columns past the image; nine 32-bit taps are where a compiler's own order of the sum would
// show.
boost::shared_ptr<ExperimentData> RunSmallExperiments(DevicePtr const& inDevice)
{
    auto const suite = std::make_shared<tachy::Suite<ExperimentContext>>("");
    auto const experiments = Experiments::RegisterVerticalConvExperiment(
        "RunVerticalConvExperiment", Experiments::RunVerticalConvExperiment,
        {{48, 44, 0.5f, true}, {48, 44, 0.5f, false}, {24, 20, 2.0f, false}}, suite);
    suite->mParameters = {DeviceParameter{inDevice, kDeviceFramework_None}};
    boost::shared_ptr<ExperimentData> data;
    ExperimentReporter reporter(data);
    suite->Run(tachy::MatcherAll, reporter, [] {});
    return data;
}

// The three launch shapes of each small frame, timed.
TEST(VerticalConvExperiment, TimesTheThreeLaunchShapesOnOpenCL)
{
    DevicePtr const device = DeviceOfFramework(kDeviceFramework_OpenCL);
    ASSERT_TRUE(device);
    boost::shared_ptr<ExperimentData> const data = RunSmallExperiments(device);

    ASSERT_EQ(data->count, 3u);
    EXPECT_EQ(RecordName(data->records[0]), "RunVerticalConvExperiment_Width=48_Height=44_16f_ScaleY=0.5");
    for (u32 index = 0; index < data->count; ++index) {
        ExperimentRecord const& record = data->records[index];
        EXPECT_EQ(record.status, kExperimentStatus_Ok) << RecordName(record);
        for (int result = 0; result < 3; ++result)
            EXPECT_TRUE(record.results[result] > 0.0f && std::isfinite(record.results[result])) << RecordName(record);
        EXPECT_EQ(record.results[3], 0.0f);
    }
}

// CUDA has no such kernels: every experiment gives a record without results. A device that is gone
// gives no record at all.
TEST(VerticalConvExperiment, ACUDADeviceGivesNoResults)
{
    ASSERT_TRUE(DeviceOfFramework(kDeviceFramework_OpenCL)); // keeps the library up
    auto const device = MakeBenchmarkDevice(kDeviceFramework_CUDA);
    boost::shared_ptr<ExperimentData> data;
    GetExperimentDataForDevice(device, data);
    ASSERT_EQ(data->count, 12u);
    for (u32 index = 0; index < data->count; ++index)
        EXPECT_EQ(data->records[index].status, kExperimentStatus_NoResults) << RecordName(data->records[index]);

    boost::shared_ptr<ExperimentData> none;
    GetExperimentDataForDevice(DevicePtr(), none);
    EXPECT_FALSE(none);
}

// The taps as the kernels read them: 2 r + 1 vertical ones from float 128, 1 at the centre, symmetric,
// summing to sumY.
TEST(VerticalConvExperiment, CoefficientsHaveTheRadiusOfTheirScale)
{
    DevicePtr const device = DeviceOfFramework(kDeviceFramework_OpenCL);
    ASSERT_TRUE(device);
    DeviceAccess const access(device);
    struct Case {
        float mScale;
        u32 mRadius;
    };
    for (Case const testCase : {Case{0.5f, 4}, Case{1.0f, 2}, Case{2.0f, 1}, Case{2.0f / 63.0f, 63}, Case{0.0f, 63},
                                Case{-1.0f, 63}, Case{0.3f, 7}}) {
        SCOPED_TRACE(testCase.mScale);
        u32 radiusX = 0;
        u32 radiusY = 0;
        double sumY = 0.0;
        boost::shared_ptr<void> const buffer =
            Experiments::MakeLanczosCoefficients(device, 1.0f, testCase.mScale, radiusX, radiusY, sumY);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(radiusX, 2u);
        EXPECT_EQ(radiusY, testCase.mRadius);

        ScopedRecordedHostMemory readback(device, 1024, 0);
        EventPtr copied;
        ASSERT_EQ(
            device->mDefaultCommandQueue->CopyDeviceToHost(buffer.get(), readback.GetCPUAddress(), 1024, &copied, true),
            kResult_Success);
        copied->Wait();
        ASSERT_EQ(readback.Map(), kResult_Success);
        std::array<float, 256> taps;
        std::memcpy(taps.data(), readback.GetCPUAddress(), sizeof taps);
        float const* const vertical = taps.data() + 128;
        u32 const r = testCase.mRadius;
        double sum = 0.0;
        for (u32 i = 0; i <= 2 * r; ++i) {
            sum += vertical[i];
            EXPECT_EQ(vertical[i], vertical[2 * r - i]) << i;
        }
        EXPECT_EQ(vertical[r], 1.0f);
        EXPECT_EQ(sum, sumY);
        EXPECT_EQ(vertical[2 * r + 1], 0.0f);
        if (r < 63) { // r = ceil(2 / scale): the outermost taps lie on or past the window's edge
            EXPECT_EQ(vertical[0], 0.0f);
        }
        // Scale 1 horizontally: radius 2, the centre 1, and the Lanczos zeros at 1 and 2.
        EXPECT_EQ(taps[2], 1.0f);
        EXPECT_NEAR(taps[1], 0.0f, 1e-6f);
        EXPECT_NEAR(taps[3], 0.0f, 1e-6f);
        EXPECT_EQ(taps[0], 0.0f);
        EXPECT_EQ(taps[4], 0.0f);
    }
}

} // namespace
} // namespace KR::Testing

namespace KR::Testing {
namespace {

// The registered experiment, as the host fetches it: every record holds the three kernel times.
TEST(VerticalConvExperiment, TheHostFetchesTheRecordsOfAnOpenCLDevice)
{
    DevicePtr const device = DeviceOfFramework(kDeviceFramework_OpenCL);
    ASSERT_TRUE(device);
    boost::shared_ptr<ExperimentData> data;
    GetExperimentDataForDevice(device, data);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->count, 12u);
    for (u32 index = 0; index < data->count; ++index) {
        ExperimentRecord const& record = data->records[index];
        EXPECT_EQ(record.status, kExperimentStatus_Ok) << RecordName(record);
        EXPECT_TRUE(record.results[0] > 0.0f && record.results[1] > 0.0f && record.results[2] > 0.0f)
            << RecordName(record);
    }
}

} // namespace
} // namespace KR::Testing

namespace KR::Testing {
namespace {

class ExperimentOnEachFramework : public ::testing::TestWithParam<DeviceFramework> {};

// The frameworks tested here but OpenCL, whose records the test above checks.
std::vector<DeviceFramework> UntimedFrameworks()
{
    std::vector<DeviceFramework> frameworks = TestedFrameworks();
    std::erase(frameworks, kDeviceFramework_OpenCL);
    return frameworks;
}

// The experiment runs on the other frameworks too, on the small frames of the OpenCL test above. CUDA has no
// such kernels, and the Direct3D 12 queue times no kernel, so their records hold no results; none fails:
// on Direct3D 12 the launches run, and their outputs are read back and compared.
TEST_P(ExperimentOnEachFramework, GivesARecordOfEveryExperimentWithoutResults)
{
    DevicePtr const device = DeviceOfFramework(GetParam());
    ASSERT_TRUE(device);
    boost::shared_ptr<ExperimentData> const data = RunSmallExperiments(device);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->count, 3u);
    for (u32 index = 0; index < data->count; ++index)
        EXPECT_EQ(data->records[index].status, kExperimentStatus_NoResults) << RecordName(data->records[index]);
}

INSTANTIATE_TEST_SUITE_P(Frameworks, ExperimentOnEachFramework, ::testing::ValuesIn(UntimedFrameworks()),
                         FrameworkName);

} // namespace
} // namespace KR::Testing
