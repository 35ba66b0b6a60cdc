// The RED route of the dispatcher: the decoder debayers the frame into four floats per pixel, straight
// into the destination when it has that layout, else into an intermediate that is then converted.

#include "convert/dispatch/Converters.h"
#include "core/config/Config.h"
#include "core/config/Trace.h"
#include "core/device/UsableDevice.h"
#include "raw/red/RedInfo.h"
#include "raw/red/RedMemory.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/PixelFormatConvert_Raw.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <qelmediatypes/NamedFormats.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>

namespace KR {
namespace {

constexpr char const* kCategory = "RedGPUMemory";
constexpr std::size_t kPayloadOffsetAt = 32;
constexpr std::size_t kProcessingSettingsAt = 48;
constexpr std::size_t kJobSettingAt = 440;
constexpr std::size_t kFlipVerticallyAt = 480;
constexpr std::size_t kConvertedAt = 481;
constexpr int kDecodedBytesPerPixel = 16; // four floats: blue, green, red, fourth
constexpr int kCLOutOfMemoryErrors[] = {-4, -5, -6};

// The host's frame block: a header of the host's own, then the frame's data.
struct RedFrameBlock {
    std::byte* mBlock;

    u64 PayloadOffset() const { return Read<u64>(kPayloadOffsetAt); }
    void const* ProcessingSettings() const { return mBlock + kProcessingSettingsAt; }
    u32 JobSetting() const { return Read<u32>(kJobSettingAt); }
    u8 FlipVertically() const { return Read<u8>(kFlipVerticallyAt); }
    void MarkConverted() const { mBlock[kConvertedAt] = std::byte{1}; }

    template <typename T>
    T Read(std::size_t inOffset) const
    {
        T value;
        std::memcpy(&value, mBlock + inOffset, sizeof(T));
        return value;
    }
};

bool IsDecodedLayout(qelmediatypes::PixelFormat inFormat)
{
    return inFormat == kPixelFormat_GPU_BGRA_4444_32f || inFormat == kPixelFormat_GPU_BGRX_4444_32f;
}

struct CapabilityEntry {
    bool mKnown = false;
    bool mCapable = false;
};

std::mutex sCapabilityMutex; // guards RedCapabilityCache
std::array<CapabilityEntry, kMaxDevicesPerFramework * kDeviceFramework_None> RedCapabilityCache;

// The OpenCL calls into the decoder: the device's context and default queue, and the source registered as
// a memory object of the device while the conversion runs.
class OpenCLCalls {
public:
    using Tag = Red::ForCl;

    OpenCLCalls(DevicePtr const& inDevice, void const* inSrc)
        : mContext(static_cast<cl_context>(inDevice->GetContextHandle())),
          mQueue(static_cast<cl_command_queue>(inDevice->mDefaultCommandQueue->GetPlatformHandle()))
    {
        if (inSrc)
            mSource.emplace(inDevice, reinterpret_cast<u64>(inSrc));
    }

    int Process(bool inAsync, R3DSDK::REDCL const* inApi, R3DSDK::DebayerOpenCLJob* ioJob, int* outError) const
    {
        return inAsync ? R3DSDK::ProcessAsync(inApi, mContext, mQueue, ioJob, outError)
                       : R3DSDK::ProcessSync(inApi, mContext, mQueue, ioJob, outError);
    }

    int CheckCompatibility(R3DSDK::REDCL const* inApi, int* outError) const
    {
        return R3DSDK::CheckCompatibility(inApi, mContext, mQueue, outError);
    }

    static bool IsOutOfMemory(int inError)
    {
        return std::find(std::begin(kCLOutOfMemoryErrors), std::end(kCLOutOfMemoryErrors), inError) !=
               std::end(kCLOutOfMemoryErrors);
    }

private:
    cl_context mContext;
    cl_command_queue mQueue;
    std::optional<Red::RedSourceRegistration> mSource;
};

// The CUDA calls into the decoder: the low 32 bits of the device's context and its default stream. The
// calling thread gives up the device's exclusive access while the decoder processes, as the decoder's
// own allocations take it.
class CudaCalls {
public:
    using Tag = Red::ForCuda;

    CudaCalls(DevicePtr const& inDevice, void const*)
        : mDevice(inDevice), mDeviceArgument(static_cast<int>(
                                 static_cast<u32>(reinterpret_cast<std::uintptr_t>(inDevice->GetContextHandle())))),
          mStream(static_cast<cudaStream_t>(inDevice->mDefaultCommandQueue->GetPlatformHandle()))
    {
    }

