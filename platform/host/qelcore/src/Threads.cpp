#include <qelcore/Threads.h>

#include <sys/syscall.h>
#include <unistd.h>

namespace qelcore::threads {
namespace {

// Relocks with the name that the waiter held, so that the lock diagnostics survive the wait.
class NamedRelock {
public:
    NamedRelock(RecursiveMutex& inMutex, char const* inLockName) : mMutex(inMutex), mLockName(inLockName) {}
    void lock() { mMutex.Lock(mLockName); }
    void unlock() { mMutex.Unlock(); }

private:
    RecursiveMutex& mMutex;
    char const* mLockName;
};

} // namespace

std::uint32_t GetCurrentThreadID()
{
    thread_local std::uint32_t const sId = static_cast<std::uint32_t>(::syscall(SYS_gettid));
    return sId;
}

RecursiveMutex::RecursiveMutex(char const* inName) : mName(inName) {}

void RecursiveMutex::Lock(char const* inLockName)
{
    mMutex.lock();
    if (mDepth++ == 0 || inLockName)
        mLockName.store(inLockName);
}

void RecursiveMutex::Unlock()
{
    if (--mDepth == 0)
        mLockName.store(nullptr);
    mMutex.unlock();
}

void ConditionVariable::NotifyAll() { mCondition.notify_all(); }

void ConditionVariable::Wait(RecursiveMutex& inMutex)
{
    NamedRelock relock(inMutex, inMutex.GetCurrentLockName());
    mCondition.wait(relock);
}

AsyncExecutor::~AsyncExecutor() = default;

} // namespace qelcore::threads
