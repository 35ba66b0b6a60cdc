#include "Queues.h"

#include "KorrinD3D12Driver.h"
#include "ListChecks.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace KorrinD3D12 {
namespace {

// The states that executed lists leave resources in change in the order lists are executed.
std::mutex& SubmissionMutex()
{
    static std::mutex* sMutex = new std::mutex;
    return *sMutex;
}

struct Registry {
    std::mutex mMutex; // guards every member
    std::set<ID3D12Fence const*> mFences;
    std::set<CommandQueue*> mQueues;
};

Registry& GetRegistry()
{
    static Registry* sRegistry = new Registry;
    return *sRegistry;
}

// An event that cannot be set is a handle closed before the fence got there, or none at all.
void SetCompletionEvent(HANDLE inEvent, UINT64 inValue)
{
    if (!SetEvent(inEvent))
        Report("ID3D12Fence::SetEventOnCompletion: the event for value " + std::to_string(inValue) +
               " is no live event when the fence reaches it");
}

void FullBarrier(VkCommandBuffer inCommands)
{
    VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT | VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(inCommands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                         VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr, 0,
                         nullptr);
}

VkBufferImageCopy ImageRegion(Command const& inCommand)
{
    D3D12_SUBRESOURCE_FOOTPRINT const& footprint = inCommand.mFootprint.Footprint;
    VkBufferImageCopy region{};
    region.bufferOffset = inCommand.mFootprint.Offset;
    region.bufferRowLength = footprint.RowPitch / inCommand.mResource->mFormat->mBytes;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {static_cast<int32_t>(inCommand.mX), static_cast<int32_t>(inCommand.mY), 0};
    region.imageExtent = {footprint.Width, footprint.Height, 1};
    return region;
}

// The Vulkan objects one run of a list needs beside its command buffer.
struct RunObjects {
    Vulkan& mVulkan;
    std::vector<VkDescriptorPool> mPools;
    std::vector<VkImageView> mViews;
    std::vector<std::pair<VkBuffer, VkDeviceMemory>> mBuffers; // root constants

    ~RunObjects()
    {
        for (VkDescriptorPool pool : mPools)
            vkDestroyDescriptorPool(mVulkan.mDevice, pool, nullptr);
        for (VkImageView view : mViews)
            vkDestroyImageView(mVulkan.mDevice, view, nullptr);
        for (auto const& [buffer, memory] : mBuffers) {
            vkDestroyBuffer(mVulkan.mDevice, buffer, nullptr);
            vkFreeMemory(mVulkan.mDevice, memory, nullptr);
        }
    }

