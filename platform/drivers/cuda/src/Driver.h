#pragma once
// The driver's process-wide state: configuration, the table of live handles, failure injection and the
// guard every entry point runs through.
#include "Api.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace KorrinCuda {

struct DeviceConfig {
    std::string mName;
    int mMajor = 7;
    int mMinor = 5;
    size_t mMemory = size_t{4} << 30; // bytes
    bool mVirtual = false;
};

// The order in which a block's work items run from one barrier to the next, one after another.
struct ItemOrder {
    enum class Kind { Forward, Reverse, Shuffle };
    Kind mKind = Kind::Forward;
    std::uint64_t mSeed = 0; // of the shuffle
};

// Everything a handle stands for. Handles are unique numbers, never reused, so a destroyed handle stays
// invalid for the life of the process.
struct Object {
    virtual ~Object() = default;
    virtual std::string Describe() const = 0;
    uintptr_t mContext = 0; // the owning context's handle; 0 for a context itself
};

bool ParseDevices(std::string const& inText, std::vector<DeviceConfig>& outDevices);
// "forward", "reverse" or "shuffle:<seed>" (the seed in decimal); empty text is forward.
bool ParseItemOrder(std::string const& inText, ItemOrder& outOrder);

class Driver {
public:
    static Driver& Get();

    CUresult Init();
    bool IsInitialized() const;
    std::vector<DeviceConfig> Devices() const;
    bool SetDevices(char const* inText);
    CUresult CheckDevice(CUdevice inDevice, DeviceConfig* outConfig = nullptr) const;
    ItemOrder GetItemOrder() const;
    bool SetItemOrder(char const* inText);

    uintptr_t Add(std::shared_ptr<Object> inObject);
    std::shared_ptr<Object> Find(uintptr_t inHandle) const;
    std::shared_ptr<Object> Remove(uintptr_t inHandle);
    std::vector<std::shared_ptr<Object>> RemoveOwnedBy(uintptr_t inContext);
    std::vector<std::shared_ptr<Object>> Owned(uintptr_t inContext) const;
    size_t CountContexts() const;
    std::vector<std::string> DescribeLive() const;

    void FailCall(std::string inEntry, unsigned inCall);
    // Counts the call, then answers the failure it is to give, CUDA_SUCCESS for none.
    CUresult Injected(char const* inEntry);
    std::vector<std::string> DescribeCalls() const;

    void SetLastFault(std::string inText);
    std::string LastFault() const;

private:
    Driver();
    mutable std::mutex mMutex; // guards every member below
    bool mInitialized = false;
    std::vector<DeviceConfig> mDevices;
    ItemOrder mItemOrder;
    std::map<uintptr_t, std::shared_ptr<Object>> mObjects;
    uintptr_t mNextHandle;
    std::map<std::string, unsigned> mFailures;   // entry -> calls left until the failing one
    std::map<std::string, unsigned long> mCalls; // entry -> calls so far, failed ones included
    std::string mLastFault;
};

// Starts a thread of the driver. A thread that the system cannot start, or the failing call of the entry
// "thread", throws std::bad_alloc, which the entry point that wanted it answers with CUDA_ERROR_OUT_OF_MEMORY.
std::thread StartThread(std::function<void()> inBody);

bool OnCallbackThread();
// Prints what is still alive to stderr (Control.cpp).
void ReportLiveObjectsAtExit();

// Runs an entry point: refuses calls from a stream callback, applies failure injection, requires cuInit,
// and turns exceptions into results (no exception leaves the driver).
template <class Body>
CUresult Call(char const* inEntry, Body&& inBody) noexcept
{
    if (OnCallbackThread())
        return CUDA_ERROR_NOT_PERMITTED;
    try {
        Driver& driver = Driver::Get();
        if (CUresult injected = driver.Injected(inEntry))
            return injected;
        if (!driver.IsInitialized() && std::strcmp(inEntry, "cuInit") != 0 &&
            std::strcmp(inEntry, "cuDriverGetVersion") != 0)
            return CUDA_ERROR_NOT_INITIALIZED;
        return inBody();
    } catch (std::bad_alloc const&) {
        return CUDA_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        return CUDA_ERROR_UNKNOWN;
    }
}

// "0x" and the value in hexadecimal, as handles and addresses are reported.
std::string Hex(uintptr_t inValue);

// Refuses an object of another context than the call's: reports as the last fault "<call>: <object> belongs
// to context <owner>, not to <expected> <context>" and answers inCode.
CUresult RefuseOtherContext(std::string const& inCall, std::string const& inObject, uintptr_t inOwner,
                            char const* inExpected, uintptr_t inContext, CUresult inCode = CUDA_ERROR_INVALID_HANDLE);

// A live handle of type T, or null: the caller answers CUDA_ERROR_INVALID_HANDLE.
template <class T, class Handle>
std::shared_ptr<T> Find(Handle inHandle)
{
    if (inHandle == nullptr)
        return nullptr;
    return std::dynamic_pointer_cast<T>(Driver::Get().Find(reinterpret_cast<uintptr_t>(inHandle)));
}

template <class Handle>
Handle ToHandle(uintptr_t inValue)
{
    return reinterpret_cast<Handle>(inValue);
}

} // namespace KorrinCuda
