// Kernels of the library's modules, as the build compiled them, dispatched on the driver and read back.
#include "D3D12DispatchTest.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace KR::Testing {
namespace {

// FillWithColorKernel_8 writes the colour as A, R, G, B bytes into the rectangle and nothing else: odd
// sizes, an offset rectangle and a row pitch wider than the image, one 1 x 1 group per pixel.
TEST_F(D3D12DispatchTest, FillKernelWritesTheRectangleOnly)
{
    // The rectangle covers x 1 to 7 and y 2 to 6 of a 9 x 8 image, so untouched pixels remain on
    // each of its four sides.
    constexpr int kPitch = 9, kRows = 8, kX = 1, kY = 2, kWidth = 7, kHeight = 5;
    Ref<ID3D12RootSignature> rootSignature;
    Ref<ID3D12PipelineState> pipeline = Pipeline(ReadKernel("Fills", "FillWithColorKernel_8"), rootSignature);
    ASSERT_TRUE(pipeline);
    // The image is filled with the marker, so a write outside the rectangle shows as a changed
    // byte.
    Ref<ID3D12Resource> image = Upload(std::vector<uint8_t>(kPitch * kRows * 4, kMarker));
    struct {
        int32_t mPitch, mFormat, mX, mY, mWidth, mHeight, mPad[2];
        // The blue component, 1.5, is above 1, so the case also covers a value that a byte cannot
        // hold as it stands.
        float mColor[4];
    } const constants{kPitch, 0, kX, kY, kWidth, kHeight, {0, 0}, {0.25f, 0.5f, 1.5f, 0.8f}};
    AddUav(image.Get(), 0);
    // Not used again by name, but the reference must live until ReadBack has finished the work,
    // since the list does not keep the buffer alive.
    Ref<ID3D12Resource> constantBuffer = AddConstants(&constants, sizeof(constants), 1);
    Transition(image.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    Bind(pipeline.Get(), rootSignature.Get());
    mList->Dispatch(kWidth, kHeight, 1);
    std::vector<uint8_t> const pixels = ReadBack(image.Get(), D3D12_RESOURCE_STATE_UNORDERED_ACCESS);

    // The constants give R, G, B, A, while the bytes are expected as A, R, G, B, so 0.8 comes
    // first.
    uint8_t const color[4] = {Quantized(0.8), Quantized(0.25), Quantized(0.5), Quantized(1.5)};
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kPitch; ++x) {
            bool const inside = x >= kX && x < kX + kWidth && y >= kY && y < kY + kHeight;
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(pixels[(y * kPitch + x) * 4 + c], inside ? color[c] : kMarker)
                    << "pixel " << x << ", " << y << ", byte " << c;
        }
    }
}

