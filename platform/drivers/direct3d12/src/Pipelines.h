#pragma once
// Compute pipeline states: the shader, its bindings placed in the root signature's tables, and the
// Vulkan pipeline, made when the state is first dispatched.
#include "RootSignatures.h"
#include "Spirv.h"
#include "Vulkan.h"

#include "Descriptors.h"

namespace KorrinD3D12 {

// Where a shader binding finds its descriptor: a slot of the table at a root parameter, the root
// constants at a root parameter, or a static sampler of the root signature.
struct BindingPlace {
    enum Source { kTable, kRootConstants, kStaticSampler };
    ShaderBinding mBinding;
    Source mSource = kTable;
    UINT mParameter = 0; // tables and root constants; the sampler's index for static samplers
    UINT mSlot = 0;      // from the table's start
    Descriptor::Kind mKind = Descriptor::kNone;
};

class PipelineCore : public Tracked {
public:
    PipelineCore() : Tracked("pipeline state") {}
    ~PipelineCore() override;

    // Made on the first call; null when Vulkan refused.
    VkPipeline Pipeline();

    std::vector<uint32_t> mCode;
    ShaderInfo mShader;
    std::shared_ptr<RootSignatureCore> mRootSignature;
    std::vector<BindingPlace> mPlaces;
    std::vector<VkDescriptorSetLayout> mSetLayouts; // one per register space, 0 to the highest used
    std::vector<VkSampler> mSamplers;               // the static samplers, in the root signature's order
    VkPipelineLayout mLayout = VK_NULL_HANDLE;
    // The set of the bounds checks' report buffer (Bounds.h), after the register spaces; 0 when the shader
    // has nothing to check.
    uint32_t mReportSet = 0;

private:
    std::mutex mMutex; // guards the Vulkan objects while they are made
    VkShaderModule mModule = VK_NULL_HANDLE;
    VkPipeline mPipeline = VK_NULL_HANDLE;
    bool mFailed = false;
};

VkDescriptorType VulkanDescriptorType(ShaderBinding::Kind inKind);

class PipelineState final : public TrackedChild<ID3D12PipelineState, PipelineCore> {
public:
    PipelineState(ID3D12Device* inDevice, std::shared_ptr<PipelineCore> inCore);
    ~PipelineState() override;
    static PipelineState* From(ID3D12PipelineState* inState);
};

HRESULT CreateComputePipelineState(ID3D12Device* inDevice, D3D12_COMPUTE_PIPELINE_STATE_DESC const* inDesc, REFIID riid,
                                   void** outState);

} // namespace KorrinD3D12