    // A uniform buffer that holds inValues; null when Vulkan refused.
    VkBuffer ConstantBuffer(std::vector<uint32_t> const& inValues)
    {
        VkDevice const device = mVulkan.mDevice;
        VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        info.size = std::max<VkDeviceSize>(16, (inValues.size() * 4 + 15) / 16 * 16);
        info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT; // constant buffers run as storage buffers
        VkBuffer buffer = VK_NULL_HANDLE;
        if (vkCreateBuffer(device, &info, nullptr, &buffer) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        mBuffers.push_back({buffer, VK_NULL_HANDLE});
        VkMemoryRequirements requirements{};
        vkGetBufferMemoryRequirements(device, buffer, &requirements);
        VkMemoryAllocateInfo allocation{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        allocation.allocationSize = requirements.size;
        allocation.memoryTypeIndex = mVulkan.MemoryType(
            requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        void* mapped = nullptr;
        if (allocation.memoryTypeIndex == UINT32_MAX ||
            vkAllocateMemory(device, &allocation, nullptr, &mBuffers.back().second) != VK_SUCCESS ||
            vkBindBufferMemory(device, buffer, mBuffers.back().second, 0) != VK_SUCCESS ||
            vkMapMemory(device, mBuffers.back().second, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        std::memset(mapped, 0, info.size);
        if (!inValues.empty())
            std::memcpy(mapped, inValues.data(), inValues.size() * 4);
        vkUnmapMemory(device, mBuffers.back().second);
        return buffer;
    }

    // A view of the whole texture; null when Vulkan refused.
    VkImageView TextureView(ResourceCore const& inTexture)
    {
        VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        info.image = inTexture.mImage;
        info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        info.format = inTexture.mFormat->mVulkan;
        info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        if (vkCreateImageView(mVulkan.mDevice, &info, nullptr, &view) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        mViews.push_back(view);
        return view;
    }
};

bool RecordDispatch(VkCommandBuffer inCommands, Command const& inCommand, std::vector<Descriptor> const& inDescriptors,
                    RunObjects& ioObjects)
{
    PipelineCore& pipeline = *inCommand.mPipeline;
    VkPipeline const handle = pipeline.Pipeline();
    if (!handle)
        return false;
    VkDevice const device = ioObjects.mVulkan.mDevice;
    std::map<VkDescriptorType, uint32_t> counts;
    for (BindingPlace const& place : pipeline.mPlaces)
        ++counts[VulkanDescriptorType(place.mBinding.mKind)];
    std::vector<VkDescriptorPoolSize> sizes;
    for (auto const& [type, count] : counts)
        sizes.push_back({type, count});
    VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    poolInfo.maxSets = std::max<uint32_t>(1, static_cast<uint32_t>(pipeline.mSetLayouts.size()));
    poolInfo.poolSizeCount = static_cast<uint32_t>(sizes.size());
    poolInfo.pPoolSizes = sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool) != VK_SUCCESS)
        return false;
    ioObjects.mPools.push_back(pool);
    std::vector<VkDescriptorSet> sets(pipeline.mSetLayouts.size());
    VkDescriptorSetAllocateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    setInfo.descriptorPool = pool;
    setInfo.descriptorSetCount = static_cast<uint32_t>(sets.size());
    setInfo.pSetLayouts = pipeline.mSetLayouts.data();
    if (!sets.empty() && vkAllocateDescriptorSets(device, &setInfo, sets.data()) != VK_SUCCESS)
        return false;
    std::vector<VkDescriptorBufferInfo> buffers(pipeline.mPlaces.size());
    std::vector<VkDescriptorImageInfo> images(pipeline.mPlaces.size());
    std::vector<VkWriteDescriptorSet> writes;
    for (size_t i = 0; i < pipeline.mPlaces.size(); ++i) {
        BindingPlace const& place = pipeline.mPlaces[i];
        Descriptor const& descriptor = inDescriptors[i];
        if (place.mSource == BindingPlace::kStaticSampler)
            continue; // made with the set's layout
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = sets[place.mBinding.mSet];
        write.dstBinding = place.mBinding.mBinding;
        write.descriptorCount = 1;
        write.descriptorType = VulkanDescriptorType(place.mBinding.mKind);
        if (place.mSource == BindingPlace::kRootConstants) {
            VkBuffer const buffer = ioObjects.ConstantBuffer(inCommand.mConstants[place.mParameter]);
            if (!buffer)
                return false;
            buffers[i] = {buffer, 0, VK_WHOLE_SIZE};
            write.pBufferInfo = &buffers[i];
        } else if (!descriptor.mResource->IsBuffer()) {
            VkImageView const view = ioObjects.TextureView(*descriptor.mResource);
            if (!view)
                return false;
            images[i] = {VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_GENERAL};
            write.pImageInfo = &images[i];
        } else {
            buffers[i] = {descriptor.mResource->mBuffer, descriptor.mOffset, descriptor.mBytes};
            write.pBufferInfo = &buffers[i];
        }
        writes.push_back(write);
    }
    vkUpdateDescriptorSets(device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
    vkCmdBindPipeline(inCommands, VK_PIPELINE_BIND_POINT_COMPUTE, handle);
    if (!sets.empty())
        vkCmdBindDescriptorSets(inCommands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline.mLayout, 0,
                                static_cast<uint32_t>(sets.size()), sets.data(), 0, nullptr);
    vkCmdDispatch(inCommands, inCommand.mGroups[0], inCommand.mGroups[1], inCommand.mGroups[2]);
    return true;
}

} // namespace

UINT64 FenceCore::Value() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mValue;
}

void FenceCore::Set(UINT64 inValue)
{
    std::vector<std::pair<UINT64, HANDLE>> reached;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mValue = inValue;
        auto const due = std::stable_partition(mEvents.begin(), mEvents.end(),
                                               [&](auto const& inEvent) { return inEvent.first > mValue; });
        reached.assign(due, mEvents.end());
        mEvents.erase(due, mEvents.end());
    }
    mChanged.notify_all();
    for (auto const& [value, event] : reached)
        SetCompletionEvent(event, value);
}

bool FenceCore::SetEventAt(UINT64 inValue, HANDLE inEvent)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mValue < inValue) {
            mEvents.push_back({inValue, inEvent});
            return true;
        }
    }
    return SetEvent(inEvent) != FALSE;
}

