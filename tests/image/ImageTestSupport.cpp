/*
 * Brings up the library once for the image operation tests, choosing which software drivers it
 * finds, and gives the tests device memory they can fill, read back and compare on the host.
 * Asking for a device triggers the initialisation, so tests need no setup call of their own.
 * Images and guarded blocks sit on a plain device block, whose whole-block write and read go
 * through a staging block and the default queue, and wait for the copy. Memory starts as marker
 * bytes, so checks work on a read-back copy and can tell written bytes from untouched ones.
 */
#include "ImageTestSupport.h"

#include "support/ScopedFlags.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/Fills.h>
#include <Korrin/Korrin.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <Imath/half.h>

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <sstream>

namespace KR::Testing {
namespace {

// Terminates the library once the program's tests have run.
class LibraryEnvironment : public ::testing::Environment {
public:
    // The check keeps Terminate from running when the library is not up, for example when a test
    // has already terminated it.
    void TearDown() override
    {
        if (IsInitialized())
            Terminate();
    }
};

// The operation and conversion programs run on CUDA as well, through the software CUDA driver. With
// KORRIN_TESTS_ON_DIRECTX set in its environment, a program runs its cases on DirectX alone instead,
// through the software Direct3D 12 driver; with KORRIN_OPENCL_LAYER set, on OpenCL alone, through the
// vendor layer, which that variable configures: each driver needs the one DLL directory.
#ifdef KORRIN_TESTS_ON_CUDA
constexpr bool kOnCUDA = true;
#else
constexpr bool kOnCUDA = false;
#endif

bool OnDirectX()
{
    // Only the variable's presence counts, so a value of 0 turns this on too. The static fixes the
    // answer at the first call, so later changes to the environment cannot split the program
    // between two modes.
    static bool const sOnDirectX = std::getenv("KORRIN_TESTS_ON_DIRECTX") != nullptr;
    return sOnDirectX;
}

// With the OpenCL vendor layer configured (KORRIN_OPENCL_LAYER), OpenCL runs through it, and CUDA, whose
// driver would need the one DLL directory too, is left out.
bool OnOpenCLLayer()
{
    // DirectX wins when both variables are set, which keeps the two modes exclusive.
    static bool const sOnLayer = std::getenv("KORRIN_OPENCL_LAYER") != nullptr && !OnDirectX();
    return sOnLayer;
}

// A software driver lies in lib/drivers/<inFolder> beside the folder of the program, and is found first as
// its DLL is searched for, as korrin-host --software selects it.
void SelectSoftwareDriver(char const* inFolder)
{
    wchar_t program[4096];
    DWORD const length = GetModuleFileNameW(nullptr, program, 4096);
    // The length that GetModuleFileNameW returns bounds the string. A program at root/tests/a.exe
    // gives root/tests here and, for cuda, root/lib/drivers/cuda below.
    std::filesystem::path const folder = std::filesystem::path(std::wstring(program, length)).parent_path();
    std::filesystem::path const driver = (folder.parent_path() / "lib" / "drivers" / inFolder).lexically_normal();
    // Each call replaces the directory set by the one before, so a process can select only one
    // driver folder this way. A failure is recorded, but initialisation goes on.
    EXPECT_TRUE(SetDllDirectoryW(driver.wstring().c_str())) << "no software driver in " << driver;
}

void InitializeOnce()
{
    // The initialiser of a function-local static runs once, even with several threads calling, so
    // every later call returns at once.
    static bool const sInitialized = [] {
        // Being static, the flags object outlives this lambda instead of ending with it, and it is
        // made before Initialize runs.
        static ScopedFlags const sFlags(OnDirectX() ? FlagMap{{"KR.SupportCPUDevices", "true"}, {"KR.DirectX", "true"}}
                                                    : FlagMap{{"KR.SupportCPUDevices", "true"}});
        ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);
        // Two devices of each framework, the first as each driver makes it alone, unless the environment
        // names others; the OpenCL vendor layer presents two platforms of its own.
        setenv("KORRIN_CUDA_DEVICES", "Korrin CUDA (software),7.5,4096;Second Korrin CUDA (software),7.5,4096", 0);
        setenv("KORRIN_D3D12_ADAPTERS", "Korrin Direct3D 12 (software),4096;Second Korrin Direct3D 12 (software),4096",
               0);
        if (!OnOpenCLLayer())
            setenv("POCL_DEVICES", "pthread pthread", 0);
        // The plain OpenCL mode, with neither variable set in a build without CUDA, matches no
        // branch below and leaves the DLL directory alone.
        bool const cuda = kOnCUDA && !OnDirectX() && !OnOpenCLLayer();
        if (cuda)
            SelectSoftwareDriver("cuda");
        else if (OnDirectX())
            SelectSoftwareDriver("direct3d12");
        else if (OnOpenCLLayer())
            SelectSoftwareDriver("opencl");
        // The environment, flags and DLL directory are all set before this call, so they are in
        // place when the library looks for its drivers. The first and fifth arguments follow the
        // same choice as the driver folder above; TestedFrameworks has to agree with it as well.
        Initialize(cuda, true, false, false, OnDirectX(), kKernelLoadAction_Discover);
        return true;
    }();
    (void)sInitialized;
}

// The host allocation flag of a block that the CPU reads after the device wrote it (on Direct3D 12 a
// readback-heap buffer, which a copy can write).
constexpr u32 kReadBackFlag = 4;

// How one channel lies in memory: 4, 2, 1 and 2 bytes in this order. The image code takes the
// channel size as a quarter of the pixel size, so both must agree.
enum class Storage { Float32, Float16, Unsigned8, Unsigned16 };

// The two integer formats are picked out first. Whatever is left and is not a half counts as
// 32-bit float, so a format with another layout needs its own case here.
Storage StorageOf(qelmediatypes::PixelFormat inFormat)
{
    if (inFormat == kPixelFormat_GPU_ARGB_4444_8u)
        return Storage::Unsigned8;
    if (inFormat == kPixelFormat_GPU_ARGB_4444_15u)
        return Storage::Unsigned16;
    return ToDevicePixelFormat(inFormat) == kDevicePixelFormat_BGRA_4444_16f ? Storage::Float16 : Storage::Float32;
}

// Writes through memcpy because outBytes points into a byte vector. The integer storages take raw
// values, not fractions of one: 127.9 is cut to 127, and inValue must already lie in the type's
// range.
void StoreChannel(Storage inStorage, double inValue, std::uint8_t* outBytes)
{
    switch (inStorage) {
    case Storage::Float32: {
        float const value = static_cast<float>(inValue);
        std::memcpy(outBytes, &value, 4);
        break;
    }
    case Storage::Float16: {
        std::uint16_t const bits = Imath::half(static_cast<float>(inValue)).bits();
        std::memcpy(outBytes, &bits, 2);
        break;
    }
    case Storage::Unsigned8:
        *outBytes = static_cast<std::uint8_t>(inValue);
        break;
    case Storage::Unsigned16: {
        std::uint16_t const value = static_cast<std::uint16_t>(inValue);
        std::memcpy(outBytes, &value, 2);
        break;
    }
    }
}

// The inverse of StoreChannel. Each storage widens to double exactly, so any rounding happened
// when the value was stored.
double LoadChannel(Storage inStorage, std::uint8_t const* inBytes)
{
    switch (inStorage) {
    case Storage::Float32: {
        float value;
        std::memcpy(&value, inBytes, 4);
        return value;
    }
    case Storage::Float16: {
        std::uint16_t bits;
        std::memcpy(&bits, inBytes, 2);
        Imath::half value;
        value.setBits(bits);
        return static_cast<float>(value);
    }
    case Storage::Unsigned8:
        return *inBytes;
    case Storage::Unsigned16: {
        std::uint16_t value;
        std::memcpy(&value, inBytes, 2);
        return value;
    }
    }
    // Reached only by a value outside the enumeration, since every case returns.
    return 0.0;
}

// A missing event is recorded as a test failure instead of being dereferenced; the caller then
// carries on without having waited.
void WaitFor(EventPtr const& inEvent)
{
    if (inEvent)
        inEvent->Wait();
    else
        ADD_FAILURE() << "the queue gave no event";
}

} // namespace

