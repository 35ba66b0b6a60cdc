#pragma once
// The arguments of one CUDA launch, written into the kernel's own parameter block: buffers are passed as
// 8-byte device addresses through SetArgument. The block lives in the CUfunction, so one kernel's binding
// and launch must not interleave with another's; the device's exclusive access keeps them apart.

#include <Korrin/CommandQueue.h>

namespace KR {

class CUDAComputeCommand : public ComputeCommand {
public:
    explicit CUDAComputeCommand(KernelObject* inKernel) : mKernel(inKernel) {}

    i32 SetSharedResource(boost::shared_ptr<void> const&) override { return kResult_NotImplemented; }
    i32 SetBuffer(void*, u64) override { return kResult_NotImplemented; }
    // Places the argument at the next multiple of inAlignment (a power of two).
    i32 SetArgument(void const* inData, u64 inSize, u64 inAlignment) override;
    i32 SetSharedSize(u32 inBytes) override;
    // Declares the block's size: the end of the last argument.
    i32 CommitArguments() override;

    u32 Offset() const { return mOffset; }

private:
    KernelObject* mKernel;
    u32 mOffset = 0;
};

} // namespace KR
