// The OpenCL runtime entries of the RED decoder's table. Buffers and images come from the device's pools;
// sub-buffers and the registered sources are recorded too, so that the decoder's release calls find them.

#include "raw/red/RedMemory.h"
#include "raw/red/RedRecords.h"

#include "core/config/Trace.h"
#include "opencl/OpenCLApi.h"

#include <Korrin/MemoryManager.h>

#include <qelmediatypes/NamedFormats.h>

#include <boost/make_shared.hpp>

namespace KR::Red {
namespace {

constexpr char const* kCategory = "RedGPUMemory";
// Of the creation flags only this one is looked at; it sends a buffer to the host pool instead of
// the device pool.
constexpr cl_mem_flags kHostPointerFlag = CL_MEM_ALLOC_HOST_PTR;
// The properties bits of one channel and of 16-bit integer depth, over the four-float format.
constexpr u32 kOneChannelClear = 1u << 12;
constexpr u32 kOneChannelSet = 1u << 11;
// The two Clear and Set pairs touch different bits, 11 and 12 against 1 to 4, so one channel and
// 16-bit depth can be combined in either order. Within a pair the Clear mask goes first.
constexpr u32 kDepth16Clear = (1u << 3) | (1u << 4);
constexpr u32 kDepth16Set = (1u << 1) | (1u << 2);

// The release of a sub-buffer's record. The runtime made the sub-buffer, so it goes back to the
// runtime and not to a pool.
void ReleaseSubBuffer(u64 inHandle) { CL().clReleaseMemObject(reinterpret_cast<cl_mem>(inHandle)); }

// The release for a handle that the record does not own. The Memory destructor calls its release
// unconditionally, and calling an empty boost::function throws, so doing nothing needs a function
// too.
void ReleaseNothing(u64) {}

bool DeviceHasContextHandle(DevicePtr const& inDevice, u64 inValue)
{
    return inDevice && reinterpret_cast<u64>(inDevice->GetContextHandle()) == inValue;
}

// The device of a context and its record table; empty for a context of no device or without a slot.
DevicePtr DeviceOfContext(cl_context inContext)
{
    DevicePtr const device = FindDeviceForFramework(
        [inContext](DevicePtr d) { return DeviceHasContextHandle(d, reinterpret_cast<u64>(inContext)); },
        kDeviceFramework_OpenCL);
    // The callers index RedOpenCLRecords with mFrameworkIndex and check nothing but the pointer,
    // so a device past the table must be turned into an empty one here.
    return device && device->mFrameworkIndex < kMaxDevicesPerFramework ? device : DevicePtr();
}

// OpenCL lets a caller pass null for the error code, so every error is written through this check.
void SetError(cl_int* outError, cl_int inValue)
{
    if (outError)
        *outError = inValue;
}

// Allocates from the host or the device pool and records the block under its own address, which is
// also the cl_mem that the decoder gets. ReleaseMemObject later finds the record by that value.
cl_mem CL_API_CALL CreateBuffer(cl_context inContext, cl_mem_flags inFlags, size_t inSize, void*, cl_int* outError)
{
    DevicePtr const device = DeviceOfContext(inContext);
    if (!device) {
        SetError(outError, CL_INVALID_CONTEXT);
        return nullptr;
    }
    bool const host = (inFlags & kHostPointerFlag) != 0;
    MemoryManagerPtr const& manager = host ? device->mHostMemoryManager : device->mDeviceMemoryManager;
    u64 realSize = 0;
    void* const block = manager->Allocate(inSize, &realSize, 0);
    // Set before the null check, so that success and failure are both reported from one place.
    SetError(outError, block ? CL_SUCCESS : CL_MEM_OBJECT_ALLOCATION_FAILURE);
    if (!block)
        return nullptr;
    auto const handle = reinterpret_cast<u64>(block);
    // A host block is recorded with 0 bytes, because the usage report sums device memory only: a
    // host buffer adds 0 to it, a device buffer adds the pool's realSize and not the requested
    // inSize. The release is bound to the same pool that the block came from.
    InsertRedRecord(RedOpenCLRecords[device->mFrameworkIndex], handle,
                    boost::make_shared<Memory>(device, handle, host ? 0 : realSize, ToPool(manager)));
    KR_TRACE(kCategory, 10, "clCreateBuffer size: " << inSize << " realSize: " << realSize << " id " << block);
    return static_cast<cl_mem>(block);
}

// The pool format of an accepted image request, or false.
bool ImageFormatOf(cl_image_format const* inFormat, size_t inRowPitch, qelmediatypes::PixelFormat& outFormat)
{
    // A null format or a nonzero row pitch is refused before the format is read. On each refusal
    // outFormat stays as it was.
    if (!inFormat || inRowPitch != 0)
        return false;
    bool const typeOk =
        inFormat->image_channel_data_type == CL_FLOAT || inFormat->image_channel_data_type == CL_UNSIGNED_INT16;
    bool const orderOk = inFormat->image_channel_order == CL_RGBA || inFormat->image_channel_order == CL_R;
    if (!typeOk || !orderOk)
        return false;
    // Starts from four float channels and changes only what the request differs in. CL_RGBA with
    // CL_FLOAT keeps the format as it is; CL_R with CL_UNSIGNED_INT16 clears bits 12, 3 and 4 and
    // sets bits 11, 1 and 2.
    outFormat = qelmediatypes::kPixelFormat_BGRA_4444_32f;
    if (inFormat->image_channel_order == CL_R)
        outFormat.mProperties = (outFormat.mProperties & ~kOneChannelClear) | kOneChannelSet;
    if (inFormat->image_channel_data_type == CL_UNSIGNED_INT16)
        outFormat.mProperties = (outFormat.mProperties & ~kDepth16Clear) | kDepth16Set;
    return true;
}

// The common end of both image creators. A null image, whether its format was refused or its
// allocation failed, gives the same error and leaves no record. The device must come from
// DeviceOfContext, which has checked its index.
cl_mem RecordImage(DevicePtr const& inDevice, void* inImage, u64 inRealSize, cl_int* outError)
{
    SetError(outError, inImage ? CL_SUCCESS : CL_MEM_OBJECT_ALLOCATION_FAILURE);
    if (!inImage)
        return nullptr;
    auto const handle = reinterpret_cast<u64>(inImage);
    // Both creators allocate from the device pool, so the release goes there and the real size
    // counts towards the usage.
    InsertRedRecord(RedOpenCLRecords[inDevice->mFrameworkIndex], handle,
                    boost::make_shared<Memory>(inDevice, handle, inRealSize, ToPool(inDevice->mDeviceMemoryManager)));
    return static_cast<cl_mem>(inImage);
}

cl_mem CL_API_CALL CreateImage2D(cl_context inContext, cl_mem_flags, cl_image_format const* inFormat, size_t inWidth,
                                 size_t inHeight, size_t inRowPitch, void*, cl_int* outError)
{
    DevicePtr const device = DeviceOfContext(inContext);
    if (!device) {
        SetError(outError, CL_INVALID_CONTEXT);
        return nullptr;
    }
    qelmediatypes::PixelFormat format;
    u64 realSize = 0;
    // Stays null, with realSize 0, when the format is refused; RecordImage then reports the
    // failure.
    void* image = nullptr;
    if (ImageFormatOf(inFormat, inRowPitch, format))
        image = device->mDeviceMemoryManager->AllocateImage2D(static_cast<int>(inWidth), static_cast<int>(inHeight),
                                                              format, &realSize, 0);
    cl_mem const result = RecordImage(device, image, realSize, outError);
    // The format may be null here, since a refused request is traced too. The std::hex comes after
    // type and order, so the numbers behind it are hexadecimal: a width of 4096 reads 1000.
    KR_TRACE(kCategory, 10,
             "clCreateImage2D:"
                 << " type " << (inFormat ? inFormat->image_channel_data_type : 0) << " order "
                 << (inFormat ? inFormat->image_channel_order : 0) << std::hex << " size " << inWidth << " x "
                 << inHeight << " pitch " << inRowPitch << " realSize " << realSize << " id " << image);
    return result;
}

// Works as CreateImage2D does, with a depth. The slice pitch is only traced and takes no part in
// the choice of format.
cl_mem CL_API_CALL CreateImage3D(cl_context inContext, cl_mem_flags, cl_image_format const* inFormat, size_t inWidth,
                                 size_t inHeight, size_t inDepth, size_t inRowPitch, size_t inSlicePitch, void*,
                                 cl_int* outError)
{
    DevicePtr const device = DeviceOfContext(inContext);
    if (!device) {
        SetError(outError, CL_INVALID_CONTEXT);
        return nullptr;
    }
    qelmediatypes::PixelFormat format;
    u64 realSize = 0;
    void* image = nullptr;
    if (ImageFormatOf(inFormat, inRowPitch, format))
        image = device->mDeviceMemoryManager->AllocateImage3D(static_cast<int>(inWidth), static_cast<int>(inHeight),
                                                              static_cast<int>(inDepth), format, &realSize);
    cl_mem const result = RecordImage(device, image, realSize, outError);
    KR_TRACE(kCategory, 10,
             "clCreateImage3D:"
                 << " type " << (inFormat ? inFormat->image_channel_data_type : 0) << " order "
                 << (inFormat ? inFormat->image_channel_order : 0) << std::hex << " width " << inWidth << " height "
                 << inHeight << " depth " << inDepth << " row pitch " << inRowPitch << " slice pitch " << inSlicePitch
                 << " realSize " << realSize << " id " << image);
    return result;
}

// The framework index whose table records the handle, or -1; outDevice is the record's device.
int FindRecordIndex(u64 inHandle, DevicePtr& outDevice)
{
    // Each lookup takes and drops the table lock by itself. The shared pointer it returns keeps
    // the record alive while its device is copied, even if another thread erases the record
    // meanwhile. When nothing is found, outDevice is left untouched.
    for (u32 index = 0; index < kMaxDevicesPerFramework; ++index)
        if (boost::shared_ptr<Memory> const record = FindRedRecord(RedOpenCLRecords[index], inHandle)) {
            outDevice = record->mDevice;
            return static_cast<int>(index);
        }
    return -1;
}

// Lets the runtime create the sub-buffer, but only for a parent that is recorded here, because the
// parent's record supplies the device and the table for the new one.
cl_mem CL_API_CALL CreateSubBuffer(cl_mem inParent, cl_mem_flags inFlags, cl_buffer_create_type inType,
                                   void const* inInfo, cl_int* outError)
{
    DevicePtr device;
    int const index = FindRecordIndex(reinterpret_cast<u64>(inParent), device);
    // The device is set only together with a valid index, so past this check the index can be used
    // without a test for -1.
    if (!device) {
        SetError(outError, CL_INVALID_VALUE);
        return nullptr;
    }
    // Kept in a local because outError may be null, while the misalignment branch below needs the
    // value.
    cl_int error = CL_SUCCESS;
    cl_mem const sub = CL().clCreateSubBuffer(inParent, inFlags, inType, inInfo, &error);
    SetError(outError, error);
    auto const* const region = static_cast<cl_buffer_region const*>(inInfo);
    if (sub) {
        auto const handle = reinterpret_cast<u64>(sub);
        // Recorded with 0 bytes, because the memory belongs to the parent and would otherwise be
        // counted twice.
        InsertRedRecord(RedOpenCLRecords[index], handle,
                        boost::make_shared<Memory>(device, handle, 0, ReleaseSubBuffer));
    } else if (error == CL_MISALIGNED_SUB_BUFFER_OFFSET) {
        cl_uint alignment = 0;
        // OpenCL gives this alignment in bits, whereas the origin is in bytes: a traced alignment
        // of 1024 means 128 bytes.
        CL().clGetDeviceInfo(static_cast<cl_device_id>(device->GetDeviceHandle()), CL_DEVICE_MEM_BASE_ADDR_ALIGN,
                             sizeof(alignment), &alignment, nullptr);
        KR_TRACE(kCategory, 1, "Required SubBuffer alignment = " << alignment << " offset is " << region->origin);
    }
    KR_TRACE(kCategory, 10,
             "clCreateSubBuffer offset " << (region ? region->origin : 0) << " size " << (region ? region->size : 0)
                                         << " id " << sub);
    return sub;
}

// Releases by erasing the record: its destructor gives the block to its pool, to the runtime or to
// nobody, depending on how it was recorded. There is no reference count, so a second release of
// the same handle finds no record and returns CL_INVALID_VALUE.
cl_int CL_API_CALL ReleaseMemObject(cl_mem inObject)
{
    KR_TRACE(kCategory, 10, "clReleaseMemObject " << inObject);
    if (!inObject)
        return CL_INVALID_VALUE;
    // The call carries no context, so each device's table is tried until one has held the handle.
    for (RecordTable& table : RedOpenCLRecords)
        if (EraseRedRecord(table, reinterpret_cast<u64>(inObject)) != 0)
            return CL_SUCCESS;
    return CL_INVALID_VALUE;
}

cl_int CL_API_CALL GetMemObjectInfo(cl_mem inObject, cl_mem_info inName, size_t inSize, void* outValue, size_t* outSize)
{
    return CL().clGetMemObjectInfo(inObject, inName, inSize, outValue, outSize);
}

} // namespace

// The device must not be null and its framework index must lie within the table. With the record
// in place, the decoder's release of this handle succeeds without freeing it; the handle stays
// with its owner. The body reads mDevice, since inDevice has been moved from.
RedSourceRegistration::RedSourceRegistration(DevicePtr inDevice, u64 inHandle)
    : mDevice(std::move(inDevice)), mHandle(inHandle)
{
    InsertRedRecord(RedOpenCLRecords[mDevice->mFrameworkIndex], mHandle,
                    boost::make_shared<Memory>(mDevice, mHandle, 0, ReleaseNothing));
}

// The decoder may have released the handle already; the erase then finds nothing and returns 0,
// which is ignored.
RedSourceRegistration::~RedSourceRegistration() { EraseRedRecord(RedOpenCLRecords[mDevice->mFrameworkIndex], mHandle); }

void FillOpenCLCallbackTable(R3DSDK::RedOpenCLCallbackTable& ioTable)
{
    OpenCLApi const& cl = CL();
// One name serves both sides, so an entry cannot be paired with another function of the runtime.
#define KR_RED_RUNTIME_ENTRY(inName) ioTable.inName = cl.inName;
    KR_RED_RUNTIME_ENTRY(clSetKernelArg)
    KR_RED_RUNTIME_ENTRY(clFlush)
    KR_RED_RUNTIME_ENTRY(clFinish)
    KR_RED_RUNTIME_ENTRY(clEnqueueCopyImage)
    KR_RED_RUNTIME_ENTRY(clCreateContext)
    KR_RED_RUNTIME_ENTRY(clCreateCommandQueue)
    KR_RED_RUNTIME_ENTRY(clCreateSampler)
    KR_RED_RUNTIME_ENTRY(clCreateKernel)
    KR_RED_RUNTIME_ENTRY(clCreateProgramWithSource)
    KR_RED_RUNTIME_ENTRY(clCreateProgramWithBinary)
    KR_RED_RUNTIME_ENTRY(clReleaseEvent)
    KR_RED_RUNTIME_ENTRY(clReleaseSampler)
    KR_RED_RUNTIME_ENTRY(clReleaseKernel)
    KR_RED_RUNTIME_ENTRY(clReleaseProgram)
    KR_RED_RUNTIME_ENTRY(clReleaseContext)
    KR_RED_RUNTIME_ENTRY(clReleaseCommandQueue)
    KR_RED_RUNTIME_ENTRY(clGetPlatformInfo)
    KR_RED_RUNTIME_ENTRY(clGetDeviceIDs)
    KR_RED_RUNTIME_ENTRY(clGetPlatformIDs)
    KR_RED_RUNTIME_ENTRY(clGetDeviceInfo)
    KR_RED_RUNTIME_ENTRY(clGetContextInfo)
    KR_RED_RUNTIME_ENTRY(clGetImageInfo)
    KR_RED_RUNTIME_ENTRY(clGetProgramBuildInfo)
    KR_RED_RUNTIME_ENTRY(clGetProgramInfo)
    KR_RED_RUNTIME_ENTRY(clGetKernelWorkGroupInfo)
    KR_RED_RUNTIME_ENTRY(clBuildProgram)
    KR_RED_RUNTIME_ENTRY(clEnqueueWriteBuffer)
    KR_RED_RUNTIME_ENTRY(clEnqueueReadBuffer)
    KR_RED_RUNTIME_ENTRY(clEnqueueCopyBuffer)
    KR_RED_RUNTIME_ENTRY(clEnqueueCopyBufferToImage)
    KR_RED_RUNTIME_ENTRY(clEnqueueWriteImage)
    KR_RED_RUNTIME_ENTRY(clEnqueueNDRangeKernel)
    KR_RED_RUNTIME_ENTRY(clEnqueueMapBuffer)
    KR_RED_RUNTIME_ENTRY(clEnqueueUnmapMemObject)
    KR_RED_RUNTIME_ENTRY(clWaitForEvents)
    KR_RED_RUNTIME_ENTRY(clEnqueueBarrier)
    KR_RED_RUNTIME_ENTRY(clEnqueueMarker)
    KR_RED_RUNTIME_ENTRY(clSetMemObjectDestructorCallback)
#undef KR_RED_RUNTIME_ENTRY
    ioTable.clCreateBuffer = CreateBuffer;
    // Creation and release have to be replaced together. If the runtime released a pool's block
    // directly, its record would remain and release the block again when it goes.
    ioTable.clReleaseMemObject = ReleaseMemObject;
    ioTable.clCreateImage2D = CreateImage2D;
    ioTable.clCreateImage3D = CreateImage3D;
    ioTable.clCreateSubBuffer = CreateSubBuffer;
    ioTable.clGetMemObjectInfo = GetMemObjectInfo;
}

// Host buffers, sub-buffers and registered sources are recorded with 0 bytes and do not show in
// this sum. An index out of range gives 0.
u64 ReportRedOpenCLUsage(int inFrameworkIndex)
{
    if (inFrameworkIndex < 0 || inFrameworkIndex >= static_cast<int>(kMaxDevicesPerFramework))
        return 0;
    return SumRedBytes({&RedOpenCLRecords[inFrameworkIndex]});
}

// Counts the records of 0 bytes as well: a single host buffer gives a count of 1 but a usage of 0.
std::size_t CountRedOpenCLRecords(u32 inFrameworkIndex)
{
    return inFrameworkIndex < kMaxDevicesPerFramework ? CountRedRecords(RedOpenCLRecords[inFrameworkIndex]) : 0;
}

} // namespace KR::Red
