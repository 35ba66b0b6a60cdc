#include "Sdk.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace R3DSDK {
namespace Shared {

std::atomic<int> sApis{0};
std::atomic<int> sJobs{0};
std::atomic<int> sBuffers{0};

namespace {
constexpr double kSampleMaximum = 4095.0;
std::atomic<int> sFailCountdown{0};
std::atomic<int> sFailError{0};
std::mutex sHookMutex; // guards sProcessedHook
std::function<void()> sProcessedHook;
} // namespace

FrameHeader const* HeaderOf(void const* inRawHost)
{
    auto const* header = static_cast<FrameHeader const*>(inRawHost);
    if (!header || header->mMagic != kFrameMagic || header->mWidth == 0 || header->mHeight == 0)
        return nullptr;
    return header;
}

std::uint64_t OutputBytes(FrameHeader const* inHeader)
{
    return inHeader ? std::uint64_t{inHeader->mWidth} * inHeader->mHeight * 4 * sizeof(float) : 0;
}

std::size_t SampleBytes(FrameHeader const& inHeader)
{
    return std::size_t{inHeader.mWidth} * inHeader.mHeight * 3 * sizeof(std::uint16_t);
}

std::vector<float> DecodeSamples(std::uint16_t const* inCodes, std::size_t inPixels)
{
    std::vector<float> out(inPixels * 4);
    for (std::size_t i = 0; i < inPixels; ++i) {
        for (std::size_t c = 0; c < 3; ++c)
            out[4 * i + c] = static_cast<float>(inCodes[3 * i + 2 - c] / kSampleMaximum);
        out[4 * i + 3] = 1.0f;
    }
    return out;
}

bool TakeInjectedFailure(int* outError)
{
    int remaining = sFailCountdown.load();
    while (remaining > 0 && !sFailCountdown.compare_exchange_weak(remaining, remaining - 1)) {
    }
    if (remaining != 1)
        return false;
    *outError = sFailError.load();
    return true;
}

void RunProcessedHook()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(sHookMutex);
        hook = sProcessedHook;
    }
    if (hook)
        hook();
}

} // namespace Shared

namespace {
using namespace Shared;

std::mutex sMutex;
bool sInitialized = false;

constexpr std::uint32_t kTableEntries = 44;
static_assert(sizeof(RedOpenCLCallbackTable) == kTableHeaderBytes + 8 * kTableEntries);

bool IsPresent()
{
    char const* const value = std::getenv("KORRIN_SOFTWARE_RAW");
    return value && std::strcmp(value, "1") == 0;
}

using DebayerContext = Context<RedOpenCLCallbackTable>;

// What an asynchronous job keeps until it is completed.
struct JobState {
    DebayerContext const* mContext;
    cl_command_queue mQueue;
    cl_mem mWorking;
};

void FreeWorking(DebayerContext const& inContext, cl_mem inWorking)
{
    inContext.mTable.clReleaseMemObject(inWorking);
    --sBuffers;
}

// Waits for the job's queued work; the working buffer goes then.
void Finish(JobState const& inState)
{
    inState.mContext->mTable.clFinish(inState.mQueue);
    FreeWorking(*inState.mContext, inState.mWorking);
}

// Reads the samples through a sub-buffer of the device data, decodes them on the host and queues the
// pixels into a working buffer of the decoder's own, then into the output.
int Decode(DebayerContext const& inContext, cl_context inCl, cl_command_queue inQueue, DebayerOpenCLJob* ioJob,
           cl_mem* outWorking, int* outError)
{
    RedOpenCLCallbackTable const& cl = inContext.mTable;
    FrameHeader const* const header = HeaderOf(ioJob->raw_host_mem);
    std::uint64_t const outBytes = GetOutputBufferSize(ioJob);
    if (!header || !ioJob->raw_device_mem || !ioJob->output_device_mem || ioJob->pixelType != kPixelType_BGRA_32f ||
        ioJob->output_device_mem_size < outBytes)
        return kProcess_Refused;
    std::size_t const pixels = std::size_t{header->mWidth} * header->mHeight;
    cl_buffer_region const region{0, SampleBytes(*header)};
    cl_int error = CL_SUCCESS;
    cl_mem const samples = cl.clCreateSubBuffer(static_cast<cl_mem>(ioJob->raw_device_mem), CL_MEM_READ_ONLY,
                                                CL_BUFFER_CREATE_TYPE_REGION, &region, &error);
    if (!samples) {
        *outError = error;
        return kProcess_Refused;
    }
    std::vector<std::uint16_t> codes(pixels * 3);
    error = cl.clEnqueueReadBuffer(inQueue, samples, CL_TRUE, 0, region.size, codes.data(), 0, nullptr, nullptr);
    cl.clReleaseMemObject(samples);
    if (error != CL_SUCCESS) {
        *outError = error;
        return kProcess_Refused;
    }
    std::vector<float> const out = DecodeSamples(codes.data(), pixels);
    cl_mem const working = cl.clCreateBuffer(inCl, CL_MEM_READ_WRITE, outBytes, nullptr, &error);
    if (!working) {
        *outError = error;
        return kProcess_Refused;
    }
    ++sBuffers;
    error = cl.clEnqueueWriteBuffer(inQueue, working, CL_TRUE, 0, outBytes, out.data(), 0, nullptr, nullptr);
    if (error == CL_SUCCESS)
        error = cl.clEnqueueCopyBuffer(inQueue, working, static_cast<cl_mem>(ioJob->output_device_mem), 0, 0, outBytes,
                                       0, nullptr, nullptr);
    if (error != CL_SUCCESS) {
        FreeWorking(inContext, working);
        *outError = error;
        return kProcess_Refused;
    }
    *outWorking = working;
    return kProcess_Ok;
}

int Process(REDCL const* inApi, cl_context inCl, cl_command_queue inQueue, DebayerOpenCLJob* ioJob, int* outError,
            bool inAsync)
{
    if (int const status = AdmitProcessing(inApi, ioJob, outError); status != kProcess_Ok)
        return status;
    auto const& context = *static_cast<DebayerContext const*>(inApi->mHandle);
    cl_mem working = nullptr;
    if (int const status = Decode(context, inCl, inQueue, ioJob, &working, outError); status != kProcess_Ok)
        return status;
    RunProcessedHook();
    if (inAsync) {
        ioJob->mState = new JobState{&context, inQueue, working};
        return kProcess_Ok;
    }
    Finish({&context, inQueue, working});
    return kProcess_Ok;
}
} // namespace

