#include <qelcore/Allocator.h>
#include <qelcore/Threads.h>

#include <boost/make_shared.hpp>

#include <chrono>

namespace qelcore::threads {

void Gate::Open()
{
    std::lock_guard lock(mMutex);
    mOpen = true;
    mCondition.notify_all();
}

void Gate::Close()
{
    std::lock_guard lock(mMutex);
    mOpen = false;
}

void Gate::PassThrough()
{
    std::unique_lock lock(mMutex);
    mCondition.wait(lock, [this] { return mOpen; });
}

bool Gate::PassThrough(std::uint32_t inMilliseconds)
{
    std::unique_lock lock(mMutex);
    return mCondition.wait_for(lock, std::chrono::milliseconds(inMilliseconds), [this] { return mOpen; });
}

OpenOnceGate::OpenOnceGate()
    : mGate(boost::allocate_shared<Gate>(allocator::STLAllocator<Gate>(), false)), mWeakGate(mGate)
{
}

OpenOnceGate::~OpenOnceGate()
{
    if (boost::shared_ptr<Gate> gate = std::move(mGate))
        gate->Open();
}

void OpenOnceGate::PassThrough()
{
    if (boost::shared_ptr<Gate> gate = mWeakGate.lock())
        gate->PassThrough();
}

} // namespace qelcore::threads
