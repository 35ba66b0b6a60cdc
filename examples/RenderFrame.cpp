// Renders a frame with Korrin on whichever device the machine has, and writes it to out/frame.png.
//
//   korrin-example [output.png]
//
// The background arrives as a Y'CbCr 4:2:2 picture, as a camera or a decoder gives it, and is converted
// on the device. The frame is built there in four 32-bit float channels (blue, green, red, alpha,
// straight alpha) and read back once at the end.

#include <Korrin/Alpha.h>
#include <Korrin/Blur.h>
#include <Korrin/CommandQueue.h>
#include <Korrin/Composite.h>
#include <Korrin/Fills.h>
#include <Korrin/Korrin.h>
#include <Korrin/Motion.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <qelcore/Debug.h>
#include <qelmediatypes/NamedFormats.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr qelmediatypes::PixelFormat kFormat = KR::kPixelFormat_GPU_BGRA_4444_32f;
constexpr int kRowBytes = kWidth * 16;
constexpr KR::u64 kFrameBytes = KR::u64{kRowBytes} * kHeight;

// The first device of the frameworks in order of preference.
KR::DevicePtr ChooseDevice()
{
    for (KR::DeviceFramework framework :
         {KR::kDeviceFramework_CUDA, KR::kDeviceFramework_DirectX, KR::kDeviceFramework_OpenCL})
        if (KR::DevicePtr device = KR::GetPrimaryDevice(framework))
            return device;
    return nullptr;
}

// Every call returns 0 on success; the first failure ends the rendering.
bool Check(int inResult, char const* inWhat)
{
    if (inResult != 0)
        std::fprintf(stderr, "%s failed: 0x%08X\n", inWhat, static_cast<unsigned>(inResult));
    return inResult == 0;
}

// A layer: transparent, with one rectangle of a colour (blue, green, red, alpha).
struct Rectangle {
    int mX, mY, mWidth, mHeight;
    KR::float4 mColor;
};

bool PaintLayer(KR::DevicePtr const& inDevice, void* ioLayer, std::initializer_list<Rectangle> inRectangles)
{
    bool ok = Check(KR::FillWithTransparentBlack(inDevice, ioLayer, kRowBytes, kFormat, 0, 0, kWidth, kHeight),
                    "clearing a layer");
    for (Rectangle const& r : inRectangles)
        ok = ok &&
             Check(KR::FillWithColor(inDevice, ioLayer, kRowBytes, kFormat, r.mX, r.mY, r.mWidth, r.mHeight, r.mColor),
                   "a rectangle");
    return ok;
}

// The layer composited over the frame, in place.
bool Over(KR::DevicePtr const& inDevice, void const* inLayer, void* ioFrame, float inOpacity, QV_BlendMode inMode,
          bool inLinear)
{
    return Check(KR::Composite(inDevice, inLayer, kRowBytes, ioFrame, kRowBytes, ioFrame, kRowBytes, kFormat, kWidth,
                               kHeight, inOpacity, inMode, inLinear, false),
                 "a composite");
}

// The background as 8-bit Rec. 709 Y'CbCr 4:2:2 (Cb Y0 Cr Y1 for each pair of pixels, video range): a
// dark blue that brightens towards the bottom and turns purple towards the right.
std::vector<unsigned char> MakeBackground()
{
    constexpr int kPairBytes = 4;
    std::vector<unsigned char> uyvy(static_cast<size_t>(kWidth / 2) * kPairBytes * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int pair = 0; pair < kWidth / 2; ++pair) {
            double const across = pair / (kWidth / 2.0);
            double const down = y / static_cast<double>(kHeight);
            unsigned char* const at = &uyvy[(static_cast<size_t>(y) * (kWidth / 2) + pair) * kPairBytes];
            auto const luma = static_cast<unsigned char>(std::lround(30.0 + 40.0 * down));
            at[0] = static_cast<unsigned char>(std::lround(150.0 - 10.0 * across)); // Cb
            at[1] = luma;
            at[2] = static_cast<unsigned char>(std::lround(125.0 + 25.0 * across)); // Cr
            at[3] = luma;
        }
    return uyvy;
}

