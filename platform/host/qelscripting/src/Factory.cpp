#include <qelscripting/Factory.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace qelscripting::factory {
namespace {

struct Registered {
    boost::intrusive_ptr<ScriptObjectDefinitionInitiatorBase> mInitiator;
    bool mDefined = false;
};

struct Registrations {
    std::mutex mMutex; // guards mRegistered
    std::vector<Registered> mRegistered;
};

Registrations& GetRegistrations()
{
    static Registrations* const sRegistrations = new Registrations;
    return *sRegistrations;
}

// The next initiator to run, marked as run; null when none is left.
boost::intrusive_ptr<ScriptObjectDefinitionInitiatorBase> TakeNextUndefined()
{
    Registrations& registrations = GetRegistrations();
    std::lock_guard lock(registrations.mMutex);
    for (Registered& registered : registrations.mRegistered)
        if (!registered.mDefined) {
            registered.mDefined = true;
            return registered.mInitiator;
        }
    return {};
}

} // namespace

ScriptObjectDefinitionInitiatorBase::~ScriptObjectDefinitionInitiatorBase() = default;

ScriptObjectDefinitionRegistrar::ScriptObjectDefinitionRegistrar(
    boost::intrusive_ptr<ScriptObjectDefinitionInitiatorBase> inInitiator)
    : mInitiator(std::move(inInitiator))
{
    if (!mInitiator)
        return;
    Registrations& registrations = GetRegistrations();
    std::lock_guard lock(registrations.mMutex);
    registrations.mRegistered.push_back({mInitiator});
}

ScriptObjectDefinitionRegistrar::~ScriptObjectDefinitionRegistrar()
{
    Registrations& registrations = GetRegistrations();
    std::lock_guard lock(registrations.mMutex);
    std::erase_if(registrations.mRegistered,
                  [this](Registered const& inRegistered) { return inRegistered.mInitiator == mInitiator; });
}

std::size_t DefineRegisteredObjects()
{
    std::size_t count = 0;
    // The lock is not held while a definition runs: a definition may register further classes.
    while (auto const initiator = TakeNextUndefined()) {
        if (std::function<void()> const define = initiator->GetDefinitionFunction())
            define();
        ++count;
    }
    return count;
}

} // namespace qelscripting::factory
