// Buffer shader-resource views, texture unordered-access views, root constants and static samplers,
// run with small shaders of the tests' own and checked against values worked out here.
#include "D3D12DispatchTest.h"

#include <array>

namespace KR::Testing {
namespace {

// Builds a static sampler for register s3 of space 0, which is where the "Sample" shader expects
// it. One address mode serves U, V and W. The comparison function has no effect with the filters
// used here, and the level range of 0 to 1000 with no bias restricts nothing.
D3D12_STATIC_SAMPLER_DESC Sampler(D3D12_FILTER inFilter, D3D12_TEXTURE_ADDRESS_MODE inAddress,
                                  D3D12_STATIC_BORDER_COLOR inBorder)
{
    return {inFilter,
            inAddress,
            inAddress,
            inAddress,
            0.0f,
            1,
            D3D12_COMPARISON_FUNC_NEVER,
            inBorder,
            0.0f,
            1000.0f,
            3,
            0,
            D3D12_SHADER_VISIBILITY_ALL};
}

// The value of a half float's bits.
double HalfValue(uint16_t inBits)
{
    // A half has one sign bit, five exponent bits with a bias of 15, and ten mantissa bits. For
    // 0x3A00 the exponent is 14 and the mantissa 512, giving (1 + 512/1024) * 2^-1 = 0.75.
    int const exponent = (inBits >> 10) & 0x1F;
    double const mantissa = inBits & 0x3FF;
    // Exponent 0 marks zero and the subnormals, which have no implied leading one and count in
    // steps of 2^-24. Exponent 31, infinity and NaN in a half, gets no branch of its own; the
    // values expected in these tests lie between 0 and 0.75.
    double const magnitude = exponent ? std::ldexp(1.0 + mantissa / 1024, exponent - 15) : std::ldexp(mantissa, -24);
    return (inBits & 0x8000) ? -magnitude : magnitude;
}

// The Add helpers write descriptors into heap slots at once, while Transition, BindTable and the
// copies only record into mList, which executes in Run or in a read-back. A slot may therefore be
// rewritten for the next case only after the list that uses it has run. The table starts at the
// heap's first descriptor, so slot n is offset n of the table.
class D3D12ViewTest : public D3D12DispatchTest {
protected:
    // The texture's rows at a pitch of 256 bytes, read back into a buffer filled with the marker.
    std::vector<uint8_t> ReadTexture(ID3D12Resource* inTexture, D3D12_RESOURCE_STATES inState)
    {
        // The device works out the layout of the copy. The total ends with the texels of the last
        // row and leaves out its padding: 5 x 3 texels of four bytes take 2 * 256 + 20 = 532
        // bytes.
        D3D12_RESOURCE_DESC const desc = inTexture->GetDesc();
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout{};
        UINT64 total = 0;
        mDevice->GetCopyableFootprints(&desc, 0, 1, 0, &layout, nullptr, nullptr, &total);
        // Callers index rows with a literal 256, which holds as long as a row of texels takes no
        // more than 256 bytes, since row pitches are multiples of 256.
        EXPECT_EQ(layout.Footprint.RowPitch, 256u);
        Ref<ID3D12Resource> readback = Buffer(D3D12_HEAP_TYPE_READBACK, total, D3D12_RESOURCE_STATE_COPY_DEST);
        void* mapped = nullptr;
        EXPECT_EQ(readback->Map(0, nullptr, &mapped), S_OK);
        // The marker has to be in place before the copy runs, so that each byte the copy leaves
        // alone, such as row padding, can be recognised afterwards.
        std::memset(mapped, kMarker, total);
        readback->Unmap(0, nullptr);
        // inState must be the state the texture has at this point of the list. The texture is left
        // as a copy source and is not moved back.
        Transition(inTexture, inState, D3D12_RESOURCE_STATE_COPY_SOURCE);
        D3D12_TEXTURE_COPY_LOCATION out{readback.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
        out.PlacedFootprint = layout;
        D3D12_TEXTURE_COPY_LOCATION in{inTexture, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
        // The location holds a union: the type says which member counts, a subresource index for
        // the texture and a placed footprint for the buffer.
        in.SubresourceIndex = 0;
        mList->CopyTextureRegion(&out, 0, 0, 0, &in, nullptr);
        // Executes the copy together with whatever the caller recorded before it, such as the
        // dispatch under test. Mapping the buffer ahead of this would show only the marker.
        Run();
        EXPECT_EQ(readback->Map(0, nullptr, &mapped), S_OK);
        std::vector<uint8_t> bytes(static_cast<uint8_t const*>(mapped), static_cast<uint8_t const*>(mapped) + total);
        readback->Unmap(0, nullptr);
        return bytes;
    }
    // inFirst and inCount are in elements of four bytes, not in bytes. An unknown format together
    // with a stride makes this a structured buffer view: first 2 and count 5 cover bytes 8 to 27.
    void AddBufferSrv(ID3D12Resource* inBuffer, UINT64 inFirst, UINT inCount, UINT inSlot)
    {
        D3D12_SHADER_RESOURCE_VIEW_DESC view{};
        view.Format = DXGI_FORMAT_UNKNOWN;
        view.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
        view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        view.Buffer = {inFirst, inCount, 4, D3D12_BUFFER_SRV_FLAG_NONE};
        mDevice->CreateShaderResourceView(inBuffer, &view, Cpu(inSlot));
    }
    // The view takes its format from the texture and shows the top mip level alone, so no choice
    // of level can affect what is sampled.
    void AddTextureSrv(ID3D12Resource* inTexture, UINT inSlot)
    {
        D3D12_SHADER_RESOURCE_VIEW_DESC view{};
        view.Format = inTexture->GetDesc().Format;
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        view.Texture2D = {0, 1, 0, 0.0f};
        mDevice->CreateShaderResourceView(inTexture, &view, Cpu(inSlot));
    }
    // A texture of four floats a texel, filled through a copy and left as a shader resource.
    Ref<ID3D12Resource> FloatTexture(UINT inWidth, UINT inHeight, double (*inTexel)(UINT, UINT, UINT))
    {
        Ref<ID3D12Resource> texture = Texture(inWidth, inHeight, DXGI_FORMAT_R32G32B32A32_FLOAT);
        D3D12_RESOURCE_DESC const desc = texture->GetDesc();
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout{};
        UINT64 total = 0;
        mDevice->GetCopyableFootprints(&desc, 0, 1, 0, &layout, nullptr, nullptr, &total);
        // The padding between rows holds the marker, so a copy that ignored the row pitch would
        // bring marker bytes into the texels.
        std::vector<uint8_t> texels(total, kMarker);
        for (UINT y = 0; y < inHeight; ++y)
            for (UINT x = 0; x < inWidth; ++x)
                for (UINT c = 0; c < 4; ++c) {
                    float const value = static_cast<float>(inTexel(x, y, c));
                    // With a pitch of 256, channel 2 of texel (1, 1) goes to 256 + (1 * 4 + 2) * 4
                    // = 280. The footprint was asked for at base offset 0, so there is no layout
                    // offset to add.
                    std::memcpy(&texels[y * layout.Footprint.RowPitch + (x * 4 + c) * 4], &value, 4);
                }
        Ref<ID3D12Resource> source = Upload(texels);
        // The upload buffer arrives as a copy destination and must become a copy source before the
        // copy reads it.
        Transition(source.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COPY_SOURCE);
        D3D12_TEXTURE_COPY_LOCATION to{texture.Get(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
        to.SubresourceIndex = 0;
        D3D12_TEXTURE_COPY_LOCATION from{source.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
        from.PlacedFootprint = layout;
        mList->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        Transition(texture.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
        // Run has to come before the return: a command list does not keep its resources alive, and
        // source is released when this function ends.
        Run();
        return texture;
    }
    // Expects the descriptor table as root parameter 0. The heap is set before the table that
    // points into it, and the root signature before its arguments. Callers set root constants
    // after this call, because setting a different root signature drops the arguments set so far.
    void BindTable(ID3D12PipelineState* inPipeline, ID3D12RootSignature* inRootSignature)
    {
        ID3D12DescriptorHeap* const heaps[] = {mHeap.Get()};
        mList->SetDescriptorHeaps(1, heaps);
        mList->SetComputeRootSignature(inRootSignature);
        mList->SetComputeRootDescriptorTable(0, mHeap->GetGPUDescriptorHandleForHeapStart());
        mList->SetPipelineState(inPipeline);
    }
};

// The shader reads five words through a view that starts at the third word of its buffer; the words
// around the view do not reach it, and the output past the five stays as it was.
TEST_F(D3D12ViewTest, BufferShaderResourceViewReadsItsRange)
{
    // The view covers words 2 to 6 of 0 to 8, which leaves two words on either side that must not
    // show up in the output.
    constexpr UINT kWords = 9, kFirst = 2, kCount = 5;
    std::vector<uint8_t> words(kWords * 4);
    for (UINT i = 0; i < kWords; ++i) {
        // Each word has its own value, so a wrong result tells which word was read.
        uint32_t const value = 1000 + 37 * i;
        std::memcpy(&words[i * 4], &value, 4);
    }
    Ref<ID3D12Resource> input = Upload(words);
    Ref<ID3D12Resource> output = Upload(std::vector<uint8_t>(kWords * 4, kMarker));
    // The order of the ranges fixes the slots: the input view belongs in slot 0 and the output
    // view in slot 1, as they are added below.
    Ref<ID3D12RootSignature> rootSignature = MakeRootSignature(
        {Table({Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0), Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1)})});
    Ref<ID3D12PipelineState> pipeline;
    ASSERT_EQ(MakePipeline("ReadOnlyBuffer", rootSignature.Get(), pipeline), S_OK);
    AddBufferSrv(input.Get(), kFirst, kCount, 0);
    AddUav(output.Get(), 1);
    Transition(input.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    Transition(output.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    BindTable(pipeline.Get(), rootSignature.Get());
    mList->Dispatch(kCount, 1, 1);
    std::vector<uint8_t> const result = ReadBack(output.Get(), D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    for (UINT i = 0; i < kWords; ++i) {
        if (i < kCount) {
            uint32_t value = 0;
            std::memcpy(&value, &result[i * 4], 4);
            // The shader stores three times the word plus one. Output 0 comes from word 2, which
            // is 1074, and must be 3223; a view that ignored its first element would give 3 * 1000
            // + 1 = 3001.
            EXPECT_EQ(value, 3 * (1000 + 37 * (kFirst + i)) + 1) << i;
        } else {
            EXPECT_TRUE(std::all_of(&result[i * 4], &result[i * 4 + 4], [](uint8_t b) { return b == kMarker; })) << i;
        }
    }
}

// A typed RWTexture2D of each texture format the kernels use, written by an odd-sized dispatch whose
// size comes in root constants; groups of 4 x 4 cover more than the texture, and the row padding of
// the read-back copy keeps its marker.
TEST_F(D3D12ViewTest, TypedTextureViewsWriteEachFormat)
{
    constexpr UINT kWidth = 5, kHeight = 3;
    // Both are powers of two, so the expected values are exact in half and in single floats and
    // can be compared without a tolerance.
    constexpr float kScale = 0.125f, kAlpha = 0.5f;
    struct Case {
        DXGI_FORMAT mFormat;
        UINT mBytes;
        int mOrder[4]; // the byte position of R, G, B and A, in units of a channel
    };
    Case const cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, 4, {0, 1, 2, 3}},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 4, {2, 1, 0, 3}},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, 8, {0, 1, 2, 3}},
        {DXGI_FORMAT_R32G32B32A32_FLOAT, 16, {0, 1, 2, 3}},
    };
    Ref<ID3D12RootSignature> rootSignature =
        MakeRootSignature({Table({Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0)}), Constants(1, 4)});
    Ref<ID3D12PipelineState> pipeline;
    ASSERT_EQ(MakePipeline("TextureStore", rootSignature.Get(), pipeline), S_OK);
    for (Case const& test : cases) {
        SCOPED_TRACE(test.mFormat);
        Ref<ID3D12Resource> texture =
            Texture(kWidth, kHeight, test.mFormat, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
        D3D12_UNORDERED_ACCESS_VIEW_DESC view{};
        view.Format = test.mFormat;
        view.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
        // Slot 0 is written again for each format. That is allowed here because ReadTexture has
        // already run the previous case's dispatch.
        mDevice->CreateUnorderedAccessView(texture.Get(), nullptr, &view, Cpu(0));
        Transition(texture.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        BindTable(pipeline.Get(), rootSignature.Get());
        uint32_t constants[4] = {kWidth, kHeight, 0, 0};
        // Root constants are plain 32-bit words. Copying the bits keeps the float as it is, where
        // an assignment would turn 0.125 into the integer 0.
        std::memcpy(&constants[2], &kScale, 4);
        std::memcpy(&constants[3], &kAlpha, 4);
        // The first two values go in with one call and the others one by one at offsets 2 and 3,
        // so both ways to set constants are used, along with offsets other than 0.
        mList->SetComputeRoot32BitConstants(1, 2, constants, 0);
        mList->SetComputeRoot32BitConstant(1, constants[2], 2);
        mList->SetComputeRoot32BitConstant(1, constants[3], 3);
        mList->Dispatch(2, 1, 1);
        std::vector<uint8_t> const bytes = ReadTexture(texture.Get(), D3D12_RESOURCE_STATE_UNORDERED_ACCESS);

        // Bytes per channel: 1 for the two UNORM formats, 2 for half floats, 4 for single floats.
        UINT const channel = test.mBytes / 4;
        for (UINT y = 0; y < kHeight; ++y) {
            for (UINT x = 0; x < kWidth; ++x) {
                // The colour the shader should store, within 0 to 1 so that no UNORM channel is
                // clamped. Texel (4, 2) is 0.5, 0.25, 0.25, 0.5.
                double const rgba[4] = {x * 0.125, y * 0.125, 0.75 - x * 0.125, 0.5};
                for (int c = 0; c < 4; ++c) {
                    // Red of texel (1, 2) in the B8G8R8A8 format lies at 2 * 256 + 1 * 4 + 2 * 1 =
                    // 518.
                    uint8_t const* const at = &bytes[y * 256 + x * test.mBytes + test.mOrder[c] * channel];
                    double value = 0;
                    if (channel == 1) {
                        // One byte cannot hold 0.125 exactly, so this channel is compared in its
                        // stored form, and the exact comparison below is skipped.
                        ASSERT_EQ(*at, Quantized(rgba[c])) << x << ", " << y << ", " << c;
                        continue;
                    }
                    if (channel == 2) {
                        uint16_t bits = 0;
                        std::memcpy(&bits, at, 2);
                        value = HalfValue(bits);
                    } else {
                        float single = 0;
                        std::memcpy(&single, at, 4);
                        value = single;
                    }
                    ASSERT_EQ(value, rgba[c]) << x << ", " << y << ", " << c;
                }
            }
            // The last row is left out because the read-back bytes end with its texels and hold no
            // padding after them.
            if (y + 1 < kHeight) {
                ASSERT_TRUE(std::all_of(&bytes[y * 256 + kWidth * test.mBytes], &bytes[(y + 1) * 256],
                                        [](uint8_t b) { return b == kMarker; }))
                    << "padding of row " << y;
            }
        }
    }
}

// Gives each channel of each texel in these small textures its own value, so a result shows where
// it was read: texel (1, 1) is 12, 12.25, 12.5, 12.75. No value is below 1, which also keeps the
// relative tolerance of the sampler test above zero.
double SampledTexel(UINT inX, UINT inY, UINT inChannel) { return 10.0 * inY + inX + 0.25 * inChannel + 1; }

// The static sampler of the root signature filters and addresses the texture as its description says;
// each expectation is the texel, the bilinear mix of four texels or the border, worked out here.
TEST_F(D3D12ViewTest, StaticSamplerFiltersAndAddresses)
{
    constexpr UINT kWidth = 4, kHeight = 2;
    auto const bilinear = [](double inX, double inY, UINT inChannel) {
        // Texel centres lie at half-texel positions; clamp the neighbours to the edge.
        double const u = inX * kWidth - 0.5, v = inY * kHeight - 0.5;
        // floor and not a plain cast, because left of the first texel centre u is negative: -0.5
        // must give neighbour -1, which is then clamped to 0, while a cast would give 0 at once
        // and spoil the weight.
        int const x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
        double const a = u - x0, b = v - y0;
        auto const at = [&](int inTx, int inTy) {
            return SampledTexel(std::clamp(inTx, 0, int{kWidth} - 1), std::clamp(inTy, 0, int{kHeight} - 1), inChannel);
        };
        // For u = 1.25 / 4 and v = 1 / 2 the weights are a = 0.75 and b = 0.5 between columns 0
        // and 1 and rows 0 and 1. Channel 0 mixes 1, 2, 11 and 12 into 0.125 + 0.75 + 1.375 + 4.5
        // = 6.75.
        return (1 - a) * (1 - b) * at(x0, y0) + a * (1 - b) * at(x0 + 1, y0) + (1 - a) * b * at(x0, y0 + 1) +
               a * b * at(x0 + 1, y0 + 1);
    };
    struct Case {
        char const* mName;
        D3D12_STATIC_SAMPLER_DESC mSampler;
        float mU, mV;
        double mExpected[4];
    };
    auto const texel = [](UINT inX, UINT inY) {
        return std::array<double, 4>{SampledTexel(inX, inY, 0), SampledTexel(inX, inY, 1), SampledTexel(inX, inY, 2),
                                     SampledTexel(inX, inY, 3)};
    };
    auto const point = [](D3D12_TEXTURE_ADDRESS_MODE inMode) {
        return Sampler(D3D12_FILTER_MIN_MAG_MIP_POINT, inMode, D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE);
    };
    std::vector<Case> cases;
    auto const add = [&](char const* inName, D3D12_STATIC_SAMPLER_DESC inSampler, float inU, float inV,
                         std::array<double, 4> inExpected) {
        cases.push_back({inName, inSampler, inU, inV, {inExpected[0], inExpected[1], inExpected[2], inExpected[3]}});
    };
    // 1.5 / 4 and 1.5 / 2 are the centre of texel (1, 1), well away from any rounding between
    // neighbours.
    add("point, clamp", point(D3D12_TEXTURE_ADDRESS_MODE_CLAMP), 1.5f / kWidth, 1.5f / kHeight, texel(1, 1));
    // U lies past the right edge and V above the top, so each axis is clamped to its own side:
    // column 3, row 0.
    add("point, clamp past the edge", point(D3D12_TEXTURE_ADDRESS_MODE_CLAMP), 1.75f, -0.5f, texel(3, 0));
    // U is 1.625; wrapping drops the whole part, and 0.625 * 4 = 2.5 lies in column 2.
    add("point, wrap", point(D3D12_TEXTURE_ADDRESS_MODE_WRAP), 1 + 2.5f / kWidth, 0.25f, texel(2, 0));
    // U is 1.125; the second repeat runs backwards, so it reads at 2 - 1.125 = 0.875, and 0.875 *
    // 4 = 3.5 lies in column 3. Wrapping would give column 0 instead.
    add("point, mirror", point(D3D12_TEXTURE_ADDRESS_MODE_MIRROR), 1 + 0.5f / kWidth, 0.25f, texel(3, 0));
    // The opaque white border is 1 in all four channels. No texel looks like that, since the
    // channels of a texel differ by 0.25.
    add("point, border", point(D3D12_TEXTURE_ADDRESS_MODE_BORDER), -0.5f, 0.25f, {1, 1, 1, 1});
    auto const linear = Sampler(D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_CLAMP,
                                D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK);
    float const u = 1.25f / kWidth, v = 1.0f / kHeight;
    add("linear, clamp", linear, u, v, {bilinear(u, v, 0), bilinear(u, v, 1), bilinear(u, v, 2), bilinear(u, v, 3)});

    Ref<ID3D12Resource> texture = FloatTexture(kWidth, kHeight, SampledTexel);
    Ref<ID3D12Resource> output = Upload(std::vector<uint8_t>(16, kMarker));
    AddTextureSrv(texture.Get(), 0);
    AddUav(output.Get(), 1);
    Transition(output.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    // Runs the transition by itself, so that each case starts with the output in the
    // unordered-access state.
    Run();
    for (Case const& test : cases) {
        SCOPED_TRACE(test.mName);
        // A static sampler is part of the root signature, so each case needs its own signature and
        // a pipeline made with it; the views in the heap stay the same.
        Ref<ID3D12RootSignature> rootSignature = MakeRootSignature(
            {Table({Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0), Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1)}),
             Constants(2, 2)},
            {test.mSampler});
        Ref<ID3D12PipelineState> pipeline;
        ASSERT_EQ(MakePipeline("Sample", rootSignature.Get(), pipeline), S_OK);
        BindTable(pipeline.Get(), rootSignature.Get());
        float const coordinates[2] = {test.mU, test.mV};
        mList->SetComputeRoot32BitConstants(1, 2, coordinates, 0);
        mList->Dispatch(1, 1, 1);
        std::vector<uint8_t> const bytes = ReadBack(output.Get(), D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        // ReadBack leaves the output as a copy source. This puts it back for the next case's
        // dispatch and keeps the state each pass relies on.
        Transition(output.Get(), D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        for (int c = 0; c < 4; ++c) {
            float value = 0;
            std::memcpy(&value, &bytes[c * 4], 4);
            // The tolerance grows with the expected value, as the rounding of a float does: for
            // 6.75 it is 6.75e-5.
            EXPECT_NEAR(value, test.mExpected[c], 1e-5 * std::abs(test.mExpected[c])) << "channel " << c;
        }
    }
}

// An index past a structured buffer's view, or a texel coordinate outside a texture, in a shader's load or
// store, is reported with the element or the texel; the store outside writes nothing, and an access
// just inside the edges is no fault.
TEST_F(D3D12ViewTest, AccessesOutsideAViewAreReported)
{
    constexpr UINT kElements = 5, kWidth = 3, kHeight = 2, kValue = 1000;
    // mIndex picks the element of the output buffer, mX and mY the texel for both the load and the
    // store; the coordinates are signed so that -1 can be given. mMessages holds a part of each
    // expected message, and their number must match exactly.
    struct Case {
        char const* mName;
        uint32_t mIndex;
        int32_t mX, mY;
        std::vector<std::string> mMessages;
    };
    // Each failing case breaks the index or the texel, never both. A bad index gives one message;
    // a bad texel gives two, for the load from 'gTexture' and the store to 'gImage'. The inside
    // case uses element 4 and texel (2, 1), the last of each, and must stay silent.
    Case const cases[] = {
        {"inside", kElements - 1, kWidth - 1, kHeight - 1, {}},
        {"one past the end",
         kElements,
         0,
         0,
         {"accessed element 5 of 'gOutput' (register u0 of space 0), past the 5 elements of its view"}},
        {"a negative index", uint32_t(-1), 0, 0, {"accessed element -1 of 'gOutput'"}},
        {"one right of the last column",
         0,
         kWidth,
         0,
         {"accessed texel (3, 0) of 'gTexture' (register t1 of space 0), outside the 3 x 2 texels",
          "accessed texel (3, 0) of 'gImage' (register u2 of space 0)"}},
        {"above the first row", 0, 0, -1, {"accessed texel (0, -1) of 'gTexture'", "texel (0, -1) of 'gImage'"}},
    };
    // The table's slots are 0 for the buffer, 1 for the texture that is read and 2 for the image
    // that is written, matching the descriptors each case adds.
    Ref<ID3D12RootSignature> rootSignature =
        MakeRootSignature({Table({Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0), Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1),
                                  Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 2)}),
                           Constants(3, 4)});
    Ref<ID3D12PipelineState> pipeline;
    ASSERT_EQ(MakePipeline("Outside", rootSignature.Get(), pipeline), S_OK);
    Ref<ID3D12Resource> texture = FloatTexture(kWidth, kHeight, SampledTexel);
    Ref<ID3D12Resource> image =
        Texture(kWidth, kHeight, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    // Done once, as the image stays in the unordered-access state through all cases; the output is
    // made anew for each case and needs its own transition.
    Transition(image.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    for (Case const& test : cases) {
        SCOPED_TRACE(test.mName);
        // A fresh buffer full of the marker, so a value stored by an earlier case cannot pass for
        // one of this case.
        Ref<ID3D12Resource> output = Upload(std::vector<uint8_t>(kElements * 4, kMarker));
        AddUav(output.Get(), 0);
        AddTextureSrv(texture.Get(), 1);
        D3D12_UNORDERED_ACCESS_VIEW_DESC view{};
        view.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        view.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
        mDevice->CreateUnorderedAccessView(image.Get(), nullptr, &view, Cpu(2));
        Transition(output.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        BindTable(pipeline.Get(), rootSignature.Get());
        // The order the shader expects: index, x, y, value. The signed coordinates are copied bit
        // by bit, so -1 arrives as 0xFFFFFFFF.
        uint32_t constants[4] = {test.mIndex, 0, 0, kValue};
        std::memcpy(&constants[1], &test.mX, 4);
        std::memcpy(&constants[2], &test.mY, 4);
        mList->SetComputeRoot32BitConstants(1, 4, constants, 0);
        mList->Dispatch(1, 1, 1);
        std::vector<uint8_t> const bytes = ReadBack(output.Get(), D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        // Has to follow the read-back: the index and the coordinates are only used when the
        // dispatch executes, so there is nothing to report while recording.
        std::vector<std::string> const messages = TakeMessages();
        EXPECT_EQ(messages.size(), test.mMessages.size()) << ::testing::PrintToString(messages);
        for (std::string const& message : test.mMessages)
            EXPECT_TRUE(AnyHolds(messages, message)) << message << " in " << ::testing::PrintToString(messages);
        // Tests just the right and the top edge, the two that the cases cross; a case beyond the
        // left or the bottom edge would need its own condition here.
        bool const texelInside = test.mX < int(kWidth) && test.mY >= 0;
        for (UINT i = 0; i < kElements; ++i) {
            uint32_t value = 0;
            std::memcpy(&value, &bytes[i * 4], 4);
            // With an index past the view no i is equal to it, so all five elements must still
            // hold the marker, which shows that the store wrote nothing.
            if (i != test.mIndex) {
                EXPECT_EQ(value, 0xA5A5A5A5u) << "element " << i;
            } else if (texelInside) { // outside, a texel's value is the device's own
                // The shader adds the loaded texel to the constant. In the inside case that is
                // 1000 + (10 + 2 + 1) = 1013, and channel 0 is a whole number, so the conversion
                // loses nothing.
                EXPECT_EQ(value, kValue + uint32_t(SampledTexel(test.mX, test.mY, 0))) << "element " << i;
            }
        }
    }
}

// What a debug layer says about views, root constants and samplers that do not fit.
TEST_F(D3D12ViewTest, MisfitViewsConstantsAndSamplersAreReported)
{
    // Made without the flag for unordered access, which the textures written by shaders above ask
    // for.
    Ref<ID3D12Resource> plain = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM);
    D3D12_UNORDERED_ACCESS_VIEW_DESC uav{};
    uav.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
    mDevice->CreateUnorderedAccessView(plain.Get(), nullptr, &uav, Cpu(0));
    EXPECT_TRUE(AnyHolds(TakeMessages(), "does not allow unordered access"));

    Ref<ID3D12Resource> buffer = Upload(std::vector<uint8_t>(64, 0));
    // The buffer has 64 bytes, 16 elements. Elements 15 and 16 take bytes 60 to 67, so the view
    // starts inside the buffer and ends four bytes past it.
    AddBufferSrv(buffer.Get(), 15, 2, 0);
    EXPECT_TRUE(AnyHolds(TakeMessages(), "within")) << "a view past the end of its buffer";
    D3D12_UNORDERED_ACCESS_VIEW_DESC wrapping{};
    wrapping.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
    wrapping.Buffer = {uint64_t{1} << 62, 1, 4, 0, D3D12_BUFFER_UAV_FLAG_NONE}; // 4 times the first wraps to 0
    // A bounds check that multiplied the first element by the stride in 64 bits would see a view
    // of bytes 0 to 3 and accept it, so the check has to hold without that product.
    mDevice->CreateUnorderedAccessView(buffer.Get(), nullptr, &wrapping, Cpu(0));
    EXPECT_TRUE(AnyHolds(TakeMessages(), "within")) << "a view whose first byte wraps around";

    Ref<ID3D12RootSignature> bothNumbers = MakeRootSignature(
        {Table({Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0), Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0)})});
    Ref<ID3D12PipelineState> shared;
    // t0 and u0 are different registers in HLSL, and the table has a range for each, yet the
    // pipeline is expected to be refused because they share number 0 in one space.
    EXPECT_EQ(MakePipeline("SharedRegisterNumber", bothNumbers.Get(), shared), E_INVALIDARG)
        << "t0 and u0 of one space";

    Ref<ID3D12RootSignature> noSampler = MakeRootSignature(
        {Table({Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0), Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1)}),
         Constants(2, 2)});
    Ref<ID3D12PipelineState> pipeline;
    // The same table and constants as the signature below, which differs by its static sampler and
    // does make a pipeline; the missing s3 is thus the only cause.
    EXPECT_EQ(MakePipeline("Sample", noSampler.Get(), pipeline), E_INVALIDARG) << "s3 is in no static sampler";

    // The root signature's constants hold two values; the third is past their end, and a dispatch
    // before the second is set has a constant missing: both make Close fail.
    Ref<ID3D12RootSignature> rootSignature = MakeRootSignature(
        {Table({Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0), Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1)}),
         Constants(2, 2)},
        {Sampler(D3D12_FILTER_MIN_MAG_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_CLAMP,
                 D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK)});
    ASSERT_EQ(MakePipeline("Sample", rootSignature.Get(), pipeline), S_OK);
    BindTable(pipeline.Get(), rootSignature.Get());
    // The last argument is the offset. Two constants allow offsets 0 and 1, so 2 is the first one
    // past the end.
    mList->SetComputeRoot32BitConstant(1, 0, 2);
    EXPECT_TRUE(AnyHolds(TakeMessages(), "pass the end of the 2 root constants of parameter 1"));
    mList->SetComputeRoot32BitConstant(1, 0, 0);
    // The refused call above set nothing and offset 0 is now set, which leaves constant 1 missing.
    // This is reported while recording, before anything runs.
    mList->Dispatch(1, 1, 1);
    EXPECT_TRUE(AnyHolds(TakeMessages(), "root constant 1 of root parameter 1 is not set"));
    // The recording calls return nothing, so their errors surface here as the result of Close.
    EXPECT_EQ(mList->Close(), E_INVALIDARG);
    // A list that failed to close cannot be run, so a new one takes its place. It starts with no
    // bindings, which is why BindTable is called again below.
    ASSERT_EQ(mDevice->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, mAllocator.Get(), nullptr,
                                         IID_ID3D12GraphicsCommandList, mList.Out()),
              S_OK);

    // A buffer's view where the shader samples a texture: the list runs without that dispatch.
    Ref<ID3D12Resource> output = Upload(std::vector<uint8_t>(16, kMarker));
    // The view itself is valid: it covers all 16 elements of the buffer. It is wrong only for this
    // shader, which samples a texture at t0, so the mismatch shows when shader and descriptor
    // meet.
    AddBufferSrv(buffer.Get(), 0, 16, 0);
    AddUav(output.Get(), 1);
    Transition(buffer.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    Transition(output.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    BindTable(pipeline.Get(), rootSignature.Get());
    float const coordinates[2] = {0.5f, 0.5f};
    mList->SetComputeRoot32BitConstants(1, 2, coordinates, 0);
    mList->Dispatch(1, 1, 1);
    // Runs before the messages are taken because descriptors are looked at on execution. Unlike
    // the constants above, this misfit does not make the list fail.
    Run();
    EXPECT_TRUE(AnyHolds(TakeMessages(), "where the shader has a texture"));
    std::vector<uint8_t> const bytes = ReadBack(output.Get(), D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    // All 16 bytes still hold the marker, so the dispatch was left out as a whole and did not
    // store a made-up sample.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == kMarker; }));
}

} // namespace
} // namespace KR::Testing
