/*
 * Keeps typed attributes in a map from GUID to variant and offers them through the COM getters and
 * setters. The typed calls funnel into one private Get and one private Set, which take the mutex,
 * so public methods that use them must not hold it themselves: std::mutex is not recursive.
 * Reading demands exactly the type that was written. Getters receive a copy of the value, so work
 * on blobs and interfaces happens after the lock is released.
 */
#pragma once
// The attribute store that every Media Foundation object of this system carries: GUIDs to typed values,
// behind a lock of its own. An interface value holds one reference.

#include "ComObjects.h"

#include <mfobjects.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

namespace WindowsStandIn {

// Orders GUIDs by their raw bytes. This is not their numeric order on a little-endian machine, but
// the map needs only a consistent order in which equal GUIDs compare equal.
struct GuidLess {
    bool operator()(GUID const& inFirst, GUID const& inSecond) const
    {
        return std::memcmp(&inFirst, &inSecond, sizeof(GUID)) < 0;
    }
};

// Deleter for the shared_ptr in a Value. Copies of that shared_ptr share a single COM reference,
// which is released once, when the last copy goes.
struct ReleaseUnknown {
    void operator()(IUnknown* inObject) const { inObject->Release(); }
};

// A value of the store; an interface value holds one reference.
using Value = std::variant<UINT32, UINT64, GUID, std::vector<UINT8>, std::shared_ptr<IUnknown>>;

// The attribute store that every Media Foundation object of this system carries.
template <class Interface>
class AttributeStore : public ComObject<Interface> {
public:
    HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID guidKey, UINT32* punValue) override
    {
        return Get<UINT32>(guidKey, punValue);
    }
    HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID guidKey, UINT64* punValue) override
    {
        return Get<UINT64>(guidKey, punValue);
    }
    HRESULT STDMETHODCALLTYPE GetGUID(REFGUID guidKey, GUID* pguidValue) override
    {
        return Get<GUID>(guidKey, pguidValue);
    }
    HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID guidKey, UINT32* pcbBlobSize) override
    {
        std::vector<UINT8> blob;
        HRESULT const hr = Get<std::vector<UINT8>>(guidKey, &blob);
        if (SUCCEEDED(hr) && pcbBlobSize)
            *pcbBlobSize = static_cast<UINT32>(blob.size());
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetBlob(REFGUID guidKey, UINT8* pBuf, UINT32 cbBufSize, UINT32* pcbBlobSize) override
    {
        if (!pBuf)
            return E_POINTER;
        // The blob is copied out first, so the size check and the copy to the caller work on one
        // consistent value even if another thread replaces the attribute meanwhile.
        std::vector<UINT8> blob;
        HRESULT const hr = Get<std::vector<UINT8>>(guidKey, &blob);
        if (FAILED(hr))
            return hr;
        // A short buffer is refused whole: with a 16-byte blob and cbBufSize 8, neither pBuf nor
        // pcbBlobSize is written.
        if (blob.size() > cbBufSize)
            return MF_E_BUFFERTOOSMALL;
        std::memcpy(pBuf, blob.data(), blob.size());
        if (pcbBlobSize)
            *pcbBlobSize = static_cast<UINT32>(blob.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID guidKey, REFIID riid, LPVOID* ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // This copy keeps the object alive during QueryInterface, which runs outside the lock,
        // even if the attribute is deleted at that moment. The caller's reference comes from
        // QueryInterface.
        std::shared_ptr<IUnknown> object;
        HRESULT const hr = Get<std::shared_ptr<IUnknown>>(guidKey, &object);
        return FAILED(hr) ? hr : object->QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID guidKey) override
    {
        std::lock_guard lock(mMutex);
        // Erasing a key that is not there is no error, so the result is S_OK either way.
        mValues.erase(guidKey);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DeleteAllItems() override
    {
        std::lock_guard lock(mMutex);
        mValues.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID guidKey, UINT32 unValue) override { return Set(guidKey, unValue); }
    HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID guidKey, UINT64 unValue) override { return Set(guidKey, unValue); }
    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guidKey, REFGUID guidValue) override { return Set(guidKey, guidValue); }
    HRESULT STDMETHODCALLTYPE SetBlob(REFGUID guidKey, UINT8 const* pBuf, UINT32 cbBufSize) override
    {
        // A null buffer is accepted with size 0 and stores an empty blob, which still counts as a
        // present attribute.
        if (!pBuf && cbBufSize)
            return E_POINTER;
        return Set(guidKey, std::vector<UINT8>(pBuf, pBuf + cbBufSize));
    }
    HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID guidKey, IUnknown* pUnknown) override
    {
        if (!pUnknown)
            return E_POINTER;
        // Takes the reference that ReleaseUnknown gives back later. It must come before the
        // shared_ptr exists, since from then on the deleter is due to run.
        pUnknown->AddRef();
        return Set(guidKey, std::shared_ptr<IUnknown>(pUnknown, ReleaseUnknown{}));
    }
    HRESULT STDMETHODCALLTYPE GetCount(UINT32* pcItems) override
    {
        if (!pcItems)
            return E_POINTER;
        std::lock_guard lock(mMutex);
        *pcItems = static_cast<UINT32>(mValues.size());
        return S_OK;
    }

protected:
    AttributeStore(char const* inKind, std::initializer_list<IID const*> inInterfaces)
        : ComObject<Interface>(inKind, inInterfaces)
    {
    }

private:
    template <class T>
    HRESULT Get(REFGUID inKey, T* outValue)
    {
        if (!outValue)
            return E_POINTER;
        std::lock_guard lock(mMutex);
        auto const value = mValues.find(inKey);
        if (value == mValues.end())
            return MF_E_ATTRIBUTENOTFOUND;
        // No conversion between types: a value stored by SetUINT32 and read by GetUINT64 gives
        // MF_E_INVALIDTYPE. On either failure outValue stays as it was.
        if (!std::holds_alternative<T>(value->second))
            return MF_E_INVALIDTYPE;
        *outValue = std::get<T>(value->second);
        return S_OK;
    }
    HRESULT Set(REFGUID inKey, Value inValue)
    {
        std::lock_guard lock(mMutex);
        // Replaces an earlier value of the key whatever its type, so a UINT32 may become a blob.
        mValues[inKey] = std::move(inValue);
        return S_OK;
    }

    std::mutex mMutex; // guards mValues
    std::map<GUID, Value, GuidLess> mValues;
};

} // namespace WindowsStandIn