DevicePtr DeviceOfFramework(DeviceFramework inFramework)
{
    // Has to come before the lookup, as there are no devices to find until the library is
    // initialised.
    InitializeOnce();
    DevicePtr const device = DeviceUnderTest(inFramework);
    EXPECT_TRUE(device) << "no " << GetDeviceFrameworkName(inFramework) << " device:\n" << GetInitializationLog();
    return device;
}

DevicePtr SecondDeviceOfFramework(DeviceFramework inFramework)
{
    // Also initialises the library. When it returns empty, the loop ends before its first step and
    // a second failure is recorded. Otherwise the result is the lowest-indexed initialised device
    // of the framework that is not the one under test.
    DevicePtr const first = DeviceOfFramework(inFramework);
    for (unsigned int index = 0; first && index < GetDeviceCount(); ++index)
        if (DevicePtr const device = GetDevice(index);
            device && device != first && device->mFramework == inFramework && device->mInitialized)
            return device;
    ADD_FAILURE() << "no second " << GetDeviceFrameworkName(inFramework) << " device:\n" << GetInitializationLog();
    return {};
}

// Mirrors the driver choice in InitializeOnce: a framework listed here without its driver selected
// would fail in DeviceOfFramework. It reads only the build constant and the environment, so it can
// be called before the library is initialised.
std::vector<DeviceFramework> TestedFrameworks()
{
    if (OnDirectX())
        return {kDeviceFramework_DirectX};
    if (kOnCUDA && !OnOpenCLLayer())
        return {kDeviceFramework_CUDA, kDeviceFramework_OpenCL};
    return {kDeviceFramework_OpenCL};
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so the framework
// names have to keep to these.
std::string FrameworkName(::testing::TestParamInfo<DeviceFramework> const& inInfo)
{
    return GetDeviceFrameworkName(inInfo.param);
}

// Allocated under the device's exclusive access, which on CUDA makes its context current: without it the
// block would belong to whichever context the thread last had.
DeviceBlock::DeviceBlock(DevicePtr const& inDevice, std::size_t inSize) : mDevice(inDevice), mSize(inSize)
{
    ScopedExclusiveDeviceAccess const access(inDevice);
    mMemory = AllocateSharedDeviceMemory(inDevice, inSize, 0);
    EXPECT_TRUE(mMemory) << "device allocation of " << inSize << " bytes failed";
}

// mLead must stay declared before mBlock, whose size is computed from it. With a 1000-byte image
// and 4096 guard bytes, CUDA gets 9192 bytes with the image at 4096; the others get 5096 with the
// image at 0.
GuardedBlock::GuardedBlock(DevicePtr const& inDevice, std::size_t inImageBytes, std::size_t inGuardBytes)
    : mLead(inDevice && inDevice->mFramework == kDeviceFramework_CUDA ? inGuardBytes : 0), mImageBytes(inImageBytes),
      mBlock(inDevice, mLead + inImageBytes + inGuardBytes)
{
    WriteImage(std::vector<std::uint8_t>(inImageBytes, kMarker));
}

// Rebuilds the whole block on the host, so the guards return to the marker with each write. An
// image of the wrong size fails the test and writes nothing.
void GuardedBlock::WriteImage(std::vector<std::uint8_t> const& inImage) const
{
    ASSERT_EQ(inImage.size(), mImageBytes);
    std::vector<std::uint8_t> bytes(mBlock.Size(), kMarker);
    std::copy(inImage.begin(), inImage.end(), bytes.begin() + static_cast<std::ptrdiff_t>(mLead));
    mBlock.Write(bytes);
}

// inBlock must be a whole Read() of this block, as the offsets are not checked against its size.
std::vector<std::uint8_t> GuardedBlock::ImageOf(std::vector<std::uint8_t> const& inBlock) const
{
    auto const first = inBlock.begin() + static_cast<std::ptrdiff_t>(mLead);
    return {first, first + static_cast<std::ptrdiff_t>(mImageBytes)};
}

::testing::AssertionResult GuardedBlock::GuardsHold(std::vector<std::uint8_t> const& inBlock) const
{
    // The reported offset is signed. With a lead of 4096 and a 1000-byte image, block byte 4095 is
    // named -1, and block byte 5096, the first one after the image, is named 1000.
    for (std::size_t i = 0; i < inBlock.size(); ++i)
        if ((i < mLead || i >= mLead + mImageBytes) && inBlock[i] != kMarker)
            return ::testing::AssertionFailure()
                   << "guard byte " << static_cast<std::ptrdiff_t>(i - mLead) << " from the image's start was written";
    return ::testing::AssertionSuccess();
}

// The assertions return early, so a failed step leaves the later ones undone. The staging block is
// unmapped before the queue copies from it.
void DeviceBlock::Write(std::vector<std::uint8_t> const& inBytes) const
{
    ASSERT_EQ(inBytes.size(), mSize);
    ScopedRecordedHostMemory staging(mDevice, mSize, 0);
    ASSERT_EQ(staging.Map(), 0);
    std::memcpy(staging.GetCPUAddress(), inBytes.data(), mSize);
    ASSERT_EQ(staging.Unmap(), 0);
    EventPtr done;
    ASSERT_EQ(mDevice->mDefaultCommandQueue->CopyHostToDevice(staging.mHostMemory, mMemory.get(), mSize, &done, true),
              0);
    staging.Record(done);
    WaitFor(done);
}

// Uses EXPECT because GoogleTest's ASSERT macros need a function returning void. After a failure
// the result still has mSize bytes, so callers can index it.
std::vector<std::uint8_t> DeviceBlock::Read() const
{
    std::vector<std::uint8_t> bytes(mSize);
    ScopedRecordedHostMemory staging(mDevice, mSize, kReadBackFlag);
    EventPtr done;
    EXPECT_EQ(mDevice->mDefaultCommandQueue->CopyDeviceToHost(mMemory.get(), staging.mHostMemory, mSize, &done, true),
              0);
    // The wait comes before the mapping, or the CPU could read the block before the copy has
    // landed.
    WaitFor(done);
    if (staging.Map() == 0)
        std::memcpy(bytes.data(), staging.GetCPUAddress(), mSize);
    else
        ADD_FAILURE() << "the staging block could not be mapped";
    return bytes;
}

namespace {

// The padded row of a device image. A CUDA texture is bound over rows whose pitch is a multiple of 32 bytes,
// as the devices demand, so there the padding grows to the next such pitch that is also whole pixels: the
// kernels take pitches in pixels.
int PaddedRowBytes(DevicePtr const& inDevice, int inWidth, int inPadding, int inBytesPerPixel)
{
    // For 19 pixels of 8 bytes with 3 of padding this is 176 bytes. On CUDA it grows to 192, the
    // next multiple of 32, which makes 24 pixels and so 5 of padding.
    int const rowBytes = (inWidth + inPadding) * inBytesPerPixel;
    if (inDevice && inDevice->mFramework == kDeviceFramework_CUDA && inBytesPerPixel > 0) {
        int const multiple = std::lcm(32, inBytesPerPixel);
        return (rowBytes + multiple - 1) / multiple * multiple;
    }
    return rowBytes;
}

} // namespace

// mRowBytes must stay declared before mBlock, whose size is taken from it. Callers should use
// RowBytes() as the pitch, since the padding may be more than inPadding.
DeviceImage::DeviceImage(DevicePtr const& inDevice, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight,
                         int inPadding)
    : mDevice(inDevice), mFormat(inFormat), mWidth(inWidth), mHeight(inHeight),
      mRowBytes(PaddedRowBytes(inDevice, inWidth, inPadding, BytesPerPixel(inFormat))),
      mBytesPerPixel(BytesPerPixel(inFormat)),
      mBlock(inDevice, static_cast<std::size_t>(mRowBytes) * static_cast<std::size_t>(inHeight))
{
    WriteBytes(std::vector<std::uint8_t>(mBlock.Size(), kMarker));
}

void DeviceImage::Upload(std::vector<Pixel> const& inPixels)
{
    ASSERT_EQ(inPixels.size(), static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight));
    // Starts from the current bytes, so the padding goes back as it was and an earlier stray write
    // into it still shows in PaddingIntact.
    std::vector<std::uint8_t> bytes = Bytes();
    Storage const storage = StorageOf(mFormat);
    int const channelBytes = mBytesPerPixel / 4;
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x)
            for (int c = 0; c < 4; ++c)
                StoreChannel(storage, inPixels[static_cast<size_t>(y * mWidth + x)][static_cast<size_t>(c)],
                             &bytes[static_cast<size_t>(y * mRowBytes + x * mBytesPerPixel + c * channelBytes)]);
    WriteBytes(bytes);
}

