// Streams, events and stream callbacks.
#include "Contexts.h"

using namespace KorrinCuda;

namespace {

class Event : public Object {
public:
    explicit Event(unsigned inFlags) : mFlags{inFlags} {}
    std::string Describe() const override { return "event (flags " + std::to_string(mFlags) + ")"; }
    bool Times() const { return (mFlags & CU_EVENT_DISABLE_TIMING) == 0; }

    void Record(MarkerPtr inMarker)
    {
        std::lock_guard lock(mMutex);
        mMarker = std::move(inMarker);
    }

    // Null until the event is first recorded.
    MarkerPtr Recorded() const
    {
        std::lock_guard lock(mMutex);
        return mMarker;
    }

private:
    unsigned const mFlags;
    mutable std::mutex mMutex; // guards the marker
    MarkerPtr mMarker;
};

using EventPtr = std::shared_ptr<Event>;

} // namespace

KORRIN_CUDA_API CUresult cuStreamCreate(CUstream* outStream, unsigned inFlags)
{
    return Call("cuStreamCreate", [&] {
        ContextPtr context;
        if (CUresult result = CurrentContext(context))
            return result;
        if (outStream == nullptr || (inFlags & ~unsigned(CU_STREAM_NON_BLOCKING)) != 0)
            return CUDA_ERROR_INVALID_VALUE;
        auto stream = std::make_shared<Stream>(context->Handle(), inFlags, false);
        uintptr_t handle = Driver::Get().Add(stream);
        stream->SetHandle(handle);
        *outStream = ToHandle<CUstream>(handle);
        return CUDA_SUCCESS;
    });
}

