#pragma once
// Command allocators and lists: a list records commands and the objects they name; nothing runs until
// a queue executes the closed list.
#include "Descriptors.h"
#include "Pipelines.h"

#include <optional>

namespace KorrinD3D12 {

struct Command {
    enum Type { kTransition, kUavBarrier, kCopyBuffer, kCopyToTexture, kCopyToBuffer, kDispatch };
    Type mType = kTransition;
    std::shared_ptr<ResourceCore> mResource; // barriers; the texture of texture copies; the source of buffer copies
    std::shared_ptr<ResourceCore> mOther;    // the buffer of texture copies; the destination of buffer copies
    uint32_t mBefore = 0;
    uint32_t mAfter = 0;
    uint64_t mSourceOffset = 0;
    uint64_t mDestOffset = 0;
    uint64_t mBytes = 0;
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT mFootprint{};
    UINT mX = 0;
    UINT mY = 0;
    std::shared_ptr<PipelineCore> mPipeline;
    // Per root parameter of the pipeline's root signature: the heap and the slot where its table starts.
    std::vector<std::pair<std::shared_ptr<DescriptorHeapCore>, UINT>> mTables;
    // Per root parameter: the values of its root constants; empty for other parameters.
    std::vector<std::vector<uint32_t>> mConstants;
    UINT mGroups[3] = {0, 0, 0};
};

class AllocatorCore : public Tracked {
public:
    AllocatorCore() : Tracked("command allocator") {}
    D3D12_COMMAND_LIST_TYPE mType = D3D12_COMMAND_LIST_TYPE_DIRECT;
};

class CommandAllocator final : public TrackedChild<ID3D12CommandAllocator, AllocatorCore> {
public:
    CommandAllocator(ID3D12Device* inDevice, std::shared_ptr<AllocatorCore> inCore);
    ~CommandAllocator() override;
    static CommandAllocator* From(ID3D12CommandAllocator* inAllocator);
};

class CommandListCore : public Tracked {
public:
    CommandListCore() : Tracked("command list") {}

    D3D12_COMMAND_LIST_TYPE mType = D3D12_COMMAND_LIST_TYPE_DIRECT;
    std::shared_ptr<AllocatorCore> mAllocator;
    std::vector<Command> mCommands;
    bool mClosed = false;
    bool mRefused = false; // a recording call was refused: Close fails

    // What later commands record with.
    std::shared_ptr<PipelineCore> mPipeline;
    std::shared_ptr<RootSignatureCore> mRootSignature;
    std::vector<std::shared_ptr<DescriptorHeapCore>> mHeaps;
    std::vector<std::optional<std::pair<std::shared_ptr<DescriptorHeapCore>, UINT>>> mTables;
    std::vector<std::vector<std::optional<uint32_t>>> mConstants; // per root parameter, per value
};

class CommandList final : public TrackedChild<ID3D12GraphicsCommandList, CommandListCore> {
public:
    CommandList(ID3D12Device* inDevice, std::shared_ptr<CommandListCore> inCore);
    ~CommandList() override;
    static CommandList* From(ID3D12CommandList* inList);

    D3D12_COMMAND_LIST_TYPE STDMETHODCALLTYPE GetType() override { return mCore->mType; }
    HRESULT STDMETHODCALLTYPE Close() override;
    void STDMETHODCALLTYPE Dispatch(UINT ThreadGroupCountX, UINT ThreadGroupCountY, UINT ThreadGroupCountZ) override;
    void STDMETHODCALLTYPE CopyBufferRegion(ID3D12Resource* pDstBuffer, UINT64 DstOffset, ID3D12Resource* pSrcBuffer,
                                            UINT64 SrcOffset, UINT64 NumBytes) override;
    void STDMETHODCALLTYPE CopyTextureRegion(D3D12_TEXTURE_COPY_LOCATION const* pDst, UINT DstX, UINT DstY, UINT DstZ,
                                             D3D12_TEXTURE_COPY_LOCATION const* pSrc,
                                             D3D12_BOX const* pSrcBox) override;
    void STDMETHODCALLTYPE SetPipelineState(ID3D12PipelineState* pPipelineState) override;
    void STDMETHODCALLTYPE ResourceBarrier(UINT NumBarriers, D3D12_RESOURCE_BARRIER const* pBarriers) override;
    void STDMETHODCALLTYPE SetDescriptorHeaps(UINT NumDescriptorHeaps,
                                              ID3D12DescriptorHeap* const* ppDescriptorHeaps) override;
    void STDMETHODCALLTYPE SetComputeRootSignature(ID3D12RootSignature* pRootSignature) override;
    void STDMETHODCALLTYPE SetComputeRootDescriptorTable(UINT RootParameterIndex,
                                                         D3D12_GPU_DESCRIPTOR_HANDLE BaseDescriptor) override;
    void STDMETHODCALLTYPE SetComputeRoot32BitConstant(UINT RootParameterIndex, UINT SrcData,
                                                       UINT DestOffsetIn32BitValues) override;
    void STDMETHODCALLTYPE SetComputeRoot32BitConstants(UINT RootParameterIndex, UINT Num32BitValuesToSet,
                                                        void const* pSrcData, UINT DestOffsetIn32BitValues) override;

private:
    // False, after the report, when the list is closed.
    bool Recording(char const* inCall);
    // Reports misuse of a recording call; the list then fails to close.
    void Misuse(char const* inCall, std::string const& inWhy);
};

HRESULT CreateCommandAllocator(ID3D12Device* inDevice, D3D12_COMMAND_LIST_TYPE inType, REFIID riid,
                               void** outAllocator);
HRESULT CreateCommandList(ID3D12Device* inDevice, UINT inNodeMask, D3D12_COMMAND_LIST_TYPE inType,
                          ID3D12CommandAllocator* inAllocator, ID3D12PipelineState* inInitialState, REFIID riid,
                          void** outList);

} // namespace KorrinD3D12
