#include "Vulkan.h"

#include <cstdio>
#include <vector>

namespace KorrinD3D12 {
namespace {

VkPhysicalDevice ChooseDevice(VkInstance inInstance, uint32_t& outFamily)
{
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(inInstance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(inInstance, &count, devices.data());
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(device, &properties);
        if (properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU)
            continue;
        uint32_t families = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(device, &families, nullptr);
        std::vector<VkQueueFamilyProperties> familyProperties(families);
        vkGetPhysicalDeviceQueueFamilyProperties(device, &families, familyProperties.data());
        for (uint32_t family = 0; family < families; ++family) {
            if (familyProperties[family].queueFlags & VK_QUEUE_COMPUTE_BIT) {
                outFamily = family;
                return device;
            }
        }
    }
    return VK_NULL_HANDLE;
}

Vulkan* Create()
{
    auto* vulkan = new Vulkan;
    VkApplicationInfo application{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    application.pApplicationName = "Korrin Direct3D 12 driver";
    application.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo instanceInfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    instanceInfo.pApplicationInfo = &application;
    if (vkCreateInstance(&instanceInfo, nullptr, &vulkan->mInstance) != VK_SUCCESS) {
        std::fprintf(stderr, "[direct3d12] no Vulkan runtime\n");
        delete vulkan;
        return nullptr;
    }
    vulkan->mPhysical = ChooseDevice(vulkan->mInstance, vulkan->mQueueFamily);
    if (!vulkan->mPhysical) {
        std::fprintf(stderr, "[direct3d12] the Vulkan runtime has no processor device with a compute queue\n");
        vkDestroyInstance(vulkan->mInstance, nullptr);
        delete vulkan;
        return nullptr;
    }
    float const priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueFamilyIndex = vulkan->mQueueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    // An access outside a view reads zero and writes nothing, as Direct3D 12 defines it; the shaders'
    // bounds checks report it.
    VkPhysicalDeviceFeatures supported{};
    vkGetPhysicalDeviceFeatures(vulkan->mPhysical, &supported);
    VkPhysicalDeviceFeatures features{};
    features.robustBufferAccess = supported.robustBufferAccess;
    VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    deviceInfo.pEnabledFeatures = &features;
    if (vkCreateDevice(vulkan->mPhysical, &deviceInfo, nullptr, &vulkan->mDevice) != VK_SUCCESS) {
        std::fprintf(stderr, "[direct3d12] the Vulkan device cannot be made\n");
        vkDestroyInstance(vulkan->mInstance, nullptr);
        delete vulkan;
        return nullptr;
    }
    vkGetDeviceQueue(vulkan->mDevice, vulkan->mQueueFamily, 0, &vulkan->mQueue);
    vkGetPhysicalDeviceMemoryProperties(vulkan->mPhysical, &vulkan->mMemory);
    return vulkan;
}

} // namespace

Vulkan* Vulkan::Get()
{
    static Vulkan* const sVulkan = Create();
    return sVulkan;
}

uint32_t Vulkan::MemoryType(uint32_t inTypeBits, VkMemoryPropertyFlags inFlags) const
{
    for (uint32_t type = 0; type < mMemory.memoryTypeCount; ++type)
        if ((inTypeBits & (1u << type)) && (mMemory.memoryTypes[type].propertyFlags & inFlags) == inFlags)
            return type;
    return UINT32_MAX;
}

bool Vulkan::SubmitAndWait(VkCommandBuffer inCommands)
{
    VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VkFence fence = VK_NULL_HANDLE;
    if (vkCreateFence(mDevice, &fenceInfo, nullptr, &fence) != VK_SUCCESS)
        return false;
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &inCommands;
    VkResult result;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        result = vkQueueSubmit(mQueue, 1, &submit, fence);
    }
    if (result == VK_SUCCESS)
        result = vkWaitForFences(mDevice, 1, &fence, VK_TRUE, UINT64_MAX);
    vkDestroyFence(mDevice, fence, nullptr);
    return result == VK_SUCCESS;
}

bool Vulkan::Run(std::function<void(VkCommandBuffer)> const& inRecord)
{
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = mQueueFamily;
    VkCommandPool pool = VK_NULL_HANDLE;
    if (vkCreateCommandPool(mDevice, &poolInfo, nullptr, &pool) != VK_SUCCESS)
        return false;
    VkCommandBufferAllocateInfo allocation{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocation.commandPool = pool;
    allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocation.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    bool ran = vkAllocateCommandBuffers(mDevice, &allocation, &commands) == VK_SUCCESS &&
               vkBeginCommandBuffer(commands, &begin) == VK_SUCCESS;
    if (ran) {
        inRecord(commands);
        ran = vkEndCommandBuffer(commands) == VK_SUCCESS && SubmitAndWait(commands);
    }
    vkDestroyCommandPool(mDevice, pool, nullptr);
    return ran;
}

} // namespace KorrinD3D12
