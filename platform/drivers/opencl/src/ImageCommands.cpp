// The commands that use images: each image over a buffer among them is filled before the command and
// copied back after it, every step waiting for the one before.

#include "ImagesOverBuffers.h"

#include <utility>

using namespace KorrinOpenCLLayer;

namespace {

// Commands on one queue in a row: the first waits for the caller's list, each later one for the one
// before. Owns the last command's event.
class Chain {
public:
    // The list is not copied: the caller's array has to stay valid until the first step has been
    // enqueued.
    Chain(cl_command_queue inQueue, cl_uint inCount, cl_event const* inList)
        : mQueue(inQueue), mCount(inCount), mList(inList)
    {
    }
    // Drops the event that Finish did not hand over, which covers an early return after a failed
    // step and a caller who wanted no event. Releasing an event does not stop its command.
    ~Chain()
    {
        if (mLast)
            Real().clReleaseEvent(mLast);
    }
    // After the first step mList points at this object's own mLast, so a copy would wait on the
    // event of another Chain and release it a second time.
    Chain(Chain const&) = delete;
    Chain& operator=(Chain const&) = delete;

    // Enqueues with inEnqueue(wait count, wait list, out event).
    template <class Enqueue>
    cl_int Then(Enqueue inEnqueue)
    {
        // A step that fails returns before any member changes, so the chain still holds the event
        // of the last step that was enqueued.
        cl_event event = nullptr;
        cl_int const result = inEnqueue(mCount, mList, &event);
        if (result != CL_SUCCESS)
            return result;
        // The event before is released only now, because inEnqueue has just read it through mList.
        if (mLast)
            Real().clReleaseEvent(mLast);
        mLast = event;
        // From here on the wait list is the single event in mLast. As mList holds the address of
        // the member, it needs no change when a later step replaces the event.
        mCount = 1;
        mList = &mLast;
        return CL_SUCCESS;
    }

    // Brings the image up to date from its buffer, in one step when the rows are packed and in two
    // when they are not: buffer to mTight, then mTight to image.
    cl_int Fill(Sync const& inSync)
    {
        Shadow const& shadow = inSync.mShadow;
        size_t const origin[3] = {0, 0, 0};
        // Turns a byte offset into the column and row that the rectangle copy expects. With an
        // offset of 4160 and a pitch of 1024 this gives 64 and 4, and 4 * 1024 + 64 is 4160 again.
        size_t const bufferOrigin[3] = {shadow.mOrigin % shadow.mPitch, shadow.mOrigin / shadow.mPitch, 0};
        // Image copies count the width in pixels, rectangle copies between buffers count it in
        // bytes. An image 100 pixels wide with 4 bytes each has 100 here and 400 in rowRegion.
        size_t const region[3] = {shadow.mWidth, shadow.mHeight, 1};
        size_t const rowRegion[3] = {shadow.mRowBytes, shadow.mHeight, 1};
        cl_int result = CL_SUCCESS;
        // clEnqueueCopyBufferToImage takes no row pitch and reads the rows as packed, so padded
        // rows have to be gathered in mTight first.
        if (shadow.mTight)
            result = Then([&](cl_uint inCount, cl_event const* inList, cl_event* outEvent) {
                return Real().clEnqueueCopyBufferRect(mQueue, shadow.mBuffer, shadow.mTight, bufferOrigin, origin,
                                                      rowRegion, shadow.mPitch, 0, shadow.mRowBytes, 0, inCount, inList,
                                                      outEvent);
            });
        // Without mTight the buffer's rows are packed already and the image copy uses it directly.
        // The origin then matters, as mBuffer may be the parent of a sub-buffer; mTight always
        // starts at 0.
        cl_mem const packed = shadow.mTight ? shadow.mTight : shadow.mBuffer;
        size_t const packedOffset = shadow.mTight ? 0 : shadow.mOrigin;
        // Is skipped when the packing failed, since mTight would then hold old rows.
        return result != CL_SUCCESS ? result : Then([&](cl_uint inCount, cl_event const* inList, cl_event* outEvent) {
            return Real().clEnqueueCopyBufferToImage(mQueue, packed, inSync.mImage, packedOffset, origin, region,
                                                     inCount, inList, outEvent);
        });
    }

