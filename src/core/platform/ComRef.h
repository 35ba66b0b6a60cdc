#pragma once
// An owned reference to a COM object: released when the owner goes or is reset.

#include <unknwn.h>

#include <utility>

namespace KR {

template <class Interface>
class ComRef {
public:
    ComRef() = default;
    // Takes over the caller's reference.
    explicit ComRef(Interface* inObject) : mObject(inObject) {}
    ComRef(ComRef const& inOther) : mObject(inOther.mObject)
    {
        if (mObject)
            mObject->AddRef();
    }
    ComRef(ComRef&& ioOther) noexcept : mObject(std::exchange(ioOther.mObject, nullptr)) {}
    ComRef& operator=(ComRef inOther) noexcept
    {
        std::swap(mObject, inOther.mObject);
        return *this;
    }
    ~ComRef() { Reset(); }

    // Adds a reference of its own to inObject.
    static ComRef Share(Interface* inObject)
    {
        if (inObject)
            inObject->AddRef();
        return ComRef(inObject);
    }

    void Reset()
    {
        if (mObject)
            mObject->Release();
        mObject = nullptr;
    }
    Interface* Get() const { return mObject; }
    Interface* operator->() const { return mObject; }
    Interface& operator*() const { return *mObject; }
    explicit operator bool() const { return mObject != nullptr; }
    // The place a creation call writes its new reference to; the one held before is released.
    void** Out()
    {
        Reset();
        return reinterpret_cast<void**>(&mObject);
    }
    Interface** OutTyped()
    {
        Reset();
        return &mObject;
    }

    // Another interface of the same object, or an empty reference.
    template <class Other>
    ComRef<Other> Query(IID const& inInterface) const
    {
        ComRef<Other> other;
        if (mObject && FAILED(mObject->QueryInterface(inInterface, other.Out())))
            other.Reset();
        return other;
    }

private:
    Interface* mObject = nullptr;
};

} // namespace KR
