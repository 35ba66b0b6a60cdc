#pragma once
// Device memory, page-locked host memory and host registrations: every range the device may address.
#include "Driver.h"

namespace KorrinCuda {

inline constexpr size_t kTextureAlignment = 512; // bytes; device allocations start at such a boundary

enum class RangeKind { Device, Host, Registered, Global };

struct Range {
    uintptr_t mBase = 0;
    size_t mSize = 0;
    RangeKind mKind = RangeKind::Device;
    uintptr_t mContext = 0;
    CUdevice mDevice = 0;
    bool mPortable = false; // a registration that every context may address
};

class Memory {
public:
    static Memory& Get();

    // Device memory of the current context's device, counted against the device's memory.
    CUresult AllocateDevice(size_t inBytes, CUdeviceptr& outAddress);
    CUresult AllocateHost(size_t inBytes, void*& outAddress);
    // The exact base of a range of that kind; device memory only in the context that allocated it.
    CUresult Free(uintptr_t inBase, RangeKind inKind);
    CUresult Register(void* inHost, size_t inBytes, unsigned inFlags);
    void AddGlobal(void* inAddress, size_t inBytes, uintptr_t inContext);
    void RemoveGlobal(void* inAddress);
    void ReleaseContext(uintptr_t inContext);

    // CUDA_SUCCESS when [inAddress, inAddress + inBytes) lies inside one range the device may address.
    CUresult CheckDevice(CUdeviceptr inAddress, size_t inBytes) const;
    // The range holding inAddress, or false.
    bool FindRange(uintptr_t inAddress, Range& outRange) const;
    // The first range that starts in [inAddress, inAddress + inBytes), or false.
    bool FindRangeFrom(uintptr_t inAddress, size_t inBytes, Range& outRange) const;
    std::vector<std::string> DescribeLive() const;

private:
    mutable std::mutex mMutex;             // guards the ranges and the use counts
    std::map<uintptr_t, Range> mRanges;    // by base address
    std::map<CUdevice, size_t> mDeviceUse; // bytes
};

} // namespace KorrinCuda
