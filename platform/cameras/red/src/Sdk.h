#pragma once
// What the two flavours of the decoder share: the start of the SDK, the counts, the injected failure and
// the decode of the synthetic frame.
#include <R3DSDK.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#define R3DSDK_EXPORT __attribute__((visibility("default")))

namespace R3DSDK::Shared {

extern std::atomic<int> sApis;
extern std::atomic<int> sJobs;
extern std::atomic<int> sBuffers;

// The frame's header when the host data holds a well-formed one, else null.
FrameHeader const* HeaderOf(void const* inRawHost);
// The bytes of the decoded image of a frame with that header (or none: 0).
std::uint64_t OutputBytes(FrameHeader const* inHeader);
// The bytes of the samples that the device data holds.
std::size_t SampleBytes(FrameHeader const& inHeader);
// Four floats per pixel, blue, green, red and 1, from three 12-bit samples (red first) per pixel.
std::vector<float> DecodeSamples(std::uint16_t const* inCodes, std::size_t inPixels);
// Whether this processing call is the one told to fail; sets the error then.
bool TakeInjectedFailure(int* outError);
// Runs the hook of SetProcessedHook, if one is set.
void RunProcessedHook();

// A callback table is its version and size, then one entry per runtime call, every one of them needed.
constexpr std::size_t kTableHeaderBytes = 8;

template <class Table>
void ClearTable(Table* outTable, std::uint32_t inVersion)
{
    std::memset(outTable, 0, sizeof(*outTable));
    outTable->mVersion = inVersion;
    outTable->mSize = sizeof(Table);
}

template <class Table>
bool TableComplete(Table const& inTable, std::uint32_t inVersion)
{
    if (inTable.mVersion != inVersion || inTable.mSize != sizeof(Table))
        return false;
    void* entries[(sizeof(Table) - kTableHeaderBytes) / sizeof(void*)];
    std::memcpy(entries, reinterpret_cast<std::byte const*>(&inTable) + kTableHeaderBytes, sizeof(entries));
    for (void* entry : entries)
        if (!entry)
            return false;
    return true;
}

// A debayer context: the caller's table, copied.
template <class Table>
struct Context {
    Table mTable;
};

template <class Api>
bool IsLoaded(Api const* inApi)
{
    return inApi && inApi->mHandle;
}

// Gives ioApi a context when the SDK is started and the table complete; leaves it null otherwise.
template <class Api, class Table>
void Construct(Api* ioApi, Table const* inTable, std::uint32_t inVersion)
{
    ioApi->mHandle = nullptr;
    if (!IsSdkInitialized() || !inTable || !TableComplete(*inTable, inVersion))
        return;
    ioApi->mHandle = new Context<Table>{*inTable};
    ++sApis;
}

template <class Table, class Api>
void Destroy(Api* ioApi)
{
    if (!IsLoaded(ioApi))
        return;
    delete static_cast<Context<Table>*>(ioApi->mHandle);
    ioApi->mHandle = nullptr;
    --sApis;
}

template <class Job, class Api>
Job* CreateJob(Api const* inApi)
{
    if (!IsLoaded(inApi))
        return nullptr;
    ++sJobs;
    return new Job;
}

// The status a processing call stops with before its work (not loaded, a job missing or in flight, the
// injected failure), or kProcess_Ok to go on.
template <class Api, class Job>
int AdmitProcessing(Api const* inApi, Job const* inJob, int* outError)
{
    if (!IsLoaded(inApi))
        return kProcess_NotLoaded;
    if (!inJob || inJob->mState || TakeInjectedFailure(outError))
        return kProcess_Refused;
    return kProcess_Ok;
}

// Waits for the job's queued work through inFinish, which frees what the work used. A job completed twice is
// a caller's fault and aborts.
template <class State, class Job>
void CompleteJob(Job* ioJob, void (*inFinish)(State const&))
{
    if (!ioJob || !ioJob->mState)
        std::abort();
    auto* const state = static_cast<State*>(ioJob->mState);
    inFinish(*state);
    delete state;
    ioJob->mState = nullptr;
}

// A job released with its work still pending is a caller's fault and aborts.
template <class Api, class Job>
void ReleaseJob(Api const* inApi, Job* inJob)
{
    if (!IsLoaded(inApi) || !inJob)
        return;
    if (inJob->mState)
        std::abort();
    delete inJob;
    --sJobs;
}

} // namespace R3DSDK::Shared
