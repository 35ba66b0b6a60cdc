// The CUDA flavour: the samples come to the host through a pinned block, are decoded there, and go to
// the output through a working buffer of the decoder's own, all queued on the caller's stream.
#include "Sdk.h"

#include <cstdlib>
#include <cstring>

namespace R3DSDK {
namespace {
using namespace Shared;

constexpr std::uint32_t kTableEntries = 12;
static_assert(sizeof(RedCudaCallbackTable) == kTableHeaderBytes + 8 * kTableEntries);

using DebayerContext = Context<RedCudaCallbackTable>;

// What a job holds while its work is queued: the pinned block the copies read and the working buffer.
struct JobState {
    DebayerContext const* mContext;
    cudaStream_t mStream;
    void* mStaging;
    void* mWorking;
};

// The working buffer is counted back last, once everything the job took has been given back.
void FreeState(JobState const& inState)
{
    RedCudaCallbackTable const& table = inState.mContext->mTable;
    if (inState.mStaging)
        table.cudaFreeHost(inState.mStaging);
    if (inState.mWorking) {
        table.cudaFree(inState.mWorking);
        --sBuffers;
    }
}

// Waits for the job's queued copies, then frees what they read.
void Finish(JobState const& inState)
{
    cudaStreamSynchronize(inState.mStream);
    FreeState(inState);
}

// Fails the job with inError, giving back what it took.
int Refuse(JobState const& inState, cudaError_t inError, int* outError)
{
    FreeState(inState);
    *outError = inError;
    return kProcess_Refused;
}

int Decode(DebayerContext const& inContext, cudaStream_t inStream, DebayerCudaJob* ioJob, JobState& outState,
           int* outError)
{
    RedCudaCallbackTable const& table = inContext.mTable;
    FrameHeader const* const header = HeaderOf(ioJob->raw_host_mem);
    std::uint64_t const outBytes = OutputBytes(header);
    if (!header || !ioJob->raw_device_mem || !ioJob->output_device_mem || ioJob->pixelType != kPixelType_BGRA_32f ||
        ioJob->output_device_mem_size < outBytes)
        return kProcess_Refused;
    std::size_t const sampleBytes = SampleBytes(*header);
    outState = {&inContext, inStream, nullptr, nullptr};
    if (cudaError_t const error = table.cudaHostAlloc(&outState.mStaging, outBytes, cudaHostAllocDefault))
        return Refuse(outState, error, outError);
    cudaError_t error =
        cudaMemcpyAsync(outState.mStaging, ioJob->raw_device_mem, sampleBytes, cudaMemcpyDeviceToHost, inStream);
    if (error == cudaSuccess)
        error = cudaStreamSynchronize(inStream);
    if (error != cudaSuccess)
        return Refuse(outState, error, outError);
    std::size_t const pixels = std::size_t{header->mWidth} * header->mHeight;
    std::vector<std::uint16_t> codes(pixels * 3);
    std::memcpy(codes.data(), outState.mStaging, sampleBytes);
    std::vector<float> const out = DecodeSamples(codes.data(), pixels);
    std::memcpy(outState.mStaging, out.data(), outBytes);
    error = table.cudaMalloc(&outState.mWorking, outBytes);
    if (error != cudaSuccess)
        return Refuse(outState, error, outError);
    ++sBuffers;
    error = cudaMemcpyAsync(outState.mWorking, outState.mStaging, outBytes, cudaMemcpyHostToDevice, inStream);
    if (error == cudaSuccess)
        error =
            cudaMemcpyAsync(ioJob->output_device_mem, outState.mWorking, outBytes, cudaMemcpyDeviceToDevice, inStream);
    if (error != cudaSuccess)
        return Refuse(outState, error, outError);
    return kProcess_Ok;
}

int Process(REDCuda const* inApi, cudaStream_t inStream, DebayerCudaJob* ioJob, int* outError, bool inAsync)
{
    if (int const status = AdmitProcessing(inApi, ioJob, outError); status != kProcess_Ok)
        return status;
    auto const& context = *static_cast<DebayerContext const*>(inApi->mHandle);
    JobState state{};
    if (int const status = Decode(context, inStream, ioJob, state, outError); status != kProcess_Ok)
        return status;
    RunProcessedHook();
    if (inAsync) {
        ioJob->mState = new JobState{state};
        return kProcess_Ok;
    }
    Finish(state);
    return kProcess_Ok;
}

} // namespace

R3DSDK_EXPORT void InitializeTable(RedCudaCallbackTable* outTable) { ClearTable(outTable, kCudaTableVersion); }

R3DSDK_EXPORT void ConstructREDCuda(REDCuda* ioApi, RedCudaCallbackTable const* inTable)
{
    Construct(ioApi, inTable, kCudaTableVersion);
}

R3DSDK_EXPORT void DestroyREDCuda(REDCuda* ioApi) { Destroy<RedCudaCallbackTable>(ioApi); }

// The device value is taken as given; the stream must be one, and the thread must have a current context.
R3DSDK_EXPORT int CheckCompatibility(REDCuda const* inApi, int, cudaStream_t inStream, int* outError)
{
    if (!IsLoaded(inApi))
        return kProcess_NotLoaded;
    int device = 0;
    *outError = inStream && cudaGetDevice(&device) == cudaSuccess ? cudaSuccess : cudaErrorInvalidDevice;
    return kProcess_Ok;
}

R3DSDK_EXPORT DebayerCudaJob* CreateDebayerJob(REDCuda const* inApi) { return CreateJob<DebayerCudaJob>(inApi); }

R3DSDK_EXPORT std::uint64_t GetOutputBufferSize(DebayerCudaJob const* inJob)
{
    return inJob ? OutputBytes(HeaderOf(inJob->raw_host_mem)) : 0;
}

R3DSDK_EXPORT int ProcessSync(REDCuda const* inApi, int, cudaStream_t inStream, DebayerCudaJob* ioJob, int* outError)
{
    return Process(inApi, inStream, ioJob, outError, false);
}

R3DSDK_EXPORT int ProcessAsync(REDCuda const* inApi, int, cudaStream_t inStream, DebayerCudaJob* ioJob, int* outError)
{
    return Process(inApi, inStream, ioJob, outError, true);
}

R3DSDK_EXPORT void CompleteJob(DebayerCudaJob* ioJob) { Shared::CompleteJob(ioJob, &Finish); }

R3DSDK_EXPORT void ReleaseDebayerJob(REDCuda const* inApi, DebayerCudaJob* inJob) { ReleaseJob(inApi, inJob); }

} // namespace R3DSDK
