// The OpenCL queue on a vendor GPU of the vendor layer, where the runtime can be made to refuse a call.

#include "opencl-vendors/DeviceVendorSupport.h"
#include "opencl/DeviceTestSupport.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/PerformanceAggregator.h>

#include <gtest/gtest.h>

#include <atomic>

namespace KR::Testing {
namespace {

constexpr char kStoreSource[] = "__kernel void Store(__global int* out) { out[get_global_id(0)] = 41; }";

// A timed launch whose completion callback the runtime refuses was still enqueued: it succeeds and runs,
// with KR.ForceSync as without it, and only its time is lost.
TEST(OpenCLVendorQueue, ARefusedTimingCallbackLosesOnlyTheTime)
{
    for (char const* const forceSync : {"false", "true"}) {
        SCOPED_TRACE(forceSync);
        // The layer reads the environment again, so that this pass's failure is a change and counts afresh.
        cl_uint platforms = 0;
        CL().clGetPlatformIDs(0, nullptr, &platforms);
        FlagMap flags = DefaultTestFlags();
        flags["KR.ForceSync"] = forceSync;
        ScopedFlags const scopedFlags(flags);
        ScopedLayer const layer("amd", "clSetEventCallback:1");
        boost::shared_ptr<OpenCLDevice> const device = FirstOpenCLDevice();
        ASSERT_TRUE(device);
        device->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
        ASSERT_TRUE(device->mInitialized);

        cl_int error = CL_SUCCESS;
        char const* source = kStoreSource;
        cl_program const program = CL().clCreateProgramWithSource(device->mContext, 1, &source, nullptr, &error);
        ASSERT_EQ(CL().clBuildProgram(program, 1, &device->mDeviceId, "", nullptr, nullptr), CL_SUCCESS);
        KernelObject kernel{"Store", CL().clCreateKernel(program, "Store", &error)};
        int values[2] = {-1, -1};
        cl_mem const out = CL().clCreateBuffer(device->mContext, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR,
                                               sizeof values, values, &error);
        CL().clSetKernelArg(static_cast<cl_kernel>(kernel.mKernel), 0, sizeof out, &out);

        std::atomic<int> entries{0};
        {
            ScopedQueuePerformanceCapture const capture(
                device, [&](PerformanceAggregator::Batch const& inBatch) { entries += int(inBatch.size()); }, 0, {});
            ScopedExclusiveDeviceAccess const access(device);
            CommandQueue& queue = *device->mDefaultCommandQueue;
            for (EventPtr* const event : {static_cast<EventPtr*>(nullptr), static_cast<EventPtr*>(nullptr)})
                EXPECT_EQ(queue.LaunchKernel(&kernel, 2, 1, 1, 1, event), kResult_Success);
            EventPtr done = queue.RecordEvent();
            done->Wait();
            auto* const working = static_cast<cl_command_queue>(queue.GetPlatformHandle());
            EXPECT_EQ(CL().clEnqueueReadBuffer(working, out, CL_TRUE, 0, sizeof values, values, 0, nullptr, nullptr),
                      CL_SUCCESS);
        }
        EXPECT_EQ(values[0], 41);
        EXPECT_EQ(values[1], 41);
        CL().clReleaseMemObject(out);
        CL().clReleaseKernel(static_cast<cl_kernel>(kernel.mKernel));
        CL().clReleaseProgram(program);
        device->Shutdown(true);
        EXPECT_LE(entries.load(), 1) << "the refused callback reported a time";
    }
}

} // namespace
} // namespace KR::Testing
