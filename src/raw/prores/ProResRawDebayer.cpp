/*
 * Keeps one debayer instance per device in a map and takes each from decoder set-up to shutdown.
 * GetProResRawDebayer only finds or creates an instance; Initialize then sets up the decoder,
 * tells it which GPU objects to use and starts the stream. UpdateOutputMediaResolution follows
 * changes of frame size or input subtype on the running decoder. Terminate undoes the set-up, and
 * TerminateProResRawDebayers does so for the whole map. The initialised flag ties these together:
 * Initialize does its work only while it is false, and Terminate only while it is true.
 */
#include "raw/prores/ProResRawDebayer.h"

#include "core/config/Trace.h"

#include <Korrin/CommandQueue.h>

#include <qelcore/Threads.h>

#include <mfapi.h>

#include <cstdint>
#include <map>

namespace ProResRawUtils {
namespace {

constexpr char const* kCategory = "ProResRaw";
constexpr GUID kDecoderClassId = {0x1E898D0D, 0x458B, 0x469B, {0x97, 0x22, 0x75, 0x56, 0x22, 0x95, 0x4A, 0xF1}};
constexpr GUID kOpenCLQueueAttribute = {0x8617B407, 0x4CD6, 0x48C3, {0xBA, 0xAE, 0xC4, 0x4A, 0x8E, 0x0B, 0x48, 0x58}};

// The Media Foundation subtype of a FourCC: its four bytes as the first field, then the standard tail.
constexpr GUID FourCCSubtype(char const (&inCode)[5])
{
    // The first character lands in the lowest byte: "bp16" is 0x62, 0x70, 0x31, 0x36 and gives
    // 0x36317062. The array of five is four characters and the terminator, so a literal of another
    // length does not compile.
    return {static_cast<std::uint32_t>(inCode[0]) | static_cast<std::uint32_t>(inCode[1]) << 8 |
                static_cast<std::uint32_t>(inCode[2]) << 16 | static_cast<std::uint32_t>(inCode[3]) << 24,
            0x0000,
            0x0010,
            {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

constexpr GUID kSubtypeBp16 = FourCCSubtype("bp16");
constexpr GUID kSubtypeBp64 = FourCCSubtype("bp64");

using Registry = std::map<KR::DevicePtr, std::shared_ptr<ProResRawDebayer>>; // by owner order

qelcore::threads::RecursiveMutex sRegistryMutex; // guards sRegistry; held through Initialize
Registry sRegistry;

} // namespace

// Lookup and insertion share one lock, so two threads asking for the same device get the same
// instance. A new one comes back uninitialised.
std::shared_ptr<ProResRawDebayer> GetProResRawDebayer(KR::DevicePtr const& inDevice)
{
    qelcore::threads::RecursiveMutex::ScopedLock lock(sRegistryMutex, nullptr);
    if (auto const found = sRegistry.find(inDevice); found != sRegistry.end())
        return found->second;
    KR_TRACE(kCategory, 6,
             "Creating new Debayer Instance for Device: "
                 << static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(inDevice->GetDeviceHandle()))
                 << KR::TraceEndl);
    auto instance = std::make_shared<ProResRawDebayer>();
    sRegistry.emplace(inDevice, instance);
    return instance;
}

// The instances leave the registry under its mutex and terminate outside it: each terminate takes its
// device's exclusive access, which a conversion holds while it takes the registry mutex.
void TerminateProResRawDebayers()
{
    Registry instances;
    {
        qelcore::threads::RecursiveMutex::ScopedLock lock(sRegistryMutex, nullptr);
        // After the swap the registry is empty, so a request arriving during the loop below
        // creates a new instance instead of finding one that is being terminated.
        instances.swap(sRegistry);
    }
    for (auto& [device, instance] : instances) {
        instance->Terminate();
        // Drops only the map's reference. A caller that still holds the instance keeps the object
        // alive, but it must be initialised again before use.
        instance.reset();
    }
}

ProResRawDebayer::~ProResRawDebayer()
{
    // The buffer goes before the initializer that supplied its Direct3D device. After a completed
    // Terminate both are already empty and these resets do nothing.
    mDirectXCUDAMemoryBuffer.reset();
    mMFInitializer.reset();
    mDevice.reset();
}

// The order matters: SetGPUAttribute and the start message need the decoder that InitializeDecoder
// provides. The flag is set only after all steps succeed, so a call after a failure runs them
// again from the start. Once initialised, the size arguments are ignored; later sizes go through
// UpdateOutputMediaResolution.
bool ProResRawDebayer::Initialize(KR::u32 inWidth, KR::u32 inHeight, KR::DevicePtr const& inDevice)
{
    qelcore::threads::RecursiveMutex::ScopedLock lock(sRegistryMutex, nullptr);
    mDevice = inDevice;
    if (mInitialized)
        return true;
    // The size is passed twice, for input and output, as debayering keeps the frame's dimensions.
    // The output type has four 16-bit floats per pixel.
    SetParameters(kDecoderClassId, kSubtypeBp16, MFVideoFormat_A16B16G16R16F, inWidth, inHeight, inWidth, inHeight);
    if (!InitializeDecoder()) {
        KR_TRACE(kCategory, 5, "Error: Initialization of MFT decoder failed " << KR::TraceEndl);
        return false;
    }
    if (!SetGPUAttribute(inDevice)) {
        KR_TRACE(kCategory, 6, "SetGPUAttribute failed" << KR::TraceEndl);
        return false;
    }
    if (!SendStartOfStream()) {
        KR_TRACE(kCategory, 6, "Send start message failed" << KR::TraceEndl);
        return false;
    }
    mInitialized = true;
    return true;
}

bool ProResRawDebayer::Init()
{
    if (!mMFInitializer)
        mMFInitializer = std::make_shared<MFInitializer>();
    if (mMFInitializer->IsInitialized())
        return true;
    KR_TRACE(kCategory, 5, "Initialization failed COM library/MFStartup" << KR::TraceEndl);
    return false;
}

// An OpenCL device takes its own branch whatever the transform reports. A CUDA device whose
// transform is not Direct3D 11 aware falls through to the last case, like the remaining
// frameworks. The CUDA branch uses the initializer without a check, so Init must have run before.
bool ProResRawDebayer::SetGPUAttribute(KR::DevicePtr const& inDevice)
{
    ComRef<IMFAttributes> attributes;
    if (FAILED(mDecoder->GetAttributes(attributes.OutTyped())) || !attributes)
        return false;
    // Starting at zero makes a transform without this attribute count as not aware, which is why
    // the call's result is not examined.
    UINT32 d3d11Aware = 0;
    attributes->GetUINT32(MF_SA_D3D11_AWARE, &d3d11Aware);
    if (d3d11Aware != 0 && mDevice && mDevice->mFramework == KR::kDeviceFramework_CUDA) {
        if (HRESULT const hr = mMFInitializer->CreateDirectXDeviceManager(inDevice); hr < 0) {
            KR_TRACE(kCategory, 5, " Failed to create D3D11 Device, hr = 0x " << Hex{hr} << KR::TraceEndl);
            return false;
        }
        ComRef<IMFDXGIDeviceManager> const manager = mMFInitializer->GetDeviceManager();
        if (HRESULT const hr =
                mDecoder->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(manager.Get()));
            hr < 0) {
            KR_TRACE(kCategory, 5, "MFT_MESSAGE_SET_D3D_MANAGER failed, hr = 0x " << Hex{hr} << KR::TraceEndl);
            return false;
        }
        return true;
    }
    if (mDevice && mDevice->mFramework == KR::kDeviceFramework_OpenCL) {
        // Neither a missing queue nor a refused attribute fails the set-up: both are traced, and
        // Initialize goes on to start the stream.
        if (!mDevice->mDefaultCommandQueue) {
            KR_TRACE(kCategory, 5, " Device Command Queue is NULL " << KR::TraceEndl);
            return true;
        }
        auto const queue = reinterpret_cast<UINT64>(mDevice->mDefaultCommandQueue->GetPlatformHandle());
        if (attributes->SetUINT64(kOpenCLQueueAttribute, queue) < 0)
            KR_TRACE(kCategory, 5, " Device Command Queue setting failed " << KR::TraceEndl);
        return true;
    }
    // A zero parameter tells the transform to work without a Direct3D manager.
    if (HRESULT const hr = mDecoder->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, 0); hr < 0) {
        KR_TRACE(kCategory, 5, "MFT_MESSAGE_SET_D3D_MANAGER failed, hr = 0x " << Hex{hr} << KR::TraceEndl);
        return false;
    }
    return true;
}

bool ProResRawDebayer::UpdateOutputMediaResolution(KR::u32 inWidth, KR::u32 inHeight, KR::u8 inBp64)
{
    // All three values must match to skip the negotiation. Going from bp16 to bp64 at an unchanged
    // 4096 x 2160 still renegotiates, because the third comparison fails.
    if (inWidth == mOutputWidth && inHeight == mOutputHeight && inBp64 == mInputIsBp64)
        return true;
    mOutputWidth = mInputWidth = inWidth;
    mOutputHeight = mInputHeight = inHeight;
    mInputIsBp64 = inBp64;
    mInputSubtype = inBp64 ? kSubtypeBp64 : kSubtypeBp16;
    char const* failure = nullptr;
    // The types are set first because a transform's buffer requirements depend on them; if they
    // are refused, the requirements are not queried.
    if (!SetMediaTypes())
        failure = "UpdateOutputMediaResolution : Setting Media Types returned error";
    else if (!GetBufferRequirements())
        failure = "UpdateOutputMediaResolution : GetBufferRequirements returned error";
    if (!failure)
        return true;
    KR_TRACE(kCategory, 6, failure << KR::TraceEndl);
    // No size matches now, so the next frame negotiates again instead of using types that were refused.
    mOutputWidth = mOutputHeight = 0;
    return false;
}

void ProResRawDebayer::Terminate()
{
    KR_TRACE(kCategory, 10, " ProResRawDebayer::Terminate calling" << KR::TraceEndl);
    // Makes a second call harmless, since the first one clears the flag at its end.
    if (!mInitialized) {
        mInitialized = false;
        return;
    }
    if (mDecoder) {
        struct Message {
            MFT_MESSAGE_TYPE mType;
            char const* mFailure;
        };
        constexpr Message kMessages[] = {
            {MFT_MESSAGE_NOTIFY_END_OF_STREAM,
             "ProResRawDebayer::Terminate:MFT_MESSAGE_NOTIFY_END_OF_STREAM  failed, hr = 0x"},
            {MFT_MESSAGE_SET_D3D_MANAGER, "ProResRawDebayer::Terminate:MFT_MESSAGE_SET_D3D_MANAGER  failed, hr = 0x"},
            {MFT_MESSAGE_COMMAND_FLUSH, "ProResRawDebayer::Terminate:MFT_MESSAGE_COMMAND_FLUSH  failed, hr = 0x"}};
        // A failed message is traced and the next is still sent, so the teardown below runs in any
        // case. The zero parameter on the manager message detaches the Direct3D manager before
        // ReleaseResources runs.
        for (Message const& message : kMessages)
            if (HRESULT const hr = mDecoder->ProcessMessage(message.mType, 0); hr < 0)
                KR_TRACE(kCategory, 6, message.mFailure << Hex{hr} << KR::TraceEndl);
    }
    // The local copy holds the device across the acquire and release pair. The reset frees the
    // buffer only if no caller still shares it.
    if (KR::DevicePtr const device = mDevice) {
        device->AcquireExclusiveAccess();
        mDirectXCUDAMemoryBuffer.reset(); // unmaps and unregisters on the device
        device->ReleaseExclusiveAccess();
    } else {
        mDirectXCUDAMemoryBuffer.reset();
    }
    if (mMFInitializer) {
        // Comes after the buffer is dropped, since its texture was made on the initializer's
        // Direct3D device.
        mMFInitializer->ReleaseResources();
        mMFInitializer.reset();
    }
    mInitialized = false;
}

} // namespace ProResRawUtils