// A texture of distinct float texels, copied in from a buffer at the footprint's pitch and read by
// TextureRead into a wider float image; then copied back out, its row padding left as it was.
TEST_F(D3D12DispatchTest, TextureReadSeesTheCopiedTexels)
{
    // The output rows are two pixels wider than the texture, which leaves columns 5 and 6 for the
    // kernel to spare.
    constexpr UINT kWidth = 5, kHeight = 3, kPitch = 7; // pitch in pixels of the output image
    Ref<ID3D12Resource> texture = Texture(kWidth, kHeight, DXGI_FORMAT_R32G32B32A32_FLOAT);
    D3D12_RESOURCE_DESC const desc = texture->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout{};
    UINT rows = 0;
    UINT64 rowSize = 0, total = 0;
    mDevice->GetCopyableFootprints(&desc, 0, 1, 0, &layout, &rows, &rowSize, &total);
    // A row of five 16-byte texels is 80 bytes, and the pitch is rounded up to a multiple of 256.
    // The last row is not padded, so the total is 2 * 256 + 80 = 592 bytes.
    ASSERT_EQ(layout.Footprint.RowPitch, 256u);
    ASSERT_EQ(rowSize, kWidth * 16u);
    ASSERT_EQ(total, 256u * (kHeight - 1) + kWidth * 16u);

    // The marker stays in the row padding, which the comparison at the end of the test checks as
    // well.
    std::vector<uint8_t> texels(total, kMarker);
    // Each channel of each texel gets its own value: channel 3 of texel (4, 2) is 200 + 40 + 3 +
    // 0.5 = 243.5. These values are exact in a float, so they can be compared for equality, and
    // the half would expose a conversion to integers.
    auto texel = [](UINT x, UINT y, UINT c) { return 100.0f * y + 10.0f * x + c + 0.5f; };
    for (UINT y = 0; y < kHeight; ++y)
        for (UINT x = 0; x < kWidth; ++x)
            for (UINT c = 0; c < 4; ++c) {
                float const value = texel(x, y, c);
                // For channel 3 of texel (4, 2) the offset is 2 * 256 + 19 * 4 = 588, the last
                // four of the 592 bytes.
                std::memcpy(&texels[y * 256 + (x * 4 + c) * 4], &value, 4);
            }
    Ref<ID3D12Resource> source = Upload(texels);
    Transition(source.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COPY_SOURCE);
    D3D12_TEXTURE_COPY_LOCATION to{texture.Get(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
    // The empty braces initialise the union's first member, the footprint, so the subresource
    // index is set by name.
    to.SubresourceIndex = 0;
    D3D12_TEXTURE_COPY_LOCATION from{source.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
    from.PlacedFootprint = layout;
    // No source box is given, so the whole footprint is copied. This must be recorded while the
    // texture is still a copy destination, before its transition for the kernel.
    mList->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);

    Ref<ID3D12RootSignature> rootSignature;
    Ref<ID3D12PipelineState> pipeline = Pipeline(ReadKernel("TestTextureRead", "TextureRead"), rootSignature);
    ASSERT_TRUE(pipeline);
    Ref<ID3D12Resource> image = Upload(std::vector<uint8_t>(kPitch * kHeight * 16, kMarker));
    D3D12_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // Most detailed mip 0, one mip level, plane 0 and no clamp on the level of detail.
    view.Texture2D = {0, 1, 0, 0.0f};
    mDevice->CreateShaderResourceView(texture.Get(), &view, Cpu(0));
    AddUav(image.Get(), 1);
    int32_t const constants[4] = {kPitch, 1 /* four floats a pixel */, kWidth, kHeight};
    Ref<ID3D12Resource> constantBuffer = AddConstants(constants, sizeof(constants), 2);
    // A compute shader reads the texture, so it needs the non-pixel-shader state.
    Transition(texture.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    Transition(image.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    Bind(pipeline.Get(), rootSignature.Get());
    mList->Dispatch(kWidth, kHeight, 1);
    std::vector<uint8_t> const pixels = ReadBack(image.Get(), D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    for (UINT y = 0; y < kHeight; ++y)
        for (UINT x = 0; x < kPitch; ++x)
            for (UINT c = 0; c < 4; ++c) {
                // The output is indexed by its own pitch of 7 pixels, not by the footprint's:
                // channel 3 of pixel (6, 2) starts at byte (20 * 4 + 3) * 4 = 332 of 336.
                uint8_t const* const bytes = &pixels[((y * kPitch + x) * 4 + c) * 4];
                if (x < kWidth) {
                    float value = 0;
                    std::memcpy(&value, bytes, 4);
                    ASSERT_EQ(value, texel(x, y, c)) << x << ", " << y << ", " << c;
                } else {
                    // These columns lie beyond the dispatched width and must still hold the
                    // marker.
                    ASSERT_TRUE(std::all_of(bytes, bytes + 4, [](uint8_t b) { return b == kMarker; }));
                }
            }

    // Starts as markers throughout, so it equals the source only if the copy writes the 80 bytes
    // of each row and leaves the 176 bytes of padding after the first two alone.
    Ref<ID3D12Resource> back = Upload(std::vector<uint8_t>(total, kMarker));
    Transition(texture.Get(), D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE, D3D12_RESOURCE_STATE_COPY_SOURCE);
    D3D12_TEXTURE_COPY_LOCATION out{back.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
    out.PlacedFootprint = layout;
    D3D12_TEXTURE_COPY_LOCATION in{texture.Get(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
    in.SubresourceIndex = 0;
    mList->CopyTextureRegion(&out, 0, 0, 0, &in, nullptr);
    EXPECT_EQ(ReadBack(back.Get(), D3D12_RESOURCE_STATE_COPY_DEST), texels);
}

// A queue that waits for a fence runs nothing until another queue signals it: the copy on the second
// queue reads what the first queue's copy wrote, though both were executed before either could run.
TEST_F(D3D12DispatchTest, AQueueWaitsForTheFenceOfAnother)
{
    constexpr UINT64 kBytes = 1000;
    std::vector<uint8_t> pattern(kBytes);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i * 7 + 3);
    Ref<ID3D12Resource> upload = Buffer(D3D12_HEAP_TYPE_UPLOAD, kBytes, D3D12_RESOURCE_STATE_GENERIC_READ);
    void* mapped = nullptr;
    ASSERT_EQ(upload->Map(0, nullptr, &mapped), S_OK);
    std::memcpy(mapped, pattern.data(), kBytes);
    upload->Unmap(0, nullptr);
    Ref<ID3D12Resource> middle = Buffer(D3D12_HEAP_TYPE_DEFAULT, kBytes, D3D12_RESOURCE_STATE_COPY_DEST);
    Ref<ID3D12Resource> readback = Buffer(D3D12_HEAP_TYPE_READBACK, kBytes, D3D12_RESOURCE_STATE_COPY_DEST);

    D3D12_COMMAND_QUEUE_DESC const desc{D3D12_COMMAND_LIST_TYPE_DIRECT, D3D12_COMMAND_QUEUE_PRIORITY_HIGH,
                                        D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
    Ref<ID3D12CommandQueue> second;
    // The second list needs its own allocator, because an allocator can serve only one recording
    // list at a time and mList is still open on the first.
    Ref<ID3D12CommandAllocator> secondAllocator;
    Ref<ID3D12GraphicsCommandList> secondList;
    // The first fence holds back the first queue, the second passes the order from that queue to
    // the other, and the third tells the test that both copies are done.
    Ref<ID3D12Fence> start, between, done;
    ASSERT_EQ(mDevice->CreateCommandQueue(&desc, IID_ID3D12CommandQueue, second.Out()), S_OK);
    ASSERT_EQ(mDevice->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
                                              secondAllocator.Out()),
              S_OK);
    ASSERT_EQ(mDevice->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, secondAllocator.Get(), nullptr,
                                         IID_ID3D12GraphicsCommandList, secondList.Out()),
              S_OK);
    // The fences start at 0 and each is signalled once, with 1. The loop takes pointers because a
    // Ref cannot be copied.
    for (Ref<ID3D12Fence>* fence : {&start, &between, &done})
        ASSERT_EQ(mDevice->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, fence->Out()), S_OK);

    mList->CopyBufferRegion(middle.Get(), 0, upload.Get(), 0, kBytes);
    // The second list records no barrier of its own: it relies on the first having run and left
    // the buffer as a copy source.
    Transition(middle.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COPY_SOURCE);
    ASSERT_EQ(mList->Close(), S_OK);
    secondList->CopyBufferRegion(readback.Get(), 0, middle.Get(), 0, kBytes);
    ASSERT_EQ(secondList->Close(), S_OK);
    ID3D12CommandList* const first[] = {mList.Get()};
    ID3D12CommandList* const then[] = {secondList.Get()};
    // A queue's wait holds back only what is given to it afterwards, so it must come before the
    // list. The signal below comes after the list, so it is reached only once the copy is done.
    ASSERT_EQ(mQueue->Wait(start.Get(), 1), S_OK);
    mQueue->ExecuteCommandLists(1, first);
    ASSERT_EQ(mQueue->Signal(between.Get(), 1), S_OK);
    ASSERT_EQ(second->Wait(between.Get(), 1), S_OK);
    second->ExecuteCommandLists(1, then);
    ASSERT_EQ(second->Signal(done.Get(), 1), S_OK);

    // Gives a queue that ignored its wait the time to run and signal, which the next check would
    // then see.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(done->GetCompletedValue(), 0u) << "the second queue ran before the first signalled";
    // This one signal starts the chain: the first copy, the signal between the queues, the second
    // copy, and the last signal.
    ASSERT_EQ(start->Signal(1), S_OK);
    // With no event given, the call blocks until the fence reaches the value, so the buffer is
    // mapped only after the second copy, and the local objects are released only after both lists
    // have run.
    ASSERT_EQ(done->SetEventOnCompletion(1, nullptr), S_OK);
    ASSERT_EQ(readback->Map(0, nullptr, &mapped), S_OK);
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), static_cast<uint8_t const*>(mapped)));
    readback->Unmap(0, nullptr);
}

} // namespace
} // namespace KR::Testing