Fence::Fence(ID3D12Device* inDevice, UINT64 inValue)
    : DeviceChild(inDevice, "fence", {IID_ID3D12Fence, IID_ID3D12Pageable, IID_ID3D12DeviceChild, IID_ID3D12Object})
{
    mCore->mValue = inValue;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mFences.insert(this);
}

Fence::~Fence()
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mFences.erase(this);
}

Fence* Fence::From(ID3D12Fence* inFence)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    return registry.mFences.count(inFence) ? static_cast<Fence*>(inFence) : nullptr;
}

HRESULT Fence::SetEventOnCompletion(UINT64 Value, HANDLE hEvent)
{
    if (HRESULT const injected = Injected("SetEventOnCompletion"))
        return injected;
    if (!hEvent) {
        mCore->WaitFor(Value, [] { return false; });
        return S_OK;
    }
    if (!mCore->SetEventAt(Value, hEvent)) {
        Refuse("ID3D12Fence::SetEventOnCompletion: the handle is no live event");
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT Fence::Signal(UINT64 Value)
{
    if (HRESULT const injected = Injected("Signal"))
        return injected;
    mCore->Set(Value);
    return S_OK;
}

CommandQueue::CommandQueue(ID3D12Device* inDevice, D3D12_COMMAND_QUEUE_DESC const& inDesc)
    : DeviceChild(inDevice, "command queue",
                  {IID_ID3D12CommandQueue, IID_ID3D12Pageable, IID_ID3D12DeviceChild, IID_ID3D12Object}),
      mDesc(inDesc)
{
    mThread = std::thread([this] { Run(); });
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mQueues.insert(this);
}

CommandQueue::~CommandQueue()
{
    {
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mMutex);
        registry.mQueues.erase(this);
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mChanged.notify_all();
    mThread.join();
}

void CommandQueue::ExecuteCommandLists(UINT NumCommandLists, ID3D12CommandList* const* ppCommandLists)
{
    std::string const where =
        "ExecuteCommandLists on " + (Name().empty() ? std::string("a queue") : "'" + Name() + "'") + ": ";
    std::vector<std::shared_ptr<Execution>> executions;
    {
        std::lock_guard<std::mutex> lock(SubmissionMutex());
        for (UINT i = 0; i < NumCommandLists; ++i) {
            CommandList* const list = ppCommandLists ? CommandList::From(ppCommandLists[i]) : nullptr;
            if (!list) {
                Report(where + "list " + std::to_string(i) + " is not a live command list");
                continue;
            }
            std::shared_ptr<CommandListCore> const& core = list->GetCore();
            if (!core->mClosed || core->mType != mDesc.Type || core->mGpuUses.load() > 0) {
                Report(where + core->Label() + " is open, of another type than the queue, or still running");
                continue;
            }
            auto execution = std::make_shared<Execution>();
            execution->mList = core;
            execution->mUses = {core, core->mAllocator};
            if (core->mAllocator->mReleased)
                Report(where + core->Label() + " was recorded with " + core->mAllocator->Label() +
                       ", which was released");
            CheckList(*execution, where);
            for (std::shared_ptr<Tracked> const& use : execution->mUses)
                ++use->mGpuUses;
            executions.push_back(std::move(execution));
        }
    }
    for (std::shared_ptr<Execution>& execution : executions)
        Push(std::move(execution));
}

HRESULT CommandQueue::Signal(ID3D12Fence* pFence, UINT64 Value)
{
    Fence* const fence = Fence::From(pFence);
    if (!fence)
        return E_INVALIDARG;
    if (HRESULT const injected = Injected("Signal"))
        return injected;
    Push(SignalItem{fence->GetCore(), Value});
    return S_OK;
}

HRESULT CommandQueue::Wait(ID3D12Fence* pFence, UINT64 Value)
{
    Fence* const fence = Fence::From(pFence);
    if (!fence)
        return E_INVALIDARG;
    if (HRESULT const injected = Injected("Wait"))
        return injected;
    Push(WaitItem{fence->GetCore(), Value});
    return S_OK;
}

void CommandQueue::WaitForIdle()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] { return mItems.empty() && !mBusy; });
}

void CommandQueue::Push(Item inItem)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mItems.push_back(std::move(inItem));
    }
    mChanged.notify_all();
}

