#pragma once
// The objects that Media Foundation passes around: attribute stores, media types, samples, buffers and
// the DXGI device manager.
//
// An attribute store maps GUIDs to typed values; reading a key of another type fails with
// MF_E_INVALIDTYPE, a missing key with MF_E_ATTRIBUTENOTFOUND. Slots the library does not call are
// placeholders that answer E_NOTIMPL.

#include <basetsd.h>
#include <mferror.h>
#include <unknwn.h>
#include <windows.h>

extern "C" {
DXAPI extern IID const IID_IMFAttributes;
DXAPI extern IID const IID_IMFMediaType;
DXAPI extern IID const IID_IMFSample;
DXAPI extern IID const IID_IMFMediaBuffer;
DXAPI extern IID const IID_IMFDXGIBuffer;
DXAPI extern IID const IID_IMFDXGIDeviceManager;
}

struct IMFAttributes : IUnknown {
    STANDIN_PLACEHOLDER(GetItem)
    STANDIN_PLACEHOLDER(GetItemType)
    STANDIN_PLACEHOLDER(CompareItem)
    STANDIN_PLACEHOLDER(Compare)
    virtual HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID guidKey, UINT32* punValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID guidKey, UINT64* punValue) = 0;
    STANDIN_PLACEHOLDER(GetDouble)
    virtual HRESULT STDMETHODCALLTYPE GetGUID(REFGUID guidKey, GUID* pguidValue) = 0;
    STANDIN_PLACEHOLDER(GetStringLength)
    STANDIN_PLACEHOLDER(GetString)
    STANDIN_PLACEHOLDER(GetAllocatedString)
    virtual HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID guidKey, UINT32* pcbBlobSize) = 0;
    // MF_E_BUFFERTOOSMALL when the blob is longer than cbBufSize.
    virtual HRESULT STDMETHODCALLTYPE GetBlob(REFGUID guidKey, UINT8* pBuf, UINT32 cbBufSize, UINT32* pcbBlobSize) = 0;
    STANDIN_PLACEHOLDER(GetAllocatedBlob)
    // The value holds a reference; riid is asked of it.
    virtual HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID guidKey, REFIID riid, LPVOID* ppv) = 0;
    STANDIN_PLACEHOLDER(SetItem)
    virtual HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID guidKey) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteAllItems() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID guidKey, UINT32 unValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID guidKey, UINT64 unValue) = 0;
    STANDIN_PLACEHOLDER(SetDouble)
    virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guidKey, REFGUID guidValue) = 0;
    STANDIN_PLACEHOLDER(SetString)
    virtual HRESULT STDMETHODCALLTYPE SetBlob(REFGUID guidKey, UINT8 const* pBuf, UINT32 cbBufSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID guidKey, IUnknown* pUnknown) = 0;
    STANDIN_PLACEHOLDER(LockStore)
    STANDIN_PLACEHOLDER(UnlockStore)
    virtual HRESULT STDMETHODCALLTYPE GetCount(UINT32* pcItems) = 0;
    STANDIN_PLACEHOLDER(GetItemByIndex)
    STANDIN_PLACEHOLDER(CopyAllItems)

protected:
    ~IMFAttributes() = default;
};

struct IMFMediaType : IMFAttributes {
    // MF_MT_MAJOR_TYPE.
    virtual HRESULT STDMETHODCALLTYPE GetMajorType(GUID* pguidMajorType) = 0;
    STANDIN_PLACEHOLDER(IsCompressedFormat)
    STANDIN_PLACEHOLDER(IsEqual)
    STANDIN_PLACEHOLDER(GetRepresentation)
    STANDIN_PLACEHOLDER(FreeRepresentation)

protected:
    ~IMFMediaType() = default;
};

// Bytes that a sample carries; Lock hands them out until the matching Unlock.
struct IMFMediaBuffer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Lock(BYTE** ppbBuffer, DWORD* pcbMaxLength, DWORD* pcbCurrentLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* pcbCurrentLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD cbCurrentLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* pcbMaxLength) = 0;

protected:
    ~IMFMediaBuffer() = default;
};

// The DXGI surface behind a media buffer of MFCreateDXGISurfaceBuffer. Its bytes are not locked: the
// surface is used through its device.
struct IMFDXGIBuffer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetResource(REFIID riid, LPVOID* ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSubresourceIndex(UINT* puSubresource) = 0;
    STANDIN_PLACEHOLDER(GetUnknown)
    STANDIN_PLACEHOLDER(SetUnknown)

protected:
    ~IMFDXGIBuffer() = default;
};

// A sample: attributes and the buffers it holds (one reference each).
struct IMFSample : IMFAttributes {
    STANDIN_PLACEHOLDER(GetSampleFlags)
    STANDIN_PLACEHOLDER(SetSampleFlags)
    STANDIN_PLACEHOLDER(GetSampleTime)
    STANDIN_PLACEHOLDER(SetSampleTime)
    STANDIN_PLACEHOLDER(GetSampleDuration)
    STANDIN_PLACEHOLDER(SetSampleDuration)
    virtual HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD* pdwBufferCount) = 0;
    // One reference for the caller; E_INVALIDARG past the last buffer.
    virtual HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD dwIndex, IMFMediaBuffer** ppBuffer) = 0;
    STANDIN_PLACEHOLDER(ConvertToContiguousBuffer)
    virtual HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer* pBuffer) = 0;
    STANDIN_PLACEHOLDER(RemoveBufferByIndex)
    virtual HRESULT STDMETHODCALLTYPE RemoveAllBuffers() = 0;
    STANDIN_PLACEHOLDER(GetTotalLength)
    STANDIN_PLACEHOLDER(CopyToBuffer)

protected:
    ~IMFSample() = default;
};

// Shares one Direct3D 11 device between its users. A user opens a handle and asks it for the device;
// ResetDevice with another device makes the open handles stale (MF_E_DXGI_NEW_VIDEO_DEVICE).
struct IMFDXGIDeviceManager : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CloseDeviceHandle(HANDLE hDevice) = 0;
    // riid: ID3D11Device; one reference for the caller.
    virtual HRESULT STDMETHODCALLTYPE GetVideoService(HANDLE hDevice, REFIID riid, void** ppService) = 0;
    STANDIN_PLACEHOLDER(LockDevice)
    // MF_E_DXGI_DEVICE_NOT_INITIALIZED before the first ResetDevice.
    virtual HRESULT STDMETHODCALLTYPE OpenDeviceHandle(HANDLE* phDevice) = 0;
    // pUnkDevice: a Direct3D 11 device; resetToken: the token that MFCreateDXGIDeviceManager gave.
    virtual HRESULT STDMETHODCALLTYPE ResetDevice(IUnknown* pUnkDevice, UINT resetToken) = 0;
    STANDIN_PLACEHOLDER(TestDevice)
    STANDIN_PLACEHOLDER(UnlockDevice)

protected:
    ~IMFDXGIDeviceManager() = default;
};