// Calls inPixel once for each pixel, row by row, in the order the other Upload expects.
void DeviceImage::Upload(std::function<Pixel(int, int)> const& inPixel)
{
    std::vector<Pixel> pixels;
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x)
            pixels.push_back(inPixel(x, y));
    Upload(pixels);
}

// Through a block of the device's staging pool, as the library's own uploads go.
void DeviceImage::WriteBytes(std::vector<std::uint8_t> const& inBytes) { mBlock.Write(inBytes); }

std::vector<std::uint8_t> DeviceImage::Bytes() const { return mBlock.Read(); }

std::vector<Pixel> DeviceImage::Download() const
{
    std::vector<std::uint8_t> const bytes = Bytes();
    Storage const storage = StorageOf(mFormat);
    int const channelBytes = mBytesPerPixel / 4;
    std::vector<Pixel> pixels;
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x) {
            Pixel pixel;
            for (int c = 0; c < 4; ++c)
                pixel[static_cast<size_t>(c)] = LoadChannel(
                    storage, &bytes[static_cast<size_t>(y * mRowBytes + x * mBytesPerPixel + c * channelBytes)]);
            pixels.push_back(pixel);
        }
    return pixels;
}

// With 19 pixels of 8 bytes and a pitch of 176, it checks bytes 152 to 175 of each row.
bool DeviceImage::PaddingIntact() const
{
    std::vector<std::uint8_t> const bytes = Bytes();
    for (int y = 0; y < mHeight; ++y)
        for (int i = mWidth * mBytesPerPixel; i < mRowBytes; ++i)
            if (bytes[static_cast<size_t>(y * mRowBytes + i)] != kMarker)
                return false;
    return true;
}