R3DSDK_EXPORT InitializeStatus InitializeSdk(char const* inPath, unsigned)
{
    std::lock_guard lock(sMutex);
    if (!inPath || !IsPresent())
        return kStatus_NotFound;
    if (sInitialized)
        return kStatus_AlreadyInitialized;
    sInitialized = true;
    return kStatus_Ok;
}

R3DSDK_EXPORT void FinalizeSdk()
{
    std::lock_guard lock(sMutex);
    sInitialized = false;
}

R3DSDK_EXPORT bool IsSdkInitialized()
{
    std::lock_guard lock(sMutex);
    return sInitialized;
}

R3DSDK_EXPORT void InitializeTable(RedOpenCLCallbackTable* outTable) { ClearTable(outTable, kOpenCLTableVersion); }

R3DSDK_EXPORT void ConstructREDCL(REDCL* ioApi, RedOpenCLCallbackTable const* inTable, char const* inKernelCacheFolder)
{
    ioApi->mHandle = nullptr;
    if (inKernelCacheFolder)
        Construct(ioApi, inTable, kOpenCLTableVersion);
}

R3DSDK_EXPORT void DestroyREDCL(REDCL* ioApi) { Destroy<RedOpenCLCallbackTable>(ioApi); }

R3DSDK_EXPORT int CheckCompatibility(REDCL const* inApi, cl_context inContext, cl_command_queue inQueue, int* outError)
{
    if (!IsLoaded(inApi))
        return kProcess_NotLoaded;
    *outError = inContext && inQueue ? CL_SUCCESS : CL_INVALID_CONTEXT;
    return kProcess_Ok;
}

R3DSDK_EXPORT DebayerOpenCLJob* CreateDebayerJob(REDCL const* inApi) { return CreateJob<DebayerOpenCLJob>(inApi); }

R3DSDK_EXPORT std::uint64_t GetOutputBufferSize(DebayerOpenCLJob const* inJob)
{
    return inJob ? OutputBytes(HeaderOf(inJob->raw_host_mem)) : 0;
}

R3DSDK_EXPORT int ProcessSync(REDCL const* inApi, cl_context inContext, cl_command_queue inQueue,
                              DebayerOpenCLJob* ioJob, int* outError)
{
    return Process(inApi, inContext, inQueue, ioJob, outError, false);
}

R3DSDK_EXPORT int ProcessAsync(REDCL const* inApi, cl_context inContext, cl_command_queue inQueue,
                               DebayerOpenCLJob* ioJob, int* outError)
{
    return Process(inApi, inContext, inQueue, ioJob, outError, true);
}

R3DSDK_EXPORT void CompleteJob(DebayerOpenCLJob* ioJob) { Shared::CompleteJob(ioJob, &Finish); }

R3DSDK_EXPORT void ReleaseDebayerJob(REDCL const* inApi, DebayerOpenCLJob* inJob) { ReleaseJob(inApi, inJob); }

R3DSDK_EXPORT SdkCounts GetSdkCounts() { return {sApis.load(), sJobs.load(), sBuffers.load()}; }

R3DSDK_EXPORT void FailProcessingCall(int inCallNumber, int inError)
{
    Shared::sFailError = inError;
    Shared::sFailCountdown = inCallNumber;
}

R3DSDK_EXPORT void SetProcessedHook(std::function<void()> inHook)
{
    std::lock_guard lock(Shared::sHookMutex);
    Shared::sProcessedHook = std::move(inHook);
}

} // namespace R3DSDK
