// The pooled memory manager on a policy that hands out fake blocks from a small byte budget, without any
// device: allocation takes from the budget, a purge frees no block in use, a purge after the release gives
// every byte back, and a partner purge frees what another manager holds pooled.

#include "checks/harness/CheckHarness.h"

#include "core/memory/BasePoolManager.h"
#include "core/memory/TemplateMemoryManager.h"

#include <Korrin/CommandQueue.h>

#include <boost/make_shared.hpp>

#include <vector>

namespace KR::Test {
namespace {

constexpr u64 kInitialFree = 1024;

// Blocks are fake addresses, never dereferenced: the byte count with the allocation count in the top 16 bits.
class MockedMemoryPoolManager : public BaseDevicePoolManager {
public:
    static inline u64 sFree = 0; // the budget shared by every mocked pool; one thread only

    PooledBlock& AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey, u64* outBytes) override
    {
        u64 const bytes = inKey.GetByteSize();
        *outBytes = bytes;
        outBlock = PooledBlock{};
        if (bytes > sFree)
            return outBlock;
        sFree -= bytes;
        ++mHandedOut;
        outBlock.mData = reinterpret_cast<void*>(static_cast<uintptr_t>(bytes | mHandedOut << 48));
        return outBlock;
    }

    void FreeBlock(PooledBlock const&, AllocationKey const& inKey) override
    {
        sFree += inKey.GetByteSize();
        ++mFreed;
    }

    void WaitBeforeReuse(PooledBlock const&) override {}

protected:
    MockedMemoryPoolManager() = default;
    ~MockedMemoryPoolManager() = default;

private:
    u64 mHandedOut = 0;
    u64 mFreed = 0;
};

class MockedEvent : public Event {
public:
    bool IsComplete() override { return true; }
    float GetElapsedTime(EventPtr const&) override { return 0.0f; }
    void Wait() override {}
    void* GetPlatformHandle() override { return nullptr; }
};

using MockedMemoryManager = TemplateMemoryManager<MockedMemoryPoolManager>;

boost::shared_ptr<void> Allocate(MockedMemoryManager& ioManager, u64 inBytes)
{
    void* const block = ioManager.Allocate(inBytes, nullptr, 0);
    if (!block)
        return boost::shared_ptr<void>(static_cast<void*>(nullptr), [](void*) {});
    return boost::shared_ptr<void>(
        block, [&ioManager](void* inBlock) { ioManager.Release(inBlock, boost::make_shared<MockedEvent>()); });
}

u64& sFree = MockedMemoryPoolManager::sFree;

} // namespace

PROVIX_TEST_F("Korrin_TestTemplateMemoryManager", TrivialAllocPurge, ::testing::Test)
{
    sFree = kInitialFree;
    MockedMemoryManager subject("subject", 0, 0, {});
    constexpr u64 allocSize = 341;
    boost::shared_ptr<void> block = Allocate(subject, allocSize);
    ASSERT_TRUE(sFree == kInitialFree - allocSize);
    subject.Pool::Purge(kAllBytes);
    ASSERT_TRUE(sFree == kInitialFree - allocSize);
    block.reset();
    subject.Pool::Purge(kAllBytes);
    ASSERT_TRUE(sFree == kInitialFree);
}

PROVIX_TEST_F("Korrin_TestTemplateMemoryManager", PartnerPurge, ::testing::Test)
{
    sFree = kInitialFree;
    MockedMemoryManager subject("subject", 128, 192, {});
    MockedMemoryManager partner("partner", 1024, 1024, {});
    std::vector<boost::shared_ptr<void>> buffers;
    for (int i = 0; i < 4; ++i) {
        buffers.push_back(Allocate(partner, 256));
        ASSERT_TRUE(*buffers.rbegin());
    }
    buffers.clear();
    ASSERT_TRUE(sFree == 0);
    ASSERT_TRUE(!Allocate(subject, kInitialFree / 4));
    subject.mPartnerPurge = [&partner](u64 inBytes) { return partner.Purge(inBytes); };
    ASSERT_TRUE(Allocate(subject, kInitialFree / 4));
}

} // namespace KR::Test