// Reads the whole image back on each call. The marker makes about -6329 as a float and -5.77 as a
// half, outside what TestPixel gives, but in an 8-bit channel it is the ordinary value 197.
bool DeviceImage::IsMarker(int inX, int inY) const
{
    std::vector<std::uint8_t> const bytes = Bytes();
    for (int i = 0; i < mBytesPerPixel; ++i)
        if (bytes[static_cast<size_t>(inY * mRowBytes + inX * mBytesPerPixel + i)] != kMarker)
            return false;
    return true;
}

void DeviceTest::SetUp()
{
    mDevice = DeviceOfFramework(GetParam());
    ASSERT_TRUE(mDevice);
    mFirstDeviceImage = std::make_shared<FirstDeviceImage>(mDevice);
}

void DeviceTest::TearDown()
{
    // GoogleTest runs TearDown even after a fatal failure in SetUp, where the image was never
    // made.
    if (mFirstDeviceImage) {
        EXPECT_TRUE(mFirstDeviceImage->Intact());
    }
}

namespace {

// Each component is exact in binary floating point, which lets Intact compare with a tolerance of
// zero.
constexpr float4 kFirstDeviceColour{0.125f, -0.25f, 1.5f, 0.75f};

} // namespace

FirstDeviceImage::FirstDeviceImage(DevicePtr const& inDeviceUnderTest)
{
    if (!OnSecondDevice() || !inDeviceUnderTest)
        return;
    DevicePtr const first = InitialisedDevice(inDeviceUnderTest->mFramework, 0);
    if (!first || first == inDeviceUnderTest) {
        ADD_FAILURE() << "no first device beside the one under test";
        return;
    }
    mImage = std::make_unique<DeviceImage>(first, kPixelFormat_GPU_BGRA_4444_32f, 19, 7);
    // Taken after the image is made, whose block held and released the access itself while
    // allocating.
    ScopedExclusiveDeviceAccess const access(first);
    EXPECT_EQ(FillWithColor(first, mImage->Buffer(), mImage->RowBytes(), mImage->Format(), 0, 0, mImage->Width(),
                            mImage->Height(), kFirstDeviceColour),
              0)
        << "the fill on the first device";
}