    // Fill in reverse: the image goes to the packed rows first, and from mTight they are spread
    // over the buffer at its own pitch.
    cl_int CopyBack(Sync const& inSync)
    {
        Shadow const& shadow = inSync.mShadow;
        size_t const origin[3] = {0, 0, 0};
        size_t const bufferOrigin[3] = {shadow.mOrigin % shadow.mPitch, shadow.mOrigin / shadow.mPitch, 0};
        size_t const region[3] = {shadow.mWidth, shadow.mHeight, 1};
        size_t const rowRegion[3] = {shadow.mRowBytes, shadow.mHeight, 1};
        cl_mem const packed = shadow.mTight ? shadow.mTight : shadow.mBuffer;
        size_t const packedOffset = shadow.mTight ? 0 : shadow.mOrigin;
        cl_int const result = Then([&](cl_uint inCount, cl_event const* inList, cl_event* outEvent) {
            return Real().clEnqueueCopyImageToBuffer(mQueue, inSync.mImage, packed, origin, region, packedOffset,
                                                     inCount, inList, outEvent);
        });
        // Without mTight the first copy has already written to the buffer itself, so there is
        // nothing left to spread.
        if (result != CL_SUCCESS || !shadow.mTight)
            return result;
        // Writes mRowBytes of each row and leaves the padding alone. With rows of 400 bytes and a
        // pitch of 512, the 112 bytes after each row keep what the buffer had there.
        return Then([&](cl_uint inCount, cl_event const* inList, cl_event* outEvent) {
            return Real().clEnqueueCopyBufferRect(mQueue, shadow.mTight, shadow.mBuffer, origin, bufferOrigin,
                                                  rowRegion, shadow.mRowBytes, 0, shadow.mPitch, 0, inCount, inList,
                                                  outEvent);
        });
    }

    // Hands the last event to the caller, who asked for it when outEvent is not null.
    void Finish(cl_event* outEvent)
    {
        // Ownership moves to the caller, and the null left behind keeps the destructor from
        // releasing the event. It must be the last use of the chain: mList would now lead to a
        // null event while mCount is still 1.
        if (outEvent)
            *outEvent = std::exchange(mLast, nullptr);
    }

private:
    cl_command_queue mQueue;
    // With mList, the caller's wait list until the first step succeeds, then the one event in
    // mLast.
    cl_uint mCount;
    cl_event const* mList;
    // Null until a step has succeeded, and again once Finish has given it away.
    cl_event mLast = nullptr;
};

// Runs one command between the fills and the copies back of its images. For a read-only image with
// padded rows and a written one with packed rows that makes five steps: two and one to fill, the
// command, and one to copy back. The first failure ends the row and is returned; outEvent is then
// not written.
template <class Enqueue>
cl_int WithSyncs(cl_command_queue inQueue, std::vector<Sync> const& inSyncs, cl_uint inCount, cl_event const* inList,
                 cl_event* outEvent, Enqueue inEnqueue)
{
    // With no image over a buffer the command goes out just as the caller gave it, with the
    // caller's own wait list and event pointer.
    if (inSyncs.empty())
        return inEnqueue(inCount, inList, outEvent);
    Chain chain(inQueue, inCount, inList);
    // Every image is filled before the command, also one that is only written: a command may touch
    // just part of it, and the copy back takes the whole image.
    for (Sync const& sync : inSyncs)
        if (cl_int const result = chain.Fill(sync); result != CL_SUCCESS)
            return result;
    if (cl_int const result = chain.Then(inEnqueue); result != CL_SUCCESS)
        return result;
    // Images that are only read are left out. Copying one back could overwrite what the command
    // wrote to the same buffer through another image.
    for (Sync const& sync : inSyncs)
        if (cl_int const result = sync.mBack ? chain.CopyBack(sync) : CL_SUCCESS; result != CL_SUCCESS)
            return result;
    // The event handed out is that of the last step, so a caller who waits for it finds the buffer
    // already updated, not just the image.
    chain.Finish(outEvent);
    return CL_SUCCESS;
}

// The syncs of images that a transfer reads (inBack false) or writes (inBack true).
void AddSync(std::vector<Sync>& ioSyncs, cl_mem inImage, bool inBack)
{
    // An image without a shadow adds nothing, so ordinary images lead to the direct path in
    // WithSyncs. The shadow is copied into the sync and stays usable without the lock.
    if (std::optional<Shadow> const shadow = FindShadow(inImage))
        ioSyncs.push_back({inImage, *shadow, inBack});
}

std::vector<Sync> Syncs(cl_mem inImage, bool inBack)
{
    std::vector<Sync> syncs;
    AddSync(syncs, inImage, inBack);
    return syncs;
}

} // namespace

// The head of the lambda given to WithSyncs. It captures by reference, which holds because
// WithSyncs calls it before returning. The body must use inCount, inList and outEvent, not the
// entry point's own wait list and event, or the command would not wait for the fills.
#define KRL_WAITING_ENQUEUE [&](cl_uint inCount, cl_event const* inList, cl_event* outEvent)

