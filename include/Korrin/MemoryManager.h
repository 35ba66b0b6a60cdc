#pragma once
// Pooled device or host memory of a device.
//
// Release, the callback and reporter registrations and GetReportedUsage may be called from any thread.
// The allocations, Trim, Purge, GetBytesInUse, GetStatistics and SetAbsoluteLimit must not overlap on
// one manager: callers hold the device's exclusive access around them.

#include <Korrin/Export.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <compare>

namespace KR {

class Event;

// The key of a pooled block. A key with mSize != 0 is linear, one with mSize == 0 an image.
struct KR_EXPORT AllocationKey {
    u64 mSize = 0;
    i32 mWidth = 0;
    i32 mHeight = 0;
    i32 mDepth = 0;
    qelmediatypes::PixelFormat mPixelFormat = qelmediatypes::kPixelFormat_Invalid;
    i32 mFlags = 0;

    bool IsLinear() const { return mSize != 0; }
    // mSize for a linear key; the image's bytes otherwise (0 for a width below 1).
    u64 GetByteSize() const;
    friend bool operator==(AllocationKey const&, AllocationKey const&) = default;
    // Lexicographic: size, width, height, depth, code, properties, flags. Images sort before linear keys.
    friend bool operator<(AllocationKey const& inLeft, AllocationKey const& inRight);
};

// One block as a pool holds it: the native allocation and the event after which it may be reused.
struct PooledBlock {
    void* mData = nullptr;
    boost::shared_ptr<Event> mReleaseEvent;

    bool IsEmpty() const { return mData == nullptr && !mReleaseEvent; }
};

class KR_EXPORT MemoryManager {
public:
    virtual ~MemoryManager();
    virtual void Trim() = 0;
    virtual void* Allocate(u64 inBytes, u64* outSize, u32 inFlags) = 0;
    virtual void* AllocateImage2D(int inWidth, int inHeight, qelmediatypes::PixelFormat inFormat, u64* outSize,
                                  u32 inFlags) = 0;
    virtual void* AllocateImage3D(int inWidth, int inHeight, int inDepth, qelmediatypes::PixelFormat inFormat,
                                  u64* outSize) = 0;
    // The block is reused once the event has completed (an empty event: at once).
    virtual void Release(void* inData, boost::shared_ptr<Event> const& inReleaseEvent) = 0;
    // Frees memory until inBytes are freed: purge callbacks first, then pooled blocks. kAllBytes means all.
    virtual u64 Purge(u64 inBytes) = 0;
    virtual u64 GetReportedUsage() = 0;
    virtual u64 GetBytesInUse() = 0;
    virtual void GetStatistics(u64* outBytesHeld, u64* outPooledBlocks, u64* outCreatedBlocks, u64* outSoftLimit,
                               u64* outHardLimit) = 0;
    virtual void SetAbsoluteLimit(u64 inBytes) = 0;
    // The callback receives the bytes still wanted and returns the bytes it freed. Ids start at 1.
    virtual int AddPurgeCallback(boost::function<u64(u64)> inCallback) = 0;
    virtual void RemovePurgeCallback(int inId, bool inPurgeFirst) = 0;
    virtual int AddUsageReporter(boost::function<u64()> inReporter) = 0;
    virtual void RemoveUsageReporter(int inId) = 0;
};

using MemoryManagerPtr = boost::shared_ptr<MemoryManager>;

} // namespace KR
