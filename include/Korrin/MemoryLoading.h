#pragma once
// Loading data into a device's host (staging) or device memory, cached by GUID.
//
// With a GUID that is not null, the loaded buffer is stored in the device's host or device asset cache,
// and a later load of the same GUID and size returns the stored buffer without touching the data
// again. A device load writes the data into a staging block of the host pool and copies it to the
// device on the default queue; the staging block returns to the pool behind the copy's event. Buffers
// are shared pointers whose deleters give the memory back to the pool it came from.
//
// Callers hold the device's exclusive access around these calls. Results: kResult_Success, or
// kResult_OutOfMemory when no buffer could be had, or the failure of the map, unmap or copy, or
// kResult_Failure for a null device or one without its host pool, buffer manager or (for a device load)
// default queue, as a device is after a shutdown. A device load also refuses with kResult_Failure, writing
// nothing, a null source of a non-zero size and a buffer of the device's pools that does not hold the size
// from where it starts (on OpenCL, a buffer that no pool made); elsewhere the queue's driver checks the buffer,
// and the queue refuses memory of another device.

#include <Korrin/Device.h>
#include <Korrin/Export.h>
#include <Korrin/Types.h>

#include <qelcore/Utility.h>

#include <boost/shared_ptr.hpp>

#include <functional>

namespace KR {

// A buffer of at least the given bytes on the device, or an empty pointer.
using MemoryAllocator = std::function<boost::shared_ptr<void>(boost::shared_ptr<Device> const&, unsigned long long)>;
// Writes the data to the given CPU address; receives the buffer's size in bytes.
using MemoryFiller = std::function<void(void*, unsigned long long)>;

// Fills ioBuffer's device memory by copying inSize bytes from inSource, which need only stay valid
// until the call returns. See the filling form.
KR_EXPORT int LoadDeviceMemory(boost::shared_ptr<Device> const& inDevice, boost::shared_ptr<void>& ioBuffer,
                               void const* inSource, unsigned long long inSize, qelcore::utility::Guid const& inGuid,
                               MemoryAllocator inAllocator);

// When ioBuffer is empty it becomes the cached buffer of inGuid (when one of inSize bytes is cached) or
// a new buffer from inAllocator, which is then filled, copied to and cached. A buffer the caller
// passes in is written directly, never looked up or cached. On failure ioBuffer is left empty.
KR_EXPORT int LoadDeviceMemory(boost::shared_ptr<Device> const& inDevice, MemoryFiller inFill,
                               boost::shared_ptr<void>& ioBuffer, unsigned long long inSize,
                               qelcore::utility::Guid const& inGuid, MemoryAllocator inAllocator);

// outBuffer becomes the cached host buffer of inGuid, or a new block of the host pool that inFill
// writes through the buffer manager's mapping. A buffer passed in is replaced. Where the framework's
// host blocks are not host addresses and the map fails, nothing is written, outBuffer is left empty
// and kResult_Failure is returned.
KR_EXPORT int LoadHostMemory(boost::shared_ptr<Device> const& inDevice, MemoryFiller inFill,
                             boost::shared_ptr<void>& outBuffer, unsigned long long inSize,
                             qelcore::utility::Guid const& inGuid);

} // namespace KR
