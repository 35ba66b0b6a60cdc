/*
 * A Media Foundation transform that turns frames of 16-bit samples into half-float RGBA on the CPU
 * and hands them out through a Direct3D 11 texture or an OpenCL image. DllGetClassObject gives out
 * one shared class factory, whose CreateInstance builds a Transform. The caller sets the input
 * type, then the output type, then sends a start message; after that ProcessInput debayers one
 * frame into mPending and ProcessOutput writes it out and empties mPending. Whether a device
 * manager is set at the time of ProcessOutput decides the kind of output. Process-wide atomic
 * counters record what happened, and another set of them makes chosen steps fail on request.
 */
#include <ProResRawDecoder.h>

#include <WindowsStandIn/DriverQueries.h>

#include <d3d11.h>
#include <mfapi.h>
#include <mftransform.h>
#include <objbase.h>

#ifndef CL_TARGET_OPENCL_VERSION
// Must be defined before cl.h is included, since the header declares its API according to this
// value.
#define CL_TARGET_OPENCL_VERSION 200
#endif
#include <CL/cl.h>

#include <Imath/half.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#define DECODER_EXPORT __attribute__((visibility("default")))

namespace ProResRawDecoder {
namespace {

constexpr CLSID kDecoderClass = {0x1E898D0D, 0x458B, 0x469B, {0x97, 0x22, 0x75, 0x56, 0x22, 0x95, 0x4A, 0xF1}};
// Data1 is zero here because Subtype() puts the four-character code there; the other fields are
// shared by the subtypes built that way.
constexpr GUID kSubtypeTail = {0, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// The first character sits in the lowest byte: 0x62 is "b", 0x70 is "p".
constexpr std::uint32_t kBp16 = 0x36317062; // "bp16"
constexpr std::uint32_t kBp64 = 0x34367062; // "bp64"
// Also keeps the byte counts within a DWORD: 16384 * 16384 pixels * 8 bytes is 2147483648, and the
// input's 16-byte header still fits on top.
constexpr std::uint32_t kMaxSize = 16384;   // pixels per side
constexpr std::size_t kMetadataBytes = 60;
constexpr std::size_t kParameterBytes = 48;
constexpr std::size_t kOutputPixelBytes = 8;
constexpr double kSampleMaximum = 4095.0;
// Relies on kNeedMoreInput being the last enumerator and on the values running from 0 without
// gaps. A stage added after it must be named here instead, or its index falls outside
// sFailCountdowns.
constexpr int kStageCount = static_cast<int>(Stage::kNeedMoreInput) + 1;

// One countdown per stage, indexed by the enumerator's value; 0 means that no failure is planned.
std::array<std::atomic<int>, kStageCount> sFailCountdowns{};
std::atomic<int> sTransforms{0};
std::atomic<int> sFlushes{0};
std::atomic<int> sFrames{0};
std::atomic<int> sLastPrimaries{-1};
std::atomic<int> sStreamingStarts{0};

// Reads the environment at each call, so a change takes effect with the next request for the class
// object. Values other than exactly "1" count as absent.
bool IsPresent()
{
    char const* const value = std::getenv("KORRIN_SOFTWARE_RAW");
    return value && std::strcmp(value, "1") == 0;
}

// Counts one call of the stage and tells whether it is the one to fail. Set to 3, the countdown
// reads 3, 2 and 1 on the next three calls, and only the third returns true; it then stays at 0.
// Each call uses up a step, so callers test it last, once the call would otherwise go ahead.
bool TakeFailure(Stage inStage)
{
    std::atomic<int>& countdown = sFailCountdowns[static_cast<std::size_t>(inStage)];
    int remaining = countdown.load();
    // A failed exchange reloads remaining, so two threads never take the same step. At 0 or below
    // the loop doesn't run and nothing is stored.
    while (remaining > 0 && !countdown.compare_exchange_weak(remaining, remaining - 1)) {
    }
    return remaining == 1;
}

GUID Subtype(std::uint32_t inFourCC)
{
    GUID subtype = kSubtypeTail;
    subtype.Data1 = inFourCC;
    return subtype;
}

// Gives back one COM reference when an Owner goes out of scope; unique_ptr doesn't call it for a
// null pointer.
template <class Interface>
struct Releaser {
    void operator()(Interface* inObject) const { inObject->Release(); }
};
// Takes over a reference that the caller already holds, without an AddRef, so it must wrap only
// pointers that came with a reference of their own.
template <class Interface>
using Owner = std::unique_ptr<Interface, Releaser<Interface>>;

// Returns null both for a null object and for one without the interface, so callers need a single
// test. The reference that QueryInterface adds belongs to the result.
template <class Interface>
Owner<Interface> Query(IUnknown* inObject, REFIID inInterface)
{
    void* result = nullptr;
    if (!inObject || FAILED(inObject->QueryInterface(inInterface, &result)))
        return nullptr;
    return Owner<Interface>(static_cast<Interface*>(result));
}

// The size and layout that a media type declares; empty for one this transform does not take.
struct StreamType {
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    std::uint32_t mSamplesPerPixel = 0; // input only

    // The width alone is enough as the mark, because ReadType refuses types with a zero width or
    // height.
    bool IsSet() const { return mWidth != 0; }
};

// What both stream-info calls check first: the one stream, a place to write to and a type set on it.
HRESULT CheckStreamInfoCall(DWORD inStreamID, void const* inInfo, StreamType const& inType)
{
    if (inStreamID != 0)
        return MF_E_INVALIDSTREAMNUMBER;
    if (!inInfo)
        return E_POINTER;
    if (!inType.IsSet())
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    return S_OK;
}

// Reduces a media type to the few values the transform works with. A null type, a missing
// attribute, a size outside 1 to kMaxSize or an unknown subtype gives an empty StreamType, which
// callers turn into MF_E_INVALIDMEDIATYPE.
StreamType ReadType(IMFMediaType* inType, bool inInput)
{
    GUID major{}, subtype{};
    UINT32 width = 0, height = 0;
    if (!inType || FAILED(inType->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Video ||
        FAILED(inType->GetGUID(MF_MT_SUBTYPE, &subtype)) ||
        FAILED(MFGetAttributeSize(inType, MF_MT_FRAME_SIZE, &width, &height)) || width == 0 || height == 0 ||
        width > kMaxSize || height > kMaxSize)
        return {};
    // The one accepted output is half-float RGBA; its samples per pixel stay 0 because only the
    // input's count is read.
    if (!inInput)
        return subtype == MFVideoFormat_A16B16G16R16F ? StreamType{width, height, 0} : StreamType{};
    if (subtype == Subtype(kBp16))
        return {width, height, 3};
    if (subtype == Subtype(kBp64))
        return {width, height, 4};
    return {};
}

// The entry points of the OpenCL runtime that the transform writes its output through.
struct OpenCL {
    decltype(&clEnqueueWriteImage) mWriteImage = nullptr;
    decltype(&clGetImageInfo) mGetImageInfo = nullptr;
};

// Loads the runtime on first use, and the static's initialisation keeps that to one thread. The
// result, even a failed load with null entries, is kept for the life of the process. The library
// is not freed here, so the pointers stay usable.
OpenCL const& GetOpenCL()
{
    static OpenCL const sOpenCL = [] {
        OpenCL entries;
        if (HMODULE const runtime = LoadLibraryA("OpenCL.dll")) {
            entries.mWriteImage = reinterpret_cast<decltype(&clEnqueueWriteImage)>(
                reinterpret_cast<void*>(GetProcAddress(runtime, "clEnqueueWriteImage")));
            entries.mGetImageInfo = reinterpret_cast<decltype(&clGetImageInfo)>(
                reinterpret_cast<void*>(GetProcAddress(runtime, "clGetImageInfo")));
        }
        return entries;
    }();
    return sOpenCL;
}

class Transform final : public IMFTransform {
public:
    Transform() { ++sTransforms; }
    ~Transform()
    {
        // Null when no manager was set; mAttributes is likewise null if Initialize could not
        // create the store.
        if (mManager)
            mManager->Release();
        if (mAttributes)
            mAttributes->Release();
        --sTransforms;
    }
    Transform(Transform const&) = delete;
    Transform& operator=(Transform const&) = delete;

    // Must succeed before the object is handed out, because GetAttributes and WriteOpenCLImage use
    // mAttributes without a null test. The attribute set here tells callers that the transform
    // takes a Direct3D 11 device manager.
    HRESULT Initialize()
    {
        HRESULT const hr = MFCreateAttributes(&mAttributes, 2);
        return FAILED(hr) ? hr : mAttributes->SetUINT32(MF_SA_D3D11_AWARE, 1);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (!ppvObject)
            return E_POINTER;
        *ppvObject = nullptr;
        if (riid != IID_IMFTransform && riid != IID_IUnknown)
            return E_NOINTERFACE;
        // The pointer given out carries its own reference, which the caller has to release.
        AddRef();
        *ppvObject = static_cast<IMFTransform*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++mReferences; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the object may be gone by the time it is returned.
        ULONG const left = --mReferences;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* pcInputStreams, DWORD* pcOutputStreams) override
    {
        if (!pcInputStreams || !pcOutputStreams)
            return E_POINTER;
        *pcInputStreams = 1;
        *pcOutputStreams = TakeFailure(Stage::kStreamCount) ? 2 : 1;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD dwInputStreamID, MFT_INPUT_STREAM_INFO* pStreamInfo) override
    {
        std::lock_guard lock(mMutex);
        if (HRESULT const checked = CheckStreamInfoCall(dwInputStreamID, pStreamInfo, mInput); checked != S_OK)
            return checked;
        // Tested after the checks, so a call refused for another reason doesn't use up a step of
        // the planned failure.
        if (TakeFailure(Stage::kStreamInfo))
            return E_FAIL;
        *pStreamInfo = {0, 0, static_cast<DWORD>(InputBytes()), 0, 0};
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD dwOutputStreamID, MFT_OUTPUT_STREAM_INFO* pStreamInfo) override
    {
        std::lock_guard lock(mMutex);
        if (HRESULT const checked = CheckStreamInfoCall(dwOutputStreamID, pStreamInfo, mOutput); checked != S_OK)
            return checked;
        *pStreamInfo = {0, static_cast<DWORD>(std::size_t{mOutput.mWidth} * mOutput.mHeight * kOutputPixelBytes), 0};
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes** pAttributes) override
    {
        if (!pAttributes)
            return E_POINTER;
        // The caller gets the live store, not a copy: this is how it puts the OpenCL queue where
        // WriteOpenCLImage looks for it.
        mAttributes->AddRef();
        *pAttributes = mAttributes;
        return S_OK;
    }

    // Two types are offered, the second in another subtype; both carry the input's size.
    HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD dwOutputStreamID, DWORD dwTypeIndex,
                                                     IMFMediaType** ppType) override
    {
        if (dwOutputStreamID != 0)
            return MF_E_INVALIDSTREAMNUMBER;
        if (!ppType)
            return E_POINTER;
        *ppType = nullptr;
        std::lock_guard lock(mMutex);
        if (!mInput.IsSet())
            return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (dwTypeIndex > 1)
            return MF_E_NO_MORE_TYPES;
        // The creation reference passes to the caller. Of the two types only index 0 gets through
        // SetOutputType, so a caller has to look at the subtype rather than take whichever it
        // finds.
        IMFMediaType* type = nullptr;
        if (HRESULT const hr = MFCreateMediaType(&type); FAILED(hr))
            return hr;
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->SetGUID(MF_MT_SUBTYPE, dwTypeIndex == 0 ? MFVideoFormat_A16B16G16R16F : Subtype(21));
        MFSetAttributeSize(type, MF_MT_FRAME_SIZE, mInput.mWidth, mInput.mHeight);
        *ppType = type;
        return S_OK;
    }

    // A new input type clears the output type, which must then be set again.
    HRESULT STDMETHODCALLTYPE SetInputType(DWORD dwInputStreamID, IMFMediaType* pType, DWORD dwFlags) override
    {
        if (dwInputStreamID != 0)
            return MF_E_INVALIDSTREAMNUMBER;
        if (dwFlags != 0)
            return E_INVALIDARG;
        // Reads the type before taking the lock, as this touches no member. A refused type leaves
        // the earlier types and the pending frame as they were.
        StreamType const type = ReadType(pType, true);
        if (!type.IsSet() || TakeFailure(Stage::kInputType))
            return MF_E_INVALIDMEDIATYPE;
        std::lock_guard lock(mMutex);
        mInput = type;
        mOutput = {};
        // A frame already debayered has the old size and would no longer match the outputs to
        // come.
        mPending.clear();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetOutputType(DWORD dwOutputStreamID, IMFMediaType* pType, DWORD dwFlags) override
    {
        if (dwOutputStreamID != 0)
            return MF_E_INVALIDSTREAMNUMBER;
        if (dwFlags != 0)
            return E_INVALIDARG;
        std::lock_guard lock(mMutex);
        if (!mInput.IsSet())
            return MF_E_TRANSFORM_TYPE_NOT_SET;
        // The transform doesn't scale, so the output must have exactly the input's size. A refused
        // type leaves the earlier output type in force.
        StreamType const type = ReadType(pType, false);
        if (!type.IsSet() || type.mWidth != mInput.mWidth || type.mHeight != mInput.mHeight ||
            TakeFailure(Stage::kOutputType))
            return MF_E_INVALIDMEDIATYPE;
        mOutput = type;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE eMessage, ULONG_PTR ulParam) override
    {
        std::lock_guard lock(mMutex);
        switch (eMessage) {
        case MFT_MESSAGE_SET_D3D_MANAGER:
            return SetManager(reinterpret_cast<IUnknown*>(ulParam));
        case MFT_MESSAGE_NOTIFY_START_OF_STREAM:
            // Only the start of a stream can be made to fail; it then goes on to switch streaming
            // on just as the begin message does.
            if (TakeFailure(Stage::kStartStreaming))
                return E_FAIL;
            [[fallthrough]];
        case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING:
            if (!mInput.IsSet() || !mOutput.IsSet())
                return MF_E_TRANSFORM_TYPE_NOT_SET;
            // Adds 1 for the begin message and 0 for a start of stream that fell through, so a
            // caller sending both is counted once.
            sStreamingStarts += eMessage == MFT_MESSAGE_NOTIFY_BEGIN_STREAMING;
            mStreaming = true;
            return S_OK;
        case MFT_MESSAGE_NOTIFY_END_OF_STREAM:
        case MFT_MESSAGE_NOTIFY_END_STREAMING:
            // Stops new input only. A pending frame stays and can still be fetched with
            // ProcessOutput.
            mStreaming = false;
            return S_OK;
        case MFT_MESSAGE_COMMAND_FLUSH:
            // With a texture the transform lets go of that output surface only; the frame already taken
            // goes into the next one. Without one everything pending is dropped.
            ++sFlushes;
            if (ulParam == 0)
                mPending.clear();
            return S_OK;
        default:
            return S_OK;
        }
    }

    HRESULT STDMETHODCALLTYPE ProcessInput(DWORD dwInputStreamID, IMFSample* pSample, DWORD dwFlags) override
    {
        if (dwInputStreamID != 0)
            return MF_E_INVALIDSTREAMNUMBER;
        if (!pSample || dwFlags != 0)
            return E_INVALIDARG;
        std::lock_guard lock(mMutex);
        if (!mInput.IsSet() || !mOutput.IsSet())
            return MF_E_TRANSFORM_TYPE_NOT_SET;
        // Holds one frame at a time: a second input is turned away, not queued, until
        // ProcessOutput or a flush has emptied mPending.
        if (!mStreaming || !mPending.empty())
            return MF_E_NOTACCEPTING;
        if (TakeFailure(Stage::kInput))
            return E_FAIL;
        std::array<UINT8, kMetadataBytes> metadata{};
        std::array<UINT8, kParameterBytes> parameters{};
        UINT32 length = 0;
        // GetBlob also succeeds for a blob shorter than the array, hence the test of the length.
        // The metadata must be there at full size, but its content isn't used; only the parameters
        // go on to Debayer.
        if (FAILED(pSample->GetBlob(kFrameMetadataAttribute, metadata.data(), kMetadataBytes, &length)) ||
            length != kMetadataBytes ||
            FAILED(pSample->GetBlob(kDebayerParametersAttribute, parameters.data(), kParameterBytes, &length)) ||
            length != kParameterBytes)
            return E_INVALIDARG;
        UINT32 primaries = 0;
        // Recorded before the frame itself is checked, so it also changes for an input that
        // Debayer then refuses.
        sLastPrimaries = SUCCEEDED(pSample->GetUINT32(kPrimariesAttribute, &primaries)) ? int(primaries) : -1;
        return Debayer(pSample, parameters);
    }

    HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount,
                                            MFT_OUTPUT_DATA_BUFFER* pOutputSamples, DWORD* pdwStatus) override
    {
        if (dwFlags != 0 || cOutputBufferCount != 1 || !pOutputSamples || !pdwStatus)
            return E_INVALIDARG;
        *pdwStatus = 0;
        std::lock_guard lock(mMutex);
        if (pOutputSamples->dwStreamID != 0)
            return MF_E_INVALIDSTREAMNUMBER;
        if (mPending.empty())
            return MF_E_TRANSFORM_NEED_MORE_INPUT;
        // Takes the frame out before anything can fail, so from here on a failed call loses it and
        // the transform accepts new input again. A retry of ProcessOutput would find nothing
        // pending.
        std::vector<Imath::half> frame;
        frame.swap(mPending);
        if (TakeFailure(Stage::kNeedMoreInput))
            return MF_E_TRANSFORM_NEED_MORE_INPUT;
        if (TakeFailure(Stage::kOutput) || !pOutputSamples->pSample)
            return E_FAIL;
        // The manager is looked at now, not when the frame came in, so a frame debayered before
        // the manager changed goes to the new kind of output.
        HRESULT const hr =
            mManager ? WriteTexture(pOutputSamples->pSample, frame) : WriteOpenCLImage(pOutputSamples->pSample, frame);
        sFrames += SUCCEEDED(hr);
        return hr;
    }

private:
    // The private methods below run with mMutex already held by their caller. The mutex is not
    // recursive, so they must not lock it again or call a public method that does.
    std::size_t InputBytes() const
    {
        // For "bp16" at 1920x1080 this is 16 + 1920 * 1080 * 3 * 2 = 12441616 bytes. The width is
        // widened first so that the product isn't formed in 32 bits.
        return sizeof(FrameHeader) + std::size_t{mInput.mWidth} * mInput.mHeight * mInput.mSamplesPerPixel * 2;
    }

    // Null removes the manager and sends later frames to OpenCL. The new object is queried before
    // the old one is released, so a failure leaves the current manager in place.
    HRESULT SetManager(IUnknown* inManager)
    {
        if (TakeFailure(Stage::kD3DManager))
            return E_FAIL;
        Owner<IMFDXGIDeviceManager> manager;
        if (inManager) {
            manager = Query<IMFDXGIDeviceManager>(inManager, IID_IMFDXGIDeviceManager);
            if (!manager)
                return E_NOINTERFACE;
        }
        if (mManager)
            mManager->Release();
        // Moves the reference into the member; the destructor or the next SetManager gives it
        // back.
        mManager = manager.release();
        return S_OK;
    }

    // The frame's pixels, four halves each, into mPending.
    HRESULT Debayer(IMFSample* inSample, std::array<UINT8, kParameterBytes> const& inParameters)
    {
        IMFMediaBuffer* rawBuffer = nullptr;
        if (FAILED(inSample->GetBufferByIndex(0, &rawBuffer)))
            return E_INVALIDARG;
        Owner<IMFMediaBuffer> const buffer(rawBuffer);
        BYTE* bytes = nullptr;
        DWORD current = 0;
        if (FAILED(buffer->Lock(&bytes, nullptr, &current)))
            return E_INVALIDARG;
        // Stays all zero when the buffer is too short to hold a header, and the size test below
        // then refuses the frame.
        FrameHeader header{};
        if (current >= sizeof(header))
            std::memcpy(&header, bytes, sizeof(header));
        HRESULT hr = S_OK;
        // Decode reads without bounds checks and relies on this test: the filled length must cover
        // the header and every sample of the input type, and the header must agree with that type.
        // Extra bytes at the end are accepted.
        if (current < InputBytes() || header.mMagic != kFrameMagic || header.mWidth != mInput.mWidth ||
            header.mHeight != mInput.mHeight)
            hr = E_INVALIDARG;
        else
            mPending = Decode(bytes + sizeof(header), inParameters);
        // Reached on both paths, so a refused frame doesn't leave the buffer locked.
        buffer->Unlock();
        return hr;
    }

    // Expects inSamples to point past the header and to hold the full frame. Samples above 4095
    // are not clamped and give values above 1 before matrix and gain. With an identity matrix and
    // a gain of 2, a sample of 2048 becomes 2 * 2048 / 4095 = 1.00024, which the half rounds to
    // 1.0.
    std::vector<Imath::half> Decode(BYTE const* inSamples, std::array<UINT8, kParameterBytes> const& inParameters) const
    {
        float matrix[9];
        float gain = 0;
        // The nine floats fill bytes 8 to 43 and the gain bytes 44 to 47, the end of the block.
        // Copying avoids reading floats through a byte pointer that may not be aligned.
        std::memcpy(matrix, inParameters.data() + 8, sizeof(matrix));
        std::memcpy(&gain, inParameters.data() + 44, sizeof(gain));
        std::size_t const pixels = std::size_t{mInput.mWidth} * mInput.mHeight;
        std::vector<Imath::half> out(pixels * 4);
        for (std::size_t p = 0; p < pixels; ++p) {
            double s[3];
            for (int c = 0; c < 3; ++c) {
                std::uint16_t sample = 0;
                // The stride follows the subtype while c stops at 2, which skips the fourth sample
                // of "bp64". There, pixel 1's third sample is at byte (1 * 4 + 2) * 2 = 12.
                std::memcpy(&sample, inSamples + (p * mInput.mSamplesPerPixel + c) * 2, 2);
                s[c] = sample / kSampleMaximum;
            }
            for (int r = 0; r < 3; ++r)
                out[p * 4 + r] = Imath::half(static_cast<float>(
                    gain * (matrix[r * 3] * s[0] + matrix[r * 3 + 1] * s[1] + matrix[r * 3 + 2] * s[2])));
            out[p * 4 + 3] = Imath::half(1.0f);
        }
        return out;
    }

    // The texture behind the sample's buffer, of the output size and format, while the manager has a device.
    HRESULT WriteTexture(IMFSample* inSample, std::vector<Imath::half> const& inFrame) const
    {
        IMFMediaBuffer* rawBuffer = nullptr;
        if (FAILED(inSample->GetBufferByIndex(0, &rawBuffer)))
            return E_INVALIDARG;
        Owner<IMFMediaBuffer> const buffer(rawBuffer);
        Owner<IMFDXGIBuffer> const surface = Query<IMFDXGIBuffer>(buffer.get(), IID_IMFDXGIBuffer);
        void* rawTexture = nullptr;
        if (!surface || FAILED(surface->GetResource(IID_ID3D11Texture2D, &rawTexture)))
            return E_INVALIDARG;
        Owner<ID3D11Texture2D> const texture(static_cast<ID3D11Texture2D*>(rawTexture));
        WindowsStandIn::D3D11TextureStorage storage{};
        // The copy below trusts these values, so format and size must match exactly; a texture of
        // another size is refused, not cropped.
        if (!WindowsStandIn::GetD3D11TextureStorage(texture.get(), storage) ||
            storage.mFormat != DXGI_FORMAT_R16G16B16A16_FLOAT || storage.mWidth != mOutput.mWidth ||
            storage.mHeight != mOutput.mHeight || !ManagerHasDevice())
            return E_INVALIDARG;
        std::size_t const rowBytes = std::size_t{mOutput.mWidth} * kOutputPixelBytes;
        // Row by row, because the texture's row pitch may be larger than the packed rows of the
        // frame. The source offset counts halves and the target offset bytes: at width 1920, row 1
        // starts at half 7680, which is byte 15360.
        for (std::uint32_t y = 0; y < mOutput.mHeight; ++y)
            std::memcpy(storage.mData + y * storage.mRowPitch, inFrame.data() + std::size_t{y} * mOutput.mWidth * 4,
                        rowBytes);
        return S_OK;
    }

    // Called only on the texture path, where mManager is not null. Asks for the device just to see
    // that there is one and gives the reference straight back.
    bool ManagerHasDevice() const
    {
        HANDLE handle = nullptr;
        if (FAILED(mManager->OpenDeviceHandle(&handle)))
            return false;
        void* device = nullptr;
        HRESULT const hr = mManager->GetVideoService(handle, IID_ID3D11Device, &device);
        // Closed before the result is looked at, so the handle doesn't leak when there is no
        // device.
        mManager->CloseDeviceHandle(handle);
        if (FAILED(hr))
            return false;
        static_cast<ID3D11Device*>(device)->Release();
        return true;
    }

    HRESULT WriteOpenCLImage(IMFSample* inSample, std::vector<Imath::half> const& inFrame) const
    {
        UINT64 image = 0;
        UINT64 queue = 0;
        OpenCL const& cl = GetOpenCL();
        // The image comes with each output sample, the queue from the transform's own attributes;
        // both are handles stored as 64-bit integers, and zero counts as missing. No reference is
        // taken on either, so the caller must keep them alive during the call.
        if (FAILED(inSample->GetUINT64(kOpenCLImageAttribute, &image)) || !image ||
            FAILED(mAttributes->GetUINT64(kOpenCLQueueAttribute, &queue)) || !queue || !cl.mWriteImage)
            return E_INVALIDARG;
        auto const memory = reinterpret_cast<cl_mem>(image);
        cl_image_format format{};
        std::size_t width = 0, height = 0;
        if (cl.mGetImageInfo(memory, CL_IMAGE_FORMAT, sizeof(format), &format, nullptr) != CL_SUCCESS ||
            cl.mGetImageInfo(memory, CL_IMAGE_WIDTH, sizeof(width), &width, nullptr) != CL_SUCCESS ||
            cl.mGetImageInfo(memory, CL_IMAGE_HEIGHT, sizeof(height), &height, nullptr) != CL_SUCCESS ||
            format.image_channel_order != CL_RGBA || format.image_channel_data_type != CL_HALF_FLOAT ||
            width != mOutput.mWidth || height != mOutput.mHeight)
            return E_INVALIDARG;
        std::size_t const origin[3] = {0, 0, 0};
        std::size_t const region[3] = {width, height, 1};
        // The blocking write (CL_TRUE) matters: inFrame belongs to ProcessOutput and is destroyed
        // when that returns. The zero pitches tell OpenCL that the rows are packed.
        cl_int const written = cl.mWriteImage(reinterpret_cast<cl_command_queue>(queue), memory, CL_TRUE, origin,
                                              region, 0, 0, inFrame.data(), 0, nullptr, nullptr);
        return written == CL_SUCCESS ? S_OK : E_FAIL;
    }

    // Starts at 1 for the creator, which CreateInstance gives back once it has queried the
    // interface.
    std::atomic<ULONG> mReferences{1};
    std::mutex mMutex; // guards the members below: the caller drives the transform from one thread
    IMFAttributes* mAttributes = nullptr;
    // Null selects the OpenCL output.
    IMFDXGIDeviceManager* mManager = nullptr;
    StreamType mInput;
    StreamType mOutput;
    bool mStreaming = false;
    // Being empty also means that there is no frame: a debayered one has at least four halves, as
    // neither side can be zero.
    std::vector<Imath::half> mPending; // the debayered frame not yet given out
};

// A single static object that is never deleted, so its reference counts are constants and
// QueryInterface doesn't need to add one.
class ClassFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (!ppvObject)
            return E_POINTER;
        *ppvObject = nullptr;
        if (riid != IID_IClassFactory && riid != IID_IUnknown)
            return E_NOINTERFACE;
        *ppvObject = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; } // one object for the process
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override
    {
        if (!ppvObject)
            return E_POINTER;
        *ppvObject = nullptr;
        if (pUnkOuter)
            return CLASS_E_NOAGGREGATION;
        if (TakeFailure(Stage::kCreate))
            return E_OUTOFMEMORY;
        // Holds the creation reference until the Release below. On success the caller's reference
        // from QueryInterface keeps the object alive; if either step fails, that Release destroys
        // it and *ppvObject stays null.
        auto* const transform = new Transform;
        HRESULT hr = transform->Initialize();
        if (SUCCEEDED(hr))
            hr = transform->QueryInterface(riid, ppvObject);
        transform->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

ClassFactory sFactory;

} // namespace

// Replaces what was left of an earlier countdown for the stage, and applies to all transforms of
// the process together.
void FailStage(Stage inStage, int inCallNumber) { sFailCountdowns[static_cast<std::size_t>(inStage)] = inCallNumber; }

DecoderCounts GetDecoderCounts()
{
    // Each counter is read on its own, so while another thread drives a transform the values may
    // not belong to the same moment.
    return {sTransforms.load(), sFlushes.load(), sFrames.load(), sLastPrimaries.load(), sStreamingStarts.load()};
}

} // namespace ProResRawDecoder

extern "C" DECODER_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // An unknown class and a library that wasn't asked for give the same answer, so a caller can't
    // tell them apart.
    if (rclsid != ProResRawDecoder::kDecoderClass || !ProResRawDecoder::IsPresent())
        return CLASS_E_CLASSNOTAVAILABLE;
    return ProResRawDecoder::sFactory.QueryInterface(riid, ppv);
}
