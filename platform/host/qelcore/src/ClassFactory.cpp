/*
 * Keeps a process-wide map from class id to creator function and makes instances through it. A
 * class must be registered before it can be created, and the map is never destroyed, so it stays
 * usable during static destruction.
 */
#include <qelcore/ClassRef.h>

#include <map>
#include <mutex>

namespace qelcore::classref {
namespace {

struct Classes {
    std::mutex mMutex; // guards mCreators
    std::map<utility::Guid, ClassFactory::Creator> mCreators;
};

Classes& GetClasses()
{
    static Classes* const sClasses = new Classes;
    return *sClasses;
}

} // namespace

void ClassFactory::RegisterClass(utility::Guid const& inClassId, Creator inCreator)
{
    std::lock_guard lock(GetClasses().mMutex);
    // A second registration of the same id replaces the first creator.
    GetClasses().mCreators.insert_or_assign(inClassId, std::move(inCreator));
}

void ClassFactory::UnregisterClass(utility::Guid const& inClassId)
{
    std::lock_guard lock(GetClasses().mMutex);
    GetClasses().mCreators.erase(inClassId);
}

Result ClassFactory::CreateInstanceRef(utility::Guid const& inClassId, UnknownRef& outInstance)
{
    // The creator is copied so that it runs without the lock and may use the factory itself.
    Creator creator;
    {
        std::lock_guard lock(GetClasses().mMutex);
        auto const found = GetClasses().mCreators.find(inClassId);
        if (found != GetClasses().mCreators.end())
            creator = found->second;
    }
    // Cleared before the lookup is judged, so a failed call never leaves the caller's old instance
    // in place.
    outInstance.Reset();
    if (!creator)
        return kResult_ClassNotRegistered;
    outInstance = UnknownRef::Adopt(creator());
    return outInstance ? kResult_Success : kResult_Failed;
}

} // namespace qelcore::classref