// The picture uploaded into ioLayer and converted into the frame.
bool ConvertBackground(KR::DevicePtr const& inDevice, void* ioFrame, void* ioLayer)
{
    std::vector<unsigned char> const uyvy = MakeBackground();
    KR::ScopedRecordedHostMemory staging(inDevice, uyvy.size(), 0);
    if (!Check(staging.Map(), "mapping the upload"))
        return false;
    std::memcpy(staging.GetCPUAddress(), uyvy.data(), uyvy.size());
    if (!Check(staging.Unmap(), "unmapping the upload"))
        return false;
    KR::EventPtr done;
    if (!Check(inDevice->mDefaultCommandQueue->CopyHostToDevice(staging.mHostMemory, ioLayer, uyvy.size(), &done, true),
               "the upload"))
        return false;
    staging.Record(done);
    return Check(KR::PixelFormatConvert(inDevice, ioLayer, kWidth * 2, qelmediatypes::kPixelFormat_UYVY_422_8u_709,
                                        ioFrame, kRowBytes, kFormat, kWidth, kHeight,
                                        qelmediatypes::kRenderQuality_High, false, {}, {}, {}),
                 "converting the background");
}

// Three bands laid over the background in linear light, then a multiplied and a screened bar across them.
bool RenderBackground(KR::DevicePtr const& inDevice, void* ioFrame, void* ioLayer)
{
    auto over = [&](float inOpacity, QV_BlendMode inMode, bool inLinear) {
        return Over(inDevice, ioLayer, ioFrame, inOpacity, inMode, inLinear);
    };
    return ConvertBackground(inDevice, ioFrame, ioLayer) &&
           PaintLayer(inDevice, ioLayer,
                      {{60, 40, kWidth - 120, 80, {0.15f, 0.55f, 0.95f, 1.0f}},
                       {60, 140, kWidth - 120, 80, {0.35f, 0.85f, 0.35f, 1.0f}},
                       {60, 240, kWidth - 120, 80, {0.95f, 0.45f, 0.25f, 1.0f}}}) &&
           Check(KR::AlphaGain(inDevice, ioLayer, kRowBytes, ioLayer, kRowBytes, kFormat, kWidth, kHeight, 0.9f),
                 "the layer's opacity") &&
           over(1.0f, QV_BlendMode_Normal, true) &&
           PaintLayer(inDevice, ioLayer, {{180, 20, 90, kHeight - 40, {0.55f, 0.95f, 0.95f, 1.0f}}}) &&
           over(0.8f, QV_BlendMode_Multiply, false) &&
           PaintLayer(inDevice, ioLayer, {{380, 20, 90, kHeight - 40, {0.8f, 0.3f, 0.6f, 1.0f}}}) &&
           over(0.7f, QV_BlendMode_Screen, false);
}

// A card turned by 12 degrees, drawn from the layer's centre to a point right of and below the frame's
// centre at High quality (anti-aliased edges), over a soft shadow: the same card in black, placed a little
// lower, blurred and laid over at half opacity.
constexpr float kCardX = 0.7f;
constexpr float kCardY = 0.6f;
constexpr float kCardTurn = -12.0f;

bool PlaceCard(KR::DevicePtr const& inDevice, void const* inLayer, void* ioDestination, float inX, float inY,
               bool inOver)
{
    return Check(KR::Motion(inDevice, inLayer, kRowBytes, 0, 0, kWidth, kHeight, 1, 1, ioDestination, kRowBytes, 0, 0,
                            kWidth, kHeight, 1, 1, kFormat, inX, inY, 0.5f, 0.5f, 1.0f, 1.0f, kCardTurn, 1.0f,
                            QV_BlendMode_Normal, inOver, false, qelmediatypes::kRenderQuality_High),
                 "placing the card");
}

