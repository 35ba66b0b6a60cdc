/*
 * Turns the OpenCL devices that the runtime lists into device objects for the rest of the library.
 * CreateOpenCLDevices probes the runtime and stops there when the probe fails; otherwise
 * EnumerateOpenCLDevices collects the handles, ranks them, wraps each in a device object and keeps
 * those that pass OpenCLCandidateCheck. Ranking has to come before wrapping, because indices are
 * handed out in that order. A failed query or check ends as a line in the log, not as an error for
 * the caller.
 */
#include "opencl/OpenCLDiscovery.h"

#include <Korrin/OpenCL/OpenCLQuery.h>

#include "core/config/Config.h"
#include "core/config/Trace.h"
#include "opencl/OpenCLCandidateCheck.h"
#include "opencl/OpenCLCreator.h"
#include "opencl/OpenCLDevice.h"
#include "opencl/OpenCLSSG.h"

#include <qelcore/Utility.h>

#include <algorithm>
#include <utility>

namespace KR {
namespace {

// An integrated AMD GPU is given the library's minimum device memory from 4 GiB of machine memory on.
constexpr u64 kAMDIntegratedFloorMachine = u64{4} << 30;

// Every GPU (and CPU) device of every platform, platforms in the runtime's order.
std::vector<cl_device_id> ListCandidates(cl_device_type inTypes, qelcore::UTF8StringStream& ioLog)
{
    std::vector<cl_platform_id> platforms;
    // Only this one code is logged. Whatever the vector holds afterwards is still walked, so no
    // platforms simply means no candidates.
    if (GetPlatformIDs(platforms) == CL_INVALID_OPERATION) {
        KR_TRACE("GPU", 5, "Korrin/OpenCL: Invalid Operation or Machine exception querying platforms" << TraceEndl);
        ioLog << "GetPlatformIDs Failed" << std::endl;
    }
    std::vector<cl_device_id> candidates;
    for (cl_platform_id const platform : platforms) {
        // One platform's failure does not end the listing: it is logged and the loop goes on to
        // the next platform.
        if (GetDeviceIDs(platform, inTypes, candidates) != CL_INVALID_OPERATION)
            continue;
        KR_TRACE("GPU", 5, "Korrin/OpenCL: Invalid Operation or Machine exception querying devices" << TraceEndl);
        ioLog << "GetDeviceIDs Failed" << std::endl;
    }
    return candidates;
}

template <class Value>
Value QueryOrZero(cl_device_id inDevice, cl_device_info inInfo)
{
    // The runtime's code is ignored below, so this 0 is what the caller gets when the query fails
    // and writes nothing.
    Value value = 0;
    CL().clGetDeviceInfo(inDevice, inInfo, sizeof(value), &value, nullptr);
    return value;
}

} // namespace

void CreateOpenCLDevices(std::vector<DevicePtr>& ioDevices, qelcore::UTF8StringStream& ioLog)
{
    if (!ProbeOpenCLRuntime()) {
        ioLog << "No OpenCL Devices found" << std::endl;
        return;
    }
    // Global indices continue after the devices already in the list: with two present, the first
    // OpenCL device gets global index 2.
    std::vector<DevicePtr> const devices = EnumerateOpenCLDevices(static_cast<u32>(ioDevices.size()), ioLog);
    ioDevices.insert(ioDevices.end(), devices.begin(), devices.end());
}

std::vector<DevicePtr> EnumerateOpenCLDevices(u32 inFirstGlobalIndex, qelcore::UTF8StringStream& ioLog)
{
    bool const supportCPUDevices = ReadConfigBool("KR.SupportCPUDevices", false);
    cl_device_type const types = supportCPUDevices ? CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_CPU : CL_DEVICE_TYPE_GPU;
    std::vector<cl_device_id> candidates = ListCandidates(types, ioLog);
    RankOpenCLDevices(candidates);
    ioLog << "OpenCL system device count: " << candidates.size() << std::endl;

    std::vector<DevicePtr> devices;
    devices.reserve(candidates.size());
    for (cl_device_id const candidate : candidates) {
        // Taken from the accepted devices, not from the loop position. If the second of three
        // candidates is rejected, the third gets index 1 and the numbering has no gap.
        auto const index = static_cast<u32>(devices.size());
        bool const supportsSSG = SupportsSSG(candidate);
        u32 const globalIndex = inFirstGlobalIndex + index;
        // The check needs a constructed device, so the object is made first; on a rejection the
        // continue below lets this pointer go without adding it to the list.
        DevicePtr device(supportsSSG ? new OpenCLSSGDevice(index, globalIndex, candidate)
                                     : new OpenCLDevice(index, globalIndex, candidate));
        OpenCLCandidateCheck check(static_cast<OpenCLDevice&>(*device), supportsSSG, supportCPUDevices, ioLog);
        if (char const* const failure = check.Run()) {
            ioLog << failure << std::endl;
            continue;
        }
        devices.push_back(std::move(device));
        ioLog << "\t    No capability restrictions detected - adding device to list" << std::endl;
    }
    return devices;
}

double OpenCLRankingKey(cl_uint inHostUnifiedMemory, cl_uint inComputeUnits, cl_uint inClockMHz)
{
    cl_uint const product = inComputeUnits * inClockMHz; // 32 bits, as the runtime's values are
    // For example, a discrete device with 32 units at 1500 MHz gets 1/48000, about 0.00002, and
    // one sharing host memory with 24 units at 1000 MHz gets about 1.00004, so the discrete one
    // comes first. The division is done in double, so a product of 0 gives infinity, which still
    // compares properly in the sort.
    return (inHostUnifiedMemory != 0 ? 1.0 : 0.0) + 1.0 / static_cast<double>(product);
}

double QueryOpenCLRankingKey(cl_device_id inDevice)
{
    return OpenCLRankingKey(QueryOrZero<cl_bool>(inDevice, CL_DEVICE_HOST_UNIFIED_MEMORY),
                            QueryOrZero<cl_uint>(inDevice, CL_DEVICE_MAX_COMPUTE_UNITS),
                            QueryOrZero<cl_uint>(inDevice, CL_DEVICE_MAX_CLOCK_FREQUENCY));
}

// The keys are computed before sorting: a runtime whose answers vary (a changing clock) must not see
// two keys for one device during the sort.
void RankOpenCLDevices(std::vector<cl_device_id>& ioCandidates, OpenCLRankingKeyFunction const& inKey)
{
    std::vector<std::pair<double, cl_device_id>> keyed;
    keyed.reserve(ioCandidates.size());
    for (cl_device_id const candidate : ioCandidates)
        keyed.emplace_back(inKey(candidate), candidate);
    // Compares the key alone. The default order of pairs would settle equal keys by handle value
    // and lose the runtime's order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](auto const& inA, auto const& inB) { return inA.first < inB.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        ioCandidates[i] = keyed[i].second;
}

u64 AdjustOpenCLDeviceMemory(u64 inMemory, bool inIntegrated, bool inAMDGPU, u64 inPhysicalMemory)
{
    u64 memory = inMemory;
    // The raise comes before the cap and survives it: it needs a machine of at least 4 GiB, whose
    // half is 2 GiB. So 512 MiB on such a machine becomes 765 MiB, while 3 GiB is cut to 2 GiB.
    if (inIntegrated && inAMDGPU && memory < kMinimumDeviceMemory && inPhysicalMemory >= kAMDIntegratedFloorMachine)
        memory = kMinimumDeviceMemory;
    if (inIntegrated)
        memory = std::min(memory, inPhysicalMemory / 2);
    return memory;
}

cl_int GetCLInfo(cl_device_id inDevice, cl_device_info inInfo, std::string& outText)
{
    std::size_t size = 0;
    cl_int const result = CL().clGetDeviceInfo(inDevice, inInfo, 0, nullptr, &size);
    if (result != CL_SUCCESS || size == 0)
        return result;
    // The size counts the terminating null, so the string's own length includes it too; a
    // comparison with a plain literal has to allow for that.
    outText.resize(size);
    return CL().clGetDeviceInfo(inDevice, inInfo, size, outText.data(), nullptr);
}

} // namespace KR