// The stream's queued work still runs; the call returns once it has.
KORRIN_CUDA_API CUresult cuStreamDestroy_v2(CUstream inStream)
{
    return Call("cuStreamDestroy", [&] {
        if (Find<Stream>(inStream) == nullptr)
            return CUDA_ERROR_INVALID_HANDLE;
        Driver::Get().Remove(reinterpret_cast<uintptr_t>(inStream));
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuStreamDestroy(CUstream inStream) { return cuStreamDestroy_v2(inStream); }

KORRIN_CUDA_API CUresult cuStreamSynchronize(CUstream inStream)
{
    return Call("cuStreamSynchronize", [&] {
        StreamPtr stream;
        if (CUresult result = ResolveStream(inStream, stream))
            return result;
        if (stream->IsNull())
            if (ContextPtr context = Find<Context>(ToHandle<CUcontext>(stream->mContext)))
                return context->Synchronize();
        return stream->Synchronize();
    });
}

KORRIN_CUDA_API CUresult cuStreamQuery(CUstream inStream)
{
    return Call("cuStreamQuery", [&] {
        StreamPtr stream;
        if (CUresult result = ResolveStream(inStream, stream))
            return result;
        return stream->Query();
    });
}

KORRIN_CUDA_API CUresult cuStreamAddCallback(CUstream inStream, CUstreamCallback inCallback, void* inUserData,
                                             unsigned inFlags)
{
    return Call("cuStreamAddCallback", [&] {
        StreamPtr stream;
        if (CUresult result = ResolveStream(inStream, stream))
            return result;
        if (inCallback == nullptr || inFlags != 0)
            return CUDA_ERROR_INVALID_VALUE;
        StartCallbackThread(); // before the callback is queued, so that a callback queued is one that runs
        Enqueue(
            stream,
            [inStream, inCallback, inUserData](CUresult inStatus) {
                RunOnCallbackThread([=] { inCallback(inStream, inStatus, inUserData); });
                return CUDA_SUCCESS;
            },
            true);
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuEventCreate(CUevent* outEvent, unsigned inFlags)
{
    return Call("cuEventCreate", [&] {
        ContextPtr context;
        if (CUresult result = CurrentContext(context))
            return result;
        unsigned const known = CU_EVENT_BLOCKING_SYNC | CU_EVENT_DISABLE_TIMING;
        if (outEvent == nullptr || (inFlags & ~known) != 0)
            return CUDA_ERROR_INVALID_VALUE;
        auto event = std::make_shared<Event>(inFlags);
        event->mContext = context->Handle();
        *outEvent = ToHandle<CUevent>(Driver::Get().Add(event));
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuEventDestroy_v2(CUevent inEvent)
{
    return Call("cuEventDestroy", [&] {
        if (Find<Event>(inEvent) == nullptr)
            return CUDA_ERROR_INVALID_HANDLE;
        Driver::Get().Remove(reinterpret_cast<uintptr_t>(inEvent));
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuEventDestroy(CUevent inEvent) { return cuEventDestroy_v2(inEvent); }

KORRIN_CUDA_API CUresult cuEventRecord(CUevent inEvent, CUstream inStream)
{
    return Call("cuEventRecord", [&] {
        EventPtr event = Find<Event>(inEvent);
        if (event == nullptr)
            return CUDA_ERROR_INVALID_HANDLE;
        StreamPtr stream;
        if (CUresult result = ResolveStream(inStream, stream))
            return result;
        if (stream->mContext != event->mContext)
            return RefuseOtherContext("cuEventRecord", "event " + Hex(uintptr_t(inEvent)), event->mContext,
                                      "the stream's context", stream->mContext);
        event->Record(Enqueue(stream, [](CUresult) { return CUDA_SUCCESS; }));
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuEventQuery(CUevent inEvent)
{
    return Call("cuEventQuery", [&] {
        EventPtr event = Find<Event>(inEvent);
        if (event == nullptr)
            return CUDA_ERROR_INVALID_HANDLE;
        MarkerPtr marker = event->Recorded();
        if (marker == nullptr)
            return CUDA_SUCCESS;
        return marker->IsDone() ? marker->Status() : CUDA_ERROR_NOT_READY;
    });
}

KORRIN_CUDA_API CUresult cuEventSynchronize(CUevent inEvent)
{
    return Call("cuEventSynchronize", [&] {
        EventPtr event = Find<Event>(inEvent);
        if (event == nullptr)
            return CUDA_ERROR_INVALID_HANDLE;
        MarkerPtr marker = event->Recorded();
        return marker == nullptr ? CUDA_SUCCESS : marker->Wait();
    });
}

// Events of two contexts have no common clock. Querying, waiting for and waiting on an event work from any
// context, as they do on the device.
KORRIN_CUDA_API CUresult cuEventElapsedTime(float* outMilliseconds, CUevent inStart, CUevent inEnd)
{
    return Call("cuEventElapsedTime", [&] {
        EventPtr start = Find<Event>(inStart), end = Find<Event>(inEnd);
        if (start == nullptr || end == nullptr)
            return CUDA_ERROR_INVALID_HANDLE;
        if (start->mContext != end->mContext)
            return RefuseOtherContext("cuEventElapsedTime", "the end event " + Hex(uintptr_t(inEnd)), end->mContext,
                                      "the start event's context", start->mContext);
        if (outMilliseconds == nullptr)
            return CUDA_ERROR_INVALID_VALUE;
        MarkerPtr first = start->Recorded(), last = end->Recorded();
        if (!start->Times() || !end->Times() || first == nullptr || last == nullptr)
            return CUDA_ERROR_INVALID_HANDLE;
        if (!first->IsDone() || !last->IsDone())
            return CUDA_ERROR_NOT_READY;
        *outMilliseconds = std::chrono::duration<float, std::milli>(last->Time() - first->Time()).count();
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuStreamWaitEvent(CUstream inStream, CUevent inEvent, unsigned inFlags)
{
    return Call("cuStreamWaitEvent", [&] {
        StreamPtr stream;
        if (CUresult result = ResolveStream(inStream, stream))
            return result;
        EventPtr event = Find<Event>(inEvent);
        if (event == nullptr)
            return CUDA_ERROR_INVALID_HANDLE;
        if (inFlags != 0)
            return CUDA_ERROR_INVALID_VALUE;
        if (MarkerPtr marker = event->Recorded(); marker != nullptr && !marker->IsDone())
            Enqueue(
                stream, [marker](CUresult) { return marker->Wait(), CUDA_SUCCESS; }, true);
        return CUDA_SUCCESS;
    });
}
