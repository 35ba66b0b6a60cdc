#include "Driver.h"

#include "KorrinCudaDriver.h"

#include <algorithm>
#include <boost/algorithm/string.hpp>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace KorrinCuda {
namespace {

constexpr char kSoftwareSuffix[] = " (software)";
constexpr char kVirtualMark[] = "GRID";            // what a virtual GPU's name holds
constexpr uintptr_t kFirstHandle = 0x4b0000001000; // far from any heap address, so a stray pointer is no handle

DeviceConfig DefaultDevice()
{
    DeviceConfig device;
    device.mName = "Korrin CUDA (software)";
    return device;
}

bool ParseDevice(std::string const& inText, DeviceConfig& outDevice)
{
    std::vector<std::string> fields;
    boost::split(fields, inText, boost::is_any_of(","));
    if (fields.size() < 3 || fields.size() > 4 || fields[0].empty())
        return false;
    if (fields.size() == 4 && fields[3] != "vgpu")
        return false;
    char* end = nullptr;
    outDevice.mMajor = int(std::strtol(fields[1].c_str(), &end, 10));
    if (*end != '.')
        return false;
    outDevice.mMinor = int(std::strtol(end + 1, &end, 10));
    unsigned long long mebibytes = std::strtoull(fields[2].c_str(), &end, 10);
    if (*end != '\0' || mebibytes == 0 || outDevice.mMajor <= 0)
        return false;
    outDevice.mName = fields[0];
    if (!boost::ends_with(outDevice.mName, kSoftwareSuffix))
        outDevice.mName += kSoftwareSuffix;
    outDevice.mMemory = size_t(mebibytes) << 20;
    outDevice.mVirtual = fields.size() == 4;
    if (outDevice.mVirtual && outDevice.mName.find(kVirtualMark) == std::string::npos)
        outDevice.mName = std::string(kVirtualMark) + " " + outDevice.mName;
    return true;
}

std::string StripVersion(std::string inEntry)
{
    if (boost::ends_with(inEntry, "_v2"))
        inEntry.resize(inEntry.size() - 3);
    return inEntry;
}

CUresult FittingFailure(std::string const& inEntry)
{
    static char const* const kOutOfMemory[] = {"cuMemAlloc",      "cuMemAllocHost",   "cuMemHostAlloc",
                                               "cuCtxCreate",     "cuStreamCreate",   "cuEventCreate",
                                               "cuArray3DCreate", "cuMemHostRegister"};
    for (char const* entry : kOutOfMemory)
        if (inEntry == entry)
            return CUDA_ERROR_OUT_OF_MEMORY;
    if (inEntry == "cuModuleLoadData")
        return CUDA_ERROR_NO_BINARY_FOR_GPU;
    if (inEntry == "cuLaunchKernel" || inEntry == "cuLaunchGridAsync")
        return CUDA_ERROR_LAUNCH_OUT_OF_RESOURCES;
    if (inEntry == "cuInit")
        return CUDA_ERROR_NO_DEVICE;
    return CUDA_ERROR_UNKNOWN;
}

} // namespace

bool ParseDevices(std::string const& inText, std::vector<DeviceConfig>& outDevices)
{
    std::vector<std::string> entries;
    boost::split(entries, inText, boost::is_any_of(";"));
    std::vector<DeviceConfig> devices;
    for (std::string const& entry : entries) {
        DeviceConfig device;
        if (!ParseDevice(entry, device))
            return false;
        devices.push_back(device);
    }
    outDevices = std::move(devices);
    return true;
}

bool ParseItemOrder(std::string const& inText, ItemOrder& outOrder)
{
    constexpr char kShuffle[] = "shuffle:";
    if (inText.empty() || inText == "forward")
        return outOrder = {}, true;
    if (inText == "reverse")
        return outOrder = {ItemOrder::Kind::Reverse, 0}, true;
    if (!boost::starts_with(inText, kShuffle) || inText.size() == sizeof kShuffle - 1)
        return false;
    char const* digits = inText.c_str() + sizeof kShuffle - 1;
    char* end = nullptr;
    errno = 0;
    unsigned long long seed = std::strtoull(digits, &end, 10);
    if (*end != '\0' || errno != 0 || !std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    outOrder = {ItemOrder::Kind::Shuffle, seed};
    return true;
}

Driver::Driver() : mDevices{DefaultDevice()}, mNextHandle{kFirstHandle}
{
    if (char const* devices = std::getenv("KORRIN_CUDA_DEVICES"); devices != nullptr && *devices != '\0')
        if (!ParseDevices(devices, mDevices))
            std::fprintf(stderr, "korrin-cuda: KORRIN_CUDA_DEVICES is malformed, using the default device\n");
    if (char const* order = std::getenv("KORRIN_CUDA_ITEM_ORDER"); order != nullptr)
        if (!ParseItemOrder(order, mItemOrder))
            std::fprintf(stderr, "korrin-cuda: KORRIN_CUDA_ITEM_ORDER is malformed, running work items forward\n");
    if (char const* failures = std::getenv("KORRIN_CUDA_FAIL"); failures != nullptr) {
        std::vector<std::string> entries;
        boost::split(entries, std::string(failures), boost::is_any_of(";"));
        for (std::string const& entry : entries)
            if (size_t colon = entry.rfind(':'); colon != std::string::npos)
                mFailures[StripVersion(entry.substr(0, colon))] =
                    unsigned(std::strtoul(entry.c_str() + colon + 1, nullptr, 10));
    }
    std::atexit(ReportLiveObjectsAtExit);
}

std::thread StartThread(std::function<void()> inBody)
{
    if (Driver::Get().Injected("thread") != CUDA_SUCCESS)
        throw std::bad_alloc();
    try {
        return std::thread(std::move(inBody));
    } catch (std::system_error const&) {
        throw std::bad_alloc();
    }
}

// Never destroyed: stream workers and late callers may still reach it while the process exits.
Driver& Driver::Get()
{
    static Driver* sDriver = new Driver;
    return *sDriver;
}

CUresult Driver::Init()
{
    std::lock_guard lock(mMutex);
    mInitialized = true;
    return CUDA_SUCCESS;
}

bool Driver::IsInitialized() const
{
    std::lock_guard lock(mMutex);
    return mInitialized;
}

std::vector<DeviceConfig> Driver::Devices() const
{
    std::lock_guard lock(mMutex);
    return mDevices;
}

bool Driver::SetDevices(char const* inText)
{
    std::vector<DeviceConfig> devices;
    if (inText == nullptr || !ParseDevices(inText, devices) || CountContexts() != 0)
        return false;
    std::lock_guard lock(mMutex);
    mDevices = std::move(devices);
    return true;
}

std::string Hex(uintptr_t inValue)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(inValue));
    return text;
}

