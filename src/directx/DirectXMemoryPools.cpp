#include "directx/DirectXMemory.h"

#include "directx/DirectXResourceWrapper.h"

namespace KR {
namespace {

PooledBlock& Created(PooledBlock& outBlock, DirectXResourceBase* inWrapper, AllocationKey const& inKey, u64* outBytes)
{
    outBlock.mData = inWrapper ? ToResourceHandle(inWrapper) : nullptr;
    outBlock.mReleaseEvent.reset();
    if (inWrapper)
        *outBytes = inKey.GetByteSize();
    return outBlock;
}

void DeleteWrapper(PooledBlock const& inBlock) { delete FromResourceHandle(inBlock.mData); }

void WaitForRelease(PooledBlock const& inBlock)
{
    if (inBlock.mReleaseEvent)
        inBlock.mReleaseEvent->Wait();
}

} // namespace

PooledBlock& DirectXDeviceMemoryPoolManager::AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey,
                                                           u64* outBytes)
{
    DevicePtr const device = mDevice.lock();
    if (!device)
        return Created(outBlock, nullptr, inKey, outBytes);
    if (inKey.IsLinear())
        return Created(outBlock,
                       DirectXResourceWrapper::Create(device, static_cast<u32>(inKey.mFlags), false, inKey.mSize),
                       inKey, outBytes);
    DirectXResourceBase* const texture =
        DirectX2DTexResourceWrapper::Create(device, static_cast<u64>(inKey.mWidth), static_cast<u64>(inKey.mHeight),
                                            GetDXGIFormat(inKey.mPixelFormat), 1, D3D12_RESOURCE_FLAG_NONE);
    return Created(outBlock, texture, inKey, outBytes);
}

void DirectXDeviceMemoryPoolManager::FreeBlock(PooledBlock const& inBlock, AllocationKey const&)
{
    DeleteWrapper(inBlock);
}

void DirectXDeviceMemoryPoolManager::WaitBeforeReuse(PooledBlock const& inBlock) { WaitForRelease(inBlock); }

PooledBlock& DirectXHostMemoryPoolManager::AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey,
                                                         u64* outBytes)
{
    DevicePtr const device = mDevice.lock();
    if (!device || inKey.mSize == 0)
        return Created(outBlock, nullptr, inKey, outBytes);
    return Created(outBlock, DirectXResourceWrapper::Create(device, static_cast<u32>(inKey.mFlags), true, inKey.mSize),
                   inKey, outBytes);
}

void DirectXHostMemoryPoolManager::FreeBlock(PooledBlock const& inBlock, AllocationKey const&)
{
    DeleteWrapper(inBlock);
}

void DirectXHostMemoryPoolManager::WaitBeforeReuse(PooledBlock const& inBlock) { WaitForRelease(inBlock); }

} // namespace KR
