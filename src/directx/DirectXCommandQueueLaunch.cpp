#include "directx/DirectXCommandQueue.h"

#include "core/config/Trace.h"
#include "directx/DirectXComputeCommand.h"

#include <boost/make_shared.hpp>

namespace KR {
namespace {

constexpr u64 kConstantBufferAlignment = D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT;
constexpr u64 kPlaceholderBytes = 256;
constexpr i32 kMaxGroupsPerDimension = 65535; // D3D12_CS_DISPATCH_MAX_THREAD_GROUPS_PER_DIMENSION

} // namespace

// A command that cannot be made leaves no current command: a launch then fails instead of taking an
// earlier, half-bound one.
ComputeCommandPtr DirectXCommandQueue::GetComputeCommand(void* inKernel, u64 inScalarBytes)
{
    auto const command = boost::make_shared<DirectXComputeCommand>(inKernel);
    u64 const allocSize = (inScalarBytes + kConstantBufferAlignment - 1) & ~(kConstantBufferAlignment - 1);
    if (command->Initialize(mDevice.lock(), inScalarBytes, allocSize) < 0) {
        mComputeCommandPtr.reset();
        return {};
    }
    KR_ASSERT(!mComputeCommandPtr,
              "ComputeCommand either should not exist or should have been moved to the pending list." << TraceEndl);
    mComputeCommandPtr = command;
    return command;
}

i32 DirectXCommandQueue::EnsureDescriptorSpace()
{
    if (!mComputeCommandPtr)
        return kResult_Failure;
    u32 const needed = mComputeCommandPtr->DescriptorCount();
    if (mComputeCommandList && mComputeCommandList->mDescriptorHeap->HasSpace(needed))
        return kResult_Success;
    i32 const computeFlushed = FlushComputeList(nullptr, false);
    i32 const copyFlushed = FlushCopyList(nullptr);
    if (computeFlushed < 0 || copyFlushed < 0 || !EnsureLists())
        return kResult_Failure;
    if (mComputeCommandList->mDescriptorHeap->HasSpace(needed))
        return kResult_Success;
    KR_TRACE("DirectXCommandQueue", 1, "Cant Ever Launch the kernel. Too many parameters. " << needed << TraceEndl);
    return kResult_Failure;
}

i32 DirectXCommandQueue::LaunchKernel(void* inKernel, i32 inGroupsX, i32 inGroupsY, i32, i32, EventPtr* outEvent)
{
    // A refused launch consumes its command all the same.
    boost::shared_ptr<DirectXComputeCommand> const command = std::move(mComputeCommandPtr);
    mComputeCommandPtr.reset();
    return Reporting([&] { return RecordLaunch(command, inKernel, inGroupsX, inGroupsY, outEvent); });
}

i32 DirectXCommandQueue::RecordLaunch(boost::shared_ptr<DirectXComputeCommand> const& inCommand, void* inKernel,
                                      i32 inGroupsX, i32 inGroupsY, EventPtr* outEvent)
{
    // Only a command made for this kernel since the last launch is bound.
    if (!inCommand || inCommand->mKernel != inKernel)
        return kResult_Failure;
    // Direct3D 12 refuses a dispatch past its limits, and the kernels know no group offset to split it by.
    if (inGroupsX < 0 || inGroupsY < 0 || inGroupsX > kMaxGroupsPerDimension || inGroupsY > kMaxGroupsPerDimension) {
        KR_TRACE("DirectXCommandQueue", 1,
                 "Cant launch " << inGroupsX << " x " << inGroupsY << " groups: at most " << kMaxGroupsPerDimension
                                << " each way" << TraceEndl);
        return kResult_Failure;
    }
    mComputeCommandPtr = inCommand;
    i32 const room = EnsureDescriptorSpace();
    mComputeCommandPtr.reset();
    DevicePtr const device = mDevice.lock();
    auto* const dxDevice = static_cast<ID3D12Device*>(device ? device->GetDeviceHandle() : nullptr);
    if (!dxDevice || !EnsureLists())
        return kResult_Failure;
    auto const* const kernel = static_cast<DirectXKernelData const*>(inKernel);
    KR_ASSERT(kernel, "" << TraceEndl);
    if (!kernel)
        return kResult_Failure;
    ID3D12GraphicsCommandList* const list = mComputeCommandList->mCommandList.Get();
    list->SetPipelineState(kernel->mPipelineState.Get());
    list->SetComputeRootSignature(kernel->mRootSignature.Get());
    // The buffer bound where an operation passes none, made once for the queue.
    PlaceholderBuffer const placeholder = [this, &device] {
        if (!mPlaceholderBuffer)
            mPlaceholderBuffer.reset(DirectXResourceWrapper::Create(device, 0, false, kPlaceholderBytes));
        return mPlaceholderBuffer.get();
    };
    i32 result = room;
    if (result >= 0)
        result = inCommand->FinalizeArguments(dxDevice, mComputeCommandList, *kernel, placeholder);
    if (result >= 0)
        list->Dispatch(static_cast<UINT>(inGroupsX), static_cast<UINT>(inGroupsY), 1);
    // Kept until the list has run: barriers already recorded name its resources.
    mInFlightCommands.push_back(inCommand);
    mComputeCommandList->mHasCommands = true;
    if (outEvent || mForceSync) {
        i32 const flushed = FlushLists(outEvent, mForceSync);
        if (result >= 0)
            result = flushed;
    }
    return result < 0 ? result : kResult_Success;
}

} // namespace KR
