/*
 * Supplies the default behaviour of the queue interfaces, which a backend overrides where it can
 * do more. Optional copies and aggregator registration answer kResult_NotImplemented, optional
 * hooks do nothing, and a FutureEvent forwards to its inner event when it has one.
 */
#include <Korrin/CommandQueue.h>

#include "core/config/Trace.h"

namespace KR {

Event::~Event() = default;

// A future event without its inner event stands for work that is already done.
bool FutureEvent::IsComplete() { return !mInner || mInner->IsComplete(); }

float FutureEvent::GetElapsedTime(EventPtr const& inLater) { return mInner ? mInner->GetElapsedTime(inLater) : 0.0f; }

void FutureEvent::Wait()
{
    if (mInner)
        mInner->Wait();
}

void* FutureEvent::GetPlatformHandle() { return mInner ? mInner->GetPlatformHandle() : nullptr; }

ComputeCommand::~ComputeCommand() = default;

// For commands with nothing left to do once their arguments are set. BindKernelArguments returns
// this result, and a negative one would keep LaunchKernel2D from launching.
i32 ComputeCommand::CommitArguments() { return kResult_Success; }

CommandQueue::~CommandQueue() = default;

// Success here would tell the caller that a buffer was filled that nobody wrote.
i32 CommandQueue::CopyTextureToBuffer(void const*, int, int, qelmediatypes::PixelFormat, void*, int, int, int)
{
    return kResult_NotImplemented;
}

i32 CommandQueue::CopyTextureToTexture(void const*, void*, int, int, int)
{
    KR_ASSERT_AS("false", false, "CopyTextureToTexture not implemented");
    return kResult_NotImplemented;
}

void* CommandQueue::GetHandleToRenderCommandQueue()
{
    KR_ASSERT_AS("false", false, "GetHandleToRenderCommandQueue not implemented");
    return nullptr;
}

void CommandQueue::Reserved1() {}

void CommandQueue::Reserved2() {}

// ScopedQueuePerformanceCapture ignores this result: its aggregator then gets no entries from the
// queue, and only its flushed callback runs, if set.
i32 CommandQueue::AddPerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const&)
{
    return kResult_NotImplemented;
}

void CommandQueue::RemovePerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const&) {}

DeviceBufferManager::~DeviceBufferManager() = default;

// Leaves the pointer unchanged, so the caller keeps the address it passed in.
void DeviceBufferManager::GetDevicePointer(void**) {}

TextureImpl::~TextureImpl() = default;

TextureHandler::~TextureHandler() = default;

void TextureHandler::LoadTextureImpl(DevicePtr const&, Texture&, char const*, char const*, int, int) {}

} // namespace KR
