#pragma once
// The arguments of one Direct3D 12 launch, bound at the launch into one descriptor table at root
// parameter 0: a structured-buffer UAV of 4-byte elements per buffer and a Texture2D SRV per texture, in
// the order they were set, then one constant-buffer view of the scalars when the kernel has any. The
// scalars are written into a mapped upload buffer of the block's size rounded up to 256 bytes, made for
// this command alone.

#include <Korrin/CommandQueue.h>

#include "directx/DirectXCommandList.h"
#include "directx/DirectXKernelData.h"
#include "directx/DirectXResourceWrapper.h"

#include <boost/shared_ptr.hpp>
#include <boost/variant.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace KR {

// The buffer bound for the null buffers of a launch, made when the first is bound; null when it cannot be.
using PlaceholderBuffer = std::function<DirectXResourceWrapper*()>;

class DirectXComputeCommand : public ComputeCommand {
public:
    using Argument = boost::variant<void*, boost::shared_ptr<void>>;

    // inKernel is the kernel the command was made for; a launch of another kernel refuses it.
    explicit DirectXComputeCommand(void* inKernel) : mKernel(inKernel) {}

    // kResult_Failure when the parameter buffer cannot be made or mapped.
    i32 Initialize(DevicePtr const& inDevice, u64 inSize, u64 inAllocSize);

    // kResult_ArgumentOverflow for an empty resource.
    i32 SetSharedResource(boost::shared_ptr<void> const& inResource) override;
    // kResult_ArgumentOverflow for an offset: sub-buffers are not bound. A null buffer, which operations pass
    // for an argument that their kernel does not read, is bound as the queue's placeholder buffer.
    i32 SetBuffer(void* inBuffer, u64 inOffset) override;
    // kResult_ArgumentOverflow past the block's size.
    i32 SetArgument(void const* inData, u64 inSize, u64 inAlignment) override;
    i32 SetSharedSize(u32 inBytes) override;

    // Writes the arguments' views and the constant buffer's into a table of the list and binds it; the
    // binding order must have exactly as many entries. kResult_OutOfMemory when a null buffer is set and
    // inPlaceholder makes none.
    i32 FinalizeArguments(ID3D12Device* inDevice, boost::shared_ptr<DirectXComputeCommandList> const& inList,
                          DirectXKernelData const& inKernel, PlaceholderBuffer const& inPlaceholder);
    // Descriptors the launch takes.
    u32 DescriptorCount() const;

    void* mKernel;
    u64 mParamSize = 0;
    u64 mParamAllocSize = 0;
    u64 mParamOffset = 0;
    void* mParamData = nullptr;
    std::shared_ptr<DirectXResourceWrapper> mParamBufferResource;
    std::vector<Argument> mArguments;

private:
    i32 BindConstantParamBuffer(DirectXBufferDescriptorTable& ioTable);
};

} // namespace KR
