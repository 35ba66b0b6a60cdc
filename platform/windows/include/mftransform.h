#pragma once
// The interface of a Media Foundation transform: streams, their media types, messages, and the samples
// that pass through it. Stream identifiers of a transform with fixed streams are their indexes.

#include <mfobjects.h>

struct IMFCollection;
struct IMFMediaEvent;

extern "C" {
DXAPI extern IID const IID_IMFTransform;
// u32 of a transform's attributes: non-zero when it can work on a Direct3D 11 device.
DXAPI extern GUID const MF_SA_D3D11_AWARE;
}

typedef enum _MFT_MESSAGE_TYPE {
    MFT_MESSAGE_COMMAND_FLUSH = 0,
    MFT_MESSAGE_COMMAND_DRAIN = 1,
    MFT_MESSAGE_SET_D3D_MANAGER = 2, // parameter: the device manager's IUnknown, or 0 to work without one
    MFT_MESSAGE_DROP_SAMPLES = 3,
    MFT_MESSAGE_NOTIFY_BEGIN_STREAMING = 0x10000000,
    MFT_MESSAGE_NOTIFY_END_STREAMING = 0x10000001,
    MFT_MESSAGE_NOTIFY_END_OF_STREAM = 0x10000002,
    MFT_MESSAGE_NOTIFY_START_OF_STREAM = 0x10000003,
} MFT_MESSAGE_TYPE;

typedef struct _MFT_INPUT_STREAM_INFO {
    LONGLONG hnsMaxLatency;
    DWORD dwFlags;
    DWORD cbSize; // minimum bytes of an input buffer
    DWORD cbMaxLookahead;
    DWORD cbAlignment; // 0: none required
} MFT_INPUT_STREAM_INFO;

typedef struct _MFT_OUTPUT_STREAM_INFO {
    DWORD dwFlags;
    DWORD cbSize; // minimum bytes of an output buffer
    DWORD cbAlignment;
} MFT_OUTPUT_STREAM_INFO;

typedef struct _MFT_OUTPUT_DATA_BUFFER {
    DWORD dwStreamID;
    IMFSample* pSample; // the caller's, which the transform fills
    DWORD dwStatus;
    IMFCollection* pEvents;
} MFT_OUTPUT_DATA_BUFFER;

struct IMFTransform : IUnknown {
    STANDIN_PLACEHOLDER(GetStreamLimits)
    virtual HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* pcInputStreams, DWORD* pcOutputStreams) = 0;
    STANDIN_PLACEHOLDER(GetStreamIDs)
    virtual HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD dwInputStreamID, MFT_INPUT_STREAM_INFO* pStreamInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD dwOutputStreamID,
                                                          MFT_OUTPUT_STREAM_INFO* pStreamInfo) = 0;
    // The transform's attribute store, one reference for the caller.
    virtual HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes** pAttributes) = 0;
    STANDIN_PLACEHOLDER(GetInputStreamAttributes)
    STANDIN_PLACEHOLDER(GetOutputStreamAttributes)
    STANDIN_PLACEHOLDER(DeleteInputStream)
    STANDIN_PLACEHOLDER(AddInputStreams)
    STANDIN_PLACEHOLDER(GetInputAvailableType)
    // A new media type for the caller; MF_E_NO_MORE_TYPES past the last.
    virtual HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD dwOutputStreamID, DWORD dwTypeIndex,
                                                             IMFMediaType** ppType) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetInputType(DWORD dwInputStreamID, IMFMediaType* pType, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOutputType(DWORD dwOutputStreamID, IMFMediaType* pType, DWORD dwFlags) = 0;
    STANDIN_PLACEHOLDER(GetInputCurrentType)
    STANDIN_PLACEHOLDER(GetOutputCurrentType)
    STANDIN_PLACEHOLDER(GetInputStatus)
    STANDIN_PLACEHOLDER(GetOutputStatus)
    STANDIN_PLACEHOLDER(SetOutputBounds)
    STANDIN_PLACEHOLDER(ProcessEvent)
    virtual HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE eMessage, ULONG_PTR ulParam) = 0;
    virtual HRESULT STDMETHODCALLTYPE ProcessInput(DWORD dwInputStreamID, IMFSample* pSample, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount,
                                                    MFT_OUTPUT_DATA_BUFFER* pOutputSamples, DWORD* pdwStatus) = 0;

protected:
    ~IMFTransform() = default;
};
