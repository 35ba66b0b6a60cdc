/*
 * Records the commands of a checked execution into one Vulkan command buffer, runs it, and then
 * reports the shader accesses that fell outside their views. RunList walks the commands in order
 * and merges barriers between them; copies are recorded in place, and dispatches go through
 * RecordDispatch, which builds pools, descriptor sets and host buffers for that one run.
 * RunObjects owns those objects, so it must outlive the run and the reading of the reports.
 * ReportBounds comes last, as it reads words that the shaders wrote into mapped memory.
 */
#include "ListRuns.h"

#include "Bounds.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace KorrinD3D12 {
namespace {

// Images are used in the general layout throughout, so a global memory barrier is enough and no
// image barrier with a layout change is needed. The host stage and host read access let the
// processor read mapped reports and copied data after the run.
void FullBarrier(VkCommandBuffer inCommands)
{
    VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT | VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(inCommands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                         VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr, 0,
                         nullptr);
}

// Serves both copy directions, as Vulkan describes the buffer side and the image side with the
// same structure whichever way the data goes.
VkBufferImageCopy ImageRegion(Command const& inCommand)
{
    D3D12_SUBRESOURCE_FOOTPRINT const& footprint = inCommand.mFootprint.Footprint;
    VkBufferImageCopy region{};
    region.bufferOffset = inCommand.mFootprint.Offset;
    // Vulkan counts the row length in texels while the footprint gives bytes: a RowPitch of 256
    // with a 4-byte format gives 64. The image height stays 0, which tells Vulkan that the rows
    // follow each other with no gap.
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
    std::vector<std::pair<VkBuffer, VkDeviceMemory>> mBuffers; // root constants and bounds reports
    // Per dispatch of the run whose shader checks bounds: its command, descriptors and report.
    struct BoundsReport {
        // An index into the execution's mCommands and its parallel mDescriptors, not into the
        // list's own commands.
        size_t mCommand;
        // Points into mapped memory that the destructor of RunObjects frees, so it must be read
        // before then.
        uint32_t const* mWords;
    };
    std::vector<BoundsReport> mReports;

    ~RunObjects()
    {
        // Destroying a pool also frees the descriptor sets allocated from it, so the sets are kept
        // nowhere.
        for (VkDescriptorPool pool : mPools)
            vkDestroyDescriptorPool(mVulkan.mDevice, pool, nullptr);
        for (VkImageView view : mViews)
            vkDestroyImageView(mVulkan.mDevice, view, nullptr);
        // An entry can hold a null memory handle when HostBuffer failed halfway; Vulkan ignores
        // null handles in both calls.
        for (auto const& [buffer, memory] : mBuffers) {
            vkDestroyBuffer(mVulkan.mDevice, buffer, nullptr);
            vkFreeMemory(mVulkan.mDevice, memory, nullptr);
        }
    }

    // A buffer of the processor's memory that holds inValues, mapped at outMapped when it is given; null
    // when Vulkan refused.
    VkBuffer HostBuffer(std::vector<uint32_t> const& inValues, uint32_t** outMapped = nullptr)
    {
        VkDevice const device = mVulkan.mDevice;
        VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        // Rounded up to whole 16-byte registers, and never 0, which Vulkan does not allow. Five
        // constants take 20 bytes and get (20 + 15) / 16 * 16 = 32; an empty vector gets 16.
        info.size = std::max<VkDeviceSize>(16, (inValues.size() * 4 + 15) / 16 * 16);
        info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT; // constant buffers run as storage buffers
        VkBuffer buffer = VK_NULL_HANDLE;
        if (vkCreateBuffer(device, &info, nullptr, &buffer) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        // Entered before the memory exists, so that each failure below leaves the buffer, and the
        // memory if it was allocated, to the destructor. The memory handle is filled in place
        // through back().
        mBuffers.push_back({buffer, VK_NULL_HANDLE});
        VkMemoryRequirements requirements{};
        vkGetBufferMemoryRequirements(device, buffer, &requirements);
        VkMemoryAllocateInfo allocation{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        allocation.allocationSize = requirements.size;
        allocation.memoryTypeIndex = mVulkan.MemoryType(
            requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        void* mapped = nullptr;
        // The tests run in this order and stop at the first failure: without a usable memory type
        // nothing is allocated, and only bound memory is mapped.
        if (allocation.memoryTypeIndex == UINT32_MAX ||
            vkAllocateMemory(device, &allocation, nullptr, &mBuffers.back().second) != VK_SUCCESS ||
            vkBindBufferMemory(device, buffer, mBuffers.back().second, 0) != VK_SUCCESS ||
            vkMapMemory(device, mBuffers.back().second, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        // Clears the bytes that the rounding added, so a shader that reads a whole last register
        // finds zeros after the values. The memory is coherent, so no flush is needed before the
        // run.
        std::memset(mapped, 0, info.size);
        if (!inValues.empty())
            std::memcpy(mapped, inValues.data(), inValues.size() * 4);
        if (outMapped)
            *outMapped = static_cast<uint32_t*>(mapped); // unmapped when the memory is freed
        else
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

// Builds the sets for one dispatch and records it. The vkCmd calls come after the last step that
// can fail, so a false result leaves nothing of this dispatch in the command buffer; what was made
// until then stays with ioObjects. inDescriptors runs parallel to the pipeline's mPlaces, and the
// command must have passed the checks, as a table descriptor's resource is used with no test for
// null.
bool RecordDispatch(VkCommandBuffer inCommands, Command const& inCommand, std::vector<Descriptor> const& inDescriptors,
                    size_t inIndex, RunObjects& ioObjects)
{
    PipelineCore& pipeline = *inCommand.mPipeline;
    VkPipeline const handle = pipeline.Pipeline();
    if (!handle)
        return false;
    VkDevice const device = ioObjects.mVulkan.mDevice;
    std::map<VkDescriptorType, uint32_t> counts;
    // Static samplers are counted too: their sets take sampler descriptors from the pool even
    // though no write fills them.
    for (BindingPlace const& place : pipeline.mPlaces)
        ++counts[VulkanDescriptorType(place.mBinding.mKind)];
    if (pipeline.mReportSet)
        ++counts[VK_DESCRIPTOR_TYPE_STORAGE_BUFFER];
    std::vector<VkDescriptorPoolSize> sizes;
    for (auto const& [type, count] : counts)
        sizes.push_back({type, count});
    VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    // Vulkan needs maxSets above 0, also for a shader with no bindings, whose pool stays unused.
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
    // Sized once for all places because each write keeps a pointer to its element until
    // vkUpdateDescriptorSets; growing the vectors in the loop would move the elements and leave
    // those pointers dangling.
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
            // Each dispatch gets its own copy of the constants, so a later dispatch with other
            // values does not change what this one reads when the buffer runs.
            VkBuffer const buffer = ioObjects.HostBuffer(inCommand.mConstants[place.mParameter]);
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
    // Declared outside the block below because a write points at it until the sets are updated.
    VkDescriptorBufferInfo report{};
    if (pipeline.mReportSet) {
        // The buffer holds kBoundsWords words per binding, all zero at the start, and stays mapped
        // so that ReportBounds can read it after the run.
        uint32_t* words = nullptr;
        VkBuffer const buffer =
            ioObjects.HostBuffer(std::vector<uint32_t>(kBoundsWords * pipeline.mShader.mBindings.size()), &words);
        if (!buffer)
            return false;
        ioObjects.mReports.push_back({inIndex, words});
        report = {buffer, 0, VK_WHOLE_SIZE};
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = sets[pipeline.mReportSet];
        write.dstBinding = 0;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        write.pBufferInfo = &report;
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

char const* RegisterLetter(Descriptor::Kind inKind)
{
    return inKind == Descriptor::kUnorderedAccess ? "u" : inKind == Descriptor::kShaderResource ? "t" : "b";
}

// A coordinate or index as the shader had it: a signed integer made unsigned wraps.
std::string Signed(uint32_t inValue) { return std::to_string(static_cast<int32_t>(inValue)); }

// Reads the report of one dispatch. Places were made one per shader binding in the same order, so
// the words of binding i start at kBoundsWords * i.
void ReportBounds(Execution const& inExecution, size_t inIndex, uint32_t const* inWords)
{
    Command const& command = *inExecution.mCommands[inIndex];
    PipelineCore const& pipeline = *command.mPipeline;
    std::vector<Command> const& commands = inExecution.mList->mCommands;
    // The kept commands point into the list's own vector, so the distance from its start gives the
    // position in the whole list, counting barriers, copies and dropped commands. The first
    // command is 1.
    std::string const dispatch = "dispatch " + std::to_string(&command - commands.data() + 1) + " of " +
                                 inExecution.mList->Label() + " ('" + pipeline.mShader.mEntryPoint + "')";
    for (size_t i = 0; i < pipeline.mPlaces.size(); ++i) {
        uint32_t const* const words = inWords + kBoundsWords * i;
        Descriptor const& descriptor = inExecution.mDescriptors[inIndex][i];
        // A first word of 0 means that nothing was reported for this binding. Places whose
        // descriptor names no resource are passed over, as the message needs its size and label.
        if (!words[0] || !descriptor.mResource)
            continue;
        BindingPlace const& place = pipeline.mPlaces[i];
        std::string const what = "'" + place.mBinding.mName + "' (register " + RegisterLetter(place.mKind) +
                                 std::to_string(place.mBinding.mBinding) + " of space " +
                                 std::to_string(place.mBinding.mSet) + ")";
        // Views are measured in 4-byte elements here: a view of 64 bytes has 16. An index that the
        // shader computed as -1 arrives as 4294967295 and is printed as -1 again.
        if (descriptor.mResource->IsBuffer())
            Report(dispatch + " accessed element " + Signed(words[1]) + " of " + what + ", past the " +
                   std::to_string(descriptor.mBytes / 4) + " elements of its view of " + descriptor.mResource->Label());
        else
            Report(dispatch + " accessed texel (" + Signed(words[1]) + ", " + Signed(words[2]) + ") of " + what +
                   ", outside the " + std::to_string(descriptor.mResource->mDesc.Width) + " x " +
                   std::to_string(descriptor.mResource->mDesc.Height) + " texels of " + descriptor.mResource->Label());
    }
}

} // namespace

void RunList(Execution const& inExecution)
{
    Vulkan* const vulkan = Vulkan::Get();
    // With no Vulkan or no kept command, the function returns without a report.
    if (!vulkan || inExecution.mCommands.empty())
        return;
    RunObjects objects{*vulkan, {}, {}, {}, {}};
    bool recorded = true;
    bool const ran = vulkan->Run([&](VkCommandBuffer inCommands) {
        bool barrier = false; // one barrier stands for the list's barriers between two commands
        for (size_t i = 0; i < inExecution.mCommands.size(); ++i) {
            Command const& command = *inExecution.mCommands[i];
            if (command.mType == Command::kTransition || command.mType == Command::kUavBarrier) {
                barrier = true;
                continue;
            }
            // Reads the flag and clears it in one step. For a copy, a transition, a UAV barrier
            // and a dispatch, one barrier is recorded, between the copy and the dispatch. Commands
            // with no barrier between them in the list get none here.
            if (std::exchange(barrier, false))
                FullBarrier(inCommands);
            switch (command.mType) {
            case Command::kCopyBuffer: {
                // For this command mResource is the source and mOther the destination.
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
            // mResource is still the texture and mOther the buffer, as in the copy to a texture;
            // only the direction differs. ImageRegion relies on this when it takes the format from
            // mResource.
            case Command::kCopyToBuffer: {
                VkBufferImageCopy const region = ImageRegion(command);
                vkCmdCopyImageToBuffer(inCommands, command.mResource->mImage, VK_IMAGE_LAYOUT_GENERAL,
                                       command.mOther->mBuffer, 1, &region);
                break;
            }
            case Command::kDispatch:
                // The call stands before the && so that later dispatches are still recorded after
                // one has failed.
                recorded = RecordDispatch(inCommands, command, inExecution.mDescriptors[i], i, objects) && recorded;
                break;
            default:
                break;
            }
        }
        // Also stands for barriers at the list's end, which no later command would turn into a
        // barrier in the loop.
        FullBarrier(inCommands); // the list's writes are seen by the processor and the lists after it
    });
    // One refused dispatch is enough for this message, and the bounds reports of the other
    // dispatches are then not read.
    if (!ran || !recorded)
        Report("the processor could not run " + inExecution.mList->Label() + " (Vulkan refused a command)");
    else
        for (RunObjects::BoundsReport const& report : objects.mReports)
            ReportBounds(inExecution, report.mCommand, report.mWords);
}

} // namespace KorrinD3D12