CUresult RefuseOtherContext(std::string const& inCall, std::string const& inObject, uintptr_t inOwner,
                            char const* inExpected, uintptr_t inContext, CUresult inCode)
{
    Driver::Get().SetLastFault(inCall + ": " + inObject + " belongs to context " + Hex(inOwner) + ", not to " +
                               inExpected + " " + Hex(inContext));
    return inCode;
}

ItemOrder Driver::GetItemOrder() const
{
    std::lock_guard lock(mMutex);
    return mItemOrder;
}

bool Driver::SetItemOrder(char const* inText)
{
    ItemOrder order;
    if (inText == nullptr || !ParseItemOrder(inText, order))
        return false;
    std::lock_guard lock(mMutex);
    mItemOrder = order;
    return true;
}

CUresult Driver::CheckDevice(CUdevice inDevice, DeviceConfig* outConfig) const
{
    std::lock_guard lock(mMutex);
    if (inDevice < 0 || size_t(inDevice) >= mDevices.size())
        return CUDA_ERROR_INVALID_DEVICE;
    if (outConfig != nullptr)
        *outConfig = mDevices[size_t(inDevice)];
    return CUDA_SUCCESS;
}

uintptr_t Driver::Add(std::shared_ptr<Object> inObject)
{
    std::lock_guard lock(mMutex);
    uintptr_t handle = mNextHandle;
    mNextHandle += 16;
    mObjects.emplace(handle, std::move(inObject));
    return handle;
}

std::shared_ptr<Object> Driver::Find(uintptr_t inHandle) const
{
    std::lock_guard lock(mMutex);
    auto found = mObjects.find(inHandle);
    return found == mObjects.end() ? nullptr : found->second;
}

std::shared_ptr<Object> Driver::Remove(uintptr_t inHandle)
{
    std::lock_guard lock(mMutex);
    auto found = mObjects.find(inHandle);
    if (found == mObjects.end())
        return nullptr;
    std::shared_ptr<Object> object = std::move(found->second);
    mObjects.erase(found);
    return object;
}

std::vector<std::shared_ptr<Object>> Driver::RemoveOwnedBy(uintptr_t inContext)
{
    std::lock_guard lock(mMutex);
    std::vector<std::shared_ptr<Object>> owned;
    for (auto entry = mObjects.begin(); entry != mObjects.end();)
        if (entry->second->mContext == inContext) {
            owned.push_back(std::move(entry->second));
            entry = mObjects.erase(entry);
        } else {
            ++entry;
        }
    return owned;
}

std::vector<std::shared_ptr<Object>> Driver::Owned(uintptr_t inContext) const
{
    std::lock_guard lock(mMutex);
    std::vector<std::shared_ptr<Object>> owned;
    for (auto const& [handle, object] : mObjects)
        if (object->mContext == inContext)
            owned.push_back(object);
    return owned;
}

size_t Driver::CountContexts() const
{
    std::lock_guard lock(mMutex);
    return size_t(std::count_if(mObjects.begin(), mObjects.end(),
                                [](auto const& inEntry) { return inEntry.second->mContext == 0; }));
}

std::vector<std::string> Driver::DescribeLive() const
{
    std::lock_guard lock(mMutex);
    std::vector<std::string> lines;
    for (auto const& [handle, object] : mObjects) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "0x%llx ", static_cast<unsigned long long>(handle));
        lines.push_back(prefix + object->Describe());
    }
    return lines;
}

void Driver::FailCall(std::string inEntry, unsigned inCall)
{
    std::lock_guard lock(mMutex);
    if (inCall == 0)
        mFailures.erase(StripVersion(inEntry));
    else
        mFailures[StripVersion(inEntry)] = inCall;
}

CUresult Driver::Injected(char const* inEntry)
{
    std::string entry = StripVersion(inEntry);
    std::lock_guard lock(mMutex);
    ++mCalls[entry];
    if (mFailures.empty())
        return CUDA_SUCCESS;
    auto found = mFailures.find(entry);
    if (found == mFailures.end() || --found->second != 0)
        return CUDA_SUCCESS;
    mFailures.erase(found);
    return FittingFailure(entry);
}

std::vector<std::string> Driver::DescribeCalls() const
{
    std::lock_guard lock(mMutex);
    std::vector<std::string> lines;
    for (auto const& [entry, calls] : mCalls)
        lines.push_back(entry + " " + std::to_string(calls));
    return lines;
}

void Driver::SetLastFault(std::string inText)
{
    std::fprintf(stderr, "korrin-cuda: %s\n", inText.c_str());
    std::lock_guard lock(mMutex);
    mLastFault = std::move(inText);
}

std::string Driver::LastFault() const
{
    std::lock_guard lock(mMutex);
    return mLastFault;
}

} // namespace KorrinCuda