void CommandQueue::Run()
{
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mChanged.wait(lock, [this] { return !mItems.empty() || mStopping; });
            if (mItems.empty())
                return;
            item = std::move(mItems.front());
            mItems.pop_front();
            mBusy = true;
        }
        if (auto* execution = std::get_if<std::shared_ptr<Execution>>(&item)) {
            Execute(**execution);
            for (std::shared_ptr<Tracked> const& use : (*execution)->mUses)
                --use->mGpuUses;
        } else if (auto* signal = std::get_if<SignalItem>(&item)) {
            signal->mFence->Set(signal->mValue);
        } else if (auto* wait = std::get_if<WaitItem>(&item)) {
            bool const reached = wait->mFence->WaitFor(wait->mValue, [this] {
                std::lock_guard<std::mutex> lock(mMutex);
                return mStopping;
            });
            if (!reached)
                Report("a command queue was released while it waited for a fence value that was never reached");
        }
        item = {};
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mBusy = false;
        }
        mChanged.notify_all();
    }
}

void CommandQueue::Execute(Execution& ioExecution)
{
    Vulkan* const vulkan = Vulkan::Get();
    if (!vulkan || ioExecution.mCommands.empty())
        return;
    RunObjects objects{*vulkan, {}, {}, {}};
    bool recorded = true;
    bool const ran = vulkan->Run([&](VkCommandBuffer inCommands) {
        for (size_t i = 0; i < ioExecution.mCommands.size(); ++i) {
            Command const& command = *ioExecution.mCommands[i];
            FullBarrier(inCommands);
            switch (command.mType) {
            case Command::kCopyBuffer: {
                VkBufferCopy const region{command.mSourceOffset, command.mDestOffset, command.mBytes};
                vkCmdCopyBuffer(inCommands, command.mResource->mBuffer, command.mOther->mBuffer, 1, &region);
                break;
            }
            case Command::kCopyToTexture: {
                VkBufferImageCopy const region = ImageRegion(command);
                vkCmdCopyBufferToImage(inCommands, command.mOther->mBuffer, command.mResource->mImage,
                                       VK_IMAGE_LAYOUT_GENERAL, 1, &region);
                break;
            }
            case Command::kCopyToBuffer: {
                VkBufferImageCopy const region = ImageRegion(command);
                vkCmdCopyImageToBuffer(inCommands, command.mResource->mImage, VK_IMAGE_LAYOUT_GENERAL,
                                       command.mOther->mBuffer, 1, &region);
                break;
            }
            case Command::kDispatch:
                recorded = RecordDispatch(inCommands, command, ioExecution.mDescriptors[i], objects) && recorded;
                break;
            default:
                break;
            }
        }
        FullBarrier(inCommands);
    });
    if (!ran || !recorded)
        Report("the processor could not run " + ioExecution.mList->Label() + " (Vulkan refused a command)");
}

HRESULT CreateCommandQueue(ID3D12Device* inDevice, D3D12_COMMAND_QUEUE_DESC const* inDesc, REFIID riid, void** outQueue)
{
    if (outQueue)
        *outQueue = nullptr;
    if (!inDesc || inDesc->NodeMask > 1 || inDesc->Flags & ~D3D12_COMMAND_QUEUE_FLAG_DISABLE_GPU_TIMEOUT ||
        (inDesc->Type != D3D12_COMMAND_LIST_TYPE_DIRECT && inDesc->Type != D3D12_COMMAND_LIST_TYPE_COMPUTE &&
         inDesc->Type != D3D12_COMMAND_LIST_TYPE_COPY) ||
        (inDesc->Priority != D3D12_COMMAND_QUEUE_PRIORITY_NORMAL &&
         inDesc->Priority != D3D12_COMMAND_QUEUE_PRIORITY_HIGH))
        return E_INVALIDARG;
    if (HRESULT const injected = Injected("CreateCommandQueue"))
        return injected;
    if (!Vulkan::Get())
        return E_FAIL;
    if (!outQueue)
        return S_FALSE;
    return HandOut(new CommandQueue(inDevice, *inDesc), riid, outQueue);
}

HRESULT CreateFence(ID3D12Device* inDevice, UINT64 inValue, D3D12_FENCE_FLAGS inFlags, REFIID riid, void** outFence)
{
    if (outFence)
        *outFence = nullptr;
    if (inFlags != D3D12_FENCE_FLAG_NONE)
        return E_INVALIDARG;
    if (HRESULT const injected = Injected("CreateFence"))
        return injected;
    if (!outFence)
        return S_FALSE;
    return HandOut(new Fence(inDevice, inValue), riid, outFence);
}

} // namespace KorrinD3D12

void KorrinD3D12WaitForIdle(void)
{
    using namespace KorrinD3D12;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    for (CommandQueue* queue : registry.mQueues)
        queue->WaitForIdle();
}
