#pragma once
// The host's allocators. Objects derived from Allocated<T> come from the small-block allocator.

#include <qelcore/Export.h>

#include <cstddef>
#include <memory>
#include <new>

namespace qelcore::allocator {

class QEL_EXPORT SmallBlockAllocator {
public:
    static void* Allocate(std::size_t inBytes);
    static void Dispose(void* inBlock, std::size_t inBytes) noexcept;
    // Blocks handed out and not disposed of.
    static std::size_t Outstanding();
};

template <class T>
class Allocated {
public:
    static void* operator new(std::size_t inBytes) { return SmallBlockAllocator::Allocate(inBytes); }
    static void operator delete(void* inBlock, std::size_t inBytes) noexcept
    {
        SmallBlockAllocator::Dispose(inBlock, inBytes);
    }
};

// The allocator of the host's containers.
template <class T>
struct STLAllocator {
    using value_type = T;
    STLAllocator() = default;
    template <class U>
    STLAllocator(STLAllocator<U> const&) noexcept
    {
    }
    T* allocate(std::size_t inCount) { return static_cast<T*>(SmallBlockAllocator::Allocate(inCount * sizeof(T))); }
    void deallocate(T* inBlock, std::size_t inCount) noexcept
    {
        SmallBlockAllocator::Dispose(inBlock, inCount * sizeof(T));
    }
    friend bool operator==(STLAllocator const&, STLAllocator const&) = default;
};

} // namespace qelcore::allocator