extern "C" {

cl_int clEnqueueNDRangeKernel(cl_command_queue command_queue, cl_kernel kernel, cl_uint work_dim,
                              size_t const* global_work_offset, size_t const* global_work_size,
                              size_t const* local_work_size, cl_uint num_events_in_wait_list,
                              cl_event const* event_wait_list, cl_event* event)
{
    // __func__ is the entry point's own name here, by which the configuration picks the calls to
    // fail.
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    // The kernel's images are looked up at the time of the enqueue, so arguments set later do not
    // affect this command's copies.
    return WithSyncs(
        command_queue, KernelSyncs(kernel), num_events_in_wait_list, event_wait_list, event, KRL_WAITING_ENQUEUE {
            return Real().clEnqueueNDRangeKernel(command_queue, kernel, work_dim, global_work_offset, global_work_size,
                                                 local_work_size, inCount, inList, outEvent);
        });
}

// Takes the same path as clEnqueueNDRangeKernel: a task can read and write images through its
// arguments just as well.
cl_int clEnqueueTask(cl_command_queue command_queue, cl_kernel kernel, cl_uint num_events_in_wait_list,
                     cl_event const* event_wait_list, cl_event* event)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    return WithSyncs(
        command_queue, KernelSyncs(kernel), num_events_in_wait_list, event_wait_list, event,
        KRL_WAITING_ENQUEUE { return Real().clEnqueueTask(command_queue, kernel, inCount, inList, outEvent); });
}

cl_int clEnqueueReadImage(cl_command_queue command_queue, cl_mem image, cl_bool blocking_read, size_t const* origin,
                          size_t const* region, size_t row_pitch, size_t slice_pitch, void* ptr,
                          cl_uint num_events_in_wait_list, cl_event const* event_wait_list, cl_event* event)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    // The read must see what the buffer holds now, so the image is filled first. A read changes no
    // pixel, hence no copy back. A blocking read waits for the fill too, as the fill is in its
    // wait list.
    return WithSyncs(
        command_queue, Syncs(image, false), num_events_in_wait_list, event_wait_list, event, KRL_WAITING_ENQUEUE {
            return Real().clEnqueueReadImage(command_queue, image, blocking_read, origin, region, row_pitch,
                                             slice_pitch, ptr, inCount, inList, outEvent);
        });
}

cl_int clEnqueueWriteImage(cl_command_queue command_queue, cl_mem image, cl_bool blocking_write, size_t const* origin,
                           size_t const* region, size_t input_row_pitch, size_t input_slice_pitch, void const* ptr,
                           cl_uint num_events_in_wait_list, cl_event const* event_wait_list, cl_event* event)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    // The fill matters although the image is about to be written: origin and region may cover only
    // a part, and the copy back takes every pixel. Without the fill, the pixels outside the region
    // would put old contents into the buffer.
    return WithSyncs(
        command_queue, Syncs(image, true), num_events_in_wait_list, event_wait_list, event, KRL_WAITING_ENQUEUE {
            return Real().clEnqueueWriteImage(command_queue, image, blocking_write, origin, region, input_row_pitch,
                                              input_slice_pitch, ptr, inCount, inList, outEvent);
        });
}

cl_int clEnqueueFillImage(cl_command_queue command_queue, cl_mem image, void const* fill_color, size_t const* origin,
                          size_t const* region, cl_uint num_events_in_wait_list, cl_event const* event_wait_list,
                          cl_event* event)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    // Treated like a write, since the region may leave part of the image as it was.
    return WithSyncs(
        command_queue, Syncs(image, true), num_events_in_wait_list, event_wait_list, event, KRL_WAITING_ENQUEUE {
            return Real().clEnqueueFillImage(command_queue, image, fill_color, origin, region, inCount, inList,
                                             outEvent);
        });
}

cl_int clEnqueueCopyImage(cl_command_queue command_queue, cl_mem src_image, cl_mem dst_image, size_t const* src_origin,
                          size_t const* dst_origin, size_t const* region, cl_uint num_events_in_wait_list,
                          cl_event const* event_wait_list, cl_event* event)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    // The source is only filled, the target is filled and copied back. When both are the same
    // image it is listed twice: filled twice, copied back once.
    std::vector<Sync> syncs = Syncs(src_image, false);
    AddSync(syncs, dst_image, true);
    return WithSyncs(
        command_queue, syncs, num_events_in_wait_list, event_wait_list, event, KRL_WAITING_ENQUEUE {
            return Real().clEnqueueCopyImage(command_queue, src_image, dst_image, src_origin, dst_origin, region,
                                             inCount, inList, outEvent);
        });
}

