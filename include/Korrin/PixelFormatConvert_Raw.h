#pragma once
// Camera RAW decoding state.

#include <Korrin/Device.h>
#include <Korrin/Export.h>
#include <Korrin/PixelFormatConvert.h>

namespace KR {

// Releases the RED decoder state of every device slot.
KR_EXPORT void TerminatePixelFormatConvert_Red();
// Whether the device can run the RED GPU debayer; outDecodeOnGPU tells whether the decoder may also
// decode the frame on the device. The decoder's check runs once per device slot for the process.
KR_EXPORT bool RedCapable(DevicePtr inDevice, bool& outDecodeOnGPU);
// One ProRes RAW frame into outDest of inDestFormat. inSrc is the host's frame record, whose sample of
// sensor data the device's decoder debayers into four half floats per pixel: straight into outDest when
// it is KR::kPixelFormat_GPU_BGRX_4444_16f_Linear and no colour parameters are given, else into a buffer
// of the library's that KR::PixelFormatConvert then converts. The source pitch, the source format and
// inRecycledMemory are not used. kResult_Failure for a null source, destination or device, a device
// other than CUDA or OpenCL, a destination pitch below a row of the written pixels, or a frame that the
// decoder did not debayer; a width or height below 1 does nothing.
KR_EXPORT int PixelFormatConvert_ProResRaw(
    DevicePtr const& inDevice, void const* inSrc, int inSrcPitch, qelmediatypes::PixelFormat inSrcFormat, void* outDest,
    int inDestPitch, qelmediatypes::PixelFormat inDestFormat, int inWidth, int inHeight,
    qelmediatypes::RenderQuality inQuality,
    std::shared_ptr<qelcore::allocator::RecycledMemory const> const& inRecycledMemory,
    boost::shared_ptr<ColorConvertParams> inColorConvertParams, qelcore::utility::Guid const& inColorParamsGuid);
// Terminates and releases every ProRes RAW decoder.
void TerminatePixelFormatConvert_ProResRaw();
// Whether the device's ProRes RAW decoder is, or can be, set up for frames of inWidth x inHeight; it stays
// set up when it can.
KR_EXPORT bool ProResRawDebayerTest(int inWidth, int inHeight, DevicePtr const& inDevice);

} // namespace KR
