// Fills part of a frame on the installed library's OpenCL device and reads it back: the fill's colour lands
// in the rectangle and nowhere else. Prints the initialisation log.
#include <Korrin/CommandQueue.h>
#include <Korrin/Fills.h>
#include <Korrin/Korrin.h>
#include <Korrin/PixelFormatConvert_Raw.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>
#include <qelcore/Debug.h>

#include <cstring>
#include <iostream>
#include <vector>

namespace {

constexpr int kWidth = 5;
constexpr int kHeight = 3;
// A pixel is four 32-bit floats, 16 bytes, so a row is 5 * 16 = 80 bytes and the frame 3 * 80 =
// 240, with no padding between rows.
constexpr int kRowBytes = kWidth * 16;
// Differs from every channel of kColor, so an untouched channel cannot pass for a filled one, nor
// the reverse.
constexpr float kMarker = -7.0f;
constexpr float kColor[4] = {0.2f, 0.4f, 0.6f, 1.0f};

// Copies the whole frame, to the host if inDown is set and to the device otherwise, and returns
// only once the copy's event is done. A negative result or a missing event counts as failure.
bool Copy(KR::DevicePtr const& inDevice, void const* inFrom, void* inTo, bool inDown)
{
    KR::EventPtr done;
    KR::CommandQueue& queue = *inDevice->mDefaultCommandQueue;
    int const result = inDown ? queue.CopyDeviceToHost(inFrom, inTo, kRowBytes * kHeight, &done, true)
                              : queue.CopyHostToDevice(inFrom, inTo, kRowBytes * kHeight, &done, true);
    if (result < 0 || !done)
        return false;
    done->Wait();
    return true;
}

bool FillAndCheck(KR::DevicePtr const& inDevice)
{
    std::vector<float> pixels(kWidth * kHeight * 4, kMarker);
    auto const frame = KR::AllocateSharedDeviceMemory(inDevice, kRowBytes * kHeight, 0);
    // Held to the end of the function. Locals are destroyed in reverse order, so the staging
    // memory goes before the access is given up, and the frame goes last.
    KR::ScopedExclusiveDeviceAccess const access(inDevice);
    KR::ScopedRecordedHostMemory staging(inDevice, kRowBytes * kHeight, 0);
    if (!frame || staging.Map() < 0)
        return false;
    std::memcpy(staging.GetCPUAddress(), pixels.data(), kRowBytes * kHeight);
    if (staging.Unmap() < 0 || !Copy(inDevice, staging.mHostMemory, frame.get(), false))
        return false;
    // The rectangle starts at x 1, y 1 and is 3 wide and 1 high: pixels 1 to 3 of the middle row
    // are filled, and the other 12 keep the marker.
    if (KR::FillWithColor(inDevice, frame.get(), kRowBytes, KR::kPixelFormat_GPU_BGRA_4444_32f, 1, 1, 3, 1,
                          {kColor[0], kColor[1], kColor[2], kColor[3]}) < 0 ||
        !Copy(inDevice, frame.get(), staging.mHostMemory, true) || staging.Map() < 0)
        return false;
    std::memcpy(pixels.data(), staging.GetCPUAddress(), kRowBytes * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) {
                bool const inside = y == 1 && x >= 1 && x < 4;
                float const expected = inside ? kColor[c] : kMarker;
                // Compared exactly, as the values should only be stored and copied. Pixel (1,1)
                // starts at float (1 * 5 + 1) * 4 = 24.
                if (pixels[(y * kWidth + x) * 4 + c] != expected) {
                    std::cerr << "pixel " << x << "," << y << " channel " << c << ": "
                              << pixels[(y * kWidth + x) * 4 + c] << ", not " << expected << "\n";
                    return false;
                }
            }
    return true;
}

} // namespace

int main()
{
    // Must come before Initialize, so that the entry is already set when the library starts up.
    qelcore::debug::DebugDatabase::Instance().SetEntry("KR.SupportCPUDevices", "true");
    KR::Initialize(false, true, false, false, false, KR::kKernelLoadAction_Discover);
    bool ok = KR::IsInitialized();
    std::cout << KR::GetInitializationLog() << KR::GetDeviceCount() << " devices\n";
    // The device pointer lives only as long as this if statement, so it is released before
    // Terminate runs.
    if (KR::DevicePtr const device = KR::GetPrimaryDevice(KR::kDeviceFramework_OpenCL)) {
        ok = ok && FillAndCheck(device);
        // The camera RAW entry is exported: a frame record that is missing is refused.
        ok = ok && KR::PixelFormatConvert_ProResRaw(device, nullptr, 0, KR::kPixelFormat_GPU_BGRX_4444_16f_Linear,
                                                    nullptr, 0, KR::kPixelFormat_GPU_BGRX_4444_16f_Linear, 1, 1,
                                                    qelmediatypes::kRenderQuality_High, {}, {}, {}) < 0;
    } else
        ok = false;
    KR::Terminate();
    std::cout << (ok ? "filled and read back\n" : "the fill failed\n");
    // Success also requires that Terminate has left the library uninitialised.
    return ok && !KR::IsInitialized() ? 0 : 1;
}
