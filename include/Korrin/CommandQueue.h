#pragma once
// The framework-neutral interfaces of queued GPU work: command queues, the argument block of one kernel
// launch, completion events, host buffers made visible to a device, and textures.
//
// Queue, command and buffer-manager operations are called by threads that hold the device's exclusive
// access; the interfaces take no lock of their own. Events may be used from any thread.

#include <Korrin/Device.h>
#include <Korrin/Export.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

#include <boost/shared_ptr.hpp>

#include <string>

namespace KR {

class PerformanceAggregator;
class TextureImpl;

// The kernel handle that the CUDA and OpenCL module managers make, one per lookup. Queues report the
// address of mName to performance aggregators as the kernel's name.
struct KernelObject {
    std::string mName;
    void* mKernel = nullptr;
};

class KR_EXPORT Event {
public:
    virtual ~Event();
    // Whether the marked work has completed; once true, it stays true without asking the framework.
    virtual bool IsComplete() = 0;
    // Waits for inLater, then the milliseconds from this event to it.
    virtual float GetElapsedTime(boost::shared_ptr<Event> const& inLater) = 0;
    virtual void Wait() = 0;
    virtual void* GetPlatformHandle() = 0;
};

using EventPtr = boost::shared_ptr<Event>;

// An event that stands for a later one. The memory pools keep the inner event instead.
class KR_EXPORT FutureEvent : public Event {
public:
    explicit FutureEvent(EventPtr inInner) : mInner(std::move(inInner)) {}
    bool IsComplete() override;
    float GetElapsedTime(EventPtr const& inLater) override;
    void Wait() override;
    void* GetPlatformHandle() override;

    EventPtr mInner;
};

// The arguments of one kernel launch, appended in parameter order.
class KR_EXPORT ComputeCommand {
public:
    virtual ~ComputeCommand();
    virtual i32 SetSharedResource(boost::shared_ptr<void> const& inResource) = 0;
    virtual i32 SetBuffer(void* inBuffer, u64 inOffset) = 0;
    virtual i32 SetArgument(void const* inData, u64 inSize, u64 inAlignment) = 0;
    virtual i32 SetSharedSize(u32 inBytes) = 0;
    virtual i32 CommitArguments();
};

using ComputeCommandPtr = boost::shared_ptr<ComputeCommand>;

class KR_EXPORT CommandQueue {
public:
    virtual ~CommandQueue();
    virtual void* GetPlatformHandle() = 0;
    // An event that completes when all work submitted so far has completed. RecordEvent and Flush return
    // no result: on Direct3D 12, work that they could not submit fails the queue's next launch or copy.
    virtual EventPtr RecordEvent() = 0;
    virtual EventPtr WrapPlatformEvent(void* inNativeEvent) = 0;
    // Work submitted afterwards starts only after the event has completed.
    virtual void WaitForEvent(EventPtr const& inEvent) = 0;
    virtual ComputeCommandPtr GetComputeCommand(void* inKernel, u64 inScalarBytes) = 0;
    virtual i32 LaunchKernel(void* inKernel, i32 inGroupsX, i32 inGroupsY, i32 inLocalX, i32 inLocalY,
                             EventPtr* outEvent) = 0;
    virtual void Flush() = 0;
    virtual i32 CopyHostToDevice(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                                 bool inFlag) = 0;
    virtual i32 CopyDeviceToHost(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                                 bool inKeepInOrder) = 0;
    virtual i32 CopyBufferToTexture(void const* inBuffer, int inOffset, int inPitch,
                                    qelmediatypes::PixelFormat inFormat, void* outTexture, int inWidth, int inHeight,
                                    int inDepth) = 0;
    // Only the Direct3D 12 queue copies; the others report kResult_NotImplemented.
    virtual i32 CopyTextureToBuffer(void const* inTexture, int inOffset, int inPitch,
                                    qelmediatypes::PixelFormat inFormat, void* outBuffer, int inWidth, int inHeight,
                                    int inDepth);
    virtual i32 CopyTextureToTexture(void const* inSource, void* outDestination, int inWidth, int inHeight,
                                     int inDepth);
    virtual void* GetHandleToRenderCommandQueue();
    virtual void Reserved1();
    virtual void Reserved2();
    virtual i32 AddPerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const& inAggregator);
    virtual void RemovePerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const& inAggregator);
};

using CommandQueuePtr = boost::shared_ptr<CommandQueue>;

class KR_EXPORT DeviceBufferManager {
public:
    virtual ~DeviceBufferManager();
    virtual void* RegisterHostMemory(void* inHostMemory, u64 inBytes) = 0;
    virtual i32 UnregisterHostMemory(void* inHandle) = 0;
    // The CPU address of a host-visible buffer, or null (CUDA: always null, the buffer is the address).
    virtual void* MapData(void* inBuffer, u64 inBytes, EventPtr* outEvent, bool inBlocking) = 0;
    virtual i32 UnmapData(void* inBuffer, void* inMapped, EventPtr* outEvent, bool inBlocking) = 0;
    virtual void GetDevicePointer(void** ioPointer);
};

// The framework's texture object behind a Texture.
class KR_EXPORT TextureImpl {
public:
    virtual ~TextureImpl();
    virtual void* GetPlatformHandle() = 0;
};

struct Texture {
    boost::shared_ptr<TextureImpl> mImpl;
    u64 mNativeHandle = 0;
    u32 mOffset = 0;
};

class KR_EXPORT TextureHandler {
public:
    virtual ~TextureHandler();
    virtual u32 GetRowPixelAlignment(DevicePtr const& inDevice, qelmediatypes::PixelFormat const& inFormat) = 0;
    virtual u32 GetBaseAddressAlignment(DevicePtr const& inDevice) = 0;
    virtual void LoadTextureImpl(DevicePtr const& inDevice, Texture& outTexture, char const* inModuleName,
                                 char const* inTextureName, int inAddressMode, int inFilterMode);
    virtual i32 BindImpl(DevicePtr const& inDevice, Texture& ioTexture, void const* inData, int inOffset, int inPitch,
                         int inWidth, int inHeight, int inDepth, qelmediatypes::PixelFormat inFormat, int inChannels,
                         AccessMode inMode) = 0;
};

} // namespace KR