cl_int clEnqueueCopyImageToBuffer(cl_command_queue command_queue, cl_mem src_image, cl_mem dst_buffer,
                                  size_t const* src_origin, size_t const* region, size_t dst_offset,
                                  cl_uint num_events_in_wait_list, cl_event const* event_wait_list, cl_event* event)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    // Only the source is looked up: the target is a buffer, which the runtime writes directly.
    return WithSyncs(
        command_queue, Syncs(src_image, false), num_events_in_wait_list, event_wait_list, event, KRL_WAITING_ENQUEUE {
            return Real().clEnqueueCopyImageToBuffer(command_queue, src_image, dst_buffer, src_origin, region,
                                                     dst_offset, inCount, inList, outEvent);
        });
}

cl_int clEnqueueCopyBufferToImage(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_image,
                                  size_t src_offset, size_t const* dst_origin, size_t const* region,
                                  cl_uint num_events_in_wait_list, cl_event const* event_wait_list, cl_event* event)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    // Needs the fill for the same reason as clEnqueueWriteImage: the region may be smaller than
    // the image that is copied back.
    return WithSyncs(
        command_queue, Syncs(dst_image, true), num_events_in_wait_list, event_wait_list, event, KRL_WAITING_ENQUEUE {
            return Real().clEnqueueCopyBufferToImage(command_queue, src_buffer, dst_image, src_offset, dst_origin,
                                                     region, inCount, inList, outEvent);
        });
}

// The layer cannot keep a mapped image over a buffer alike with its buffer: refused.
void* clEnqueueMapImage(cl_command_queue command_queue, cl_mem image, cl_bool blocking_map, cl_map_flags map_flags,
                        size_t const* origin, size_t const* region, size_t* image_row_pitch, size_t* image_slice_pitch,
                        cl_uint num_events_in_wait_list, cl_event const* event_wait_list, cl_event* event,
                        cl_int* errcode_ret)
{
    if (Failing(__func__))
        return Refuse<void*>(CL_OUT_OF_RESOURCES, errcode_ret);
    // A mapping lasts beyond the command that makes it, so there is no step in a Chain after which
    // the pixels could be copied back. Images without a shadow go on to the runtime.
    if (FindShadow(image))
        return Refuse<void*>(CL_INVALID_OPERATION, errcode_ret);
    return Real().clEnqueueMapImage(command_queue, image, blocking_map, map_flags, origin, region, image_row_pitch,
                                    image_slice_pitch, num_events_in_wait_list, event_wait_list, event, errcode_ret);
}

cl_kernel clCreateKernel(cl_program program, char const* kernel_name, cl_int* errcode_ret)
{
    if (Failing(__func__))
        return Refuse<cl_kernel>(CL_OUT_OF_RESOURCES, errcode_ret);
    cl_kernel const kernel = Real().clCreateKernel(program, kernel_name, errcode_ret);
    // The runtime may reuse the handle of a destroyed kernel, and arguments recorded under the old
    // one would otherwise cause copies for the new one.
    ForgetKernel(kernel);
    return kernel;
}

cl_int clCreateKernelsInProgram(cl_program program, cl_uint num_kernels, cl_kernel* kernels, cl_uint* num_kernels_ret)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    // Counted in a variable of its own, because the caller may pass null for num_kernels_ret and
    // the loop needs the number all the same.
    cl_uint made = 0;
    cl_int const result = Real().clCreateKernelsInProgram(program, num_kernels, kernels, &made);
    // Kernels is null when the caller only asks for the number. Otherwise the loop stays within
    // both the kernels made and the size of the caller's array.
    for (cl_uint index = 0; result == CL_SUCCESS && kernels && index < made && index < num_kernels; ++index)
        ForgetKernel(kernels[index]);
    // Also written when the call fails, as 0 unless the runtime set another number.
    if (num_kernels_ret)
        *num_kernels_ret = made;
    return result;
}

cl_int clSetKernelArg(cl_kernel kernel, cl_uint arg_index, size_t arg_size, void const* arg_value)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    cl_int const result = Real().clSetKernelArg(kernel, arg_index, arg_size, arg_value);
    // Recorded only once the runtime has accepted it. After a refused call the earlier argument is
    // still in force, and so is its record.
    if (result == CL_SUCCESS)
        RecordArgument(kernel, arg_index, arg_size, arg_value);
    return result;
}

cl_int clReleaseKernel(cl_kernel kernel)
{
    if (Failing(__func__))
        return CL_OUT_OF_RESOURCES;
    // The count has to be read before the release, as the handle may be gone after it. It stays 0
    // if the query fails, and the record is then kept until the handle is made anew.
    cl_uint references = 0;
    Real().clGetKernelInfo(kernel, CL_KERNEL_REFERENCE_COUNT, sizeof(references), &references, nullptr);
    cl_int const result = Real().clReleaseKernel(kernel);
    // A count of 1 before the release means that this was the last reference. With 2 or more the
    // kernel lives on and still needs its recorded images.
    if (result == CL_SUCCESS && references == 1)
        ForgetKernel(kernel);
    return result;
}

} // extern "C"
