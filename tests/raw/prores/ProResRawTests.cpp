// The ProRes RAW route of the dispatcher, with the decoder transform stand-in: its synthetic frames come
// out as the closed formula says (gain * M * samples / 4095, M = N S N^-1 C from the published RGB-to-XYZ
// matrices, alpha 1), straight into a half-float destination or through a conversion, on CUDA and on
// OpenCL, also after a change of size. A failure at each stage of the decoder gives an error with the
// destination untouched, and the next frame works.

#include "raw/prores/ProResRawFrames.h"

#include "support/Assertions.h"
#include "support/FakeDevice.h"

#include "convert/dispatch/Converters.h"
#include "raw/prores/MFInitializer.h"
#include "raw/prores/ProResRawDebayer.h"

#include <Korrin/Korrin.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/PixelFormatConvert_Raw.h>
#include <Korrin/PixelFormats.h>

#include <objbase.h>

#include <chrono>
#include <future>
#include <string_view>
#include <thread>

namespace KR::Testing {
namespace {

namespace mt = qelmediatypes;
using namespace ProResRaw;
using Decoder = ProResRawDecoder::Stage;

class ProResRawTest : public DeviceTest {
public:
    void SetUp() override
    {
        setenv("KORRIN_SOFTWARE_RAW", "1", 1);
        ASSERT_GE(CoInitializeEx(nullptr, COINIT_MULTITHREADED), 0);
        ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_LITE), S_OK); // the host's own start, for its samples
        DeviceTest::SetUp();
        TerminatePixelFormatConvert_ProResRaw(); // every test starts with a fresh instance
    }
    void TearDown() override
    {
        TerminatePixelFormatConvert_ProResRaw();
        for (int stage = 0; stage <= int(Decoder::kNeedMoreInput); ++stage)
            ProResRawDecoder::FailStage(Decoder(stage), 0);
        MFShutdown();
        CoUninitialize();
    }

    int Convert(HostFrame const& inFrame, DeviceImage& ioDest, int inWidth, int inHeight)
    {
        DeviceAccess access(mDevice);
        return PixelFormatConvert(mDevice, inFrame.mRecord.data(), 0, kProResRawFormat, ioDest.Buffer(),
                                  ioDest.RowBytes(), ioDest.Format(), inWidth, inHeight, mt::kRenderQuality_High, false,
                                  {}, {}, {});
    }

    // A frame converted into a new destination of inFormat, compared with the formula.
    void ExpectFrame(int inWidth, int inHeight, u32 inPrimaries, mt::PixelFormat inFormat, bool inBp64 = false,
                     float inExposure = 0.0f)
    {
        HostFrame const frame(inWidth, inHeight, inPrimaries, inExposure, inBp64);
        DeviceImage dest(mDevice, inFormat, inWidth, inHeight);
        ASSERT_EQ(Convert(frame, dest, inWidth, inHeight), kResult_Success);
        EXPECT_TRUE(
            PixelsNear(dest.Download(), Expected(inWidth, inHeight, ToXYZ(inPrimaries), inExposure), 2e-3, 2e-3));
        EXPECT_TRUE(dest.PaddingIntact());
    }
};

TEST_P(ProResRawTest, FramesComeOutAsTheFormulaSays)
{
    // Linear BT.709 straight into the destination; wide gamuts decoded as non-linear halves into a buffer
    // of the conversion's own, then copied into the destination's rows.
    ExpectFrame(7, 5, 1, kPixelFormat_GPU_BGRX_4444_16f_Linear);
    ExpectFrame(7, 5, 2, kPixelFormat_GPU_BGRX_4444_16f);
    ExpectFrame(7, 5, 0, kPixelFormat_GPU_BGRX_4444_16f_Linear, true, 1.0f);
    // A new size renegotiates the media types (and on CUDA makes a new shared texture after a flush).
    int const flushes = ProResRawDecoder::GetDecoderCounts().mFlushes;
    ExpectFrame(11, 7, 1, kPixelFormat_GPU_BGRX_4444_16f_Linear, false, -1.0f);
    ExpectFrame(11, 7, 5, kPixelFormat_GPU_BGRX_4444_16f);
    ExpectFrame(9, 3, 9, kPixelFormat_GPU_BGRX_4444_16f_Linear);
    EXPECT_EQ(ProResRawDecoder::GetDecoderCounts().mFlushes - flushes, GetParam() == kDeviceFramework_CUDA ? 2 : 0);
}

