#pragma once
// The COM objects of this system: each counts its references, is listed with the process's objects
// while it lives, and answers QueryInterface for the interfaces of its class only.

#include "Objects.h"

#include <unknwn.h>

#include <atomic>
#include <initializer_list>
#include <vector>

namespace WindowsStandIn {

// The kinds of object, as the leak report and GetLiveObjects name them.
inline constexpr char kDXGIFactory[] = "DXGI factory";
inline constexpr char kDXGIAdapter[] = "DXGI adapter";
inline constexpr char kD3D11Device[] = "Direct3D 11 device";
inline constexpr char kD3D11DeviceContext[] = "Direct3D 11 device context";
inline constexpr char kD3D11Texture2D[] = "Direct3D 11 texture";

class ComObjectBase {
public:
    ComObjectBase(ComObjectBase const&) = delete;
    ComObjectBase& operator=(ComObjectBase const&) = delete;

    ULONG References() const { return mReferences.load(); }
    char const* Kind() const { return mKind; }

protected:
    // Listed as inIdentity (its IUnknown) of kind inKind (a literal), with one reference: the creator's.
    ComObjectBase(IUnknown const* inIdentity, char const* inKind);
    virtual ~ComObjectBase();

    ULONG AddReference() { return ++mReferences; }
    // Destroys the object with its last reference; a release of an object without references is reported.
    ULONG ReleaseReference();

private:
    IUnknown const* mIdentity;
    char const* mKind;
    std::atomic<ULONG> mReferences{1};
};

// Interface is the most derived interface of the object, whose IID comes first in inInterfaces.
template <class Interface>
class ComObject : public Interface, public ComObjectBase {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (!ppvObject)
            return E_POINTER;
        *ppvObject = nullptr;
        for (IID const* const iid : mInterfaces) {
            if (*iid == riid) {
                AddReference();
                *ppvObject = static_cast<Interface*>(this);
                return S_OK;
            }
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

protected:
    ComObject(char const* inKind, std::initializer_list<IID const*> inInterfaces)
        : ComObjectBase(static_cast<Interface*>(this), inKind), mInterfaces(inInterfaces)
    {
        mInterfaces.push_back(&IID_IUnknown);
    }

private:
    std::vector<IID const*> mInterfaces;
};

// The live object of kind inKind whose interface inObject is; null for anything else.
ComObjectBase* FindComObject(void const* inObject, char const* inKind);

} // namespace WindowsStandIn
