/*
 * Turns a compute pipeline description into a core that dispatches can use, in two stages.
 * CreateComputePipelineState reflects the shader, has Place find a home in the root signature for
 * each binding, and rewrites a copy of the code. PipelineCore::Pipeline later makes the samplers,
 * set layouts, shader module and pipeline from what was stored, and keeps the result. The two
 * stages must agree on set numbers: a register space is the set of the same number, and the bounds
 * report comes after them. PipelineState registers its address so that From can recognise it.
 */
#include "Pipelines.h"

#include "Bounds.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace KorrinD3D12 {
namespace {

// The addresses of the live PipelineState objects. A pointer is looked up by value and never
// followed, so one that is not in the set can be turned away without touching its memory.
struct Registry {
    std::mutex mMutex;
    std::set<ID3D12PipelineState const*> mObjects;
};

// The registry is never deleted, so it is still there for a pipeline state that is released while
// the process shuts down.
Registry& GetRegistry()
{
    static Registry* sRegistry = new Registry;
    return *sRegistry;
}

// The view that a binding needs in a descriptor table. Samplers and kinds not listed give kNone,
// which Place takes to mean that no table can serve them.
Descriptor::Kind ViewKind(ShaderBinding::Kind inKind)
{
    switch (inKind) {
    case ShaderBinding::kStorageBuffer:
    case ShaderBinding::kStorageImage:
        return Descriptor::kUnorderedAccess;
    case ShaderBinding::kUniformBuffer:
        return Descriptor::kConstantBuffer;
    case ShaderBinding::kSampledImage:
    case ShaderBinding::kReadOnlyBuffer:
        return Descriptor::kShaderResource;
    default:
        return Descriptor::kNone;
    }
}

// kNone would come out as SRV here, so Place returns before it asks for the range type of such a
// binding.
D3D12_DESCRIPTOR_RANGE_TYPE RangeType(Descriptor::Kind inKind)
{
    switch (inKind) {
    case Descriptor::kUnorderedAccess:
        return D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
    case Descriptor::kConstantBuffer:
        return D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
    default:
        return D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    }
}

char const* RegisterLetter(ShaderBinding::Kind inKind)
{
    // Tested first because ViewKind gives kNone for samplers, which the last line would show as
    // "t".
    if (inKind == ShaderBinding::kSampler)
        return "s";
    Descriptor::Kind const kind = ViewKind(inKind);
    return kind == Descriptor::kUnorderedAccess ? "u" : (kind == Descriptor::kConstantBuffer ? "b" : "t");
}

// The static sampler or the root constants of the binding's register; false when there are none.
bool PlaceInRoot(RootLayout const& inLayout, ShaderBinding const& inBinding, BindingPlace& outPlace)
{
    if (inBinding.mKind == ShaderBinding::kSampler) {
        for (UINT i = 0; i < inLayout.mSamplers.size(); ++i)
            if (inLayout.mSamplers[i].ShaderRegister == inBinding.mBinding &&
                inLayout.mSamplers[i].RegisterSpace == inBinding.mSet) {
                outPlace.mSource = BindingPlace::kStaticSampler;
                // The index also fits PipelineCore::mSamplers, as MakeSamplers fills that vector
                // in the same order; MakeLayouts depends on it.
                outPlace.mParameter = i;
                return true;
            }
        return false;
    }
    // Only constant buffers can be fed by root constants; other kinds go on to the tables.
    if (inBinding.mKind != ShaderBinding::kUniformBuffer)
        return false;
    for (UINT p = 0; p < inLayout.mParameters.size(); ++p) {
        D3D12_ROOT_PARAMETER const& parameter = inLayout.mParameters[p];
        if (parameter.ParameterType == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS &&
            parameter.Constants.ShaderRegister == inBinding.mBinding &&
            parameter.Constants.RegisterSpace == inBinding.mSet) {
            outPlace.mSource = BindingPlace::kRootConstants;
            outPlace.mParameter = p;
            return true;
        }
    }
    return false;
}

// Where the root signature holds the binding's register; false when it holds it nowhere.
bool Place(RootLayout const& inLayout, ShaderBinding const& inBinding, BindingPlace& outPlace)
{
    outPlace.mBinding = inBinding;
    outPlace.mKind = ViewKind(inBinding.mKind);
    // Root constants and static samplers are tried before the tables, so a register found there
    // takes no table slot.
    if (PlaceInRoot(inLayout, inBinding, outPlace))
        return true;
    // A sampler that is not static ends here, as the tables below are searched for views only.
    if (outPlace.mKind == Descriptor::kNone)
        return false;
    for (UINT p = 0; p < inLayout.mParameters.size(); ++p) {
        if (inLayout.mParameters[p].ParameterType != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
            continue;
        UINT next = 0; // where an appended range starts
        for (D3D12_DESCRIPTOR_RANGE const& range : inLayout.mRanges[p]) {
            // An appended range starts where the one before it ended, so every range moves next,
            // also those that do not match. With a first range of 3 descriptors and an appended
            // one of 2 from register 5, the second starts at 3 and register 6 gets slot 3 + (6 -
            // 5) = 4.
            UINT const start = range.OffsetInDescriptorsFromTableStart == D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND
                                   ? next
                                   : range.OffsetInDescriptorsFromTableStart;
            next = start + range.NumDescriptors;
            if (range.RangeType == RangeType(outPlace.mKind) && range.RegisterSpace == inBinding.mSet &&
                inBinding.mBinding >= range.BaseShaderRegister &&
                inBinding.mBinding - range.BaseShaderRegister < range.NumDescriptors) {
                outPlace.mParameter = p;
                outPlace.mSlot = start + (inBinding.mBinding - range.BaseShaderRegister);
                return true;
            }
        }
    }
    return false;
}

VkSamplerAddressMode AddressMode(D3D12_TEXTURE_ADDRESS_MODE inMode)
{
    switch (inMode) {
    case D3D12_TEXTURE_ADDRESS_MODE_MIRROR:
        return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case D3D12_TEXTURE_ADDRESS_MODE_CLAMP:
        return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case D3D12_TEXTURE_ADDRESS_MODE_BORDER:
        return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    default:
        return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    }
}

// Stops at the first refusal; the samplers made so far are in ioCore and its destructor destroys
// them.
bool MakeSamplers(Vulkan& inVulkan, PipelineCore& ioCore)
{
    for (D3D12_STATIC_SAMPLER_DESC const& sampler : ioCore.mRootSignature->mLayout.mSamplers) {
        bool const linear = sampler.Filter != D3D12_FILTER_MIN_MAG_MIP_POINT;
        VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
        info.magFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
        info.minFilter = info.magFilter;
        info.mipmapMode = sampler.Filter == D3D12_FILTER_MIN_MAG_MIP_LINEAR ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                            : VK_SAMPLER_MIPMAP_MODE_NEAREST;
        info.addressModeU = AddressMode(sampler.AddressU);
        info.addressModeV = AddressMode(sampler.AddressV);
        info.addressModeW = AddressMode(sampler.AddressW);
        info.mipLodBias = sampler.MipLODBias;
        info.minLod = sampler.MinLOD;
        info.maxLod = sampler.MaxLOD;
        info.borderColor =
            sampler.BorderColor == D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE   ? VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE
            : sampler.BorderColor == D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK ? VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK
                                                                            : VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
        VkSampler handle = VK_NULL_HANDLE;
        if (vkCreateSampler(inVulkan.mDevice, &info, nullptr, &handle) != VK_SUCCESS)
            return false;
        ioCore.mSamplers.push_back(handle);
    }
    return true;
}

// Samplers come first because the set layouts take pointers into mSamplers, which must not grow
// any more by then.
bool MakeLayouts(Vulkan& inVulkan, PipelineCore& ioCore)
{
    if (!MakeSamplers(inVulkan, ioCore))
        return false;
    // One more than the highest space used, or 0 without bindings. With bindings in spaces 0 and 2
    // this is 3, and set 1 gets a layout with no bindings, so that set numbers stay equal to space
    // numbers.
    uint32_t spaces = 0;
    for (BindingPlace const& place : ioCore.mPlaces)
        spaces = std::max(spaces, place.mBinding.mSet + 1);
    for (uint32_t space = 0; space < spaces; ++space) {
        std::vector<VkDescriptorSetLayoutBinding> bindings;
        for (BindingPlace const& place : ioCore.mPlaces)
            if (place.mBinding.mSet == space)
                bindings.push_back(
                    {place.mBinding.mBinding, VulkanDescriptorType(place.mBinding.mKind), 1,
                     VK_SHADER_STAGE_COMPUTE_BIT,
                     place.mSource == BindingPlace::kStaticSampler ? &ioCore.mSamplers[place.mParameter] : nullptr});
        VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        info.bindingCount = static_cast<uint32_t>(bindings.size());
        info.pBindings = bindings.data();
        VkDescriptorSetLayout layout = VK_NULL_HANDLE;
        if (vkCreateDescriptorSetLayout(inVulkan.mDevice, &info, nullptr, &layout) != VK_SUCCESS)
            return false;
        ioCore.mSetLayouts.push_back(layout);
    }
    // Appended after the layouts of the spaces, which gives it the index stored in mReportSet:
    // with spaces 0 and 1 in use, both are 2.
    if (ioCore.mReportSet) {
        VkDescriptorSetLayoutBinding const report{0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT,
                                                  nullptr};
        VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        info.bindingCount = 1;
        info.pBindings = &report;
        VkDescriptorSetLayout layout = VK_NULL_HANDLE;
        if (vkCreateDescriptorSetLayout(inVulkan.mDevice, &info, nullptr, &layout) != VK_SUCCESS)
            return false;
        ioCore.mSetLayouts.push_back(layout);
    }
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = static_cast<uint32_t>(ioCore.mSetLayouts.size());
    info.pSetLayouts = ioCore.mSetLayouts.data();
    return vkCreatePipelineLayout(inVulkan.mDevice, &info, nullptr, &ioCore.mLayout) == VK_SUCCESS;
}

} // namespace

// Used for set layouts, pool sizes and descriptor writes alike, which must name the same type for
// a binding. Uniform buffers fall to the default because the shader code is rewritten to read them
// as storage buffers.
VkDescriptorType VulkanDescriptorType(ShaderBinding::Kind inKind)
{
    switch (inKind) {
    case ShaderBinding::kSampledImage:
        return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case ShaderBinding::kStorageImage:
        return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case ShaderBinding::kSampler:
        return VK_DESCRIPTOR_TYPE_SAMPLER;
    default:
        return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    }
}

// Also runs for a core that was never dispatched or whose creation failed halfway. Handles not
// made are still null, which the Vulkan destroy calls ignore.
PipelineCore::~PipelineCore()
{
    Vulkan* const vulkan = Vulkan::Get();
    if (!vulkan)
        return;
    vkDestroyPipeline(vulkan->mDevice, mPipeline, nullptr);
    vkDestroyShaderModule(vulkan->mDevice, mModule, nullptr);
    vkDestroyPipelineLayout(vulkan->mDevice, mLayout, nullptr);
    for (VkDescriptorSetLayout layout : mSetLayouts)
        vkDestroyDescriptorSetLayout(vulkan->mDevice, layout, nullptr);
    for (VkSampler sampler : mSamplers)
        vkDestroySampler(vulkan->mDevice, sampler, nullptr);
}

// The lock makes a second thread wait for the first one's result instead of making the objects
// twice. Without Vulkan the result is null, but no failure is noted.
VkPipeline PipelineCore::Pipeline()
{
    std::lock_guard<std::mutex> lock(mMutex);
    Vulkan* const vulkan = Vulkan::Get();
    if (mPipeline || mFailed || !vulkan)
        return mPipeline;
    // Set before the work so that each early return leaves it set. A second attempt would append
    // samplers and layouts to vectors that are already partly filled, so a refusal is final for
    // this core.
    mFailed = true;
    VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    moduleInfo.codeSize = mCode.size() * 4;
    moduleInfo.pCode = mCode.data();
    if (!MakeLayouts(*vulkan, *this) ||
        vkCreateShaderModule(vulkan->mDevice, &moduleInfo, nullptr, &mModule) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = mModule;
    info.stage.pName = mShader.mEntryPoint.c_str();
    info.layout = mLayout;
    if (vkCreateComputePipelines(vulkan->mDevice, VK_NULL_HANDLE, 1, &info, nullptr, &mPipeline) != VK_SUCCESS) {
        // A non-null mPipeline is what later calls take as a finished pipeline, so it is put back
        // to null after a failure.
        mPipeline = VK_NULL_HANDLE;
        return VK_NULL_HANDLE;
    }
    mFailed = false;
    return mPipeline;
}

PipelineState::PipelineState(ID3D12Device* inDevice, std::shared_ptr<PipelineCore> inCore)
    : TrackedChild(inDevice, "pipeline state",
                   {IID_ID3D12PipelineState, IID_ID3D12Pageable, IID_ID3D12DeviceChild, IID_ID3D12Object},
                   std::move(inCore))
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mObjects.insert(this);
}

PipelineState::~PipelineState()
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mObjects.erase(this);
}

