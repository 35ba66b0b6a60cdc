// Root signatures in the driver's serialized form, the files the build writes beside the shaders, and
// the pipelines made from both.
#include "D3D12Driver.h"

#include <array>

namespace KR::Testing {
namespace {

using D3D12RootSignatureTest = D3D12Test;

using RangeWords = std::array<UINT, 5>; // a range's fields, in order

// Copies each range into five numbers because D3D12_DESCRIPTOR_RANGE has no operator==, while
// vectors of arrays compare with EXPECT_EQ and print their contents when they differ. The offset
// is copied as written, so D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND equals only itself and never the
// number it would resolve to.
std::vector<RangeWords> Words(D3D12_DESCRIPTOR_RANGE const* inRanges, size_t inCount)
{
    std::vector<RangeWords> words;
    for (size_t i = 0; i < inCount; ++i)
        words.push_back({static_cast<UINT>(inRanges[i].RangeType), inRanges[i].NumDescriptors,
                         inRanges[i].BaseShaderRegister, inRanges[i].RegisterSpace,
                         inRanges[i].OffsetInDescriptorsFromTableStart});
    return words;
}

// Reads the DescriptorTable member of the parameter's union without looking at ParameterType, so
// inParameter must be below NumParameters and name a descriptor table. The result is a copy and
// does not depend on the lifetime of inDesc.
std::vector<RangeWords> RangesOf(D3D12_ROOT_SIGNATURE_DESC const& inDesc, UINT inParameter)
{
    D3D12_ROOT_DESCRIPTOR_TABLE const& table = inDesc.pParameters[inParameter].DescriptorTable;
    return Words(table.pDescriptorRanges, table.NumDescriptorRanges);
}

// Copies the blob's bytes into a vector that outlives the blob. A failed call is recorded as a
// test failure but does not stop the test; the caller then gets an empty vector. EXPECT is used
// since ASSERT can only stand in a function that returns void.
std::vector<char> Serialized(D3D12Driver const& inDriver, D3D12_ROOT_SIGNATURE_DESC const& inDesc)
{
    Ref<ID3DBlob> blob;
    // The cast is needed because this parameter is typed ID3DBlob**, where the creation calls
    // below take the same Out() as a void**. The null at the end means that no error text is asked
    // for.
    EXPECT_EQ(inDriver.SerializeRootSignature(&inDesc, D3D_ROOT_SIGNATURE_VERSION_1,
                                              reinterpret_cast<ID3DBlob**>(blob.Out()), nullptr),
              S_OK);
    if (!blob)
        return {};
    char const* const bytes = static_cast<char const*>(blob->GetBufferPointer());
    return {bytes, bytes + blob->GetBufferSize()};
}

// Two tables and root constants come back as they went in; what is no serialized root signature (a
// shader, a cut blob) is refused, so the library falls back to the kernel's file.
TEST_F(D3D12RootSignatureTest, SignaturesComeBackAsTheyWentInAndOtherBytesAreRefused)
{
    // The ranges are u1 at offset 0, t0 to t3 at offsets 1 to 4, and b0 of space 1 appended, which
    // puts it at offset 5. Type, count, register, space and offset vary between the ranges, so a
    // field dropped or swapped on the way shows up in the comparison.
    D3D12_DESCRIPTOR_RANGE const first[] = {
        {D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 1, 0, 0},
        {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 4, 0, 0, 1},
        {D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1, 0, 1, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND}};
    // u5 and u6 of space 2, so this table shares no register with the first one.
    D3D12_DESCRIPTOR_RANGE const second[] = {{D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 2, 5, 2, 0}};
    D3D12_ROOT_PARAMETER parameters[3]{};
    parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameters[0].DescriptorTable = {3, first};
    parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    // Register b3 of space 0, holding four 32-bit values. It sits between the two tables so that
    // the order of parameters of different kinds is tested too.
    parameters[1].Constants = {3, 0, 4};
    parameters[2].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameters[2].DescriptorTable = {1, second};
    D3D12_ROOT_SIGNATURE_DESC const desc{3, parameters, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
    std::vector<char> const bytes = Serialized(mDriver, desc);

    Ref<ID3D12RootSignatureDeserializer> deserializer;
    ASSERT_EQ(mDriver.CreateRootSignatureDeserializer(bytes.data(), bytes.size(), IID_ID3D12RootSignatureDeserializer,
                                                      deserializer.Out()),
              S_OK);
    // The description belongs to the deserializer and lives only as long as it does. All checks on
    // it therefore come before the loop below, which hands the same Ref to further calls and
    // expects it to end up empty.
    D3D12_ROOT_SIGNATURE_DESC const& back = *deserializer->GetRootSignatureDesc();
    // An ASSERT, since the lines below index parameters up to 2.
    ASSERT_EQ(back.NumParameters, 3u);
    EXPECT_EQ(RangesOf(back, 0), Words(first, 3));
    EXPECT_EQ(back.pParameters[1].ParameterType, D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS);
    EXPECT_EQ(back.pParameters[1].Constants.Num32BitValues, 4u);
    EXPECT_EQ(RangesOf(back, 2), Words(second, 1));

    KernelFiles const fill = ReadKernel("Fills", "FillWithColorKernel_8");
    // Each entry is refused for its own reason: a well-formed file of another kind, a signature
    // short by four bytes, one with a single zero byte too many, and nothing at all. The cut and
    // the longer entry together require the length to match exactly. Taking four bytes off the end
    // needs a non-empty signature, which the ASSERT on the first deserializer has established.
    struct Refused {
        char const* mWhat;
        std::vector<char> mBytes;
    } const refused[] = {{"a compiled shader", fill.mShader},
                         {"a cut signature", std::vector<char>(bytes.begin(), bytes.end() - 4)},
                         {"a longer one",
                          [&] {
                              std::vector<char> longer = bytes;
                              longer.push_back(0);
                              return longer;
                          }()},
                         {"no bytes", {}}};
    for (Refused const& test : refused) {
        SCOPED_TRACE(test.mWhat);
        EXPECT_EQ(mDriver.CreateRootSignatureDeserializer(test.mBytes.data(), test.mBytes.size(),
                                                          IID_ID3D12RootSignatureDeserializer, deserializer.Out()),
                  E_INVALIDARG);
        // On the first pass the Ref went in after a successful call, so this also checks that a
        // refusal leaves no earlier object behind.
        EXPECT_FALSE(deserializer);
    }
}

TEST_F(D3D12RootSignatureTest, SerializingRefusesWhatNoRootSignatureHolds)
{
    // Samplers live in a descriptor heap of their own, so one table cannot hold t0 and s0
    // together, even at separate offsets.
    D3D12_DESCRIPTOR_RANGE const mixed[] = {{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, 0},
                                            {D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, 0, 0, 1}};
    // The first range covers u0 and u1 at offsets 0 and 1, the second u1 again at offset 2. The
    // offsets do not overlap, which leaves the repeated register as the only reason to refuse.
    D3D12_DESCRIPTOR_RANGE const twice[] = {{D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 2, 0, 0, 0},
                                            {D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 1, 0, 2}};
    // The arrays decay to pointers here and lose their length; the 2 in the table below is the
    // length of both, so a longer array would need its own count.
    for (auto const* ranges : {mixed, twice}) {
        D3D12_ROOT_PARAMETER parameter{};
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        parameter.DescriptorTable = {2, ranges};
        D3D12_ROOT_SIGNATURE_DESC const desc{1, &parameter, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
        Ref<ID3DBlob> blob, error;
        EXPECT_EQ(mDriver.SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1,
                                                 reinterpret_cast<ID3DBlob**>(blob.Out()),
                                                 reinterpret_cast<ID3DBlob**>(error.Out())),
                  E_INVALIDARG);
        EXPECT_FALSE(blob);
        ASSERT_TRUE(error);
        // A blob of one byte could hold just a terminating zero, so more than one byte means there
        // is some text.
        EXPECT_GT(error->GetBufferSize(), 1u) << "the error blob says why";
    }
}

// The build writes one table of the kernel's registers in register order: the buffer, the texture and
// the constants of a launch, in the order the launch binds them.
TEST_F(D3D12RootSignatureTest, TheBuildWritesEachKernelsRegistersInOrder)
{
    // The order follows the register number and not the kind of view: t0, u1, b6 for the texture
    // kernel, u0 then b8 for the fill. Offsets must come back as APPEND; explicit offsets 0, 1, 2
    // would describe the same layout and still fail the comparison.
    struct Case {
        char const* mModule;
        char const* mKernel;
        std::vector<D3D12_DESCRIPTOR_RANGE> mRanges;
    } const cases[] = {
        {"Fills",
         "FillWithColorKernel_8",
         {{D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 0, 0, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND},
          {D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1, 8, 0, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND}}},
        {"TestTextureRead",
         "TextureRead",
         {{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND},
          {D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 1, 0, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND},
          {D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1, 6, 0, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND}}},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.mKernel);
        std::vector<char> const signature = ReadKernel(test.mModule, test.mKernel).mSignature;
        Ref<ID3D12RootSignatureDeserializer> deserializer;
        ASSERT_EQ(mDriver.CreateRootSignatureDeserializer(signature.data(), signature.size(),
                                                          IID_ID3D12RootSignatureDeserializer, deserializer.Out()),
                  S_OK);
        D3D12_ROOT_SIGNATURE_DESC const& desc = *deserializer->GetRootSignatureDesc();
        // One parameter means that the constants are a constant buffer view inside the table too,
        // not root constants or a root descriptor.
        ASSERT_EQ(desc.NumParameters, 1u);
        EXPECT_EQ(RangesOf(desc, 0), Words(test.mRanges.data(), test.mRanges.size()));
    }
}

// A root signature that lacks a register of the shader, or has it as another kind of view, makes no
// pipeline; the kernel's own does.
TEST_F(D3D12RootSignatureTest, APipelineNeedsEveryRegisterOfItsShaderInATable)
{
    // The tests above need only mDriver; root signature objects and pipelines need a device as
    // well.
    MakeDevice();
    KernelFiles kernel = ReadKernel("Fills", "FillWithColorKernel_8");
    Ref<ID3D12RootSignature> good;
    // The control: the kernel's unchanged files make a pipeline, so the refusals below come from
    // what each step changes.
    EXPECT_TRUE(Pipeline(kernel, good));
    // The kernel uses u0 and b8. This table has u0 and lacks b8.
    D3D12_DESCRIPTOR_RANGE const bufferOnly[] = {{D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 0, 0, 0}};
    // Both register numbers are present, but 0 is declared as t0 where the shader has u0.
    D3D12_DESCRIPTOR_RANGE const wrongKind[] = {{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, 0},
                                                {D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1, 8, 0, 1}};
    // std::pair turns each array into a pointer, so the count travels beside it.
    for (auto [ranges, count] : {std::pair{bufferOnly, 1u}, std::pair{wrongKind, 2u}}) {
        D3D12_ROOT_PARAMETER parameter{};
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        parameter.DescriptorTable = {count, ranges};
        // Both signatures are well formed and must serialize; only the pipeline, which sees
        // signature and shader together, can find the mismatch.
        Ref<ID3D12RootSignature> rootSignature =
            RootSignatureOf(Serialized(mDriver, {1, &parameter, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE}));
        D3D12_COMPUTE_PIPELINE_STATE_DESC const desc{rootSignature.Get(),
                                                     {kernel.mShader.data(), kernel.mShader.size()},
                                                     0,
                                                     {nullptr, 0},
                                                     D3D12_PIPELINE_STATE_FLAG_NONE};
        Ref<ID3D12PipelineState> pipeline;
        EXPECT_EQ(mDevice->CreateComputePipelineState(&desc, IID_ID3D12PipelineState, pipeline.Out()), E_INVALIDARG);
    }
    // Now the signature is the kernel's own and the shader is cut to half, so only the shader can
    // be the reason to refuse. This comes last because it spoils kernel.mShader for the steps
    // above.
    kernel.mShader.resize(kernel.mShader.size() / 2);
    Ref<ID3D12RootSignature> rootSignature = RootSignatureOf(kernel.mSignature);
    D3D12_COMPUTE_PIPELINE_STATE_DESC const cut{rootSignature.Get(),
                                                {kernel.mShader.data(), kernel.mShader.size()},
                                                0,
                                                {nullptr, 0},
                                                D3D12_PIPELINE_STATE_FLAG_NONE};
    Ref<ID3D12PipelineState> pipeline;
    EXPECT_EQ(mDevice->CreateComputePipelineState(&cut, IID_ID3D12PipelineState, pipeline.Out()), E_INVALIDARG);
}

TEST_F(D3D12RootSignatureTest, ShaderFilesAreReadWhole)
{
    std::string const path = ShaderPath("Fills", "FillWithColorKernel_8-cs.cso");
    Ref<ID3DBlob> blob;
    // Widens each char by itself with no decoding, which is right for ASCII paths.
    std::wstring const widePath(path.begin(), path.end());
    ASSERT_EQ(mDriver.ReadFileToBlob(widePath.c_str(), reinterpret_cast<ID3DBlob**>(blob.Out())), S_OK);
    std::vector<char> const shader = ReadKernel("Fills", "FillWithColorKernel_8").mShader;
    // std::equal takes the blob to be as long as the shader, so the sizes have to match before the
    // bytes are compared.
    ASSERT_EQ(blob->GetBufferSize(), shader.size());
    EXPECT_TRUE(std::equal(shader.begin(), shader.end(), static_cast<char const*>(blob->GetBufferPointer())));
    std::wstring const missing = widePath + L".missing";
    // 0x80070002 is the HRESULT form of the Win32 error ERROR_FILE_NOT_FOUND, so a missing file
    // has to be told apart from other failures.
    EXPECT_EQ(mDriver.ReadFileToBlob(missing.c_str(), reinterpret_cast<ID3DBlob**>(blob.Out())),
              static_cast<HRESULT>(0x80070002));
}

} // namespace
} // namespace KR::Testing
