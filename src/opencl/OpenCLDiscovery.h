#pragma once
// The steps of the OpenCL device creator: listing, ranking and checking the devices of every platform.
//
// Flags (read at every enumeration): "KR.SupportCPUDevices" (default false) also lists CPU devices; a
// CPU device of a platform of unknown vendor is then accepted with vendor Unknown. "KR.VideoMemoryMB"
// (default 0) replaces a device's memory by that many MiB; "KR.EnableZeroCopy" (default true).

#include <Korrin/Device.h>

#include "opencl/OpenCLApi.h"

#include <qelcore/String.h>

#include <functional>
#include <string>
#include <vector>

namespace KR {

// The accepted devices in rank order, with global indices from inFirstGlobalIndex on. Each candidate
// writes its lines to ioLog; a rejected one its reason and consumes no index.
std::vector<DevicePtr> EnumerateOpenCLDevices(u32 inFirstGlobalIndex, qelcore::UTF8StringStream& ioLog);

// (1 if the device shares memory with the host, else 0) + 1 / (compute units x clock in MHz, a 32-bit
// product): discrete devices first, then the larger product first; a product of 0 sorts last.
double OpenCLRankingKey(cl_uint inHostUnifiedMemory, cl_uint inComputeUnits, cl_uint inClockMHz);
// The key from the device's answers; a query that fails counts as 0.
double QueryOpenCLRankingKey(cl_device_id inDevice);

using OpenCLRankingKeyFunction = std::function<double(cl_device_id)>;

// Sorts by ascending key, keeping the order of equal keys; each key is computed once.
void RankOpenCLDevices(std::vector<cl_device_id>& ioCandidates,
                       OpenCLRankingKeyFunction const& inKey = QueryOpenCLRankingKey);

// The device's memory after the integrated-device rules: an integrated AMD GPU below 765 MiB gets
// 765 MiB on a machine of at least 4 GiB; an integrated device at most half the machine's memory.
u64 AdjustOpenCLDeviceMemory(u64 inMemory, bool inIntegrated, bool inAMDGPU, u64 inPhysicalMemory);

// A text query: the runtime's text with its terminating null. When the size query fails or answers 0
// the text stays as it was. Returns the runtime's code.
cl_int GetCLInfo(cl_device_id inDevice, cl_device_info inInfo, std::string& outText);

} // namespace KR