    int Process(bool inAsync, R3DSDK::REDCuda const* inApi, R3DSDK::DebayerCudaJob* ioJob, int* outError) const
    {
        cudaGetLastError();
        bool const held = mDevice->CurrentThreadHasExclusiveAccess();
        if (held)
            mDevice->ReleaseExclusiveAccess();
        int const status = inAsync ? R3DSDK::ProcessAsync(inApi, mDeviceArgument, mStream, ioJob, outError)
                                   : R3DSDK::ProcessSync(inApi, mDeviceArgument, mStream, ioJob, outError);
        if (held)
            mDevice->AcquireExclusiveAccess();
        return status;
    }

    int CheckCompatibility(R3DSDK::REDCuda const* inApi, int* outError) const
    {
        return R3DSDK::CheckCompatibility(inApi, mDeviceArgument, mStream, outError);
    }

    static bool IsOutOfMemory(int inError) { return inError == cudaErrorMemoryAllocation; }

private:
    DevicePtr mDevice;
    int mDeviceArgument;
    cudaStream_t mStream;
};

template <class Calls>
bool CheckCapability(DevicePtr const& inDevice)
{
    Red::RedInfoPtr<typename Calls::Tag> const info = Red::GetRedInfo<typename Calls::Tag>(inDevice);
    Red::ScopedRedInfoUse const use(info);
    if (!info)
        return false;
    int error = 0;
    int const status = Calls(inDevice, nullptr).CheckCompatibility(info->mApi.get(), &error);
    return status == R3DSDK::kProcess_Ok && error == 0;
}

// The decode through the SDK into ioOutput; 0, or the conversion's failure with everything given back.
template <class Calls>
int Decode(DevicePtr const& inDevice, void const* inSrc, RedFrameBlock const& inFrame,
           boost::shared_ptr<void>& ioOutput, bool& ioIntermediate, u64 inCapacity, u64 inDecodedBytes,
           RecycledMemoryPtr const& inFrameMemory)
{
    using Tag = typename Calls::Tag;
    Red::RedInfoPtr<Tag> const info = Red::GetRedInfo<Tag>(inDevice);
    Red::ScopedRedInfoUse const use(info);
    if (!info || !info->mApi)
        return kResult_Failure;
    Calls const calls(inDevice, inSrc);
    Red::RedJobPtr<Tag> const job = Red::MakeRedJob<Tag>(info->mApi);
    if (!job)
        return kResult_Failure;
    KR_TRACE(kCategory, 10, "Creating job " << static_cast<void*>(job.get()));
    job->raw_host_mem = inFrame.mBlock + inFrame.PayloadOffset();
    job->raw_device_mem = const_cast<void*>(inSrc);
    job->output_device_mem_size = inCapacity;
    job->output_device_mem = ioOutput.get();
    job->mode = inFrame.JobSetting();
    job->imageProcessingSettings = inFrame.ProcessingSettings();
    job->pixelType = R3DSDK::kPixelType_BGRA_32f;
    u64 const needed = R3DSDK::GetOutputBufferSize(job.get());
    // The decoder writes all it needs: a smaller buffer would be overrun, and a frame of other bytes than the
    // conversion reads would leave pixels that it never wrote.
    if (needed > inCapacity || needed != inDecodedBytes)
        return kResult_Failure;
    if (needed != inCapacity && !ioIntermediate) {
        ioOutput = AllocateSharedDeviceMemory(inDevice, inCapacity, 0);
        if (!ioOutput)
            return kResult_OutOfMemory;
        ioIntermediate = true;
        job->output_device_mem = ioOutput.get();
    }
    bool const async = ReadConfigBool("KR.RedAsync", true);
    int error = 0;
    int const status = calls.Process(async, info->mApi.get(), job.get(), &error);
    if (!IsUsable(inDevice)) {
        // A shutdown took the device while the decoder ran without its access (CUDA): the copies it queued went
        // with the device's stream, and no event can be recorded on the queue that is gone. The job is
        // completed here, which gives back what it holds, and the frame is refused.
        if (status == R3DSDK::kProcess_Ok && async)
            R3DSDK::CompleteJob(job.get());
        KR_TRACE(kCategory, 2, "PixelFormatConvert_Red: the device was terminated while the decoder processed");
        return kResult_Failure;
    }
    if (Calls::IsOutOfMemory(error)) {
        KR_TRACE(kCategory, 6, "PixelFormatConvert_Red Out of Memory");
        return kResult_OutOfMemory;
    }
    if (status != R3DSDK::kProcess_Ok)
        return kResult_Failure;
    if (async)
        info->SubmitRedJob(inDevice, job, inFrameMemory);
    return kResult_Success;
}

int DecodeOnDevice(DevicePtr const& inDevice, void const* inSrc, RedFrameBlock const& inFrame,
                   boost::shared_ptr<void>& ioOutput, bool& ioIntermediate, u64 inCapacity, u64 inDecodedBytes,
                   RecycledMemoryPtr const& inFrameMemory)
{
    if (inDevice->mFramework == kDeviceFramework_OpenCL)
        return Decode<OpenCLCalls>(inDevice, inSrc, inFrame, ioOutput, ioIntermediate, inCapacity, inDecodedBytes,
                                   inFrameMemory);
    return Decode<CudaCalls>(inDevice, inSrc, inFrame, ioOutput, ioIntermediate, inCapacity, inDecodedBytes,
                             inFrameMemory);
}

} // namespace

int PixelFormatConvert_Red(DevicePtr const& inDevice, void const* inSrc, void* outDest, int inDestPitch,
                           qelmediatypes::PixelFormat inDestFormat, int inWidth, int inHeight,
                           qelmediatypes::RenderQuality inQuality, RecycledMemoryPtr const& inRecycledMemory,
                           ColorParamsPtr inColorConvertParams, qelcore::utility::Guid const& inColorParamsGuid)
{
    KR_TRACE(kCategory, 6, "PixelFormatConvert_Red Enter");
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    if (!inDevice || !inRecycledMemory || !inRecycledMemory->Data() ||
        (inDevice->mFramework != kDeviceFramework_OpenCL && inDevice->mFramework != kDeviceFramework_CUDA))
        return kResult_Failure;
    RedFrameBlock const frame{const_cast<std::byte*>(inRecycledMemory->Data())};
    bool intermediate = !IsDecodedLayout(inDestFormat) || frame.FlipVertically() == 1;
    u64 const decodedBytes = u64(inWidth) * u64(inHeight) * kDecodedBytesPerPixel; // packed rows
    u64 const capacity = intermediate ? decodedBytes : u64(inDestPitch) * u64(inHeight);
    boost::shared_ptr<void> output;
    if (intermediate) {
        output = AllocateSharedDeviceMemory(inDevice, capacity, 0);
        if (!output)
            return kResult_OutOfMemory;
    } else {
        output = boost::shared_ptr<void>(outDest, [](void*) {});
    }
    if (int const decoded =
            DecodeOnDevice(inDevice, inSrc, frame, output, intermediate, capacity, decodedBytes, inRecycledMemory);
        decoded != kResult_Success)
        return decoded;
    qelcore::utility::Guid const guid = inColorConvertParams ? qelcore::utility::Guid() : inColorParamsGuid;
    inColorConvertParams.reset(); // the final conversion never receives the colour record
    int result = kResult_Success;
    if (intermediate)
        result = PixelFormatConvert(
            inDevice, output.get(), inWidth * BytesPerPixel(qelmediatypes::kPixelFormat_BGRX_4444_32f),
            qelmediatypes::kPixelFormat_BGRX_4444_32f, outDest, inDestPitch, inDestFormat, inWidth, inHeight, inQuality,
            frame.FlipVertically() != 0, {}, inColorConvertParams, guid);
    frame.MarkConverted();
    output.reset();
    KR_TRACE(kCategory, 6, "PixelFormatConvert_Red Exit");
    return result;
}

bool RedCapable(DevicePtr inDevice, bool& outDecodeOnGPU)
{
    outDecodeOnGPU = false;
    if (!IsUsable(inDevice))
        return false;
    outDecodeOnGPU = ReadConfigBool("RED.AllowGPUDecoding", false) &&
                     (inDevice->mFramework == kDeviceFramework_CUDA || inDevice->mFramework == kDeviceFramework_Metal);
    if (inDevice->mFrameworkIndex >= kMaxDevicesPerFramework || inDevice->mFramework >= kDeviceFramework_None)
        return false;
    std::lock_guard lock(sCapabilityMutex);
    CapabilityEntry& entry = RedCapabilityCache[DeviceSlotIndex(*inDevice)];
    if (!entry.mKnown) {
        switch (inDevice->mFramework) {
        case kDeviceFramework_OpenCL:
        case kDeviceFramework_CUDA:
            try {
                entry.mCapable = inDevice->mFramework == kDeviceFramework_OpenCL
                                     ? CheckCapability<OpenCLCalls>(inDevice)
                                     : CheckCapability<CudaCalls>(inDevice);
            } catch (...) {
                entry.mCapable = false;
            }
            entry.mKnown = true;
            break;
        case kDeviceFramework_DirectX:
            entry = {true, false};
            break;
        default: // Metal and Vulkan are asked again
            break;
        }
    }
    return entry.mCapable && ReadConfigBool("KR.RedGPUDebayer", true);
}

} // namespace KR
