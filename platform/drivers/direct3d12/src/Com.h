#pragma once
// COM objects of the driver: a reference count, the interfaces of the class, a name for messages.
#include "Driver.h"

#include <atomic>
#include <initializer_list>
#include <string>
#include <vector>

namespace KorrinD3D12 {

// Interface is the most derived interface of the object; inInterfaces lists the IIDs it answers
// besides IUnknown.
template <class Interface>
class Object : public Interface, public LiveObject {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (!ppvObject)
            return E_POINTER;
        *ppvObject = nullptr;
        if (riid == IID_IUnknown) {
            AddRef();
            *ppvObject = static_cast<Interface*>(this);
            return S_OK;
        }
        for (IID const& iid : mInterfaces) {
            if (iid == riid) {
                AddRef();
                *ppvObject = static_cast<Interface*>(this);
                return S_OK;
            }
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++this->mReferences; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG count = this->mReferences.load();
        do {
            if (count == 0) {
                Report("IUnknown::Release: " + Describe() + " holds no reference");
                return 0;
            }
        } while (!this->mReferences.compare_exchange_weak(count, count - 1));
        if (count == 1) {
            OnFinalRelease();
            delete this;
        }
        return count - 1;
    }

protected:
    Object(char const* inKind, std::initializer_list<IID> inInterfaces) : LiveObject(inKind), mInterfaces(inInterfaces)
    {
    }
    // Runs before the object goes, while it is still whole.
    virtual void OnFinalRelease() {}

private:
    std::vector<IID> mInterfaces;
};

// An object that a device made: it keeps the device alive and has a name.
template <class Interface>
class DeviceChild : public Object<Interface> {
public:
    HRESULT STDMETHODCALLTYPE SetName(LPCWSTR Name) override
    {
        this->Rename(Narrow(Name));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** ppvDevice) override
    {
        return mDevice->QueryInterface(riid, ppvDevice);
    }
    ID3D12Device* Device() const { return mDevice; }

protected:
    DeviceChild(ID3D12Device* inDevice, char const* inKind, std::initializer_list<IID> inInterfaces)
        : Object<Interface>(inKind, inInterfaces), mDevice(inDevice)
    {
        mDevice->AddRef();
    }
    ~DeviceChild() override { mDevice->Release(); }

private:
    ID3D12Device* mDevice;
};

// Hands out a new object through the interface riid; the creator's reference goes either way.
template <class T>
HRESULT HandOut(T* inObject, REFIID riid, void** outObject)
{
    if (!inObject)
        return E_OUTOFMEMORY;
    HRESULT const result = inObject->QueryInterface(riid, outObject);
    inObject->Release();
    return result;
}

} // namespace KorrinD3D12