// Gives null for a null pointer and for one that no live PipelineState registered; the cast is
// valid only after that lookup. The lock ends with the call, so the caller must hold a reference
// for as long as it uses the result.
PipelineState* PipelineState::From(ID3D12PipelineState* inState)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    return registry.mObjects.count(inState) ? static_cast<PipelineState*>(inState) : nullptr;
}

// Checks come before any state object is made, and each refusal returns E_INVALIDARG with
// *outState already null. With a null outState the whole description is still checked and the
// answer is S_FALSE.
HRESULT CreateComputePipelineState(ID3D12Device* inDevice, D3D12_COMPUTE_PIPELINE_STATE_DESC const* inDesc, REFIID riid,
                                   void** outState)
{
    if (outState)
        *outState = nullptr;
    static char const kCall[] = "CreateComputePipelineState: ";
    RootSignature* const rootSignature = inDesc ? RootSignature::From(inDesc->pRootSignature) : nullptr;
    // A null inDesc gives a null rootSignature, so the first test stops before inDesc is read.
    // Node masks 0 and 1 both mean the single node.
    if (!rootSignature || inDesc->NodeMask > 1 || inDesc->CachedPSO.pCachedBlob || inDesc->Flags) {
        Refuse(std::string(kCall) + "a live root signature is needed, and no cached state, flags or other node");
        return E_INVALIDARG;
    }
    auto core = std::make_shared<PipelineCore>();
    std::string why;
    if (!ReflectShader(inDesc->CS.pShaderBytecode, inDesc->CS.BytecodeLength, core->mShader, why)) {
        Refuse(kCall + why);
        return E_INVALIDARG;
    }
    core->mRootSignature = rootSignature->GetCore();
    // Vulkan numbers the bindings of a set without regard to their kind, so t0 and u0 of space 0
    // would both be binding 0 of set 0. The second of them is refused.
    std::set<std::pair<uint32_t, uint32_t>> taken; // (space, register): one binding each, whatever its kind
    for (ShaderBinding const& binding : core->mShader.mBindings) {
        std::string const what = std::string("the shader's register ") + RegisterLetter(binding.mKind) +
                                 std::to_string(binding.mBinding) + " of space " + std::to_string(binding.mSet) +
                                 " ('" + binding.mName + "')";
        if (!taken.insert({binding.mSet, binding.mBinding}).second) {
            Refuse(kCall + what + " has the number of another register of its space");
            return E_INVALIDARG;
        }
        BindingPlace place;
        if (!Place(core->mRootSignature->mLayout, binding, place)) {
            Refuse(kCall + what + " is in no descriptor table, root constants or static sampler of the root signature");
            return E_INVALIDARG;
        }
        // One place per shader binding, in the shader's order; descriptors and bounds reports are
        // matched to bindings by this index.
        core->mPlaces.push_back(place);
    }
    if (HRESULT const injected = Injected("CreateComputePipelineState"))
        return injected;
    // The code is copied because the next steps rewrite it, while the caller's bytecode stays as
    // it was. SPIR-V is made of 32-bit words, hence the division by 4.
    core->mCode.resize(inDesc->CS.BytecodeLength / 4);
    std::memcpy(core->mCode.data(), inDesc->CS.pShaderBytecode, core->mCode.size() * 4);
    // The shader was reflected before this, so mShader and mPlaces still call these bindings
    // uniform buffers, and root constants and constant buffer views are matched by that kind.
    ConstantBuffersAsStorageBuffers(core->mCode);
    uint32_t spaces = 0;
    for (BindingPlace const& place : core->mPlaces)
        spaces = std::max(spaces, place.mBinding.mSet + 1);
    // The report set is the first number after the spaces, and at least 1, since 0 in mReportSet
    // means that there is no report.
    if (AddBoundsChecks(core->mCode, core->mShader, std::max<uint32_t>(spaces, 1)))
        core->mReportSet = std::max<uint32_t>(spaces, 1);
    if (!outState)
        return S_FALSE;
    return HandOut(new PipelineState(inDevice, std::move(core)), riid, outState);
}

} // namespace KorrinD3D12
