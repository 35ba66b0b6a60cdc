#pragma once
// Threads of the host: named recursive mutexes, executors, coalescing delayed queues and gates.

#include <qelcore/Export.h>
#include <qelcore/String.h>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/thread.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qelcore::threads {

// The id of the calling thread; never 0.
QEL_EXPORT std::uint32_t GetCurrentThreadID();

// A recursive mutex whose locks carry a name. The name serves the lock diagnostics only: the owner's
// last lock name is kept while the mutex is held.
class QEL_EXPORT RecursiveMutex {
public:
    explicit RecursiveMutex(char const* inName = nullptr);
    RecursiveMutex(RecursiveMutex const&) = delete;
    RecursiveMutex& operator=(RecursiveMutex const&) = delete;

    void Lock(char const* inLockName);
    void Unlock();

    // BasicLockable, for std::unique_lock and condition variables.
    void lock() { Lock(nullptr); }
    void unlock() { Unlock(); }

    char const* GetName() const { return mName; }
    char const* GetCurrentLockName() const { return mLockName.load(); }

    class ScopedLock {
    public:
        ScopedLock(RecursiveMutex& inMutex, char const* inLockName) : mMutex(inMutex) { mMutex.Lock(inLockName); }
        ~ScopedLock() { mMutex.Unlock(); }
        ScopedLock(ScopedLock const&) = delete;
        ScopedLock& operator=(ScopedLock const&) = delete;

    private:
        RecursiveMutex& mMutex;
    };

private:
    std::recursive_mutex mMutex;
    char const* mName;
    std::atomic<char const*> mLockName{nullptr};
    int mDepth = 0; // the owner's nesting depth; guarded by mMutex
};

// A condition variable that waits with any lockable, the recursive mutex included.
class QEL_EXPORT ConditionVariable {
public:
    void NotifyAll();
    // Waits once; the mutex must be locked exactly once by the caller.
    void Wait(RecursiveMutex& inMutex);

private:
    std::condition_variable_any mCondition;
};

// Runs posted tasks on threads of its own. A task that throws is logged and dropped.
class QEL_EXPORT AsyncExecutor {
public:
    virtual ~AsyncExecutor();
    virtual void Post(boost::function<void()> inTask) = 0;
    // Runs the task after inDelay milliseconds.
    virtual void PostDelayed(boost::function<void()> inTask, std::uint32_t inDelay) = 0;
    // Drops the pending tasks, waits for the running ones and ends the threads; posts made afterwards
    // are dropped. Called on one of the executor's own threads it does not wait for that thread.
    virtual void Stop() = 0;
    virtual bool IsStopped() const = 0;
};

class QEL_EXPORT AsyncThreadedExecutor : public AsyncExecutor {
public:
    virtual UTF8String GetName() const = 0;
    virtual std::uint32_t GetThreadCount() const = 0;
};

// Starts inThreadCount threads (at least one) named inName, cut to the 15 characters a thread name holds;
// each calls inThreadStart before its first task and inThreadEnd after its last. The priority is accepted
// and not applied on this system. Destroying the executor stops it. A thread that cannot be started throws
// boost::thread_resource_error, and the threads already started end with the executor.
QEL_EXPORT boost::shared_ptr<AsyncThreadedExecutor>
CreateAsyncThreadedExecutor(UTF8String const& inName, std::uint32_t inThreadCount, int inThreadPriority,
                            boost::function<void()> const& inThreadStart, boost::function<void()> const& inThreadEnd,
                            boost::thread_attributes const& inAttributes);

// The executors' thread starts made so far in the process, and a failure of the inStart-th start from now
// (0: none), as KORRIN_HOST_FAIL="thread:<n>" sets for the n-th start of the process.
QEL_EXPORT unsigned long CountThreadStarts();
QEL_EXPORT void FailThreadStart(unsigned long inStart);

// The process-wide executors for work that computes (a thread per processor, at least two) and for work
// that waits on files (four threads), made on first use; they live until the process ends. A creation that
// fails throws, and the next call tries again.
QEL_EXPORT boost::shared_ptr<AsyncExecutor> CreateCPUBoundExecutor();
QEL_EXPORT boost::shared_ptr<AsyncExecutor> CreateIOBoundExecutor();

// A coalescing delayed queue: Trigger posts one run of the task after a delay unless a run is already
// pending. The run clears the pending flag before it calls the task, so a trigger during the task
// posts another run. A run posted before the queue was destroyed does nothing.
class QEL_EXPORT QueueOnlyOnce {
public:
    static std::shared_ptr<QueueOnlyOnce> Create(boost::function<void()> const& inTask,
                                                 boost::shared_ptr<AsyncExecutor> const& inExecutor,
                                                 std::uint32_t inMinimumDelay, std::uint32_t inMaximumDelay);
    void Trigger();
    bool IsQueued() const { return mQueued.load() != 0; }

private:
    QueueOnlyOnce() = default;
    void Run();

    boost::function<void()> mTask;
    boost::shared_ptr<AsyncExecutor> mExecutor;
    std::uint32_t mMinimumDelay = 0;
    std::uint32_t mMaximumDelay = 0;
    std::atomic<int> mQueued{0};
    std::weak_ptr<QueueOnlyOnce> mSelf;
};

// A gate that waiters pass only while it is open.
class QEL_EXPORT Gate {
public:
    explicit Gate(bool inOpen = false) : mOpen(inOpen) {}
    void Open();
    void Close();
    void PassThrough();
    // False when the gate stayed closed for inMilliseconds.
    bool PassThrough(std::uint32_t inMilliseconds);

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mOpen;
};

// A gate opened once by its holder; its destructor opens a gate that was never opened.
class QEL_EXPORT OpenOnceGate {
public:
    OpenOnceGate();
    ~OpenOnceGate();
    OpenOnceGate(OpenOnceGate const&) = delete;
    OpenOnceGate& operator=(OpenOnceGate const&) = delete;

    // Waits until the gate is open; returns at once when it is gone.
    void PassThrough();

    boost::shared_ptr<Gate> mGate;
    boost::weak_ptr<Gate> mWeakGate;
};

} // namespace qelcore::threads
