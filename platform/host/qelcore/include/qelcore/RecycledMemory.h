#pragma once
// A block of host memory that the host hands along with a frame: side data laid out by the host, read by
// whoever converts the frame. The object owns the block; its first member is the block's address.

#include <cstddef>
#include <memory>

namespace qelcore::allocator {

class RecycledMemory {
public:
    // inBytes bytes, all zero.
    explicit RecycledMemory(std::size_t inBytes) : mData(std::make_unique<std::byte[]>(inBytes)), mSize(inBytes) {}

    std::byte* Data() { return mData.get(); }
    std::byte const* Data() const { return mData.get(); }
    std::size_t Size() const { return mSize; }

private:
    std::unique_ptr<std::byte[]> mData;
    std::size_t mSize;
};

} // namespace qelcore::allocator
