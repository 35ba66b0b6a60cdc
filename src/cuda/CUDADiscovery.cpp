/*
 * Turns the driver's device list into CUDADevice objects and appends the accepted ones to the
 * caller's list. CreateCUDADevices loads the driver table first, Create then walks the ordinals,
 * DescribeDevice fills name, versions and total memory, and ReadMemoryAndUnits adds the budget and
 * unit count. That order matters: the virtual GPU test reads the name, and the heuristic budget
 * reads the total memory.
 */
#include "core/config/Config.h"
#include "core/config/Trace.h"
#include "cuda/CUDACreator.h"
#include "cuda/CUDADevice.h"

#include <algorithm>
#include <cstring>

namespace KR {
namespace {

constexpr int kCurrentInterface = 10010;
// Lies below the loader's thresholds for the requested version, so neither the external entries
// nor the "_v2" names are asked for.
constexpr int kFirstInterface = 0;
// Assumed when the driver has no version query. DriverVersion makes it 1.0, which is below the
// 10.1 that MeetsMinimumDriverRequirements wants.
constexpr int kVersionWithoutQuery = 1000;
constexpr int kEmulatedCapability = 9999;
constexpr int kNameCapacity = 256;

// 10010 is 10.1: the thousands, then the last two digits as hundredths.
double DriverVersion(int inVersion) { return inVersion / 1000 + (inVersion % 100) / 100.0; }

// 7.5 for 7 and 5, 8.1 for 8 and 10: the minor number as the digits after the point.
double ComputeCapability(int inMajor, int inMinor)
{
    double minor = inMinor;
    // Divides until the value is below 1, so 12 becomes 1.2 and then 0.12, while 0 is left alone.
    while (minor >= 1.0)
        minor /= 10.0;
    return inMajor + minor;
}

// A virtual GPU's budget is a share of its total memory unless the adapter gives one, and never above it
// while "KR.CUDA.vGPU.ClampbyHeuristic" holds.
void ApplyVirtualGPUBudget(Device& ioDevice)
{
    auto const percent = static_cast<u32>(ReadConfigInt("KR.CUDA.vGPU.TotalMemPercent", 85, 0));
    // The product is formed in 64 bits and divided last: 85 percent of 16000 MB is 13600 MB.
    u64 const heuristic = static_cast<u64>(percent) * ioDevice.mTotalMemory / 100;
    if (ioDevice.mMemoryBudget == 0)
        ioDevice.mMemoryBudget = heuristic;
    // With a heuristic of 13600 MB, an adapter budget of 15000 MB is cut to 13600, and one of
    // 12000 is kept.
    if (ReadConfigBool("KR.CUDA.vGPU.ClampbyHeuristic", true))
        ioDevice.mMemoryBudget = std::min(ioDevice.mMemoryBudget, heuristic);
}

// Fills what the requirement checks and the pools read; false, after its log line, when a query fails or
// the device is emulated.
bool DescribeDevice(CUDADevice& ioDevice, int inOrdinal, qelcore::UTF8StringStream& ioLog)
{
    char name[kNameCapacity] = {};
    // The last byte is held back, so the zero-filled buffer stays terminated even for a name that
    // fills the rest.
    if (CUDADriverAPI.cuDeviceGetName(name, kNameCapacity - 1, ioDevice.mCUDADevice) != CUDA_SUCCESS) {
        ioLog << "\tFound CUDA device index " << inOrdinal << " but couldn't query name!" << std::endl;
        KR_ASSERT_AS("false", false, "Unknown device name");
        return false;
    }
    ioDevice.mName.assign(name, strnlen(name, sizeof(name)));
    ioLog << "\tFound CUDA device index: " << inOrdinal << " Name: " << ioDevice.mName << std::endl;

    int version = kVersionWithoutQuery;
    // A missing entry keeps the default version, but a present one that fails drops the device.
    if (CUDADriverAPI.cuDriverGetVersion && CUDADriverAPI.cuDriverGetVersion(&version) != CUDA_SUCCESS) {
        ioLog << "\tcuDriverGetVersion failed!" << std::endl;
        return false;
    }
    ioDevice.mDriverVersion = DriverVersion(version);

    int major = 0;
    int minor = 0;
    if (CUDADriverAPI.cuDeviceComputeCapability(&major, &minor, ioDevice.mCUDADevice) != CUDA_SUCCESS) {
        ioLog << "\tcuDeviceComputeCapability failed!" << std::endl;
        return false;
    }
    // Tested before the conversion, which would turn a minor number of 9999 into an
    // ordinary-looking 0.9999.
    if (major == kEmulatedCapability || minor == kEmulatedCapability) {
        ioLog << "\tEmulated device - skipping" << std::endl;
        return false;
    }
    ioDevice.mComputeCapability = ComputeCapability(major, minor);

    std::size_t total = 0;
    if (CUDADriverAPI.cuDeviceTotalMem(&total, ioDevice.mCUDADevice) != CUDA_SUCCESS) {
        ioLog << "\tcuDeviceTotalMem failed!" << std::endl;
        return false;
    }
    ioDevice.mTotalMemory = total;
    return true;
}

// The budget is the adapter's when "KR.CUDA.UseAdapterBudget" asks for it, or a virtual GPU's when
// "KR.CUDA.vGPU.UseAdapterBudget" does, and 0 while the adapter gives none.
void ReadMemoryAndUnits(CUDADevice& ioDevice, int inOrdinal, qelcore::UTF8StringStream& ioLog)
{
    bool const isVirtual = CUDADevice::IsVGPU(ioDevice);
    if (ReadConfigBool("KR.CUDA.UseAdapterBudget", false) ||
        (isVirtual && ReadConfigBool("KR.CUDA.vGPU.UseAdapterBudget", true))) {
        AdapterMemoryBudget const budget = QueryAdapterMemoryBudget(inOrdinal, ioLog);
        // An invalid answer gives 0, which ApplyVirtualGPUBudget takes as the sign to use its
        // heuristic.
        ioDevice.mMemoryBudget = budget.mValid ? budget.mBudget : 0;
    }
    if (isVirtual)
        ApplyVirtualGPUBudget(ioDevice);
    // Comes after the virtual GPU budget, which therefore still rests on the driver's total. The
    // shift turns megabytes into bytes, and 4096 already gives 4294967296, hence the widening to
    // 64 bits. A setting of 0 keeps the driver's figure.
    if (int const videoMemoryMB = ReadConfigInt("KR.VideoMemoryMB", 0, 0))
        ioDevice.mTotalMemory = static_cast<u64>(static_cast<u32>(videoMemoryMB)) << 20;
    // Starts at 0, so a query that writes nothing leaves the device marked as not integrated.
    int integrated = 0;
    CUDADriverAPI.cuDeviceGetAttribute(&integrated, CU_DEVICE_ATTRIBUTE_INTEGRATED, ioDevice.mCUDADevice);
    ioDevice.mIntegrated = integrated != 0;
    int units = 0;
    CUDADriverAPI.cuDeviceGetAttribute(&units, CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT, ioDevice.mCUDADevice);
    ioDevice.mComputeUnits = static_cast<u32>(units);
}

} // namespace

bool CUDADevice::IsVGPU(Device const& inDevice)
{
    // The search is case sensitive and matches anywhere in the name, so mName has to be filled
    // before.
    return ReadConfigBool("KR.CUDA.vGPU.isVGPU", inDevice.mName.find("GRID") != std::string::npos);
}

void CUDADevice::Create(std::vector<DevicePtr>& outDevices, u32 inGlobalBase, qelcore::UTF8StringStream& ioLog)
{
    outDevices.clear();
    int count = 0;
    CUDADriverAPI.cuDeviceGetCount(&count);
    ioLog << "CUDA system device count: " << count << std::endl;
    // A negative count would become a huge size in the cast, so it is raised to 0 first.
    outDevices.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int ordinal = 0; ordinal < count; ++ordinal) {
        CUdevice handle = 0;
        if (CUDADriverAPI.cuDeviceGet(&handle, ordinal) != CUDA_SUCCESS)
            continue;
        // Indices count accepted devices, not ordinals: if ordinal 0 is skipped, ordinal 1 gets
        // index 0, and with a base of 2 its global index is 2.
        auto const added = static_cast<u32>(outDevices.size());
        boost::shared_ptr<CUDADevice> const device(new CUDADevice(added, inGlobalBase + added, handle));
        device->mVendor = kDeviceVendor_NVIDIA;
        device->mPlatformVendor = kDeviceVendor_NVIDIA;
        if (!DescribeDevice(*device, ordinal, ioLog))
            continue;
        ReadMemoryAndUnits(*device, ordinal, ioLog);
        ioLog << "\t    No capability restrictions detected - adding device to list" << std::endl;
        outDevices.push_back(device);
    }
}

void CreateCUDADevices(std::vector<DevicePtr>& ioDevices, qelcore::UTF8StringStream& ioLog)
{
    // The second attempt runs only when the first fails, and it writes the sized entries again
    // under their plain names.
    if (LoadCUDADriverAPI(0, kCurrentInterface) != CUDA_SUCCESS &&
        LoadCUDADriverAPI(0, kFirstInterface) != CUDA_SUCCESS) {
        ioLog << "No CUDA devices Found" << std::endl;
        return;
    }
    // Collected apart because Create clears its output, which would drop the devices already in
    // ioDevices.
    std::vector<DevicePtr> devices;
    CUDADevice::Create(devices, static_cast<u32>(ioDevices.size()), ioLog);
    ioDevices.insert(ioDevices.end(), devices.begin(), devices.end());
}

} // namespace KR
