#pragma once
// The thirteen device micro-benchmarks, in the order they run. Each measures one thing on the context's
// device and leaves the profile buffers for the next. A body fails by throwing a result code: when a
// profile buffer cannot be had, when an allocation benchmark ends without its buffer, and when the work
// it times failed (a map without an address, a failed unmap or copy, a kernel launch that failed or
// found no kernel).

#include "diagnostics/benchmarks/ProfileContext.h"
#include "diagnostics/benchmarks/SampleGPU.h"

#include <tachy/Tachy.h>

namespace KR::DeviceBenchmarks {

// Makes the profile buffers that are missing and, when inFill is set, fills the host buffer with 128.0
// unless it was filled already and both buffers existed; then drains the default queue.
void PrepareProfileBuffers(ProfileContext& ioContext, bool inFill);

// Milliseconds.
void AllocateHostMemory(tachy::ISampler& ioSampler, ProfileContext& ioContext);
void AllocateDeviceMemory(tachy::ISampler& ioSampler, ProfileContext& ioContext);
void MapHostMemory(tachy::ISampler& ioSampler, ProfileContext& ioContext);
void UnMapHostMemory(tachy::ISampler& ioSampler, ProfileContext& ioContext);
// MB/s.
void HostMemoryWriteBandwidth(tachy::ISampler& ioSampler, ProfileContext& ioContext);
void HostToDeviceTransferBandwidth(tachy::ISampler& ioSampler, ProfileContext& ioContext);
// Milliseconds: the wall-clock time of a launch and its wait, less the kernel's own time.
void KernelOverheadTime(tachy::ISampler& ioSampler, ProfileContext& ioContext);
// MB/s, MB/s and TFlops of the kernels' own times.
void WriteKernelBandwidth(SampleGPU<1, 1>& ioSampler, ProfileContext& ioContext);
void ReadBandwidth(SampleGPU<1, 1>& ioSampler, ProfileContext& ioContext);
void TestFlops(SampleGPU<1, 1>& ioSampler, ProfileContext& ioContext);
// MB/s.
void DeviceToHostTransferBandwidth(tachy::ISampler& ioSampler, ProfileContext& ioContext);
// Milliseconds.
void HostMemoryFreeTime(tachy::ISampler& ioSampler, ProfileContext& ioContext);
void DeviceMemoryFreeTime(tachy::ISampler& ioSampler, ProfileContext& ioContext);

} // namespace KR::DeviceBenchmarks