::testing::AssertionResult FirstDeviceImage::Intact() const
{
    if (!mImage)
        return ::testing::AssertionSuccess();
    Pixel const colour{kFirstDeviceColour.x, kFirstDeviceColour.y, kFirstDeviceColour.z, kFirstDeviceColour.w};
    std::vector<Pixel> const expected(static_cast<std::size_t>(mImage->Width() * mImage->Height()), colour);
    if (::testing::AssertionResult near = PixelsNear(mImage->Download(), expected, 0.0); !near)
        return near << " in the first device's image";
    if (!mImage->PaddingIntact())
        return ::testing::AssertionFailure() << "the first device's image padding was written";
    return ::testing::AssertionSuccess();
}

// inDevice must not be empty. The member shares ownership, so the device lasts until the
// destructor has released the access.
DeviceAccess::DeviceAccess(DevicePtr inDevice) : mDevice(std::move(inDevice)) { mDevice->AcquireExclusiveAccess(); }

DeviceAccess::~DeviceAccess() { mDevice->ReleaseExclusiveAccess(); }

// Repeatable values without random numbers. Pixel (0, 0) is 0.223, 0.396, 0.569 with alpha 0.31;
// inWide maps the first to -0.3 + 1.6 * 0.223 = 0.0568. For coordinates from zero up, wide colours
// stay in [-0.3, 1.3) and alpha in [0, 1).
Pixel TestPixel(int inX, int inY, bool inWide)
{
    double const scale = inWide ? 1.6 : 1.0;
    double const offset = inWide ? -0.3 : 0.0;
    auto channel = [&](int inSeed) {
        double const unit = std::fmod(0.137 * inX + 0.291 * inY + 0.173 * inSeed + 0.05, 1.0);
        return offset + scale * unit;
    };
    return {channel(1), channel(2), channel(3), std::fmod(0.071 * inX + 0.113 * inY + 0.31, 1.0)};
}

