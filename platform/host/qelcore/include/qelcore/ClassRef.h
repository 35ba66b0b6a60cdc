#pragma once
// Counted interfaces and the class factory of the host.

#include <qelcore/Export.h>
#include <qelcore/Result.h>
#include <qelcore/Utility.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace qelcore::classref {

class QEL_EXPORT Unknown {
public:
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    // Fills outInterface with an added reference, or null and kResult_NoInterface.
    virtual Result QueryInterface(utility::Guid const& inInterfaceId, void** outInterface) = 0;

    Unknown* GetUnknown() { return this; }

protected:
    virtual ~Unknown() = default;
};

// A counted reference to an interface I of an object whose base is B.
template <class I, class B = Unknown>
class InterfaceRef {
public:
    InterfaceRef() = default;
    // Adopts a reference that the caller already holds.
    static InterfaceRef Adopt(I* inObject)
    {
        InterfaceRef result;
        result.mObject = inObject;
        return result;
    }
    explicit InterfaceRef(I* inObject) : mObject(inObject) { AddRef(); }
    InterfaceRef(InterfaceRef const& inOther) : mObject(inOther.mObject) { AddRef(); }
    InterfaceRef(InterfaceRef&& inOther) noexcept : mObject(std::exchange(inOther.mObject, nullptr)) {}
    InterfaceRef& operator=(InterfaceRef inOther) noexcept
    {
        std::swap(mObject, inOther.mObject);
        return *this;
    }
    ~InterfaceRef() { Reset(); }

    void Reset()
    {
        if (mObject)
            static_cast<B*>(std::exchange(mObject, nullptr))->Release();
    }
    I* Get() const { return mObject; }
    I* operator->() const { return mObject; }
    explicit operator bool() const { return mObject != nullptr; }

private:
    void AddRef()
    {
        if (mObject)
            static_cast<B*>(mObject)->AddRef();
    }

    I* mObject = nullptr;
};

using UnknownRef = InterfaceRef<Unknown, Unknown>;

class QEL_EXPORT ClassFactory {
public:
    using Creator = std::function<Unknown*()>; // returns an object holding one reference

    static void RegisterClass(utility::Guid const& inClassId, Creator inCreator);
    static void UnregisterClass(utility::Guid const& inClassId);
    // kResult_ClassNotRegistered when nobody registered the class.
    static Result CreateInstanceRef(utility::Guid const& inClassId, UnknownRef& outInstance);
};

} // namespace qelcore::classref

namespace qelcore::utility {

// A thread-safe counted base for host objects that implement Unknown.
template <class Interface>
class RefCountedObject : public Interface {
public:
    std::uint32_t AddRef() override { return ++mCount; }
    std::uint32_t Release() override
    {
        std::uint32_t const count = --mCount;
        if (count == 0)
            delete this;
        return count;
    }

private:
    std::atomic<std::uint32_t> mCount{1};
};

} // namespace qelcore::utility
