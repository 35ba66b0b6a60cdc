#pragma once
// The OpenCL policies of the device's two memory managers.
//
//   mDeviceMemoryManager = boost::make_shared<TemplateMemoryManager<OpenCLDeviceMemoryPoolManager>>(
//       "device", deviceSoft, deviceHard, weak_from_this());
//   auto& policy = static_cast<TemplateMemoryManager<OpenCLDeviceMemoryPoolManager>&>(*mDeviceMemoryManager);
//   policy.SetCommandQueue(mDefaultCommandQueue);
//   policy.SetContext(mContext);
//   policy.SetWGLSharingInfo(GetWGL_INTEL_cl_sharing_info_OffscreenGL());
//
// A pooled block's data is its cl_mem. Linear keys make buffers, image keys images of the format that
// GetCLImageFormat gives (channels 0); where the context lacks a two-channel image format, the four-channel
// one of the same type is made instead. Host blocks are buffers the runtime allocates host-accessible, of the
// key's byte size whatever the key describes.

#include <Korrin/CommandQueue.h>
#include <Korrin/Device.h>

#include "core/memory/BasePoolManager.h"
#include "opencl/OpenCLApi.h"

#include <boost/shared_ptr.hpp>

#include <set>
#include <utility>

namespace KR {

// The vendor buffer flag of the Intel WGL sharing path, passed unchanged when all its entry points exist.
constexpr cl_mem_flags kCLMemFlag_IntelWGLSharing = 0x80000;
constexpr cl_mem_flags kCLMemFlag_ForceHostMemoryIntel = 0x100000;

class OpenCLDeviceMemoryPoolManager : public BaseDevicePoolManager {
public:
    // The queue that orders reuse of a busy block after its release event; held strongly.
    void SetCommandQueue(boost::shared_ptr<CommandQueue> inQueue) { mQueue = std::move(inQueue); }
    // Also forgets which image formats the previous context offered.
    void SetContext(cl_context inContext);
    void SetWGLSharingInfo(WGL_INTEL_cl_sharing_info const& inInfo) { mSharingInfo = inInfo; }

    PooledBlock& AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey, u64* outBytes) override;
    void FreeBlock(PooledBlock const& inBlock, AllocationKey const& inKey) override;
    // The queue waits on the GPU for the block's release event; the calling thread does not block (it does before
    // a queue is set).
    void WaitBeforeReuse(PooledBlock const& inBlock) override;

protected:
    OpenCLDeviceMemoryPoolManager() = default;
    ~OpenCLDeviceMemoryPoolManager() = default;

private:
    cl_image_format PooledImageFormat(cl_image_format inWanted);

    boost::shared_ptr<CommandQueue> mQueue;
    cl_context mContext = nullptr;
    WGL_INTEL_cl_sharing_info mSharingInfo;
    // (order, type) pairs of the context's 2-D read-write image formats, asked once per context.
    std::set<std::pair<cl_channel_order, cl_channel_type>> mImageFormats;
    bool mImageFormatsKnown = false;
};

class OpenCLHostMemoryPoolManager : public BasePoolManager {
public:
    void SetContext(cl_context inContext) { mContext = inContext; }

    PooledBlock& AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey, u64* outBytes) override;
    void FreeBlock(PooledBlock const& inBlock, AllocationKey const& inKey) override;
    bool IsCompatible(AllocationKey const& inWanted, AllocationKey const& inPooled) override
    {
        return IsHostCompatible(inWanted, inPooled);
    }
    // Blocks the calling thread until the block's release event has completed.
    void WaitBeforeReuse(PooledBlock const& inBlock) override;

protected:
    OpenCLHostMemoryPoolManager() = default;
    ~OpenCLHostMemoryPoolManager() = default;

private:
    cl_context mContext = nullptr;
};

} // namespace KR
