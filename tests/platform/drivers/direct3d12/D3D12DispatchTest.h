/*
 * Supplies the steps of a compute pass: root parameters and the signature made from them, a
 * pipeline from a compiled shader, views written into one descriptor heap, and bytes moved to and
 * from default-heap buffers. Bind points root parameter 0 at the start of that heap, so a view's
 * slot decides which range of the table sees it. Upload and ReadBack record on the fixture's
 * shared command list and run it, submitting whatever was recorded before them. Run leaves a new
 * list without bindings, so Bind has to be called after an Upload and before the dispatch.
 */
#pragma once
// A device with a shader-visible descriptor heap, and buffers filled and read back through the queue.
#include "D3D12Driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace KR::Testing {

inline constexpr uint8_t kMarker = 0xA5;
// Size of the heap; slots go from 0 to 63.
inline constexpr UINT kDescriptors = 64;

// One of the tests' own shaders, which the build compiled.
inline std::vector<char> TestShader(std::string const& inName)
{
    std::ifstream file(std::string(KORRIN_D3D12_TEST_SHADERS) + "/" + inName + ".spv", std::ios::binary);
    // A missing file fails the test but does not stop it; the result is then empty.
    EXPECT_TRUE(file) << inName;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The parameter points into inRanges, so the vector must stay alive and unchanged until the
// signature has been serialized.
inline D3D12_ROOT_PARAMETER Table(std::vector<D3D12_DESCRIPTOR_RANGE> const& inRanges)
{
    D3D12_ROOT_PARAMETER parameter{};
    parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameter.DescriptorTable = {static_cast<UINT>(inRanges.size()), inRanges.data()};
    return parameter;
}

// inCount counts 32-bit values, not bytes: a block of 16 bytes needs 4. The register space is 0.
inline D3D12_ROOT_PARAMETER Constants(UINT inRegister, UINT inCount)
{
    D3D12_ROOT_PARAMETER parameter{};
    parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    parameter.Constants = {inRegister, 0, inCount};
    return parameter;
}

// One descriptor in space 0, placed directly after the range before it. Three such ranges in a
// table therefore read the slots 0, 1 and 2, in the order of the vector.
inline D3D12_DESCRIPTOR_RANGE Range(D3D12_DESCRIPTOR_RANGE_TYPE inType, UINT inRegister)
{
    return {inType, 1, inRegister, 0, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND};
}

class D3D12DispatchTest : public D3D12Test {
protected:
    void SetUp() override
    {
        D3D12Test::SetUp();
        MakeDevice();
        D3D12_DESCRIPTOR_HEAP_DESC const desc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kDescriptors,
                                              D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
        ASSERT_EQ(mDevice->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap, mHeap.Out()), S_OK);
        mIncrement = mDevice->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    }
    void TearDown() override
    {
        // The heap has to go before the base class reports the objects that are still alive.
        mHeap.Reset();
        D3D12Test::TearDown();
    }

    Ref<ID3D12RootSignature> MakeRootSignature(std::vector<D3D12_ROOT_PARAMETER> const& inParameters,
                                               std::vector<D3D12_STATIC_SAMPLER_DESC> const& inSamplers = {})
    {
        D3D12_ROOT_SIGNATURE_DESC const desc{static_cast<UINT>(inParameters.size()), inParameters.data(),
                                             static_cast<UINT>(inSamplers.size()), inSamplers.data(),
                                             D3D12_ROOT_SIGNATURE_FLAG_NONE};
        Ref<ID3DBlob> blob;
        Ref<ID3D12RootSignature> rootSignature;
        EXPECT_EQ(mDriver.SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1,
                                                 reinterpret_cast<ID3DBlob**>(blob.Out()), nullptr),
                  S_OK);
        // Serialization failed and is already recorded as a failure; an empty reference is
        // returned, as there are no bytes to create from.
        if (!blob)
            return rootSignature;
        EXPECT_EQ(mDevice->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                               IID_ID3D12RootSignature, rootSignature.Out()),
                  S_OK);
        return rootSignature;
    }
    // Returns the result without checking it, so that a test can also expect a pipeline to be
    // refused.
    HRESULT MakePipeline(std::string const& inShader, ID3D12RootSignature* inRootSignature,
                         Ref<ID3D12PipelineState>& outPipeline)
    {
        std::vector<char> const code = TestShader(inShader);
        D3D12_COMPUTE_PIPELINE_STATE_DESC const desc{
            inRootSignature, {code.data(), code.size()}, 0, {nullptr, 0}, D3D12_PIPELINE_STATE_FLAG_NONE};
        return mDevice->CreateComputePipelineState(&desc, IID_ID3D12PipelineState, outPipeline.Out());
    }
    D3D12_CPU_DESCRIPTOR_HANDLE Cpu(UINT inSlot) const
    {
        // The step between descriptors is known only from the device. If it were 32, slot 3 would
        // be 96 bytes past the start.
        return {mHeap->GetCPUDescriptorHandleForHeapStart().ptr + SIZE_T{inSlot} * mIncrement};
    }
    void AddUav(ID3D12Resource* inBuffer, UINT inSlot)
    {
        D3D12_UNORDERED_ACCESS_VIEW_DESC view{};
        view.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
        // Views the buffer as structured elements of 4 bytes from element 0, without a counter.
        // The division rounds down: 100 bytes give 25 elements, and 102 bytes also give 25,
        // leaving the last two out of view.
        view.Buffer = {0, static_cast<UINT>(inBuffer->GetDesc().Width / 4), 4, 0, D3D12_BUFFER_UAV_FLAG_NONE};
        mDevice->CreateUnorderedAccessView(inBuffer, nullptr, &view, Cpu(inSlot));
    }
    // A constant buffer holding inBytes, in view at the slot.
    Ref<ID3D12Resource> AddConstants(void const* inBytes, size_t inSize, UINT inSlot)
    {
        // A constant buffer view must span a multiple of 256 bytes, so one such block is made and
        // inSize may not exceed it. The descriptor holds no reference: the caller has to keep the
        // returned buffer until the dispatch has finished.
        Ref<ID3D12Resource> constants = Buffer(D3D12_HEAP_TYPE_UPLOAD, 256, D3D12_RESOURCE_STATE_GENERIC_READ);
        void* mapped = nullptr;
        EXPECT_EQ(constants->Map(0, nullptr, &mapped), S_OK);
        std::memcpy(mapped, inBytes, inSize);
        constants->Unmap(0, nullptr);
        D3D12_CONSTANT_BUFFER_VIEW_DESC const view{constants->GetGPUVirtualAddress(), 256};
        mDevice->CreateConstantBufferView(&view, Cpu(inSlot));
        return constants;
    }
    // The order matters: the heap must be set before a table points into it, and setting a root
    // signature discards earlier root arguments. Parameter 0 of the signature must be a descriptor
    // table; other parameters are left to the caller.
    void Bind(ID3D12PipelineState* inPipeline, ID3D12RootSignature* inRootSignature)
    {
        ID3D12DescriptorHeap* const heaps[] = {mHeap.Get()};
        mList->SetDescriptorHeaps(1, heaps);
        mList->SetComputeRootSignature(inRootSignature);
        mList->SetComputeRootDescriptorTable(0, mHeap->GetGPUDescriptorHandleForHeapStart());
        mList->SetPipelineState(inPipeline);
    }
    // The bytes of a default-heap buffer in inState, through a readback buffer.
    std::vector<uint8_t> ReadBack(ID3D12Resource* inBuffer, D3D12_RESOURCE_STATES inState)
    {
        UINT64 const bytes = inBuffer->GetDesc().Width;
        Ref<ID3D12Resource> readback = Buffer(D3D12_HEAP_TYPE_READBACK, bytes, D3D12_RESOURCE_STATE_COPY_DEST);
        // The buffer stays in the copy-source state afterwards, so a later use has to transition
        // it from there.
        Transition(inBuffer, inState, D3D12_RESOURCE_STATE_COPY_SOURCE);
        mList->CopyBufferRegion(readback.Get(), 0, inBuffer, 0, bytes);
        // Waits for the copy to finish; before that the mapped memory need not hold the data.
        Run();
        void* mapped = nullptr;
        EXPECT_EQ(readback->Map(0, nullptr, &mapped), S_OK);
        std::vector<uint8_t> data(static_cast<uint8_t const*>(mapped), static_cast<uint8_t const*>(mapped) + bytes);
        readback->Unmap(0, nullptr);
        return data;
    }
    // A default-heap buffer holding inBytes, in the copy-destination state.
    Ref<ID3D12Resource> Upload(std::vector<uint8_t> const& inBytes)
    {
        Ref<ID3D12Resource> upload = Buffer(D3D12_HEAP_TYPE_UPLOAD, inBytes.size(), D3D12_RESOURCE_STATE_GENERIC_READ);
        Ref<ID3D12Resource> buffer = Buffer(D3D12_HEAP_TYPE_DEFAULT, inBytes.size(), D3D12_RESOURCE_STATE_COPY_DEST);
        void* mapped = nullptr;
        EXPECT_EQ(upload->Map(0, nullptr, &mapped), S_OK);
        std::memcpy(mapped, inBytes.data(), inBytes.size());
        upload->Unmap(0, nullptr);
        mList->CopyBufferRegion(buffer.Get(), 0, upload.Get(), 0, inBytes.size());
        // Waits for the copy, so the upload buffer can be released on return.
        Run();
        return buffer;
    }

    Ref<ID3D12DescriptorHeap> mHeap;
    UINT mIncrement = 0;
};

// Maps 0..1 to a byte, rounding to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1 gives floor(255.5)
// = 255. Clamping first keeps values outside the range from overflowing the byte.
inline uint8_t Quantized(double inValue)
{
    return static_cast<uint8_t>(std::floor(std::clamp(inValue, 0.0, 1.0) * 255 + 0.5));
}

} // namespace KR::Testing
