/*
 * Moves bytes between host memory and a device for the checks. Uploads share one helper that fills
 * a host block with a single byte value, hands it to LoadDeviceMemory and waits for the default
 * queue, so zeroing and marking a buffer differ only in that byte. Readback goes the other way,
 * through mapped staging memory into a separate CPU block. Failures come back as an empty pointer
 * or a result code.
 */
#include "checks/harness/CheckBuffers.h"

#include "checks/harness/CheckHarness.h"

#include <Korrin/MemoryLoading.h>
#include <Korrin/SharedMemory.h>

#include <qelcore/Allocator.h>
#include <qelcore/Utility.h>

#include <cstring>
#include <new>

namespace KR::Test {
namespace {

// Read-back memory: the device writes it, the CPU reads it.
constexpr u32 kHostFlags_ReadBack = 4;

} // namespace

boost::shared_ptr<void> AllocateCPUBuffer(size_t inSize)
{
    void* block = nullptr;
    try {
        block = qelcore::allocator::SmallBlockAllocator::Allocate(inSize);
    } catch (std::bad_alloc const&) {
        return {};
    }
    // The allocator needs the size back, so the deleter carries it.
    return boost::shared_ptr<void>(
        block, [inSize](void* inBlock) { qelcore::allocator::SmallBlockAllocator::Dispose(inBlock, inSize); });
}

boost::shared_ptr<void> ReadbackDeviceBuffer(DevicePtr inDevice, boost::shared_ptr<void> inBuffer, size_t inSize)
{
    // The staging memory lives only for this call, so the bytes are copied once more into a block
    // the caller can keep.
    ScopedRecordedHostMemory staging(inDevice, inSize, kHostFlags_ReadBack);
    if (!staging.mHostMemory)
        return {};
    EventPtr event;
    if (inDevice->mDefaultCommandQueue->CopyDeviceToHost(inBuffer.get(), staging.mHostMemory, inSize, &event, true) < 0)
        return {};
    // The copy has to finish before the staging memory is mapped and read, or memcpy could pick up
    // bytes the device has not written yet.
    if (event)
        event->Wait();
    staging.Map();
    void const* const source = staging.GetCPUAddress();
    if (!source)
        return {};
    boost::shared_ptr<void> result = AllocateCPUBuffer(inSize);
    if (result)
        std::memcpy(result.get(), source, inSize);
    return result;
}

boost::shared_ptr<void> DeviceBufferAllocator(DevicePtr const& inDevice, size_t inSize)
{
    return AllocateSharedDeviceMemory(inDevice, inSize, 0);
}

int CreateSourceImage(u32 inWidth, u32 inHeight, u64 inRowBytes, std::function<float4()> inGenerator, u64& outSize,
                      boost::shared_ptr<void>& outBuffer)
{
    outSize = inHeight * inRowBytes;
    outBuffer = AllocateCPUBuffer(outSize);
    if (!outBuffer)
        return kResult_OutOfMemory;
    // Clears the padding as well: with a width of 3 and a pitch of 64, pixels fill bytes 0 to 47
    // of a row and 48 to 63 stay zero.
    std::memset(outBuffer.get(), 0, outSize);
    for (u32 y = 0; y < inHeight; ++y) {
        auto const row = reinterpret_cast<float4*>(static_cast<u8*>(outBuffer.get()) + y * inRowBytes);
        for (u32 x = 0; x < inWidth; ++x)
            row[x] = inGenerator();
    }
    return 0;
}

namespace {

// Every byte of ioBuffer (a new device buffer when it is empty) set to inByte, on the device at return.
int FillDeviceBuffer(DevicePtr const& inDevice, boost::shared_ptr<void>& ioBuffer, size_t inSize, unsigned char inByte)
{
    boost::shared_ptr<void> const bytes = AllocateCPUBuffer(inSize);
    if (!bytes)
        return kResult_Failure;
    std::memset(bytes.get(), inByte, inSize);
    int const result = LoadDeviceMemory(
        inDevice, ioBuffer, bytes.get(), inSize, qelcore::utility::Guid{},
        [](DevicePtr const& inTarget, unsigned long long inBytes) { return DeviceBufferAllocator(inTarget, inBytes); });
    if (result < 0)
        return result;
    // Holds bytes alive until the queued work is done, since the block is released on return.
    WaitForQueue(inDevice);
    return 0;
}

} // namespace

int CreateZeroedDeviceBuffer(DevicePtr const& inDevice, boost::shared_ptr<void>& ioBuffer, size_t inSize)
{
    return FillDeviceBuffer(inDevice, ioBuffer, inSize, 0);
}

int FillWithMarker(DevicePtr const& inDevice, boost::shared_ptr<void> const& inBuffer, size_t inSize)
{
    // Given an empty pointer, the helper would allocate a new buffer, mark it and lose it on
    // return.
    if (!inBuffer)
        return kResult_Failure;
    boost::shared_ptr<void> target = inBuffer;
    return FillDeviceBuffer(inDevice, target, inSize, kCheckMarker);
}

} // namespace KR::Test
