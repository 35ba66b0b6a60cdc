/*
 * Packs launch arguments one after another into the kernel's parameter block through the driver
 * table. The running end is kept in mOffset, which CommitArguments finally declares as the block's
 * size.
 */
#include "cuda/CUDAComputeCommand.h"

#include "cuda/CUDAResults.h"

namespace KR {
namespace {

CUfunction Function(KernelObject const* inKernel) { return static_cast<CUfunction>(inKernel->mKernel); }

} // namespace

i32 CUDAComputeCommand::SetArgument(void const* inData, u64 inSize, u64 inAlignment)
{
    u32 const alignment = inAlignment == 0 ? 1 : static_cast<u32>(inAlignment);
    // The mask rounds up to the alignment: offset 5 with alignment 8 becomes (5 + 7) & ~7 = 8.
    mOffset = (mOffset + alignment - 1) & ~(alignment - 1);
    CUresult const result = CUDADriverAPI.cuParamSetv(Function(mKernel), static_cast<int>(mOffset),
                                                      const_cast<void*>(inData), static_cast<unsigned>(inSize));
    mOffset += static_cast<u32>(inSize);
    return MapCUDAResult(result);
}

i32 CUDAComputeCommand::SetSharedSize(u32 inBytes)
{
    return MapCUDAResult(CUDADriverAPI.cuFuncSetSharedSize(Function(mKernel), inBytes));
}

i32 CUDAComputeCommand::CommitArguments()
{
    return MapCUDAResult(CUDADriverAPI.cuParamSetSize(Function(mKernel), mOffset));
}

} // namespace KR
