#pragma once
// Moving pixels on the device: copies between buffers, and transfers between buffers and textures.
//
// Pitches and offsets are in bytes. The work runs on the device's default queue; the caller holds the
// device's exclusive access and observes completion through the queue. An empty size returns 0 with
// nothing launched.
//
// The buffer copies move width x height pixels of the format, unchanged. For the four-channel half and float
// formats the rows are addressed as their kernels count them: a pitch in whole pixels and an offset in whole
// 16-byte units (four 32-bit floats, two half pixels), each remainder dropped. Every other format with a
// size (BytesPerPixel) is moved as the bytes given; a format without one gives kResult_Failure. Source and
// destination may lie in one buffer (on CUDA also through two pointers into one block): a region copied
// onto itself returns 0 with nothing launched, regions that share no byte read or written are copied, and
// overlapping ones give kResult_Failure with nothing launched.
//
// Refused with kResult_Failure and nothing written: a missing or uninitialised device; a null buffer; a
// pitch below its row's bytes; a negative origin or offset; an image, offset and last row included, that
// does not lie inside the device block holding it; on OpenCL, a buffer that no pool of the device made; on
// CUDA and Direct3D 12, a pointer that is no memory or resource of the device, another device's included
// (a buffer that no pool made is checked against its allocation or resource). A row longer than a pitch can
// hold gives kResult_ArgumentOverflow. CUDA page-locked host memory is used as given: the caller guarantees
// that it holds the whole image.

#include <Korrin/CommandQueue.h>
#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

#include <boost/shared_ptr.hpp>

namespace KR {

KR_EXPORT int FastDeviceMemcpy2D(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes,
                                 void* outDestination, int inDestinationRowBytes, qelmediatypes::PixelFormat inFormat,
                                 int inWidth, int inHeight);

KR_EXPORT int FastDeviceMemcpy2DWithOffsets(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes,
                                            int inSourceOffset, void* outDestination, int inDestinationRowBytes,
                                            int inDestinationOffset, qelmediatypes::PixelFormat inFormat, int inWidth,
                                            int inHeight);

KR_EXPORT int DeviceCopyRect(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes,
                             void* outDestination, int inDestinationRowBytes, qelmediatypes::PixelFormat inFormat,
                             int inSourceX, int inSourceY, int inDestinationX, int inDestinationY, int inWidth,
                             int inHeight);

// Through the device's default queue (CommandQueue::CopyBufferToTexture) into the texture's framework
// object (TextureImpl::GetPlatformHandle); the queue's backend decides what empty sizes and empty textures
// do. kResult_Failure on a device without a queue. The buffer is refused as the copies' buffers are, its
// inDepth slices of inHeight rows each of inWidth pixels of the fewest bytes that a backend reads for the format.
KR_EXPORT int CopyBufferToImage(DevicePtr const& inDevice, void const* inSource, int inOffset, int inRowBytes,
                                qelmediatypes::PixelFormat inFormat, Texture& ioTexture, int inWidth, int inHeight,
                                int inDepth);

// OpenCL only (kResult_Failure elsewhere): a buffer into an image, or an image into a buffer, by a kernel.
// The buffer side is the OpenCL image format of inFormat (GetCLImageFormat with 0 channels), addressed in
// whole elements of that order and type: an offset or pitch that is not a multiple of the element's size,
// an order and type the kernel does not handle, or half floats on a device without them give
// kResult_Failure with nothing launched.
//
// Into an image: 8-bit R, RG and RGBA and 32-bit float R, RG and RGBA as normalised or float texels;
// half-float R and RGBA; 16-bit normalised RG as 10-bit samples in the high bits of each word (65472 is 1);
// 16-bit unsigned R, RG and RGBA as words unchanged: as they are into an unsigned integer image, as
// word / 65535 into any other, which a 16-bit normalised image stores as the same word (premultiplying words
// gives kResult_Failure). Channels the buffer lacks are 0, alpha 1. inPremultiply scales the first three components by
// the alpha clamped to [0, 1]; then inSwapComponents exchanges the first and third. Into a buffer: 8-bit R and RGBA
// (clamped to [0, 1], rounded), half-float R and RGBA (toward zero) and 32-bit float R, RG and RGBA, after the optional
// exchange. The last flag of CopyImageToBuffer is unused.
KR_EXPORT int CopyBufferToImage(DevicePtr const& inDevice, void const* inSource, int inOffset, int inRowBytes,
                                qelmediatypes::PixelFormat inFormat, boost::shared_ptr<TextureImpl> const& inImage,
                                int inWidth, int inHeight, bool inSwapComponents, bool inPremultiply);
KR_EXPORT int CopyImageToBuffer(DevicePtr const& inDevice, Texture const& inTexture, void* outDestination, int inOffset,
                                int inRowBytes, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight,
                                bool inSwapComponents, bool inUnused);

// Textures: LoadTexture gets the texture a module declares (on CUDA its texture reference, with the address
// mode 0 wrap, 1 clamp, 2 mirror, 3 border and the filter mode 0 point, 1 linear; elsewhere an empty texture;
// any other mode is traced and gives an empty texture); the binders attach device memory to it for the
// launches that follow, through the device's texture handler. BindTexture and Bind3DTexture ask for read
// access. A device that does not offer the access mode gives kResult_AccessModeUnsupported and an empty
// texture; a missing handler kResult_Failure. The memory is refused as the copies' buffers are, with nothing
// bound: its inDepth slices (one below 2) of inHeight rows of inWidth texels of the fewest bytes that a
// backend reads for the format and channel count, and an empty size. Otherwise the handler's result.
KR_EXPORT Texture LoadTexture(DevicePtr const& inDevice, char const* inModuleName, char const* inTextureName,
                              int inAddressMode, int inFilterMode);
KR_EXPORT int BindTexture(DevicePtr const& inDevice, Texture& ioTexture, void const* inData, int inOffset,
                          int inRowBytes, int inWidth, int inHeight, qelmediatypes::PixelFormat inFormat,
                          int inChannels);
KR_EXPORT int Bind3DTexture(DevicePtr const& inDevice, Texture& ioTexture, void const* inData, int inOffset,
                            int inRowBytes, int inWidth, int inHeight, int inDepth, qelmediatypes::PixelFormat inFormat,
                            int inChannels);
KR_EXPORT int BindTextureCommon(boost::shared_ptr<TextureHandler> const& inHandler, DevicePtr const& inDevice,
                                Texture& ioTexture, void const* inData, int inOffset, int inRowBytes, int inWidth,
                                int inHeight, int inDepth, qelmediatypes::PixelFormat inFormat, int inChannels,
                                AccessMode inMode);

} // namespace KR
