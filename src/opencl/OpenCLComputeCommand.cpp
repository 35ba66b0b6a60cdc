#include "opencl/OpenCLComputeCommand.h"

#include "opencl/OpenCLCommandQueue.h"

namespace KR {

i32 OpenCLComputeCommand::SetSharedResource(boost::shared_ptr<void> const&) { return kResult_NotImplemented; }

i32 OpenCLComputeCommand::SetBuffer(void*, u64) { return kResult_NotImplemented; }

i32 OpenCLComputeCommand::SetArgument(void const* inData, u64 inSize, u64)
{
    cl_int const result =
        CL().clSetKernelArg(static_cast<cl_kernel>(mKernel->mKernel), mNextArgument++, inSize, inData);
    return MapOpenCLResult(result);
}

i32 OpenCLComputeCommand::SetSharedSize(u32 inBytes) { return SetArgument(nullptr, inBytes, 0); }

} // namespace KR