::testing::AssertionResult PixelsNear(std::vector<Pixel> const& inActual, std::vector<Pixel> const& inExpected,
                                      double inAbsolute, double inRelative)
{
    if (inActual.size() != inExpected.size())
        return ::testing::AssertionFailure() << inActual.size() << " pixels, expected " << inExpected.size();
    std::ostringstream failures;
    int count = 0;
    for (size_t i = 0; i < inActual.size(); ++i)
        for (size_t c = 0; c < 4; ++c) {
            double const actual = inActual[i][c];
            double const expected = inExpected[i][c];
            // A NaN makes this comparison false and so counts as a difference. Two equal
            // infinities do too, as their difference is NaN.
            bool const near = std::abs(actual - expected) <= inAbsolute + inRelative * std::abs(expected);
            // The count rises for every differing channel, while only the first eight are written
            // out.
            if (!near && count++ < 8)
                failures << "\n  pixel " << i << " channel " << c << ": " << actual << ", expected " << expected;
        }
    if (count == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " channels differ:" << failures.str();
}

// PixelsNear adds both parts: for a half expected to be 0.5 it allows 6.2e-5 + 0.5 / 1024, about
// 5.5e-4.
Tolerance ToleranceOf(qelmediatypes::PixelFormat inFormat)
{
    if (ToDevicePixelFormat(inFormat) == kDevicePixelFormat_BGRA_4444_16f)
        return {6.2e-5, 1.0 / 1024.0};
    return {1e-5, 1e-5};
}

double StoredTowardZero(qelmediatypes::PixelFormat inFormat, double inValue)
{
    if (ToDevicePixelFormat(inFormat) != kDevicePixelFormat_BGRA_4444_16f)
        return static_cast<float>(inValue);
    // Imath rounds to nearest, which may land farther from zero than the value. 0.3 becomes
    // 0x34CD, or 0.300049, and steps back to 0x34CC, or 0.299805; 0.1 becomes 0.099976 and is
    // kept.
    Imath::half const nearest(static_cast<float>(inValue));
    double const stored = static_cast<float>(nearest);
    if (std::abs(stored) <= std::abs(inValue))
        return stored;
    Imath::half lower;
    // The bits below the sign order halves by magnitude, so subtracting one works for both signs.
    // Zero never gets here, having returned above, and a finite value that rounded to infinity
    // steps back to 65504, the largest half.
    lower.setBits(static_cast<std::uint16_t>(nearest.bits() - 1)); // one step toward zero, same sign
    return static_cast<float>(lower);
}

} // namespace KR::Testing
