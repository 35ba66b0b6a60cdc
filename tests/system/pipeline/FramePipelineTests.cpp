// One frame through decode, blur, Motion, composite and encode: right against the steps computed in double
// precision, and the same picture, within one code, on every framework.

#include "FramePipeline.h"
#include "SystemSupport.h"

#include <Korrin/Korrin.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace KR::Testing {
namespace {

class FramePipelineTest : public SystemTest {};

// Codes are rounded from float results, so a reference value near a half may round either way.
::testing::AssertionResult CodesNear(std::vector<std::uint8_t> const& inActual, std::vector<double> const& inExpected,
                                     double inCodes)
{
    if (inActual.size() != inExpected.size())
        return ::testing::AssertionFailure() << inActual.size() << " codes, expected " << inExpected.size();
    std::ostringstream failures;
    int count = 0;
    for (std::size_t i = 0; i < inActual.size(); ++i)
        if (!(std::abs(inActual[i] - inExpected[i]) <= inCodes) && count++ < 8)
            failures << "\n  pixel " << i / 4 << " channel " << i % 4 << ": " << int{inActual[i]} << ", expected "
                     << inExpected[i];
    if (count == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " codes differ:" << failures.str();
}

std::vector<double> AsDoubles(std::vector<std::uint8_t> const& inCodes) { return {inCodes.begin(), inCodes.end()}; }

// Without a blur pass and with Motion's identity, every step has a closed form: the frame is the source's
// codes over 255, Normal over the background and rounded back.
TEST_P(FramePipelineTest, DecodeCopyIdentityCompositeEncodeMatchesTheReference)
{
    FrameSettings settings;
    settings.mBlurRadius = 0.0f;
    settings.mIdentityMotion = true;
    FrameResult const frame = RunFramePipeline(mDevice, settings);
    ASSERT_EQ(frame.mResult, 0);
    EXPECT_TRUE(frame.mPaddingIntact);
    EXPECT_TRUE(CodesNear(frame.mCodes, ReferenceFrame(settings), 0.5 + 1e-3));
}

// The recursive filter approximates the Gaussian: within two codes of the sampled kernel's convolution.
TEST_P(FramePipelineTest, TheBlurredFrameIsNearTheGaussianOfTheReference)
{
    FrameSettings settings;
    settings.mIdentityMotion = true;
    FrameResult const frame = RunFramePipeline(mDevice, settings);
    ASSERT_EQ(frame.mResult, 0);
    EXPECT_TRUE(frame.mPaddingIntact);
    EXPECT_TRUE(CodesNear(frame.mCodes, ReferenceFrame(settings), 2.0));
    FrameSettings unblurred = settings;
    unblurred.mBlurRadius = 0.0f;
    EXPECT_FALSE(CodesNear(frame.mCodes, ReferenceFrame(unblurred), 3.0)) << "the blur changed nothing";
}

// The whole pipeline, a turned and scaled Motion included, gives OpenCL's picture on every framework.
TEST_P(FramePipelineTest, EveryFrameworkGivesTheSamePicture)
{
    FrameSettings const settings;
    FrameResult const frame = RunFramePipeline(mDevice, settings);
    ASSERT_EQ(frame.mResult, 0);
    EXPECT_TRUE(frame.mPaddingIntact);
    DevicePtr const opencl = SystemDevice(kDeviceFramework_OpenCL);
    ASSERT_TRUE(opencl) << "no OpenCL device";
    FrameResult const reference = RunFramePipeline(opencl, settings);
    ASSERT_EQ(reference.mResult, 0);
    EXPECT_TRUE(CodesNear(frame.mCodes, AsDoubles(reference.mCodes), 1.0));
    FrameSettings identity = settings;
    identity.mIdentityMotion = true;
    EXPECT_FALSE(CodesNear(frame.mCodes, AsDoubles(RunFramePipeline(mDevice, identity).mCodes), 3.0))
        << "Motion left the frame in place";
}

INSTANTIATE_TEST_SUITE_P(System, FramePipelineTest, ::testing::ValuesIn(SystemFrameworks()), SystemFrameworkName);

} // namespace
} // namespace KR::Testing
