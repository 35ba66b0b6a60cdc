#include "cuda/CUDAEvent.h"

#include <boost/make_shared.hpp>

#include <thread>

namespace KR {

CUDAEvent::CUDAEvent() { CUDADriverAPI.cuEventCreate(&mEvent, 0); }

CUDAEvent::~CUDAEvent()
{
    if (mEvent)
        CUDADriverAPI.cuEventDestroy(mEvent);
}

bool CUDAEvent::IsComplete()
{
    if (mComplete.load())
        return true;
    // An event whose context has gone with its terminated device marks no work that could still end. Any
    // other failure of the query leaves the event pending: the work may still run.
    CUresult const answer = CUDADriverAPI.cuEventQuery(mEvent);
    if (answer == CUDA_SUCCESS || answer == CUDA_ERROR_INVALID_CONTEXT || answer == CUDA_ERROR_INVALID_HANDLE ||
        answer == CUDA_ERROR_CONTEXT_IS_DESTROYED)
        mComplete.store(true);
    return mComplete.load();
}

float CUDAEvent::GetElapsedTime(EventPtr const& inLater)
{
    float milliseconds = 0.0f;
    if (!inLater)
        return milliseconds;
    inLater->Wait();
    if (auto* const later = dynamic_cast<CUDAEvent*>(inLater.get()))
        CUDADriverAPI.cuEventElapsedTime(&milliseconds, mEvent, later->mEvent);
    return milliseconds;
}

void CUDAEvent::Wait()
{
    if (IsComplete())
        return;
    // A wait that the driver refuses is made by asking until the work has ended.
    if (CUDADriverAPI.cuEventSynchronize(mEvent) != CUDA_SUCCESS)
        while (CUDADriverAPI.cuEventQuery(mEvent) == CUDA_ERROR_NOT_READY)
            std::this_thread::yield();
    mComplete.store(true);
}

void CUDAEvent::Record(CUstream inStream)
{
    mComplete.store(false);
    // An event that the driver did not record (or could not create) marks nothing: the stream's work is
    // waited for instead.
    if (CUDADriverAPI.cuEventRecord(mEvent, inStream) != CUDA_SUCCESS &&
        CUDADriverAPI.cuStreamSynchronize(inStream) == CUDA_SUCCESS)
        mComplete.store(true);
}

CUDAEventPool::CUDAEventPool() : mReturns(boost::make_shared<Returns>()) {}

CUDAEventPool::~CUDAEventPool()
{
    Reclaim();
    {
        qelcore::threads::RecursiveMutex::ScopedLock lock(mReturns->mMutex, "CUDAEventPool::~CUDAEventPool");
        mReturns->mClosed = true;
    }
    while (!mFree.empty()) {
        delete mFree.back();
        mFree.pop_back();
    }
}

EventPtr CUDAEventPool::RecordEvent(CUstream inStream)
{
    Reclaim();
    CUDAEvent* event = nullptr;
    if (mFree.empty()) {
        event = new CUDAEvent;
    } else {
        event = mFree.back();
        mFree.pop_back();
    }
    event->Record(inStream);
    boost::shared_ptr<Returns> const returns = mReturns;
    return EventPtr(event, [returns](Event* inEvent) { Release(returns, static_cast<CUDAEvent*>(inEvent)); });
}

void CUDAEventPool::Release(boost::shared_ptr<Returns> const& inReturns, CUDAEvent* inEvent)
{
    {
        qelcore::threads::RecursiveMutex::ScopedLock lock(inReturns->mMutex, "CUDAEventPool::Release");
        if (!inReturns->mClosed) {
            inReturns->mEvents.push_back(inEvent);
            return;
        }
    }
    delete inEvent;
}

void CUDAEventPool::Reclaim()
{
    std::vector<CUDAEvent*, qelcore::allocator::STLAllocator<CUDAEvent*>> returned;
    {
        qelcore::threads::RecursiveMutex::ScopedLock lock(mReturns->mMutex, "CUDAEventPool::Reclaim");
        returned.swap(mReturns->mEvents);
    }
    for (CUDAEvent* const event : returned) {
        if (mFree.size() < kMaxFreeEvents)
            mFree.push_back(event);
        else
            delete event;
    }
}

} // namespace KR
