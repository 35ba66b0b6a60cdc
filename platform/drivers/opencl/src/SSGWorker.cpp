#include "SSGWorker.h"

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace KorrinOpenCLLayer {
namespace {

using HostCopy = std::shared_ptr<std::vector<unsigned char>>;

// One thread, started before the first task; never stopped, so that no exit waits for a transfer.
class Worker {
public:
    // False while the thread cannot start (the failing call of the entry point "thread" included).
    bool Start()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mThread.joinable())
            return true;
        if (Failing("thread"))
            return false;
        try {
            mThread = std::thread([this] { Run(); });
        } catch (std::system_error const&) {
            return false;
        }
        return true;
    }

    // Runs the task later on the thread, or at once on the caller's when there is no memory to queue it.
    void Post(std::function<void()> inTask)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            try {
                mTasks.push_back(inTask);
                ++mPending;
                mCondition.notify_one();
                return;
            } catch (std::bad_alloc const&) {
            }
        }
        inTask();
    }

    std::size_t Pending()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mPending;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            mCondition.wait(lock, [this] { return !mTasks.empty(); });
            std::function<void()> const task = std::move(mTasks.front());
            mTasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
            --mPending;
        }
    }

    std::mutex mMutex; // guards mTasks and mPending
    std::condition_variable mCondition;
    std::deque<std::function<void()>> mTasks;
    std::size_t mPending = 0; // queued or running
    std::thread mThread;
};

Worker& GetWorker()
{
    static Worker* sWorker = new Worker;
    return *sWorker;
}

struct LeakReport {
    ~LeakReport()
    {
        if (std::size_t const pending = GetWorker().Pending())
            Report("leak: " + std::to_string(pending) + " SSG transfers still under way at exit");
    }
} sLeakReport;

bool ReadWhole(int inDescriptor, unsigned char* outData, size_t inBytes, size_t inOffset)
{
    for (size_t done = 0; done < inBytes;) {
        ssize_t const read = pread(inDescriptor, outData + done, inBytes - done, static_cast<off_t>(inOffset + done));
        if (read <= 0)
            return false;
        done += static_cast<size_t>(read);
    }
    return true;
}

