// Two-dimensional images over buffers (cl_khr_image2d_from_buffer), which the runtime lacks: the image
// is an image of its own, filled from the buffer before every command that uses it and copied back
// after every command that may write it, on the same queue and in order with the command.

#include "ImagesOverBuffers.h"

#include <map>
#include <mutex>

namespace KorrinOpenCLLayer {
namespace {

// The handles in mArguments hold no reference and may outlast their image, so each is looked up in
// mShadows before it is used.
struct Images {
    std::mutex mMutex;                                         // guards both maps
    std::map<cl_mem, Shadow> mShadows;                         // by the image
    std::map<cl_kernel, std::map<cl_uint, cl_mem>> mArguments; // the images over buffers among a kernel's
};

Images& GetImages()
{
    static Images* sImages = new Images; // never destroyed: the runtime's threads may release images at exit
    return *sImages;
}

// At process exit, every image over a buffer still alive is named.
struct LeakReport {
    ~LeakReport()
    {
        Images& images = GetImages();
        std::lock_guard<std::mutex> lock(images.mMutex);
        for (auto const& [image, shadow] : images.mShadows)
            Report("leak: image over a buffer of " + std::to_string(shadow.mWidth) + " x " +
                   std::to_string(shadow.mHeight) + " pixels still alive at exit");
    }
} sLeakReport;

// The runtime calls this when an image is destroyed. It gives back what CreateImageOverBuffer
// took: the reference to the buffer and, if there is one, mTight.
void CL_CALLBACK OnImageDestroyed(cl_mem inImage, void*)
{
    Shadow shadow;
    {
        Images& images = GetImages();
        std::lock_guard<std::mutex> lock(images.mMutex);
        auto const found = images.mShadows.find(inImage);
        if (found == images.mShadows.end())
            return;
        // Copied out so that the releases below run without the mutex, which is not recursive: a
        // callback from the runtime into this code would otherwise lock it twice.
        shadow = found->second;
        images.mShadows.erase(found);
    }
    if (shadow.mTight)
        Real().clReleaseMemObject(shadow.mTight);
    Real().clReleaseMemObject(shadow.mBuffer);
}

// Serves both memory object and image queries. A failed query leaves 0.
template <class Info, class Object, class Name>
size_t QuerySize(Info inQuery, Object inObject, Name inName)
{
    size_t value = 0;
    inQuery(inObject, inName, sizeof(value), &value, nullptr);
    return value;
}

// The image's row pitch must be a multiple of the platform's pitch alignment, and the buffer must hold
// every row.
cl_int CheckLayout(Shadow const& inShadow, size_t inElementBytes, LayerPlatform const& inPlatform)
{
    // The persona gives the alignment in pixels. If it were 64, elements of 4 bytes would need a
    // multiple of 256 bytes: a pitch of 512 passes, 500 does not.
    size_t const alignment = inPlatform.mPersona->mPitchAlignment * inElementBytes;
    if (inShadow.mPitch < inShadow.mRowBytes || inShadow.mPitch % alignment != 0)
        return CL_INVALID_IMAGE_DESCRIPTOR;
    size_t const bufferBytes = QuerySize(Real().clGetMemObjectInfo, inShadow.mBuffer, CL_MEM_SIZE);
    size_t rows = 0; // past what 64 bits count, no buffer holds them
    // The last row counts with its full pitch: 10 rows at a pitch of 512 need 5120 bytes, even if
    // each row uses only 400.
    return !__builtin_mul_overflow(inShadow.mPitch, inShadow.mHeight, &rows) && rows <= bufferBytes
               ? CL_SUCCESS
               : CL_INVALID_IMAGE_SIZE;
}

cl_mem CreateImageOverBuffer(cl_context inContext, cl_mem_flags inFlags, cl_image_format const* inFormat,
                             cl_image_desc const& inDescription, cl_int* outError)
{
    LayerPlatform const* const platform = PlatformOfContext(inContext);
    if (!platform)
        return Refuse<cl_mem>(CL_INVALID_CONTEXT, outError);
    // The runtime gets a plain image of the same size. The pitch must be 0 because no host memory
    // is given.
    cl_image_desc own = inDescription;
    own.buffer = nullptr;
    own.image_row_pitch = 0;
    cl_mem const image = Real().clCreateImage(inContext, inFlags, inFormat, &own, nullptr, outError);
    if (!image)
        return nullptr;
    // The element size is asked of the finished image, which is why the image is made before the
    // layout is checked and has to be released on a later error.
    size_t const elementBytes = QuerySize(Real().clGetImageInfo, image, CL_IMAGE_ELEMENT_SIZE);
    size_t const rowBytes = inDescription.image_width * elementBytes;
    // A row pitch of 0 means packed rows: a width of 100 with 4 bytes each gives a pitch of 400.
    Shadow shadow{inDescription.buffer,
                  0,
                  nullptr,
                  inDescription.image_width,
                  inDescription.image_height,
                  rowBytes,
                  inDescription.image_row_pitch ? inDescription.image_row_pitch : rowBytes};
    // Must come before mBuffer is replaced by its parent, so that the rows are measured against
    // the sub-buffer's size and not the parent's.
    cl_int error = CheckLayout(shadow, elementBytes, *platform);
    // The runtime's rectangle copies fault on a sub-buffer: the image follows the parent from the origin.
    cl_mem parent = nullptr;
    Real().clGetMemObjectInfo(shadow.mBuffer, CL_MEM_ASSOCIATED_MEMOBJECT, sizeof(parent), &parent, nullptr);
    if (parent) {
        shadow.mOrigin = QuerySize(Real().clGetMemObjectInfo, shadow.mBuffer, CL_MEM_OFFSET);
        shadow.mBuffer = parent;
    }
    // Only padded rows need the packed copy; otherwise mTight stays null, which Chain takes as the
    // sign to copy directly.
    if (error == CL_SUCCESS && shadow.mPitch != rowBytes)
        shadow.mTight = Real().clCreateBuffer(inContext, CL_MEM_READ_WRITE, rowBytes * shadow.mHeight, nullptr, &error);
    if (error != CL_SUCCESS) {
        Real().clReleaseMemObject(image);
        return Refuse<cl_mem>(error, outError);
    }
    // Taken after the last step that can fail, so the error path has no buffer to release.
    // OnImageDestroyed drops it.
    Real().clRetainMemObject(shadow.mBuffer);
    {
        Images& images = GetImages();
        std::lock_guard<std::mutex> lock(images.mMutex);
        images.mShadows[image] = shadow;
    }
    // Registered once the map has the entry, as OnImageDestroyed releases nothing for an image it
    // does not find.
    Real().clSetMemObjectDestructorCallback(image, &OnImageDestroyed, nullptr);
    Succeed(outError);
    return image;
}

// When the runtime has no argument info the answer is false: the image counts as written and is
// copied back.
bool IsReadOnlyArgument(cl_kernel inKernel, cl_uint inIndex)
{
    cl_kernel_arg_access_qualifier access = 0;
    return Real().clGetKernelArgInfo(inKernel, inIndex, CL_KERNEL_ARG_ACCESS_QUALIFIER, sizeof(access), &access,
                                     nullptr) == CL_SUCCESS &&
           access == CL_KERNEL_ARG_ACCESS_READ_ONLY;
}

} // namespace

// Returns a copy, which stays valid if the image is destroyed and its entry erased meanwhile.
std::optional<Shadow> FindShadow(cl_mem inImage)
{
    Images& images = GetImages();
    std::lock_guard<std::mutex> lock(images.mMutex);
    auto const found = images.mShadows.find(inImage);
    return found == images.mShadows.end() ? std::nullopt : std::optional<Shadow>(found->second);
}

std::vector<Sync> KernelSyncs(cl_kernel inKernel)
{
    // Copied under the lock, which is then dropped: FindShadow takes the same mutex, and locking
    // it twice in one thread would hang.
    std::map<cl_uint, cl_mem> arguments;
    {
        Images& images = GetImages();
        std::lock_guard<std::mutex> lock(images.mMutex);
        if (auto const found = images.mArguments.find(inKernel); found != images.mArguments.end())
            arguments = found->second;
    }
    std::vector<Sync> syncs;
    for (auto const& [index, image] : arguments)
        if (std::optional<Shadow> const shadow = FindShadow(image))
            syncs.push_back({image, *shadow, !IsReadOnlyArgument(inKernel, index)});
    return syncs;
}

void RecordArgument(cl_kernel inKernel, cl_uint inIndex, size_t inSize, void const* inValue)
{
    Images& images = GetImages();
    std::lock_guard<std::mutex> lock(images.mMutex);
    // The size alone does not prove a memory object, since a 64-bit number has the same size as a
    // handle there. The value is therefore only compared with known images and not passed to the
    // runtime.
    cl_mem const image = inSize == sizeof(cl_mem) && inValue ? *static_cast<cl_mem const*>(inValue) : nullptr;
    // Anything else set at this index, null included, removes the image recorded there before.
    if (image && images.mShadows.count(image))
        images.mArguments[inKernel][inIndex] = image;
    else if (auto const found = images.mArguments.find(inKernel); found != images.mArguments.end())
        found->second.erase(inIndex);
}

void ForgetKernel(cl_kernel inKernel)
{
    Images& images = GetImages();
    std::lock_guard<std::mutex> lock(images.mMutex);
    images.mArguments.erase(inKernel);
}

} // namespace KorrinOpenCLLayer

using namespace KorrinOpenCLLayer;

extern "C" cl_mem clCreateImage(cl_context context, cl_mem_flags flags, cl_image_format const* image_format,
                                cl_image_desc const* image_desc, void* host_ptr, cl_int* errcode_ret)
{
    if (Failing(__func__))
        return Refuse<cl_mem>(CL_OUT_OF_RESOURCES, errcode_ret);
    // Only two-dimensional images with a buffer are handled here; all others go to the runtime
    // unchanged.
    if (!image_desc || !image_desc->buffer || image_desc->image_type != CL_MEM_OBJECT_IMAGE2D)
        return Real().clCreateImage(context, flags, image_format, image_desc, host_ptr, errcode_ret);
    if (host_ptr)
        return Refuse<cl_mem>(CL_INVALID_HOST_PTR, errcode_ret);
    return CreateImageOverBuffer(context, flags, image_format, *image_desc, errcode_ret);
}
