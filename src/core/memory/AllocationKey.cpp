#include <Korrin/MemoryManager.h>
#include <Korrin/PixelFormats.h>

#include <qelmediatypes/PixelFormat.h>

#include <algorithm>
#include <tuple>

namespace KR {
namespace {

constexpr u64 kUVRowAlignment = 64; // bytes
constexpr u64 kUVBytesPerPixel = 8;

auto Fields(AllocationKey const& inKey)
{
    return std::make_tuple(inKey.mSize, inKey.mWidth, inKey.mHeight, inKey.mDepth, inKey.mPixelFormat.mCode,
                           inKey.mPixelFormat.mProperties, inKey.mFlags);
}

} // namespace

u64 AllocationKey::GetByteSize() const
{
    if (mSize != 0)
        return mSize;
    if (mWidth <= 0)
        return 0;
    if (mPixelFormat == kPixelFormat_GPU_UV_32f) {
        u64 const row =
            (static_cast<u64>(mWidth) * kUVBytesPerPixel + kUVRowAlignment - 1) / kUVRowAlignment * kUVRowAlignment;
        u64 bytes = 0;
        if (__builtin_mul_overflow(row, static_cast<u64>(std::max(mHeight, 0)), &bytes))
            return kAllBytes; // more than any memory holds
        return bytes;
    }
    i32 const slice = qelmediatypes::PixelFormatSize(mPixelFormat, mWidth, std::max(mHeight, 1));
    return static_cast<u64>(std::max(slice, 0)) * static_cast<u64>(std::max(mDepth, 1));
}

bool operator<(AllocationKey const& inLeft, AllocationKey const& inRight) { return Fields(inLeft) < Fields(inRight); }

MemoryManager::~MemoryManager() = default;

} // namespace KR
