// Copies between buffers and textures on the Direct3D 12 queue: every texel size, at pitches and offsets
// that Direct3D 12 can address in place and at ones it cannot, each read back byte for byte with the
// padding between the rows untouched; and the refusals.

#include "directx/backend/DirectXTestSupport.h"

#include "directx/DirectXCommandQueue.h"
#include "directx/DirectXResourceWrapper.h"
#include "support/Assertions.h"
#include "support/ScopedFlags.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace KR::Testing {
namespace {

constexpr int kWidth = 13;
constexpr int kHeight = 5;
constexpr u8 kMarker = 0xA5;

struct TexelCase {
    char const* mName;
    qelmediatypes::PixelFormat mFormat;
    DXGI_FORMAT mTexel;
    u64 mTexelBytes;
};

// One format of each texel format the pools make.
TexelCase const kTexels[] = {
    {"R8", qelmediatypes::MakePixelFormat("@t01", 0x81000), DXGI_FORMAT_R8_UNORM, 1},
    {"R8G8", qelmediatypes::MakePixelFormat("@t02", 0x80800), DXGI_FORMAT_R8G8_UNORM, 2},
    {"R8G8B8A8", kPixelFormat_GPU_ARGB_4444_8u, DXGI_FORMAT_R8G8B8A8_UNORM, 4},
    {"R16G16", qelmediatypes::MakePixelFormat("@t04", 0xE9807), DXGI_FORMAT_R16G16_UNORM, 4},
    {"R32", qelmediatypes::MakePixelFormat("@t05", 0x8100A), DXGI_FORMAT_R32_FLOAT, 4},
    {"R16G16B16A16F", kPixelFormat_GPU_BGRA_4444_16f, DXGI_FORMAT_R16G16B16A16_FLOAT, 8},
    {"R16G16B16A16U", kPixelFormat_GPU_ARGB_4444_15u, DXGI_FORMAT_R16G16B16A16_UINT, 8},
    {"R32G32", kPixelFormat_GPU_UV_32f, DXGI_FORMAT_R32G32_FLOAT, 8},
    {"R32G32B32A32", kPixelFormat_GPU_BGRA_4444_32f, DXGI_FORMAT_R32G32B32A32_FLOAT, 16},
};

// Where the rows lie in a buffer: 0 for the texture's row bytes rounded up to 256, else extra bytes past
// the row bytes.
struct Layout {
    int mOffset;
    int mExtraPitch; // -1: the aligned pitch
};

Layout const kLayouts[] = {{0, -1}, {512, -1}, {256, -1}, {0, 3}, {40, 0}, {1, 17}};

int PitchOf(Layout const& inLayout, u64 inRowBytes)
{
    return inLayout.mExtraPitch < 0 ? static_cast<int>((inRowBytes + 255) / 256 * 256)
                                    : static_cast<int>(inRowBytes) + inLayout.mExtraPitch;
}

u64 BufferBytes(Layout const& inLayout, u64 inRowBytes)
{
    return static_cast<u64>(inLayout.mOffset) + static_cast<u64>(PitchOf(inLayout, inRowBytes)) * kHeight + 64;
}

class DirectXTextureCopy : public DirectXTest,
                           public ::testing::WithParamInterface<std::tuple<bool, TexelCase, Layout, Layout>> {};

TEST_P(DirectXTextureCopy, CopiesExactlyTheRowsAtAnyPitchAndOffset)
{
    auto const& [separate, texel, in, out] = GetParam();
    ScopedFlags const flags(FlagMap{{"KRDX.SeparateCopyQueue", separate ? "true" : "false"}});
    SoftwareDevice device;
    ASSERT_TRUE(device.mDevice);
    DevicePtr const& dx = device.mDevice;
    ScopedExclusiveDeviceAccess const access(dx);
    EXPECT_EQ(GetDXGIFormat(texel.mFormat), texel.mTexel);
    u64 const rowBytes = texel.mTexelBytes * kWidth;
    int const inPitch = PitchOf(in, rowBytes);
    int const outPitch = PitchOf(out, rowBytes);

    std::vector<u8> source(BufferBytes(in, rowBytes), kMarker);
    for (int y = 0; y < kHeight; ++y)
        for (u64 x = 0; x < rowBytes; ++x)
            source[in.mOffset + y * inPitch + x] = static_cast<u8>(y * 31 + x * 7 + 1);
    boost::shared_ptr<void> const from = Upload(dx, source);
    boost::shared_ptr<void> const to = Upload(dx, std::vector<u8>(BufferBytes(out, rowBytes), kMarker));
    boost::shared_ptr<void> const texture = AllocateSharedDeviceImage(dx, kWidth, kHeight, texel.mFormat);
    ASSERT_TRUE(texture.get());
    CommandQueue& queue = *dx->mDefaultCommandQueue;
    ASSERT_EQ(
        queue.CopyBufferToTexture(from.get(), in.mOffset, inPitch, texel.mFormat, texture.get(), kWidth, kHeight, 1),
        kResult_Success);
    ASSERT_EQ(
        queue.CopyTextureToBuffer(texture.get(), out.mOffset, outPitch, texel.mFormat, to.get(), kWidth, kHeight, 1),
        kResult_Success);
    std::vector<u8> const read = Download(dx, to.get(), BufferBytes(out, rowBytes));
    ASSERT_EQ(read.size(), BufferBytes(out, rowBytes));
    for (u64 index = 0; index < read.size(); ++index) {
        i64 const position = static_cast<i64>(index) - out.mOffset;
        i64 const y = position < 0 ? -1 : position / outPitch;
        u64 const x = position < 0 ? 0 : static_cast<u64>(position % outPitch);
        bool const inImage = position >= 0 && y < kHeight && x < rowBytes;
        u8 const expected = inImage ? source[in.mOffset + y * inPitch + x] : kMarker;
        ASSERT_EQ(read[index], expected) << "byte " << index << " (row " << y << ", byte " << x << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Texels, DirectXTextureCopy,
                         ::testing::Combine(::testing::Values(false), ::testing::ValuesIn(kTexels),
                                            ::testing::ValuesIn(kLayouts), ::testing::Values(Layout{0, -1})));
INSTANTIATE_TEST_SUITE_P(Destinations, DirectXTextureCopy,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(kTexels[2], kTexels[8]),
                                            ::testing::Values(Layout{0, -1}), ::testing::ValuesIn(kLayouts)));

using DirectXCopyRefusals = DirectXTest;

TEST_F(DirectXCopyRefusals, RefusesCopiesThatCannotBeMade)
{
    SoftwareDevice device;
    ASSERT_TRUE(device.mDevice);
    DevicePtr const& dx = device.mDevice;
    ScopedExclusiveDeviceAccess const access(dx);
    CommandQueue& queue = *dx->mDefaultCommandQueue;
    boost::shared_ptr<void> const buffer = AllocateSharedDeviceMemory(dx, 4096, 0);
    boost::shared_ptr<void> const small = AllocateSharedDeviceMemory(dx, 100, 0);
    boost::shared_ptr<void> const texture =
        AllocateSharedDeviceImage(dx, kWidth, kHeight, kPixelFormat_GPU_BGRA_4444_32f);
    ExpectAssertions const expected;
    // The same buffer, a byte count beyond either buffer, a smaller texture, rows past the buffer's end, and
    // rows that overlap.
    EXPECT_EQ(queue.CopyHostToDevice(buffer.get(), buffer.get(), 16, nullptr, false), kResult_Failure);
    EXPECT_EQ(queue.CopyDeviceToHost(buffer.get(), small.get(), 8192, nullptr, false), kResult_Failure);
    EXPECT_EQ(queue.CopyBufferToTexture(buffer.get(), 0, 256, kPixelFormat_GPU_BGRA_4444_32f, texture.get(), kWidth - 1,
                                        kHeight, 1),
              kResult_Failure);
    EXPECT_EQ(queue.CopyBufferToTexture(small.get(), 0, 256, kPixelFormat_GPU_BGRA_4444_32f, texture.get(), kWidth,
                                        kHeight, 1),
              kResult_Failure);
    EXPECT_EQ(queue.CopyTextureToBuffer(texture.get(), 0, 100, kPixelFormat_GPU_BGRA_4444_32f, buffer.get(), kWidth,
                                        kHeight, 1),
              kResult_Failure);
    EXPECT_EQ(queue.CopyTextureToBuffer(texture.get(), 0, 256, kPixelFormat_GPU_BGRA_4444_32f, texture.get(), kWidth,
                                        kHeight, 1),
              kResult_Failure);
    EXPECT_GE(expected.Count(), 4u);
}

// A pointer that is none of the backend's wrappers (a host address, an address made up) is refused by the
// buffer manager and the copies, never taken for a wrapper.
TEST_F(DirectXCopyRefusals, RefusesPointersThatAreNoWrapper)
{
    SoftwareDevice device;
    ASSERT_TRUE(device.mDevice);
    DevicePtr const& dx = device.mDevice;
    ScopedExclusiveDeviceAccess const access(dx);
    CommandQueue& queue = *dx->mDefaultCommandQueue;
    boost::shared_ptr<void> const buffer = AllocateSharedDeviceMemory(dx, 4096, 0);
    boost::shared_ptr<void> const texture =
        AllocateSharedDeviceImage(dx, kWidth, kHeight, kPixelFormat_GPU_BGRA_4444_32f);
    std::vector<u8> host(4096, kMarker);
    for (void* const pointer : {static_cast<void*>(host.data()), reinterpret_cast<void*>(0xdead0000)}) {
        SCOPED_TRACE(pointer);
        ExpectAssertions const expected;
        EventPtr event;
        EXPECT_EQ(dx->mBufferManager->MapData(pointer, 4096, &event, true), nullptr);
        EXPECT_EQ(dx->mBufferManager->UnmapData(pointer, nullptr, &event, true), kResult_Success);
        EXPECT_EQ(queue.CopyHostToDevice(pointer, buffer.get(), 16, nullptr, false), kResult_Failure);
        EXPECT_EQ(queue.CopyDeviceToHost(buffer.get(), pointer, 16, nullptr, false), kResult_Failure);
        EXPECT_EQ(queue.CopyBufferToTexture(pointer, 0, 256, kPixelFormat_GPU_BGRA_4444_32f, texture.get(), kWidth,
                                            kHeight, 1),
                  kResult_Failure);
        EXPECT_EQ(queue.CopyTextureToBuffer(pointer, 0, 256, kPixelFormat_GPU_BGRA_4444_32f, buffer.get(), kWidth,
                                            kHeight, 1),
                  kResult_Failure);
    }
    EXPECT_EQ(host, std::vector<u8>(4096, kMarker));
}

using DirectXReadBack = DirectXTest;

// The read-back that the public header shows works into host memory of either heap: a block taken with
// flags 0 lies on the upload heap, which the GPU cannot write, and is filled through a readback buffer.
// The copy writes its bytes and nothing past them.
TEST_F(DirectXReadBack, FillsHostMemoryOfEitherHeap)
{
    SoftwareDevice device;
    ASSERT_TRUE(device.mDevice);
    DevicePtr const& dx = device.mDevice;
    ScopedExclusiveDeviceAccess const access(dx);
    std::vector<u8> pattern(1000);
    for (std::size_t index = 0; index < pattern.size(); ++index)
        pattern[index] = static_cast<u8>(index * 13 + 7);
    boost::shared_ptr<void> const source = Upload(dx, pattern);
    for (u32 const flags : {0u, DirectXResourceWrapper::kReadbackHeapFlag}) {
        SCOPED_TRACE(flags);
        ScopedRecordedHostMemory staging(dx, 1024, flags);
        std::vector<u8> expected = pattern;
        if (flags == 0) { // the CPU writes the upload heap: a marker past the copied bytes
            ASSERT_EQ(staging.Map(), kResult_Success);
            std::memset(staging.GetCPUAddress(), kMarker, 1024);
            ASSERT_EQ(staging.Unmap(), kResult_Success);
            expected.resize(1024, kMarker);
        }
        EventPtr done;
        ASSERT_EQ(dx->mDefaultCommandQueue->CopyDeviceToHost(source.get(), staging.mHostMemory, 1000, &done, true),
                  kResult_Success);
        ASSERT_TRUE(done);
        done->Wait();
        ASSERT_EQ(staging.Map(), kResult_Success);
        auto const* const bytes = static_cast<u8 const*>(staging.GetCPUAddress());
        EXPECT_EQ(std::vector<u8>(bytes, bytes + expected.size()), expected);
    }
    // No more than the block holds, though Direct3D 12 reserved more for it.
    ScopedRecordedHostMemory small(dx, 256, 0);
    DirectXResourceWrapper const* const block = BufferFromHandle(small.mHostMemory);
    ASSERT_TRUE(block);
    ASSERT_LT(block->GetBufferSize(), block->GetAllocatedSize());
    boost::shared_ptr<void> const large = AllocateSharedDeviceMemory(dx, block->GetAllocatedSize(), 0);
    EXPECT_EQ(dx->mDefaultCommandQueue->CopyDeviceToHost(large.get(), small.mHostMemory, block->GetBufferSize() + 1,
                                                         nullptr, true),
              kResult_Failure);
}

} // namespace
} // namespace KR::Testing
