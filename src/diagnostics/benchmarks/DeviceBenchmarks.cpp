#include "diagnostics/benchmarks/DeviceBenchmarks.h"

#include "diagnostics/benchmarks/BenchmarkMemory.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/MemoryManager.h>
#include <Korrin/SharedMemory.h>

#include <algorithm>

namespace KR::DeviceBenchmarks {
namespace {

constexpr u32 kReadBackFlags = 4; // host memory that copies write: the readback heap on Direct3D 12

void Drain(ProfileContext const& inContext) { DrainDefaultQueue(inContext.mDevice); }

CommandQueue& Queue(ProfileContext const& inContext) { return *inContext.mDevice->mDefaultCommandQueue; }

DeviceBufferManager& Buffers(ProfileContext const& inContext) { return *inContext.mDevice->mBufferManager; }

using Allocator = boost::shared_ptr<void> (*)(DevicePtr const&, u64, u32);

// Times one allocation of the profile size from a pool emptied first; the new block replaces ioBuffer.
void TimeAllocation(tachy::ISampler& ioSampler, ProfileContext& ioContext, MemoryManager& ioManager,
                    Allocator inAllocate, boost::shared_ptr<void>& ioBuffer)
{
    Drain(ioContext);
    ioManager.Purge(kAllBytes);
    while (ioSampler.Next()) {
        auto const stop = ioSampler.Start();
        ioBuffer = inAllocate(ioContext.mDevice, ioContext.mBytes, 0);
        stop();
    }
    if (!ioBuffer)
        throw kResult_OutOfMemory;
}

// Times giving the buffer back to its pool and purging the pool.
void TimeFree(tachy::ISampler& ioSampler, ProfileContext& ioContext, MemoryManager& ioManager,
              boost::shared_ptr<void>& ioBuffer)
{
    PrepareProfileBuffers(ioContext, true);
    while (ioSampler.Next()) {
        auto const stop = ioSampler.Start();
        ioBuffer.reset();
        ioManager.Purge(kAllBytes);
        stop();
    }
}

} // namespace

void* MapHostBuffer(ProfileContext& ioContext)
{
    EventPtr event;
    return Buffers(ioContext).MapData(ioContext.mHostBuffer.get(), ioContext.mBytes, &event, true);
}

void* HostAddress(ProfileContext const& inContext, void* inMapped)
{
    if (inMapped)
        return inMapped;
    if (inContext.mDevice->mFramework != kDeviceFramework_CUDA)
        throw kResult_Failure;
    return inContext.mHostBuffer.get();
}

void UnmapHostBuffer(ProfileContext& ioContext, void* inMapped)
{
    EventPtr event;
    ThrowOnFailure(Buffers(ioContext).UnmapData(ioContext.mHostBuffer.get(), inMapped, &event, true));
}

void WriteHostBuffer(ProfileContext const& inContext, void* inAddress)
{
    std::fill_n(static_cast<float*>(inAddress), inContext.mBytes / sizeof(float), 128.0f);
}

boost::shared_ptr<void> DeviceWrittenBuffer(ProfileContext const& inContext, bool inForKernel)
{
    if (inContext.mDevice->mFramework != kDeviceFramework_DirectX)
        return inContext.mHostBuffer;
    boost::shared_ptr<void> block = inForKernel
                                        ? AllocateSharedDeviceMemory(inContext.mDevice, inContext.mBytes, 0)
                                        : AllocateSharedHostMemory(inContext.mDevice, inContext.mBytes, kReadBackFlags);
    if (!block)
        throw kResult_OutOfMemory;
    return block;
}

void PrepareProfileBuffers(ProfileContext& ioContext, bool inFill)
{
    bool const hadBoth = ioContext.mHostBuffer && ioContext.mDeviceBuffer;
    if (!ioContext.mHostBuffer)
        ioContext.mHostBuffer = AllocateSharedHostMemory(ioContext.mDevice, ioContext.mBytes, 0);
    if (!ioContext.mDeviceBuffer)
        ioContext.mDeviceBuffer = AllocateSharedDeviceMemory(ioContext.mDevice, ioContext.mBytes, 0);
    if (!ioContext.mHostBuffer || !ioContext.mDeviceBuffer)
        throw kResult_OutOfMemory;
    if (inFill && !(ioContext.mBuffersInitialized && hadBoth)) {
        void* const mapped = MapHostBuffer(ioContext);
        WriteHostBuffer(ioContext, HostAddress(ioContext, mapped));
        UnmapHostBuffer(ioContext, mapped);
        ioContext.mBuffersInitialized = true;
    }
    Drain(ioContext);
}

void AllocateHostMemory(tachy::ISampler& ioSampler, ProfileContext& ioContext)
{
    TimeAllocation(ioSampler, ioContext, *ioContext.mDevice->mHostMemoryManager, AllocateSharedHostMemory,
                   ioContext.mHostBuffer);
}

void AllocateDeviceMemory(tachy::ISampler& ioSampler, ProfileContext& ioContext)
{
    TimeAllocation(ioSampler, ioContext, *ioContext.mDevice->mDeviceMemoryManager, AllocateSharedDeviceMemory,
                   ioContext.mDeviceBuffer);
}

void MapHostMemory(tachy::ISampler& ioSampler, ProfileContext& ioContext)
{
    PrepareProfileBuffers(ioContext, true);
    void* mapped = nullptr;
    while (ioSampler.Next()) {
        auto const stop = ioSampler.Start();
        mapped = MapHostBuffer(ioContext);
        stop();
    }
    HostAddress(ioContext, mapped); // fails a map that gave no address
    UnmapHostBuffer(ioContext, mapped);
}

void UnMapHostMemory(tachy::ISampler& ioSampler, ProfileContext& ioContext)
{
    PrepareProfileBuffers(ioContext, true);
    void* const mapped = MapHostBuffer(ioContext);
    HostAddress(ioContext, mapped); // fails a map that gave no address
    EventPtr event;
    i32 result = kResult_Success;
    while (ioSampler.Next()) {
        auto const stop = ioSampler.Start();
        result = Buffers(ioContext).UnmapData(ioContext.mHostBuffer.get(), mapped, &event, true);
        stop();
    }
    ThrowOnFailure(result);
}

void HostMemoryWriteBandwidth(tachy::ISampler& ioSampler, ProfileContext& ioContext)
{
    PrepareProfileBuffers(ioContext, false);
    ioSampler.SetMetric(ioContext.mToMegabytesPerSecond, "(MB/Sec)");
    void* const mapped = MapHostBuffer(ioContext);
    void* const address = HostAddress(ioContext, mapped);
    while (ioSampler.Next()) {
        auto const stop = ioSampler.Start();
        WriteHostBuffer(ioContext, address);
        stop();
    }
    UnmapHostBuffer(ioContext, mapped);
}

void HostToDeviceTransferBandwidth(tachy::ISampler& ioSampler, ProfileContext& ioContext)
{
    PrepareProfileBuffers(ioContext, true);
    ioSampler.SetMetric(ioContext.mToMegabytesPerSecond, "(MB/Sec)");
    i32 result = kResult_Success;
    while (ioSampler.Next()) {
        auto const stop = ioSampler.Start();
        result = Queue(ioContext).CopyHostToDevice(ioContext.mHostBuffer.get(), ioContext.mDeviceBuffer.get(),
                                                   ioContext.mBytes, nullptr, true);
        Drain(ioContext);
        stop();
    }
    ThrowOnFailure(result);
}

void DeviceToHostTransferBandwidth(tachy::ISampler& ioSampler, ProfileContext& ioContext)
{
    PrepareProfileBuffers(ioContext, true);
    ioSampler.SetMetric(ioContext.mToMegabytesPerSecond, "(MB/Sec)");
    boost::shared_ptr<void> const destination = DeviceWrittenBuffer(ioContext, false);
    i32 result = kResult_Success;
    while (ioSampler.Next()) {
        auto const stop = ioSampler.Start();
        result = Queue(ioContext).CopyDeviceToHost(ioContext.mDeviceBuffer.get(), destination.get(), ioContext.mBytes,
                                                   nullptr, false);
        Drain(ioContext);
        stop();
    }
    ThrowOnFailure(result);
}

void HostMemoryFreeTime(tachy::ISampler& ioSampler, ProfileContext& ioContext)
{
    TimeFree(ioSampler, ioContext, *ioContext.mDevice->mHostMemoryManager, ioContext.mHostBuffer);
}

void DeviceMemoryFreeTime(tachy::ISampler& ioSampler, ProfileContext& ioContext)
{
    TimeFree(ioSampler, ioContext, *ioContext.mDevice->mDeviceMemoryManager, ioContext.mDeviceBuffer);
}

} // namespace KR::DeviceBenchmarks
