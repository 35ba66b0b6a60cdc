#pragma once
// The argument block of one OpenCL launch.

#include <Korrin/CommandQueue.h>

namespace KR {

// The arguments of one launch are set on the kernel itself, in order. The KernelObject is not owned.
class OpenCLComputeCommand : public ComputeCommand {
public:
    explicit OpenCLComputeCommand(KernelObject* inKernel) : mKernel(inKernel) {}

    // OpenCL buffers are passed by value through SetArgument: both report kResult_NotImplemented.
    i32 SetSharedResource(boost::shared_ptr<void> const& inResource) override;
    i32 SetBuffer(void* inBuffer, u64 inOffset) override;
    // The next argument; the index advances whether or not the runtime accepts it. inAlignment is unused.
    i32 SetArgument(void const* inData, u64 inSize, u64 inAlignment) override;
    // Declares a local-memory argument of inBytes at the next index.
    i32 SetSharedSize(u32 inBytes) override;
    i32 CommitArguments() override { return kResult_Success; }

private:
    KernelObject* mKernel;
    u32 mNextArgument = 0;
};

} // namespace KR