// Without the decoder asked for, the machine has none: the transform cannot be created and a conversion
// fails with nothing written.
TEST_P(ProResRawTest, WithoutTheDecoderAConversionFails)
{
    unsetenv("KORRIN_SOFTWARE_RAW");
    HostFrame const frame(5, 3, 1);
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRX_4444_16f_Linear, 5, 3);
    {
        TraceRecorder const traces;
        EXPECT_EQ(Convert(frame, dest, 5, 3), kResult_Failure);
        EXPECT_EQ(traces.Count("CoCreateInstance failed  0x80040111"), 1u);
    }
    setenv("KORRIN_SOFTWARE_RAW", "1", 1);
    EXPECT_TRUE(dest.IsMarker(0, 0) && dest.IsMarker(4, 2)) << "nothing written";
}

TEST_P(ProResRawTest, PrimariesReachTheDecoderAsMapped)
{
    struct Case {
        u32 mPrimaries;
        int mSeen; // -1: no attribute
    };
    for (Case const c : {Case{0, -1}, Case{1, 0}, Case{2, 2}, Case{8, 8}, Case{9, -1}}) {
        HostFrame const frame(5, 3, c.mPrimaries);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRX_4444_16f_Linear, 5, 3);
        EXPECT_EQ(Convert(frame, dest, 5, 3), kResult_Success) << c.mPrimaries;
        EXPECT_EQ(ProResRawDecoder::GetDecoderCounts().mLastPrimaries, c.mSeen) << c.mPrimaries;
    }
}

// Each stage of the decoder refused once: an error, nothing written, and the next frame comes out right.
TEST_P(ProResRawTest, AFailureAtEachStageGivesAnErrorAndTheNextFrameWorks)
{
    struct Case {
        Decoder mStage;
        char const* mTrace;
        bool mAtSetUp; // refused while the instance initialises
    };
    Case const cases[] = {
        {Decoder::kCreate, "CoCreateInstance failed  0x8007000e", true},
        {Decoder::kStreamCount, "Stream count not correct for decoder", true},
        {Decoder::kInputType, "Failed to set decoder's input type  ", true},
        {Decoder::kStreamInfo, "Failed to get input stream info  ", true},
        {Decoder::kStartStreaming, "Send start message failed", true},
        {Decoder::kInputType, "UpdateOutputMediaResolution : Setting Media Types returned error", false},
        {Decoder::kInput, "Debayer ProcessInput failed ", false},
        {Decoder::kOutput, "Debayer ProcessOutput failed ", false},
        {Decoder::kNeedMoreInput, "Debayer is asking more Input..Invalid State for Pro Res Raw ", false},
        {Decoder::kD3DManager, "MFT_MESSAGE_SET_D3D_MANAGER failed, hr = 0x ", true},
    };
    for (Case const& c : cases) {
        if (c.mStage == Decoder::kD3DManager && GetParam() != kDeviceFramework_CUDA)
            continue; // an OpenCL device hands the transform its queue instead
        SCOPED_TRACE(c.mTrace);
        TerminatePixelFormatConvert_ProResRaw();
        int width = 6;
        if (!c.mAtSetUp) {
            ExpectFrame(5, 3, 1, kPixelFormat_GPU_BGRX_4444_16f_Linear);
            width = 8; // a new size, so that the media types are negotiated again
        }
        HostFrame const frame(width, 3, 1);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRX_4444_16f_Linear, width, 3);
        {
            TraceRecorder const traces;
            ProResRawDecoder::FailStage(c.mStage, 1);
            EXPECT_EQ(Convert(frame, dest, width, 3), kResult_Failure);
            EXPECT_EQ(traces.Count(c.mTrace), 1u);
        }
        EXPECT_TRUE(dest.IsMarker(0, 0) && dest.IsMarker(width - 1, 2)) << "nothing written";
        // On CUDA a set-up that failed after the Direct3D 11 device was made keeps it: the retry reports
        // that the device exists and goes on with it.
        bool const keptDevice = GetParam() == kDeviceFramework_CUDA &&
                                (c.mStage == Decoder::kD3DManager || c.mStage == Decoder::kStartStreaming);
        ExpectAssertions const assertions;
        ExpectFrame(width, 3, 1, kPixelFormat_GPU_BGRX_4444_16f_Linear);
        EXPECT_EQ(assertions.Count(), keptDevice ? 1u : 0u);
    }
}

