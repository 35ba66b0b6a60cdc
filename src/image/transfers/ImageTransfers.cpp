/*
 * Copies pixels between a linear buffer and a texture image, either through the device's command
 * queue or with OpenCL kernels. The kernel paths look up the buffer's pixel format in a table of
 * what that direction can address, and the element found there sets the size used by the memory
 * check and the pitch, order and type given to the kernel. The device is checked before anything
 * is read from it, and the memory before anything is launched. An empty rectangle succeeds on the
 * kernel paths without either side being looked at.
 */
#include <Korrin/Transfers.h>

#include "image/frame/LaunchPerPixel.h"
#include "image/transfers/TextureMemory.h"

#include <Korrin/OpenCL/OpenCLImageFormat.h>

#include <algorithm>
#include <iterator>

namespace KR {
namespace {

constexpr char kModule[] = "..\\..\\Src\\Transfer\\Memory";

// One pixel of the buffer side of a transfer, as the kernels address it.
struct BufferElement {
    // Order and type are the OpenCL codes, compared with the format's in FindElement and later
    // handed to the kernel as plain integers.
    cl_channel_order mOrder;
    cl_channel_type mType;
    // The size of the whole pixel and not of one channel: CL_RGBA with CL_HALF_FLOAT is 4 * 2 = 8.
    int mBytes;
};

// What CopyBufferToImageKernel is given to read. The CL_UNSIGNED_INT16 entries are separate from
// the normalised CL_UNORM_INT16 one, because premultiplying is refused for the former only.
constexpr BufferElement kReadable[] = {
    {CL_R, CL_UNORM_INT8, 1},     {CL_RG, CL_UNORM_INT8, 2},     {CL_RGBA, CL_UNORM_INT8, 4},
    {CL_R, CL_HALF_FLOAT, 2},     {CL_RGBA, CL_HALF_FLOAT, 8},   {CL_RG, CL_UNORM_INT16, 4},
    {CL_R, CL_UNSIGNED_INT16, 2}, {CL_RG, CL_UNSIGNED_INT16, 4}, {CL_RGBA, CL_UNSIGNED_INT16, 8},
    {CL_R, CL_FLOAT, 4},          {CL_RG, CL_FLOAT, 8},          {CL_RGBA, CL_FLOAT, 16}};

// A subset of kReadable, without two-channel bytes and without 16-bit integers, so some formats
// can be copied into an image but not back out by these kernels.
constexpr BufferElement kWritable[] = {
    {CL_R, CL_UNORM_INT8, 1}, {CL_RGBA, CL_UNORM_INT8, 4}, {CL_R, CL_HALF_FLOAT, 2}, {CL_RGBA, CL_HALF_FLOAT, 8},
    {CL_R, CL_FLOAT, 4},      {CL_RG, CL_FLOAT, 8},        {CL_RGBA, CL_FLOAT, 16}};

// The element of the format's buffer, or null where the kernel cannot address it: an order and type it
// does not handle, half floats on a device without them, or an offset or pitch inside an element.
template <std::size_t N>
BufferElement const* FindElement(DevicePtr const& inDevice, BufferElement const (&inTable)[N],
                                 qelmediatypes::PixelFormat inFormat, int inOffset, int inRowBytes)
{
    // Both order and type must match an entry; neither alone identifies the element.
    cl_image_format const format = GetCLImageFormat(inFormat, 0);
    auto const found = std::find_if(std::begin(inTable), std::end(inTable), [&](BufferElement const& inElement) {
        return inElement.mOrder == format.image_channel_order && inElement.mType == format.image_channel_data_type;
    });
    // The end test has to come first, since found may be dereferenced only when it points into the
    // table.
    if (found == std::end(inTable) || (found->mType == CL_HALF_FLOAT && !inDevice->Supports16F()))
        return nullptr;
    // For an 8-byte element, offset 16 with 1920 row bytes passes, while 1924 row bytes leaves 4
    // over and gives null. The pointer returned is into a constant table, so it stays valid after
    // the call.
    return inOffset % found->mBytes == 0 && inRowBytes % found->mBytes == 0 ? found : nullptr;
}

// An empty pointer gives a null handle, which CheckBuffer tests for.
void* ImageOf(boost::shared_ptr<TextureImpl> const& inImage)
{
    return inImage ? inImage->GetPlatformHandle() : nullptr;
}

// The buffer side of a transfer, in elements of the kernel's.
ImageArgument BufferImage(char const* inName, void const* inData, int inOffset, int inRowBytes,
                          BufferElement const& inElement)
{
    // Offset and row length stay in bytes here; mPixelBytes carries the element's size, so the
    // check measures rows by what the kernel addresses.
    return ImageArgument{.mName = inName,
                         .mData = inData,
                         .mRowBytes = inRowBytes,
                         .mOffset = inOffset,
                         .mPixelBytes = inElement.mBytes};
}

// Checks both sides of a transfer and reports through CheckImage in either case.
i32 CheckBuffer(DevicePtr const& inDevice, char const* inOperation, void const* inImage, ImageArgument const& inBuffer,
                qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight)
{
    OperationFrame const frame{inDevice, inOperation, inFormat, {inWidth, inHeight}};
    // A missing image is put to CheckImage as an argument named "image" with no data, so the
    // result concerns the image and the buffer is not examined.
    if (!inImage)
        return CheckImage(frame, ImageArgument{"image", nullptr, 0});
    return CheckImage(frame, inBuffer);
}

// Forwards inArgs to the kernel in the order given, after the shape's groups and local size. A
// kernel that cannot be found ends in kResult_Failure before any shape is worked out.
template <class... Args>
i32 LaunchTransfer(DevicePtr const& inDevice, KernelCache& ioKernel, int inWidth, int inHeight, Args const&... inArgs)
{
    void* const kernel = ioKernel.Find(inDevice);
    if (!kernel)
        return kResult_Failure;
    LaunchShape const shape = PerPixelShape(inDevice, {inWidth, inHeight});
    return LaunchKernel2D(inDevice, kernel, shape.mGroups, shape.mLocal, inArgs...);
}

} // namespace

// The overload that leaves the copy to the default command queue. It has no framework test and no
// element table, and it alone takes a depth.
int CopyBufferToImage(DevicePtr const& inDevice, void const* inSource, int inOffset, int inRowBytes,
                      qelmediatypes::PixelFormat inFormat, Texture& ioTexture, int inWidth, int inHeight, int inDepth)
{
    if (i32 const refused = CheckDevice(inDevice, "CopyBufferToImage"))
        return refused;
    // An empty size skips the memory check but still reaches the queue, whose result is returned;
    // the kernel overload returns success by itself instead.
    if (inWidth > 0 && inHeight > 0)
        if (i32 const refused = CheckTextureMemory(inDevice, "CopyBufferToImage", inSource, inOffset, inRowBytes,
                                                   inWidth, inHeight, inDepth, inFormat, 0))
            return refused;
    return inDevice->mDefaultCommandQueue->CopyBufferToTexture(inSource, inOffset, inRowBytes, inFormat,
                                                               ImageOf(ioTexture.mImpl), inWidth, inHeight, inDepth);
}

// The overload that can swap components and premultiply, for OpenCL devices only.
int CopyBufferToImage(DevicePtr const& inDevice, void const* inSource, int inOffset, int inRowBytes,
                      qelmediatypes::PixelFormat inFormat, boost::shared_ptr<TextureImpl> const& inImage, int inWidth,
                      int inHeight, bool inSwapComponents, bool inPremultiply)
{
    static KernelCache sKernel{kModule, "CopyBufferToImageKernel"};
    if (i32 const refused = CheckDevice(inDevice, "CopyBufferToImage"))
        return refused;
    if (inDevice->mFramework != kDeviceFramework_OpenCL)
        return kResult_Failure;
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    // Looked up before the memory check, because that check needs the element's size.
    BufferElement const* const element = FindElement(inDevice, kReadable, inFormat, inOffset, inRowBytes);
    // 16-bit words are moved unchanged; there is no alpha to scale them by.
    if (!element || (inPremultiply && element->mType == CL_UNSIGNED_INT16))
        return kResult_Failure;
    if (i32 const refused =
            CheckBuffer(inDevice, "CopyBufferToImage", ImageOf(inImage),
                        BufferImage("source", inSource, inOffset, inRowBytes, *element), inFormat, inWidth, inHeight))
        return refused;
    // The offset is passed in bytes but the pitch in elements: 30720 row bytes of 16-byte pixels
    // become 1920. FindElement has already made sure that the division is exact.
    return LaunchTransfer(inDevice, sKernel, inWidth, inHeight, inSource, inImage, inOffset,
                          inRowBytes / element->mBytes, static_cast<int>(element->mOrder),
                          static_cast<int>(element->mType), inSwapComponents, inPremultiply, inWidth, inHeight);
}

// The reverse of the kernel copy above, with the same order of checks but the shorter kWritable
// table.
int CopyImageToBuffer(DevicePtr const& inDevice, Texture const& inTexture, void* outDestination, int inOffset,
                      int inRowBytes, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight,
                      bool inSwapComponents, bool)
{
    static KernelCache sKernel{kModule, "CopyImageToBufferKernel"};
    if (i32 const refused = CheckDevice(inDevice, "CopyImageToBuffer"))
        return refused;
    if (inDevice->mFramework != kDeviceFramework_OpenCL)
        return kResult_Failure;
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    BufferElement const* const element = FindElement(inDevice, kWritable, inFormat, inOffset, inRowBytes);
    // Null also covers a misaligned offset or pitch, so this failure need not mean that the format
    // is unsupported.
    if (!element)
        return kResult_Failure;
    if (i32 const refused = CheckBuffer(inDevice, "CopyImageToBuffer", ImageOf(inTexture.mImpl),
                                        BufferImage("destination", outDestination, inOffset, inRowBytes, *element),
                                        inFormat, inWidth, inHeight))
        return refused;
    // Source and destination trade places against the other kernel, and no premultiply flag is
    // passed; the offset is again in bytes and the pitch in elements.
    return LaunchTransfer(inDevice, sKernel, inWidth, inHeight, inTexture, outDestination, inOffset,
                          inRowBytes / element->mBytes, static_cast<int>(element->mOrder),
                          static_cast<int>(element->mType), inSwapComponents, inWidth, inHeight);
}

} // namespace KR
