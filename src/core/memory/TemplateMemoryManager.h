#pragma once
// The one implementation of MemoryManager: the interface over a DynamicPool with a backend policy.
//
//   auto manager = boost::make_shared<TemplateMemoryManager<OpenCLDeviceMemoryPoolManager>>(
//       "device", softLimit, hardLimit, boost::weak_ptr<Device>(device));

#include <Korrin/Device.h>
#include <Korrin/MemoryManager.h>

#include "core/config/Trace.h"
#include "core/memory/BlockLookup.h"
#include "core/memory/DynamicPool.h"

#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <iterator>
#include <optional>

namespace KR {

template <class PoolManager>
class TemplateMemoryManager : public MemoryManager,
                              public BlockLookup,
                              public DynamicPool<PoolManager, std::less<AllocationKey>> {
public:
    using Pool = DynamicPool<PoolManager, std::less<AllocationKey>>;

    // inName is kept, not copied: "device" or "host", used in the failure trace only.
    TemplateMemoryManager(char const* inName, u64 const& inSoftLimit, u64 const& inHardLimit,
                          boost::weak_ptr<Device> inDevice)
        : mName(inName), mDevice(std::move(inDevice))
    {
        Pool::mSoftLimit = inSoftLimit;
        Pool::mHardLimit = inHardLimit;
    }

    void Trim() override
    {
        Pool::mTrimCursor = Pool::mLargestRequest;
        Pool::mLargestRequest = 0;
        Pool::Trim();
    }

    void* Allocate(u64 inBytes, u64* outSize, u32 inFlags) override
    {
        return AllocateImpl({inBytes, 0, 0, 0, qelmediatypes::kPixelFormat_Invalid, static_cast<i32>(inFlags)},
                            outSize);
    }

    void* AllocateImage2D(int inWidth, int inHeight, qelmediatypes::PixelFormat inFormat, u64* outSize,
                          u32 inFlags) override
    {
        return AllocateImpl({0, inWidth, inHeight, 1, inFormat, static_cast<i32>(inFlags)}, outSize);
    }

    void* AllocateImage3D(int inWidth, int inHeight, int inDepth, qelmediatypes::PixelFormat inFormat,
                          u64* outSize) override
    {
        return AllocateImpl({0, inWidth, inHeight, inDepth, inFormat, 0}, outSize);
    }

    void Release(void* inData, EventPtr const& inReleaseEvent) override { Pool::ReleaseBlock(inData, inReleaseEvent); }
    u64 Purge(u64 inBytes) override { return Pool::Purge(inBytes); }
    u64 GetReportedUsage() override { return Pool::GetReportedUsage(); }

    u64 GetBytesInUse() override
    {
        Pool::ProcessPendingReleases();
        return Pool::mBytesInUse;
    }

    void GetStatistics(u64* outBytesHeld, u64* outPooledBlocks, u64* outCreatedBlocks, u64* outSoftLimit,
                       u64* outHardLimit) override
    {
        *outBytesHeld = Pool::mBytesHeld;
        *outPooledBlocks = Pool::mFreeBlocks.size();
        *outCreatedBlocks = Pool::mCreatedBlocks.size();
        *outSoftLimit = Pool::mSoftLimit;
        *outHardLimit = Pool::mHardLimit;
    }

    void SetAbsoluteLimit(u64 inBytes) override { Pool::mAbsoluteLimit = inBytes; }
    int AddPurgeCallback(boost::function<u64(u64)> inCallback) override
    {
        return Pool::AddPurgeCallback(std::move(inCallback));
    }
    void RemovePurgeCallback(int inId, bool inPurgeFirst) override { Pool::RemovePurgeCallback(inId, inPurgeFirst); }
    int AddUsageReporter(boost::function<u64()> inReporter) override
    {
        return Pool::AddUsageReporter(std::move(inReporter));
    }
    void RemoveUsageReporter(int inId) override { Pool::RemoveUsageReporter(inId); }

    std::optional<BlockRange> FindBlock(void const* inData, BlockNaming inNaming) override
    {
        auto& created = Pool::mCreatedBlocks;
        auto after = created.upper_bound(const_cast<void*>(inData));
        if (after == created.begin())
            return std::nullopt;
        auto const& [base, block] = *std::prev(after);
        u64 const bytes = block.mKey.GetByteSize();
        u64 const into = reinterpret_cast<std::uintptr_t>(inData) - reinterpret_cast<std::uintptr_t>(base);
        // An image is an object whatever the framework: only its handle names it.
        bool const handle = inNaming == BlockNaming::kHandle || !block.mKey.IsLinear();
        if (handle ? into != 0 : into >= bytes)
            return std::nullopt;
        return BlockRange{base, bytes};
    }

    char const* mName;
    boost::weak_ptr<Device> mDevice;

private:
    void* AllocateImpl(AllocationKey const& inKey, u64* outSize)
    {
        PooledBlock block;
        Pool::Allocate(block, inKey, outSize);
        if (block.mData)
            return block.mData;
        u64 held = 0, pooled = 0, created = 0, soft = 0, hard = 0;
        GetStatistics(&held, &pooled, &created, &soft, &hard);
        KR_TRACE("Korrin", 0,
                 "Unable to allocate " << mName << " memory of size: " << (inKey.GetByteSize() >> 20) << "mb"
                                       << ", current size: " << (held >> 20) << "mb" << TraceEndl);
        Pool::TraceCreatedData();
        return nullptr;
    }
};

} // namespace KR
