#pragma once
// Moving check data between the host and a device. CPU buffers come from the host's small-block
// allocator and are not initialised; device buffers are plain pooled blocks. Callers hold the device's
// exclusive access.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <functional>

namespace KR::Test {

// A CPU buffer of inSize bytes, or null when the allocator has no block.
boost::shared_ptr<void> AllocateCPUBuffer(size_t inSize);

// A new CPU buffer holding the first inSize bytes of the device buffer, read behind the work already
// queued on the default queue; empty on any failure.
boost::shared_ptr<void> ReadbackDeviceBuffer(DevicePtr inDevice, boost::shared_ptr<void> inBuffer, size_t inSize);

// The allocator the checks hand to LoadDeviceMemory: a block of the device pool, flags 0.
boost::shared_ptr<void> DeviceBufferAllocator(DevicePtr const& inDevice, size_t inSize);

// Zeroes ioBuffer, or a new device buffer when it is empty, and waits until the zeros are on the device.
// 0, kResult_Failure without a CPU block, or the upload's negative result.
int CreateZeroedDeviceBuffer(DevicePtr const& inDevice, boost::shared_ptr<void>& ioBuffer, size_t inSize);

// A CPU image of inHeight rows of inRowBytes, pixels of float4 from inGenerator row by row, the bytes past
// each row's pixels zero (inRowBytes is at least 16 x inWidth). 0, or kResult_OutOfMemory without a block.
int CreateSourceImage(u32 inWidth, u32 inHeight, u64 inRowBytes, std::function<float4()> inGenerator, u64& outSize,
                      boost::shared_ptr<void>& outBuffer);

// The byte that a check's destination holds before the device writes it, so that a recycled block that
// happens to hold the expected data does not pass for a kernel that wrote nothing.
inline constexpr unsigned char kCheckMarker = 0xC5;

// Sets every byte of the device buffer to kCheckMarker and waits until it is on the device. 0,
// kResult_Failure without a CPU block, or the upload's negative result.
int FillWithMarker(DevicePtr const& inDevice, boost::shared_ptr<void> const& inBuffer, size_t inSize);

} // namespace KR::Test