bool WriteWhole(int inDescriptor, unsigned char const* inData, size_t inBytes, size_t inOffset)
{
    for (size_t done = 0; done < inBytes;) {
        ssize_t const written =
            pwrite(inDescriptor, inData + done, inBytes - done, static_cast<off_t>(inOffset + done));
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

cl_int ExecutionStatus(cl_event inEvent)
{
    cl_int status = CL_OUT_OF_RESOURCES;
    Real().clGetEventInfo(inEvent, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof(status), &status, nullptr);
    return status;
}

// The thread and the host copy of a transfer, or null when either cannot be had.
HostCopy Prepare(Transfer const& inTransfer)
{
    if (!GetWorker().Start())
        return nullptr;
    try {
        return std::make_shared<std::vector<unsigned char>>(inTransfer.mBytes);
    } catch (std::bad_alloc const&) {
        return nullptr;
    }
}

void CL_CALLBACK FreeHostCopy(cl_event, cl_int, void* inCopy) { delete static_cast<HostCopy*>(inCopy); }

// The host copy stays until the runtime is done with it.
void KeepUntilComplete(Transfer const& inTransfer, cl_event inEvent, HostCopy const& inCopy)
{
    auto* const kept = new HostCopy(inCopy);
    if (Real().clSetEventCallback(inEvent, CL_COMPLETE, &FreeHostCopy, kept) == CL_SUCCESS)
        return;
    Real().clFlush(inTransfer.mQueue);
    Real().clWaitForEvents(1, &inEvent);
    delete kept;
}

// A blocking transfer returns once done, and fails when its command failed.
cl_int Finish(Transfer const& inTransfer, cl_event inDone)
{
    cl_int result = CL_SUCCESS;
    if (inTransfer.mBlocking) {
        Real().clFlush(inTransfer.mQueue);
        Real().clWaitForEvents(1, &inDone);
        result = ExecutionStatus(inDone) == CL_COMPLETE ? CL_SUCCESS : CL_OUT_OF_RESOURCES;
    }
    if (inTransfer.mEvent)
        *inTransfer.mEvent = inDone;
    else
        Real().clReleaseEvent(inDone);
    return result;
}

} // namespace

// The buffer write waits for a gate that the worker opens once the file has been read.
cl_int EnqueueFileToBuffer(Transfer const& inTransfer, std::function<void()> inFinished)
{
    HostCopy const copy = Prepare(inTransfer);
    if (!copy)
        return inFinished(), CL_OUT_OF_HOST_MEMORY;
    cl_int error = CL_SUCCESS;
    cl_event const gate = Real().clCreateUserEvent(inTransfer.mContext, &error);
    if (!gate)
        return inFinished(), error;
    std::vector<cl_event> waits(inTransfer.mWaitList, inTransfer.mWaitList + inTransfer.mWaitCount);
    waits.push_back(gate);
    cl_event done = nullptr;
    error = Real().clEnqueueWriteBuffer(inTransfer.mQueue, inTransfer.mBuffer, CL_FALSE, inTransfer.mBufferOffset,
                                        inTransfer.mBytes, copy->data(), static_cast<cl_uint>(waits.size()),
                                        waits.data(), &done);
    if (error != CL_SUCCESS) {
        Real().clSetUserEventStatus(gate, CL_COMPLETE);
        Real().clReleaseEvent(gate);
        return inFinished(), error;
    }
    GetWorker().Post([inTransfer, copy, gate, inFinished] {
        bool const read = ReadWhole(inTransfer.mDescriptor, copy->data(), inTransfer.mBytes, inTransfer.mFileOffset);
        inFinished();
        Real().clSetUserEventStatus(gate, read ? CL_COMPLETE : CL_OUT_OF_RESOURCES);
        Real().clReleaseEvent(gate);
    });
    KeepUntilComplete(inTransfer, done, copy);
    return Finish(inTransfer, done);
}

// The worker writes the file once the buffer has been read; a marker waiting for its gate is the command.
cl_int EnqueueBufferToFile(Transfer const& inTransfer, std::function<void()> inFinished)
{
    HostCopy const copy = Prepare(inTransfer);
    if (!copy)
        return inFinished(), CL_OUT_OF_HOST_MEMORY;
    cl_event read = nullptr;
    cl_int error =
        Real().clEnqueueReadBuffer(inTransfer.mQueue, inTransfer.mBuffer, CL_FALSE, inTransfer.mBufferOffset,
                                   inTransfer.mBytes, copy->data(), inTransfer.mWaitCount, inTransfer.mWaitList, &read);
    if (error != CL_SUCCESS)
        return inFinished(), error;
    cl_event const gate = Real().clCreateUserEvent(inTransfer.mContext, &error);
    cl_event done = nullptr;
    if (gate)
        error = Real().clEnqueueMarkerWithWaitList(inTransfer.mQueue, 1, &gate, &done);
    Real().clFlush(inTransfer.mQueue); // the worker waits for the read, so it must start without the caller's flush
    if (error != CL_SUCCESS) {
        if (gate) {
            Real().clSetUserEventStatus(gate, CL_COMPLETE);
            Real().clReleaseEvent(gate);
        }
        Real().clWaitForEvents(1, &read);
        Real().clReleaseEvent(read);
        return inFinished(), error;
    }
    GetWorker().Post([inTransfer, copy, read, gate, inFinished] {
        Real().clWaitForEvents(1, &read);
        bool const written =
            ExecutionStatus(read) == CL_COMPLETE &&
            WriteWhole(inTransfer.mDescriptor, copy->data(), inTransfer.mBytes, inTransfer.mFileOffset);
        inFinished();
        Real().clReleaseEvent(read);
        Real().clSetUserEventStatus(gate, written ? CL_COMPLETE : CL_OUT_OF_RESOURCES);
        Real().clReleaseEvent(gate);
    });
    return Finish(inTransfer, done);
}

} // namespace KorrinOpenCLLayer
