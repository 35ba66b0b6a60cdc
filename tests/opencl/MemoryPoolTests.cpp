// The OpenCL memory pools on a real context, and the buffer manager's host buffers and maps.

#include "opencl/QueueTestSupport.h"

#include <Korrin/MemoryManager.h>
#include <Korrin/PixelFormats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace KR::Testing {
namespace {

// The type starts at 0, which is no valid memory object type, so a query that fails leaves a value
// that matches none of the expected constants and the comparison in the test fails.
cl_mem_object_type MemType(void* inMem)
{
    cl_mem_object_type type = 0;
    CL().clGetMemObjectInfo(static_cast<cl_mem>(inMem), CL_MEM_TYPE, sizeof(type), &type, nullptr);
    return type;
}

// Gives the size the runtime reports for the object, in bytes. It stays 0 if the query fails.
size_t MemSize(void* inMem)
{
    size_t bytes = 0;
    CL().clGetMemObjectInfo(static_cast<cl_mem>(inMem), CL_MEM_SIZE, sizeof(bytes), &bytes, nullptr);
    return bytes;
}

// Tells whether the context lists a two-channel 2D read-write format of this channel type.
bool ContextHasRG(cl_channel_type inType)
{
    cl_image_format formats[256];
    cl_uint count = 0;
    CL().clGetSupportedImageFormats(GetOpenCLRuntime().mContext, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, 256, formats,
                                    &count);
    // The runtime reports how many formats it supports, which may exceed the 256 entries passed
    // in, so the loop stops at whichever bound comes first.
    for (cl_uint i = 0; i < count && i < 256; ++i)
        if (formats[i].image_channel_order == CL_RG && formats[i].image_channel_data_type == inType)
            return true;
    return false;
}

TEST(OpenCLMemoryPools, ReusesABusyBlockBehindItsEventWithoutBlocking)
{
    // A soft limit of 0 makes the pool hand out a busy block rather than create another.
    auto const device = MakeQueueTestDevice(0);
    MemoryManager& pool = *device->mDeviceMemoryManager;
    void* const block = pool.Allocate(4096, nullptr, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MemType(block), static_cast<cl_mem_object_type>(CL_MEM_OBJECT_BUFFER));

    cl_int error = CL_SUCCESS;
    // A user event stays incomplete until its status is set by hand, so the block remains busy for
    // as long as the test wants.
    cl_event const gate = CL().clCreateUserEvent(GetOpenCLRuntime().mContext, &error);
    // Creation gives one reference and this adds a second. The test releases just one itself,
    // leaving the other to the wrapped event.
    CL().clRetainEvent(gate);
    pool.Release(block, device->Queue().WrapPlatformEvent(gate));
    void* const reused = pool.Allocate(4096, nullptr, 0);
    // The gate is still closed here and only this thread opens it, so an allocation that waited
    // for the event would hang before this line.
    ASSERT_EQ(reused, block) << "the allocation returned without waiting for the release event";

    // Work enqueued on the reused block runs only after the release event.
    Buffer source(4096);
    source.Write(std::vector<std::uint8_t>(4096, 0x42));
    EventPtr copied;
    // The copy has to return while its work is pending, since a wait here would come before the
    // gate opens and never end.
    ASSERT_EQ(device->Queue().CopyHostToDevice(source.mMem, reused, 4096, &copied, false), kResult_Success);
    // Gives a copy that ignored the release event time to finish. Without the pause the next check
    // could pass merely because the copy had not started yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(copied->IsComplete());
    // Has to come before the wait below, which depends on it.
    CL().clSetUserEventStatus(gate, CL_COMPLETE);
    CL().clReleaseEvent(gate);
    copied->Wait();
    pool.Release(reused, {});
}

TEST(OpenCLMemoryPools, MakesImagesOfTheKeyAndHostBuffersOfItsBytes)
{
    auto const device = MakeQueueTestDevice();
    MemoryManager& pool = *device->mDeviceMemoryManager;
    void* const flat = pool.AllocateImage2D(64, 32, kPixelFormat_GPU_BGRA_4444_32f, nullptr, 0);
    void* const volume = pool.AllocateImage3D(16, 8, 2, kPixelFormat_GPU_BGRA_4444_16f, nullptr);
    void* const vectors = pool.AllocateImage2D(16, 8, kPixelFormat_GPU_UV_32f, nullptr, 0);
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(vectors, nullptr);
    EXPECT_EQ(MemType(flat), static_cast<cl_mem_object_type>(CL_MEM_OBJECT_IMAGE2D));
    EXPECT_EQ(MemType(volume), static_cast<cl_mem_object_type>(CL_MEM_OBJECT_IMAGE3D));
    cl_image_format format{};
    CL().clGetImageInfo(static_cast<cl_mem>(vectors), CL_IMAGE_FORMAT, sizeof(format), &format, nullptr);
    EXPECT_EQ(format.image_channel_data_type, static_cast<cl_channel_type>(CL_FLOAT));
    // Where the context lists no float RG format, the expected order is the four-channel CL_RGBA
    // instead, so the test holds on either kind of runtime.
    EXPECT_EQ(format.image_channel_order, static_cast<cl_channel_order>(ContextHasRG(CL_FLOAT) ? CL_RG : CL_RGBA));

    MemoryManager& host = *device->mHostMemoryManager;
    void* const staging = host.AllocateImage2D(64, 32, kPixelFormat_GPU_BGRA_4444_32f, nullptr, 0);
    ASSERT_NE(staging, nullptr);
    EXPECT_EQ(MemType(staging), static_cast<cl_mem_object_type>(CL_MEM_OBJECT_BUFFER));
    // The key repeats the 64 by 32 request, so the buffer is held to the key's own byte
    // computation and not to a literal size.
    AllocationKey const key{0, 64, 32, 1, kPixelFormat_GPU_BGRA_4444_32f, 0};
    EXPECT_EQ(MemSize(staging), key.GetByteSize());
    // Each block goes back to the manager that handed it out, with no event because no work was
    // queued on it.
    for (void* const block : {flat, volume, vectors})
        pool.Release(block, {});
    host.Release(staging, {});
}

TEST(OpenCLBufferManager, MapsRegisteredHostMemoryWithAndWithoutEvents)
{
    auto const device = MakeQueueTestDevice();
    DeviceBufferManager& manager = *device->mBufferManager;
    // This vector is the registered storage, so it must neither be resized nor destroyed before
    // the buffer is unregistered.
    std::vector<std::uint32_t> host(1024, 7u);
    void* const buffer = manager.RegisterHostMemory(host.data(), host.size() * 4);
    ASSERT_NE(buffer, nullptr);

    // Starting from a live event rather than a null one tells an untouched pointer apart from one
    // that was reset.
    EventPtr const untouched = device->Queue().RecordEvent();
    EventPtr event = untouched;
    auto* const mapped = static_cast<std::uint32_t*>(manager.MapData(buffer, host.size() * 4, &event, true));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(event, untouched) << "a blocking map hands out no event";
    // The last of the 1024 elements shows that the map covers the whole range.
    EXPECT_EQ(mapped[1023], 7u);
    for (std::size_t i = 0; i < host.size(); ++i)
        mapped[i] = static_cast<std::uint32_t>(i * 3);
    // Writes through the mapped pointer are only guaranteed to be in the buffer once the unmap has
    // completed, hence the wait on its event before the copy.
    ASSERT_EQ(manager.UnmapData(buffer, mapped, &event, false), kResult_Success);
    ASSERT_NE(event, untouched);
    event->Wait();

    // What the device sees of the buffer: copied out through the queue.
    Buffer copy(host.size() * 4);
    device->Queue().CopyDeviceToHost(buffer, copy.mMem, host.size() * 4, nullptr, true);
    CL().clFinish(device->Working());
    std::vector<std::uint32_t> const seen = copy.ReadAs<std::uint32_t>();
    for (std::size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], i * 3) << "element " << i;

    EventPtr mapEvent;
    // 16 bytes cover four elements, so index 3 is the last one mapped and holds 3 * 3 = 9 from the
    // loop above. The map does not block, so the pointer may be read only after its event
    // completes.
    void* const again = manager.MapData(buffer, 16, &mapEvent, false);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(mapEvent);
    mapEvent->Wait();
    EXPECT_EQ(static_cast<std::uint32_t*>(again)[3], 9u);
    EXPECT_EQ(manager.UnmapData(buffer, again, nullptr, true), kResult_Success);
    // Drains the queue so that no unmap is still pending when the host memory is unregistered.
    CL().clFinish(device->Working());
    EXPECT_EQ(manager.UnregisterHostMemory(buffer), kResult_Success);
    EXPECT_EQ(manager.UnregisterHostMemory(nullptr), kResult_Failure);
}

} // namespace
} // namespace KR::Testing
