/*
 * Provides the parts of Media Foundation that carry video frames: attribute stores, media types,
 * samples, memory and surface buffers, and the DXGI device manager. MFStartup and MFShutdown keep
 * a count, and the object-making calls first go through Refused, which needs that count above
 * zero, and then through Make. A test can have a chosen call fail through FailMediaFoundationCall;
 * TakeFailure counts the calls down. The count of starts, the countdowns and the last reset token
 * are shared by the process under sMutex, while samples, memory buffers and device managers have a
 * mutex of their own.
 */
#include "MediaFoundationAttributes.h"

#include <WindowsStandIn/MediaFoundation.h>

#include <d3d10.h>
#include <d3d11.h>
#include <mfapi.h>
#include <mftransform.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

using namespace WindowsStandIn;

namespace {

inline constexpr char kAttributes[] = "Media Foundation attribute store";
inline constexpr char kMediaType[] = "Media Foundation media type";
inline constexpr char kSample[] = "Media Foundation sample";
inline constexpr char kMemoryBuffer[] = "Media Foundation memory buffer";
inline constexpr char kSurfaceBuffer[] = "Media Foundation DXGI surface buffer";
inline constexpr char kDeviceManager[] = "DXGI device manager";

std::mutex sMutex;                          // guards the three below
int sStarts = 0;                            // successful MFStartup calls not yet ended
std::map<std::string, int> sFailCountdowns; // by function name
// Raised before use, so the first manager gets 0x5A01 and each later one the next number.
UINT sLastResetToken = 0x5A00;

// Counts one call of the function and tells whether this is the one that must fail. With a
// countdown of 3 the first two calls lower it to 2 and 1 and go on; the third reaches 0, fails and
// removes the entry, so the fourth succeeds again. The call locks sMutex and so must not be made
// with it held.
bool TakeFailure(char const* inFunction)
{
    std::lock_guard lock(sMutex);
    auto const countdown = sFailCountdowns.find(inFunction);
    if (countdown == sFailCountdowns.end())
        return false;
    if (--countdown->second > 0)
        return false;
    sFailCountdowns.erase(countdown);
    return true;
}

// The lock ends with the call, so the answer is a snapshot: another thread may end the last start
// right after.
bool IsStarted()
{
    std::lock_guard lock(sMutex);
    return sStarts > 0;
}

HRESULT NotStarted(char const* inFunction)
{
    ReportMisuse(inFunction, "Media Foundation is not started");
    return MF_E_PLATFORM_NOT_INITIALIZED;
}

class Attributes final : public AttributeStore<IMFAttributes> {
public:
    Attributes() : AttributeStore(kAttributes, {&IID_IMFAttributes}) {}
};

class MediaType final : public AttributeStore<IMFMediaType> {
public:
    MediaType() : AttributeStore(kMediaType, {&IID_IMFMediaType, &IID_IMFAttributes}) {}

    // The major type is an ordinary attribute of the store under MF_MT_MAJOR_TYPE, so the result,
    // also for a type that was never set, is that of GetGUID.
    HRESULT STDMETHODCALLTYPE GetMajorType(GUID* pguidMajorType) override
    {
        return GetGUID(MF_MT_MAJOR_TYPE, pguidMajorType);
    }
};

// A sample owns one reference for each entry of its buffer list. A buffer added twice is listed
// and referenced twice.
class Sample final : public AttributeStore<IMFSample> {
public:
    Sample() : AttributeStore(kSample, {&IID_IMFSample, &IID_IMFAttributes}) {}
    ~Sample() override { RemoveAllBuffers(); }

    HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD* pdwBufferCount) override
    {
        if (!pdwBufferCount)
            return E_POINTER;
        std::lock_guard lock(mMutex);
        *pdwBufferCount = static_cast<DWORD>(mBuffers.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD dwIndex, IMFMediaBuffer** ppBuffer) override
    {
        if (!ppBuffer)
            return E_POINTER;
        *ppBuffer = nullptr;
        std::lock_guard lock(mMutex);
        if (dwIndex >= mBuffers.size())
            return E_INVALIDARG;
        *ppBuffer = mBuffers[dwIndex];
        (*ppBuffer)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer* pBuffer) override
    {
        if (!pBuffer)
            return E_INVALIDARG;
        // The reference is taken before the buffer becomes visible in the list, so every entry
        // that another thread can see is already owned.
        pBuffer->AddRef();
        std::lock_guard lock(mMutex);
        mBuffers.push_back(pBuffer);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveAllBuffers() override
    {
        std::vector<IMFMediaBuffer*> buffers;
        {
            std::lock_guard lock(mMutex);
            // The list is emptied under the lock, but the buffers are released after it ends. A
            // release can destroy a buffer and, with it, a texture and a device, and none of that
            // then runs while mMutex is held.
            buffers.swap(mBuffers);
        }
        for (IMFMediaBuffer* const buffer : buffers)
            buffer->Release();
        return S_OK;
    }

private:
    std::mutex mMutex; // guards mBuffers
    std::vector<IMFMediaBuffer*> mBuffers;
};

// Lock and Unlock pair up; a buffer is not locked twice.
class MemoryBuffer final : public ComObject<IMFMediaBuffer> {
public:
    // The bytes start as zeros, and their number is fixed for the life of the buffer. The pointer
    // from Lock therefore stays the same, and GetMaxLength can read the size without the mutex.
    explicit MemoryBuffer(DWORD inMaxLength) : ComObject(kMemoryBuffer, {&IID_IMFMediaBuffer}), mBytes(inMaxLength) {}

    HRESULT STDMETHODCALLTYPE Lock(BYTE** ppbBuffer, DWORD* pcbMaxLength, DWORD* pcbCurrentLength) override
    {
        if (!ppbBuffer)
            return E_POINTER;
        std::lock_guard lock(mMutex);
        // The lock that a caller holds is this flag, not mMutex, which is released on return. A
        // second Lock thus fails at once instead of waiting, and Unlock may come from another
        // thread.
        if (mLocked)
            return Fail(MF_E_INVALIDREQUEST, "IMFMediaBuffer::Lock", ERROR_INVALID_OPERATION, "already locked");
        mLocked = true;
        *ppbBuffer = mBytes.data();
        if (pcbMaxLength)
            *pcbMaxLength = static_cast<DWORD>(mBytes.size());
        if (pcbCurrentLength)
            *pcbCurrentLength = mCurrentLength;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock() override
    {
        std::lock_guard lock(mMutex);
        if (!mLocked)
            return Fail(MF_E_INVALIDREQUEST, "IMFMediaBuffer::Unlock", ERROR_INVALID_OPERATION, "not locked");
        mLocked = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* pcbCurrentLength) override
    {
        if (!pcbCurrentLength)
            return E_POINTER;
        std::lock_guard lock(mMutex);
        *pcbCurrentLength = mCurrentLength;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD cbCurrentLength) override
    {
        std::lock_guard lock(mMutex);
        // The length may equal the capacity but not exceed it: a buffer of 100 bytes takes 100 and
        // refuses 101, keeping its old length. Writing to the bytes does not change the length,
        // which starts at 0 until it is set here.
        if (cbCurrentLength > mBytes.size())
            return E_INVALIDARG;
        mCurrentLength = cbCurrentLength;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* pcbMaxLength) override
    {
        if (!pcbMaxLength)
            return E_POINTER;
        *pcbMaxLength = static_cast<DWORD>(mBytes.size());
        return S_OK;
    }

private:
    std::mutex mMutex; // guards mLocked and mCurrentLength
    std::vector<BYTE> mBytes;
    DWORD mCurrentLength = 0;
    bool mLocked = false;
};

// A media buffer over a texture, which it holds; its bytes are reached through the texture's device.
class SurfaceBuffer final : public ComObject<IMFMediaBuffer>, public IMFDXGIBuffer {
public:
    SurfaceBuffer(ID3D11Texture2D* inTexture, UINT inSubresource)
        : ComObject(kSurfaceBuffer, {&IID_IMFMediaBuffer}), mTexture(inTexture), mSubresource(inSubresource)
    {
        mTexture->AddRef();
    }
    ~SurfaceBuffer() override { mTexture->Release(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (ppvObject && riid == IID_IMFDXGIBuffer) {
            AddReference();
            *ppvObject = static_cast<IMFDXGIBuffer*>(this);
            return S_OK;
        }
        return ComObject::QueryInterface(riid, ppvObject);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

    HRESULT STDMETHODCALLTYPE Lock(BYTE**, DWORD*, DWORD*) override
    {
        return Fail(MF_E_INVALIDREQUEST, "IMFMediaBuffer::Lock", ERROR_INVALID_OPERATION,
                    "the buffer of a DXGI surface is used through its device");
    }
    HRESULT STDMETHODCALLTYPE Unlock() override { return MF_E_INVALIDREQUEST; }
    HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* pcbCurrentLength) override
    {
        return GetMaxLength(pcbCurrentLength);
    }
    // The length is accepted and ignored: GetCurrentLength reports the full size of the surface,
    // whatever was set.
    HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* pcbMaxLength) override
    {
        if (!pcbMaxLength)
            return E_POINTER;
        D3D11_TEXTURE2D_DESC desc{};
        mTexture->GetDesc(&desc);
        *pcbMaxLength = desc.Width * desc.Height * 8;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetResource(REFIID riid, LPVOID* ppvObject) override
    {
        // QueryInterface adds a reference for the caller, who must release the resource apart from
        // the buffer.
        return mTexture->QueryInterface(riid, ppvObject);
    }
    HRESULT STDMETHODCALLTYPE GetSubresourceIndex(UINT* puSubresource) override
    {
        if (!puSubresource)
            return E_POINTER;
        *puSubresource = mSubresource;
        return S_OK;
    }

private:
    ID3D11Texture2D* mTexture;
    UINT mSubresource;
};

// Handles are numbered; a reset to another device makes the open ones stale.
class DeviceManager final : public ComObject<IMFDXGIDeviceManager> {
public:
    explicit DeviceManager(UINT inToken) : ComObject(kDeviceManager, {&IID_IMFDXGIDeviceManager}), mToken(inToken) {}
    ~DeviceManager() override
    {
        if (mDevice)
            mDevice->Release();
    }

    HRESULT STDMETHODCALLTYPE CloseDeviceHandle(HANDLE hDevice) override
    {
        std::lock_guard lock(mMutex);
        // The second set is searched only if the first did not have the handle. Stale handles must
        // be closed as well, so closing one succeeds; closing it again is refused.
        if (mOpen.erase(hDevice) == 0 && mStale.erase(hDevice) == 0)
            return Fail(E_INVALIDARG, "IMFDXGIDeviceManager::CloseDeviceHandle", ERROR_INVALID_HANDLE,
                        HandleText(hDevice) + " is not an open handle");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetVideoService(HANDLE hDevice, REFIID riid, void** ppService) override
    {
        if (!ppService)
            return E_POINTER;
        *ppService = nullptr;
        std::lock_guard lock(mMutex);
        // A stale handle gets its own result code, which tells the caller to close it and open a
        // new one. A handle that was never opened, or is closed, gets E_INVALIDARG.
        if (mStale.count(hDevice))
            return MF_E_DXGI_NEW_VIDEO_DEVICE;
        if (!mOpen.count(hDevice))
            return E_INVALIDARG;
        // The device is not null here: a handle is opened only when there is a device, and
        // ResetDevice replaces a device but never removes it.
        return mDevice->QueryInterface(riid, ppService);
    }
    HRESULT STDMETHODCALLTYPE OpenDeviceHandle(HANDLE* phDevice) override
    {
        if (!phDevice)
            return E_POINTER;
        std::lock_guard lock(mMutex);
        if (!mDevice)
            return MF_E_DXGI_DEVICE_NOT_INITIALIZED;
        *phDevice = reinterpret_cast<HANDLE>(++mLastHandle);
        mOpen.insert(*phDevice);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ResetDevice(IUnknown* pUnkDevice, UINT resetToken) override
    {
        if (TakeFailure("IMFDXGIDeviceManager::ResetDevice"))
            return E_INVALIDARG;
        // Only a caller that has the token given out with this manager may set its device.
        if (!pUnkDevice || resetToken != mToken)
            return E_INVALIDARG;
        void* device = nullptr;
        // The reference from this query is the one that the manager keeps in mDevice. It is taken
        // before the old device is released, so passing the device already held does not destroy
        // it.
        if (FAILED(pUnkDevice->QueryInterface(IID_ID3D11Device, &device)))
            return E_INVALIDARG;
        std::lock_guard lock(mMutex);
        if (mDevice)
            mDevice->Release();
        mDevice = static_cast<ID3D11Device*>(device);
        // All open handles go stale on every successful reset, even one to the same device. A
        // refused reset returns before this and leaves them open.
        mStale.insert(mOpen.begin(), mOpen.end());
        mOpen.clear();
        return S_OK;
    }

private:
    std::mutex mMutex; // guards the members below
    UINT const mToken;
    ID3D11Device* mDevice = nullptr;
    std::set<HANDLE> mOpen;
    std::set<HANDLE> mStale;
    std::uintptr_t mLastHandle = 0x40;
};

// What the object-making calls share: the check of the start and of an injected failure.
HRESULT Refused(char const* inFunction, void const* inOut)
{
    if (!inOut)
        return Fail(E_POINTER, inFunction, ERROR_INVALID_PARAMETER, "no place for the object");
    if (!IsStarted())
        return NotStarted(inFunction);
    if (TakeFailure(inFunction))
        return E_FAIL;
    return S_OK;
}

// A new object starts with one reference, which belongs to the caller. When the allocation of the
// object gives null, the caller's pointer is null as well.
template <class Object, class Interface, class... Arguments>
HRESULT Make(Interface** outObject, Arguments&&... inArguments)
{
    *outObject = new (std::nothrow) Object(std::forward<Arguments>(inArguments)...);
    return *outObject ? S_OK : E_OUTOFMEMORY;
}

} // namespace

namespace WindowsStandIn {

int GetMediaFoundationStarts()
{
    std::lock_guard lock(sMutex);
    return sStarts;
}

// The number counts from the next call: 1 fails the very next one, 2 the one after it. A second
// request for the same function replaces the first, and 0 or less cancels it. The name must be
// spelled as the code passes it to TakeFailure, such as "MFCreateSample" or
// "IMFDXGIDeviceManager::ResetDevice".
void FailMediaFoundationCall(char const* inFunction, int inCallNumber)
{
    std::lock_guard lock(sMutex);
    if (inCallNumber > 0)
        sFailCountdowns[inFunction] = inCallNumber;
    else
        sFailCountdowns.erase(inFunction);
}

} // namespace WindowsStandIn

HRESULT WINAPI MFStartup(ULONG Version, DWORD dwFlags)
{
    if (Version != MF_VERSION)
        return MF_E_BAD_STARTUP_VERSION;
    if (dwFlags & ~DWORD{MFSTARTUP_LITE})
        return Fail(E_INVALIDARG, __func__, ERROR_INVALID_PARAMETER, "unknown flags " + std::to_string(dwFlags));
    // Must come before the lock below: TakeFailure locks sMutex itself, and a std::mutex cannot be
    // locked twice by one thread. A start that fails here is not counted and needs no MFShutdown.
    if (TakeFailure(__func__))
        return E_FAIL;
    std::lock_guard lock(sMutex);
    ++sStarts;
    return S_OK;
}

HRESULT WINAPI MFShutdown(void)
{
    std::lock_guard lock(sMutex);
    // Keeps the count from going below zero, where a later start would raise it only to zero and
    // IsStarted would still say no.
    if (sStarts == 0) {
        ReportMisuse(__func__, "no start of Media Foundation is left to end");
        return MF_E_NOT_INITIALIZED;
    }
    --sStarts;
    return S_OK;
}

// The unnamed second parameter is the caller's initial size, which is not used.
HRESULT WINAPI MFCreateAttributes(IMFAttributes** ppMFAttributes, UINT32)
{
    if (HRESULT const refused = Refused(__func__, ppMFAttributes); refused != S_OK)
        return refused;
    return Make<Attributes>(ppMFAttributes);
}

HRESULT WINAPI MFCreateMediaType(IMFMediaType** ppMFType)
{
    if (HRESULT const refused = Refused(__func__, ppMFType); refused != S_OK)
        return refused;
    return Make<MediaType>(ppMFType);
}

HRESULT WINAPI MFCreateSample(IMFSample** ppIMFSample)
{
    if (HRESULT const refused = Refused(__func__, ppIMFSample); refused != S_OK)
        return refused;
    return Make<Sample>(ppIMFSample);
}

HRESULT WINAPI MFCreateMemoryBuffer(DWORD cbMaxLength, IMFMediaBuffer** ppBuffer)
{
    if (HRESULT const refused = Refused(__func__, ppBuffer); refused != S_OK)
        return refused;
    return Make<MemoryBuffer>(ppBuffer, cbMaxLength);
}

HRESULT WINAPI MFCreateDXGISurfaceBuffer(REFIID riid, IUnknown* punkSurface, UINT uSubresourceIndex,
                                         BOOL fBottomUpWhenLinear, IMFMediaBuffer** ppBuffer)
{
    if (HRESULT const refused = Refused(__func__, ppBuffer); refused != S_OK)
        return refused;
    *ppBuffer = nullptr;
    if (riid != IID_ID3D11Texture2D || !punkSurface)
        return E_INVALIDARG;
    void* texture = nullptr;
    // The query gives a reference for the length of this call, and the buffer takes its own in its
    // constructor. The release before the return is therefore due whether or not a buffer was
    // made.
    if (FAILED(punkSurface->QueryInterface(IID_ID3D11Texture2D, &texture)))
        return E_INVALIDARG;
    HRESULT const hr = uSubresourceIndex == 0 && !fBottomUpWhenLinear
                           ? Make<SurfaceBuffer>(ppBuffer, static_cast<ID3D11Texture2D*>(texture), uSubresourceIndex)
                           : E_INVALIDARG; // textures here have one subresource, stored top-down
    static_cast<ID3D11Texture2D*>(texture)->Release();
    return hr;
}

HRESULT WINAPI MFCreateDXGIDeviceManager(UINT* resetToken, IMFDXGIDeviceManager** ppDeviceManager)
{
    if (HRESULT const refused = Refused(__func__, ppDeviceManager); refused != S_OK)
        return refused;
    if (!resetToken)
        return E_POINTER;
    {
        // The lock covers only the token, so two managers made at the same time get different
        // ones. The caller passes the token to ResetDevice, which compares it with the manager's
        // copy.
        std::lock_guard lock(sMutex);
        *resetToken = ++sLastResetToken;
    }
    return Make<DeviceManager>(ppDeviceManager, *resetToken);
}

// The identifiers, as Windows defines them.
extern "C" {
// Interface requests and attribute keys are matched by comparing these values, so a single wrong
// digit would make a request for that interface fail.
IID const IID_IMFAttributes = {0x2CD2D921, 0xC447, 0x44A7, {0xA1, 0x3C, 0x4A, 0xDA, 0xBF, 0xC2, 0x47, 0xE3}};
IID const IID_IMFMediaType = {0x44AE0FA8, 0xEA31, 0x4109, {0x8D, 0x2E, 0x4C, 0xAE, 0x49, 0x97, 0xC5, 0x55}};
IID const IID_IMFSample = {0xC40A00F2, 0xB93A, 0x4D80, {0xAE, 0x8C, 0x5A, 0x1C, 0x63, 0x4F, 0x58, 0xE4}};
IID const IID_IMFMediaBuffer = {0x045FA593, 0x8799, 0x42B8, {0xBC, 0x8D, 0x89, 0x68, 0xC6, 0x45, 0x35, 0x07}};
IID const IID_IMFDXGIBuffer = {0xE7174CFA, 0x1C9E, 0x48B1, {0x88, 0x66, 0x62, 0x62, 0x26, 0xBF, 0xC2, 0x58}};
IID const IID_IMFDXGIDeviceManager = {0xEB533D5D, 0x2DB6, 0x40F8, {0x97, 0xA9, 0x49, 0x46, 0x92, 0x01, 0x4F, 0x07}};
IID const IID_IMFTransform = {0xBF94C121, 0x5B05, 0x4E6F, {0x80, 0x00, 0xBA, 0x59, 0x89, 0x61, 0x41, 0x4D}};
IID const IID_ID3D10Multithread = {0x9B7E4E00, 0x342C, 0x4106, {0xA1, 0x9F, 0x4F, 0x27, 0x04, 0xF6, 0x89, 0xF0}};
GUID const MF_SA_D3D11_AWARE = {0x206B4FC8, 0xFCF9, 0x4C51, {0xAF, 0xE3, 0x97, 0x64, 0x36, 0x9E, 0x33, 0xA0}};
GUID const MF_MT_MAJOR_TYPE = {0x48EBA18E, 0xF8C9, 0x4687, {0xBF, 0x11, 0x0A, 0x74, 0xC9, 0xF9, 0x6A, 0x8F}};
GUID const MF_MT_SUBTYPE = {0xF7E34C9A, 0x42E8, 0x4714, {0xB7, 0x4B, 0xCB, 0x29, 0xD7, 0x2C, 0x35, 0xE5}};
GUID const MF_MT_FRAME_SIZE = {0x1652C33D, 0xD6B2, 0x4012, {0xB8, 0x34, 0x72, 0x03, 0x08, 0x49, 0xA3, 0x7D}};
GUID const MF_MT_VIDEO_PRIMARIES = {0xDBFBE4D7, 0x0740, 0x4EE0, {0x81, 0x92, 0x85, 0x0A, 0xB0, 0xE2, 0x19, 0x35}};
GUID const MFMediaType_Video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
GUID const MFVideoFormat_A16B16G16R16F = {113, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
