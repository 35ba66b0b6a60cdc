// The runtime entries of the RED decoder's OpenCL table are the runtime's own functions, and work: a
// sampler, a barrier and a destructor callback through the table.

#include "ImageTestSupport.h"

#include "opencl/OpenCLApi.h"
#include "raw/red/RedMemory.h"

#include <Korrin/CommandQueue.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace KR::Testing {
namespace {

TEST(RedOpenCLTable, SamplersBarriersAndDestructorCallbacksAreTheRuntimes)
{
    DevicePtr const device = DeviceOfFramework(kDeviceFramework_OpenCL);
    ASSERT_TRUE(device);
    R3DSDK::RedOpenCLCallbackTable table;
    R3DSDK::InitializeTable(&table);
    Red::FillOpenCLCallbackTable(table);
    OpenCLApi const& cl = CL();
    // Equal pointers alone would also pass if both were null, so the calls below go through the
    // table as well.
    EXPECT_EQ(table.clCreateSampler, cl.clCreateSampler);
    EXPECT_EQ(table.clReleaseSampler, cl.clReleaseSampler);
    EXPECT_EQ(table.clEnqueueBarrier, cl.clEnqueueBarrier);
    EXPECT_EQ(table.clSetMemObjectDestructorCallback, cl.clSetMemObjectDestructorCallback);

    auto const context = static_cast<cl_context>(device->GetContextHandle());
    // Starts at a value other than CL_SUCCESS, which is 0, so the check below shows that the call
    // wrote the error.
    cl_int error = 1;
    cl_sampler const sampler = table.clCreateSampler(context, CL_FALSE, CL_ADDRESS_CLAMP, CL_FILTER_NEAREST, &error);
    ASSERT_TRUE(sampler);
    EXPECT_EQ(error, CL_SUCCESS);
    EXPECT_EQ(table.clReleaseSampler(sampler), CL_SUCCESS);

    DeviceAccess access(device);
    auto const queue = static_cast<cl_command_queue>(device->mDefaultCommandQueue->GetPlatformHandle());
    EXPECT_EQ(table.clEnqueueBarrier(queue), CL_SUCCESS);
    // Enqueueing only shows that the barrier was accepted; clFinish blocks until the queue has got
    // past it.
    EXPECT_EQ(table.clFinish(queue), CL_SUCCESS);

    cl_mem const buffer = cl.clCreateBuffer(context, CL_MEM_READ_WRITE, 256, nullptr, &error);
    ASSERT_TRUE(buffer);
    // Static because the runtime may call back on its own thread, even after the wait below has
    // given up, when a local would be gone. It keeps its value if the test is repeated in one
    // process, hence the reset.
    static std::atomic<int> sDestroyed{0};
    sDestroyed = 0;
    auto const destroyed = [](cl_mem, void* inUserData) { static_cast<std::atomic<int>*>(inUserData)->fetch_add(1); };
    EXPECT_EQ(table.clSetMemObjectDestructorCallback(buffer, destroyed, &sDestroyed), CL_SUCCESS);
    EXPECT_EQ(cl.clReleaseMemObject(buffer), CL_SUCCESS);
    // The release may return before the callback has run, so this polls for at least a second (200
    // sleeps of 5 ms) before it fails.
    for (int i = 0; i < 200 && sDestroyed == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(sDestroyed, 1);
}

} // namespace
} // namespace KR::Testing
