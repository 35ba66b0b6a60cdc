/*
 * Hands out heap blocks and keeps one process-wide count of those not yet disposed of; the count
 * is of blocks, not bytes.
 */
#include <qelcore/Allocator.h>

#include <atomic>

namespace qelcore::allocator {
namespace {

std::atomic<std::size_t> sOutstanding{0};

} // namespace

void* SmallBlockAllocator::Allocate(std::size_t inBytes)
{
    void* const block = ::operator new(inBytes);
    // Counted only after operator new returned, so an allocation that throws leaves the count
    // unchanged.
    sOutstanding.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void SmallBlockAllocator::Dispose(void* inBlock, [[maybe_unused]] std::size_t inBytes) noexcept
{
    // A null block was never counted, so it must not lower the count.
    if (!inBlock)
        return;
    sOutstanding.fetch_sub(1, std::memory_order_relaxed);
    ::operator delete(inBlock);
}

std::size_t SmallBlockAllocator::Outstanding() { return sOutstanding.load(std::memory_order_relaxed); }

} // namespace qelcore::allocator