bool RenderCard(KR::DevicePtr const& inDevice, void* ioFrame, void* ioLayer, void* ioShadow, void* ioBlurred)
{
    Rectangle const card{kWidth / 2 - 110, kHeight / 2 - 65, 220, 130, {0.0f, 0.0f, 0.0f, 1.0f}};
    return PaintLayer(inDevice, ioLayer, {card}) &&
           PlaceCard(inDevice, ioLayer, ioShadow, kCardX + 6.0f / kWidth, kCardY + 9.0f / kHeight, false) &&
           Check(KR::GaussianBlur(inDevice, ioShadow, kRowBytes, kWidth, kHeight, ioBlurred, kRowBytes, kWidth, kHeight,
                                  kFormat, 8.0f, 8.0f, false, QV_BlurDirection_Both, false),
                 "blurring the shadow") &&
           Over(inDevice, ioBlurred, ioFrame, 0.5f, QV_BlendMode_Normal, false) &&
           PaintLayer(inDevice, ioLayer,
                      {{card.mX, card.mY, card.mWidth, card.mHeight, {0.92f, 0.9f, 0.86f, 1.0f}},
                       {card.mX, card.mY, card.mWidth, 28, {0.2f, 0.35f, 0.85f, 1.0f}},
                       {card.mX + 16, card.mY + 48, 120, 10, {0.45f, 0.45f, 0.45f, 1.0f}},
                       {card.mX + 16, card.mY + 70, 170, 10, {0.6f, 0.6f, 0.6f, 1.0f}}}) &&
           PlaceCard(inDevice, ioLayer, ioFrame, kCardX, kCardY, true);
}

// The device frame, read back through the device's staging memory, as 8-bit RGBA rows.
std::vector<unsigned char> ReadBack(KR::DevicePtr const& inDevice, void const* inFrame)
{
    KR::ScopedRecordedHostMemory staging(inDevice, kFrameBytes, 0);
    KR::EventPtr done;
    if (!Check(inDevice->mDefaultCommandQueue->CopyDeviceToHost(inFrame, staging.mHostMemory, kFrameBytes, &done, true),
               "the read-back") ||
        !done)
        return {};
    done->Wait();
    if (!Check(staging.Map(), "mapping the read-back"))
        return {};
    std::vector<float> pixels(kFrameBytes / sizeof(float));
    std::memcpy(pixels.data(), staging.GetCPUAddress(), kFrameBytes);
    std::vector<unsigned char> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    auto byte = [](float inValue) {
        return static_cast<unsigned char>(std::lround(std::clamp(inValue, 0.0f, 1.0f) * 255.0f));
    };
    for (size_t i = 0; i < rgba.size() / 4; ++i) {
        rgba[4 * i + 0] = byte(pixels[4 * i + 2]);
        rgba[4 * i + 1] = byte(pixels[4 * i + 1]);
        rgba[4 * i + 2] = byte(pixels[4 * i + 0]);
        rgba[4 * i + 3] = byte(pixels[4 * i + 3]);
    }
    return rgba;
}

bool WritePng(char const* inPath, std::vector<unsigned char> const& inRgba)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, inPath, 0, inRgba.data(), kWidth * 4, nullptr) != 0;
}

// Every device handle and device block is released here, before the library terminates.
int RenderTo(char const* inOutput)
{
    KR::DevicePtr const device = ChooseDevice();
    if (!device) {
        std::fprintf(stderr, "No device:\n%s", KR::GetInitializationLog().c_str());
        return 1;
    }
    std::printf("Rendering on %s (%s)\n", device->mName.c_str(),
                KR::GetDeviceFrameworkName(device->mFramework).c_str());
    boost::shared_ptr<void> const frame = KR::AllocateSharedDeviceMemory(device, kFrameBytes, 0);
    boost::shared_ptr<void> const layer = KR::AllocateSharedDeviceMemory(device, kFrameBytes, 0);
    boost::shared_ptr<void> const shadow = KR::AllocateSharedDeviceMemory(device, kFrameBytes, 0);
    boost::shared_ptr<void> const blurred = KR::AllocateSharedDeviceMemory(device, kFrameBytes, 0);
    if (!frame || !layer || !shadow || !blurred)
        return 1;
    {
        KR::ScopedExclusiveDeviceAccess const access(device);
        if (!RenderBackground(device, frame.get(), layer.get()) ||
            !RenderCard(device, frame.get(), layer.get(), shadow.get(), blurred.get()))
            return 1;
    }
    std::vector<unsigned char> const rgba = ReadBack(device, frame.get());
    std::filesystem::path const folder = std::filesystem::path(inOutput).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder);
    if (rgba.empty() || !WritePng(inOutput, rgba))
        return 1;
    std::printf("Wrote %s\n", inOutput);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A machine without a GPU offers its processor's OpenCL device.
    qelcore::debug::DebugDatabase::Instance().SetEntry("KR.SupportCPUDevices", "true");
    KR::Initialize(true, true, false, false, true, KR::kKernelLoadAction_Discover);
    int const status = RenderTo(argc > 1 ? argv[1] : "out/frame.png");
    KR::Terminate();
    return status;
}
