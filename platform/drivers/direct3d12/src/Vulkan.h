#pragma once
// The Vulkan device that runs the driver's work: the first processor (CPU) device of the installed
// Vulkan runtime, with one queue that every Direct3D 12 queue submits to.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <mutex>

namespace KorrinD3D12 {

struct Vulkan {
    VkInstance mInstance = VK_NULL_HANDLE;
    VkPhysicalDevice mPhysical = VK_NULL_HANDLE;
    VkDevice mDevice = VK_NULL_HANDLE;
    VkQueue mQueue = VK_NULL_HANDLE;
    uint32_t mQueueFamily = 0;
    VkPhysicalDeviceMemoryProperties mMemory{};
    std::mutex mQueueMutex; // guards mQueue, which every Direct3D 12 queue shares

    // Made on first use and kept for the life of the process; null (after a message) without a device.
    static Vulkan* Get();

    // A memory type of inTypeBits with all of inFlags; UINT32_MAX when none.
    uint32_t MemoryType(uint32_t inTypeBits, VkMemoryPropertyFlags inFlags) const;
    // Submits inCommands and waits for them; false when Vulkan refused.
    bool SubmitAndWait(VkCommandBuffer inCommands);
    // Records with inRecord into a command buffer of its own, runs it and waits; false when Vulkan refused.
    bool Run(std::function<void(VkCommandBuffer)> const& inRecord);
};

} // namespace KorrinD3D12
