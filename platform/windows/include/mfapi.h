#pragma once
// Media Foundation's functions: start-up and shut-down, and the objects it makes.
//
// Every call below but MFStartup needs Media Foundation started (MF_E_PLATFORM_NOT_INITIALIZED);
// MFShutdown ends one successful MFStartup and refuses to end one that did not happen.

#include <mfobjects.h>

#define MF_SDK_VERSION 0x0002
#define MF_API_VERSION 0x0070
#define MF_VERSION (MF_SDK_VERSION << 16 | MF_API_VERSION)
#define MFSTARTUP_NOSOCKET 0x1
#define MFSTARTUP_LITE MFSTARTUP_NOSOCKET
#define MFSTARTUP_FULL 0

extern "C" {
DXAPI extern GUID const MF_MT_MAJOR_TYPE;
DXAPI extern GUID const MF_MT_SUBTYPE;
DXAPI extern GUID const MF_MT_FRAME_SIZE; // u64: width in the high 32 bits, height in the low
DXAPI extern GUID const MF_MT_VIDEO_PRIMARIES;
DXAPI extern GUID const MFMediaType_Video;
// Four 16-bit floats per pixel (the Direct3D format number 113 as the FourCC field).
DXAPI extern GUID const MFVideoFormat_A16B16G16R16F;
}

#ifdef __cplusplus
extern "C" {
#endif

DXAPI HRESULT WINAPI MFStartup(ULONG Version, DWORD dwFlags);
DXAPI HRESULT WINAPI MFShutdown(void);
DXAPI HRESULT WINAPI MFCreateAttributes(IMFAttributes** ppMFAttributes, UINT32 cInitialSize);
DXAPI HRESULT WINAPI MFCreateMediaType(IMFMediaType** ppMFType);
DXAPI HRESULT WINAPI MFCreateSample(IMFSample** ppIMFSample);
// A buffer of cbMaxLength bytes in memory, current length 0.
DXAPI HRESULT WINAPI MFCreateMemoryBuffer(DWORD cbMaxLength, IMFMediaBuffer** ppBuffer);
// A buffer over a DXGI surface: riid must be IID_ID3D11Texture2D and punkSurface a live texture; the
// buffer holds a reference to it. It answers for IMFDXGIBuffer.
DXAPI HRESULT WINAPI MFCreateDXGISurfaceBuffer(REFIID riid, IUnknown* punkSurface, UINT uSubresourceIndex,
                                               BOOL fBottomUpWhenLinear, IMFMediaBuffer** ppBuffer);
// A manager without a device, and the token that its ResetDevice needs.
DXAPI HRESULT WINAPI MFCreateDXGIDeviceManager(UINT* resetToken, IMFDXGIDeviceManager** ppDeviceManager);

#ifdef __cplusplus
}
#endif

inline HRESULT MFSetAttributeSize(IMFAttributes* pAttributes, REFGUID guidKey, UINT32 unWidth, UINT32 unHeight)
{
    return pAttributes->SetUINT64(guidKey, (UINT64{unWidth} << 32) | unHeight);
}

inline HRESULT MFGetAttributeSize(IMFAttributes* pAttributes, REFGUID guidKey, UINT32* punWidth, UINT32* punHeight)
{
    UINT64 size = 0;
    HRESULT const hr = pAttributes->GetUINT64(guidKey, &size);
    if (SUCCEEDED(hr)) {
        *punWidth = static_cast<UINT32>(size >> 32);
        *punHeight = static_cast<UINT32>(size);
    }
    return hr;
}