// A frame taken in whose output sample or shared texture could not be made is dropped: the next frame of
// the same size is taken and comes out right.
TEST_P(ProResRawTest, AFrameWhoseOutputCannotBePreparedDoesNotJamTheDecoder)
{
    for (char const* call : {"MFCreateSample", "MFCreateDXGISurfaceBuffer"}) {
        if (std::string_view(call) == "MFCreateDXGISurfaceBuffer" && GetParam() != kDeviceFramework_CUDA)
            continue; // only the CUDA output goes through a shared texture
        SCOPED_TRACE(call);
        TerminatePixelFormatConvert_ProResRaw(); // a fresh instance makes its output again
        HostFrame const frame(6, 3, 1);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRX_4444_16f_Linear, 6, 3);
        WindowsStandIn::FailMediaFoundationCall(call, 1);
        EXPECT_EQ(Convert(frame, dest, 6, 3), kResult_Failure);
        WindowsStandIn::FailMediaFoundationCall(call, 0);
        EXPECT_TRUE(dest.IsMarker(0, 0) && dest.IsMarker(5, 2)) << "nothing written";
        ExpectFrame(6, 3, 1, kPixelFormat_GPU_BGRX_4444_16f_Linear);
        ExpectFrame(6, 3, 2, kPixelFormat_GPU_BGRX_4444_16f);
    }
}

TEST_P(ProResRawTest, ARefusedOutputTypeMovesOnToTheNextOne)
{
    TraceRecorder const traces;
    ProResRawDecoder::FailStage(Decoder::kOutputType, 1);
    ExpectFrame(5, 3, 1, kPixelFormat_GPU_BGRX_4444_16f_Linear);
    EXPECT_EQ(traces.Count("Failed to setoutputType"), 1u);
    EXPECT_EQ(traces.Count("GUID was not found in GetOutputAvailableType() "), 0u);
}

TEST_P(ProResRawTest, ArgumentsThatCannotBeConverted)
{
    HostFrame const frame(5, 3, 1);
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRX_4444_16f_Linear, 5, 3);
    DeviceAccess access(mDevice);
    auto const convert = [&](void const* inSrc, void* inDest, int inWidth, int inHeight, int inPitch = -1) {
        return PixelFormatConvert_ProResRaw(mDevice, inSrc, 0, kProResRawFormat, inDest,
                                            inPitch < 0 ? dest.RowBytes() : inPitch, dest.Format(), inWidth, inHeight,
                                            mt::kRenderQuality_High, {}, {}, {});
    };
    EXPECT_EQ(convert(nullptr, dest.Buffer(), 5, 3), kResult_Failure);
    EXPECT_EQ(convert(frame.mRecord.data(), nullptr, 5, 3), kResult_Failure);
    EXPECT_EQ(convert(frame.mRecord.data(), dest.Buffer(), 0, 3), kResult_Success);
    EXPECT_EQ(convert(frame.mRecord.data(), dest.Buffer(), 5, -1), kResult_Success);
    // The decoder writes the destination's rows itself: a pitch below a row would send it past the end.
    EXPECT_EQ(convert(frame.mRecord.data(), dest.Buffer(), 5, 3, 5 * 8 - 8), kResult_Failure);
    EXPECT_EQ(convert(frame.mRecord.data(), dest.Buffer(), 5, 3, 0), kResult_Failure);
    // ... and so would a frame taller than the destination's block, or a destination that is no memory of
    // the device.
    // A device without its queue and texture handler, as after a failed re-initialisation.
    DevicePtr const queueless = boost::make_shared<FakeDevice>(0u, 0u, GetParam());
    EXPECT_EQ(PixelFormatConvert_ProResRaw(queueless, frame.mRecord.data(), 0, kProResRawFormat, dest.Buffer(),
                                           dest.RowBytes(), dest.Format(), 5, 3, mt::kRenderQuality_High, {}, {}, {}),
              kResult_Failure);
    HostFrame const tall(5, 640, 1);
    EXPECT_EQ(convert(tall.mRecord.data(), dest.Buffer(), 5, 640), kResult_Failure);
    static std::uint64_t sHostMemory[64];
    EXPECT_EQ(convert(frame.mRecord.data(), sHostMemory, 5, 3), kResult_Failure);
    EXPECT_TRUE(dest.IsMarker(0, 0) && dest.IsMarker(4, 2)) << "nothing written";
    EXPECT_TRUE(dest.PaddingIntact());
}

