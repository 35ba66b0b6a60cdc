#pragma once
// The profile buffers' host side, shared by the memory and the kernel benchmarks.

#include "diagnostics/benchmarks/ProfileContext.h"

namespace KR::DeviceBenchmarks {

// Maps the host buffer; what the map returned (null on CUDA, whose block is the host address).
void* MapHostBuffer(ProfileContext& ioContext);
// The CPU address of a mapping: the mapping itself, or on CUDA the block. Elsewhere the block is a
// handle, so a map without an address throws kResult_Failure.
void* HostAddress(ProfileContext const& inContext, void* inMapped);
// Ends the mapping; throws the result when it fails.
void UnmapHostBuffer(ProfileContext& ioContext, void* inMapped);
// Sets every float of the host buffer's bytes at inAddress to 128.0.
void WriteHostBuffer(ProfileContext const& inContext, void* inAddress);
// Where the device writes what a body reads back: the host buffer, except on Direct3D 12, whose host
// buffer lies on the upload heap that the device cannot write. There a block of the profile size is taken:
// from the device pool for a kernel's output, from the host pool's readback heap for a copy. Throws
// kResult_OutOfMemory when there is none.
boost::shared_ptr<void> DeviceWrittenBuffer(ProfileContext const& inContext, bool inForKernel);

} // namespace KR::DeviceBenchmarks