TEST_P(ProResRawTest, TheProbeInitialisesOnceAndTerminationEmptiesTheRegistry)
{
    {
        DeviceAccess access(mDevice);
        EXPECT_TRUE(ProResRawDebayerTest(5, 3, mDevice));
        EXPECT_EQ(ProResRawUtils::GetProResRawDebayer(mDevice), ProResRawUtils::GetProResRawDebayer(mDevice));
        EXPECT_TRUE(ProResRawUtils::GetProResRawDebayer(mDevice)->IsInitialized());
    }
    EXPECT_EQ(ProResRawDecoder::GetDecoderCounts().mTransforms, 1);
    int const starts = WindowsStandIn::GetMediaFoundationStarts();
    TerminatePixelFormatConvert_ProResRaw();
    EXPECT_EQ(ProResRawDecoder::GetDecoderCounts().mTransforms, 0);
    EXPECT_EQ(WindowsStandIn::GetMediaFoundationStarts(), starts - 1) << "the instance's start is ended";
}

// Termination takes each device's exclusive access; a conversion holds it while it looks its instance up.
// Taking the two in opposite orders would deadlock here.
TEST_P(ProResRawTest, TerminationBesideAConversionDoesNotDeadlock)
{
    {
        DeviceAccess access(mDevice);
        ASSERT_TRUE(ProResRawDebayerTest(5, 3, mDevice));
    }
    std::promise<void> holding;
    auto converting = std::async(std::launch::async, [&] {
        DeviceAccess access(mDevice);
        holding.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // termination is waiting for the access now
        return ProResRawDebayerTest(5, 3, mDevice);
    });
    holding.get_future().wait();
    auto terminating = std::async(std::launch::async, [] { TerminatePixelFormatConvert_ProResRaw(); });
    bool const finished = converting.wait_for(std::chrono::seconds(20)) == std::future_status::ready &&
                          terminating.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!finished) {
        std::fprintf(stderr, "termination and a conversion deadlocked\n");
        std::_Exit(EXIT_FAILURE);
    }
    converting.get();
}

INSTANTIATE_TEST_SUITE_P(Frameworks, ProResRawTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

// Media Foundation is ended only after a start that succeeded.
TEST(ProResRawMediaFoundation, AFailedStartIsNotShutDown)
{
    ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_LITE), S_OK);
    int const starts = WindowsStandIn::GetMediaFoundationStarts();
    WindowsStandIn::FailMediaFoundationCall("MFStartup", 1);
    {
        ProResRawUtils::MFInitializer const initializer;
        EXPECT_FALSE(initializer.IsInitialized());
    }
    EXPECT_EQ(WindowsStandIn::GetMediaFoundationStarts(), starts);
    {
        ProResRawUtils::MFInitializer initializer;
        EXPECT_TRUE(initializer.IsInitialized());
        EXPECT_EQ(WindowsStandIn::GetMediaFoundationStarts(), starts + 1);
        initializer.ReleaseResources();
    }
    EXPECT_EQ(WindowsStandIn::GetMediaFoundationStarts(), starts) << "a released initializer still ends its start";
    MFShutdown();
}

#ifdef KORRIN_TESTS_ON_CUDA
// A device manager that could not be made leaves nothing behind: the retry makes the device and manager.
TEST(ProResRawMediaFoundation, ARetryAfterAFailedManagerCreationMakesOne)
{
    DevicePtr const device = DeviceOfFramework(kDeviceFramework_CUDA);
    ASSERT_TRUE(device);
    DeviceAccess access(device);
    for (char const* call : {"MFCreateDXGIDeviceManager", "IMFDXGIDeviceManager::ResetDevice"}) {
        SCOPED_TRACE(call);
        ProResRawUtils::MFInitializer initializer;
        ASSERT_TRUE(initializer.IsInitialized());
        WindowsStandIn::FailMediaFoundationCall(call, 1);
        EXPECT_LT(initializer.CreateDirectXDeviceManager(device), 0);
        EXPECT_FALSE(initializer.GetD3D11Device());
        EXPECT_EQ(initializer.CreateDirectXDeviceManager(device), S_OK);
        EXPECT_TRUE(initializer.GetD3D11Device() && initializer.GetDeviceManager());
        initializer.ReleaseResources();
    }
}
#endif

} // namespace
} // namespace KR::Testing
