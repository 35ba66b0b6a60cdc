// The CPU build of DriverTestKernels.ptx, written by hand against the software driver's module ABI.
#include "KorrinCudaCpu.h"

namespace {

KorrinCudaRuntime const* sRuntime = nullptr;

KorrinCudaWorkItem const& Item() { return *sRuntime->CurrentWorkItem(); }

unsigned GlobalX() { return Item().blockIdx.x * Item().blockDim.x + Item().threadIdx.x; }

struct BlockParameters {
    float* mData;
    unsigned mCount;
};

// Reverses the values of each block through shared memory and adds 1000 times the block index (held in
// the dynamic shared memory); the bounds tests stay off the barriers.
void ReverseBlock(void const* inParameters)
{
    auto const& p = *static_cast<BlockParameters const*>(inParameters);
    auto* tile = static_cast<float*>(sRuntime->StaticShared("tile", 1024 * sizeof(float)));
    unsigned const t = Item().threadIdx.x, n = Item().blockDim.x, i = GlobalX();
    auto* blockBase = static_cast<float*>(sRuntime->DynamicShared());
    tile[t] = i < p.mCount ? p.mData[i] : 0.0f;
    if (t == 0)
        blockBase[0] = 1000.0f * float(Item().blockIdx.x);
    sRuntime->SyncThreads();
    float mirrored = tile[n - 1 - t];
    sRuntime->SyncThreads();
    tile[t] = mirrored;
    if (i < p.mCount)
        p.mData[i] = tile[t] + blockBase[0];
}

// The same work with the bounds test around the barrier: wrong on every device, reported by this one.
void ReverseBlockUnguarded(void const* inParameters)
{
    auto const& p = *static_cast<BlockParameters const*>(inParameters);
    auto* tile = static_cast<float*>(sRuntime->StaticShared("tile", 1024 * sizeof(float)));
    unsigned const t = Item().threadIdx.x, n = Item().blockDim.x, i = GlobalX();
    if (i >= p.mCount)
        return;
    tile[t] = p.mData[i];
    sRuntime->SyncThreads();
    p.mData[i] = tile[n - 1 - t];
}

// Writes, for each of two stretches between barriers, the turn in which the work item ran in it among
// those of its block: mData[stretch * mCount + i]. Work items of a block run one at a time on this device,
// so the counter in shared memory needs no atomics.
void RecordOrder(void const* inParameters)
{
    auto const& p = *static_cast<BlockParameters const*>(inParameters);
    auto* turns = static_cast<unsigned*>(sRuntime->StaticShared("turns", sizeof(unsigned)));
    unsigned const i = GlobalX();
    for (unsigned stretch = 0; stretch < 2; ++stretch) {
        unsigned const turn = (*turns)++ - stretch * Item().blockDim.x;
        if (i < p.mCount)
            p.mData[stretch * p.mCount + i] = float(turn);
        sRuntime->SyncThreads();
    }
}

void ScaleByGlobal(void const* inParameters)
{
    auto const& p = *static_cast<BlockParameters const*>(inParameters);
    float const scale = *static_cast<float*>(sRuntime->Global("gScale"));
    if (unsigned i = GlobalX(); i < p.mCount)
        p.mData[i] *= scale;
}

struct SampleParameters {
    KorrinCudaFloat4* mOut;
    unsigned mWidth;
    unsigned mHeight;
    float mOffset;
};

// One sample per output element through gSource at (x + offset, y + offset) in texels.
void SampleTexture(void const* inParameters)
{
    auto const& p = *static_cast<SampleParameters const*>(inParameters);
    unsigned const x = GlobalX(), y = Item().blockIdx.y * Item().blockDim.y + Item().threadIdx.y;
    if (x < p.mWidth && y < p.mHeight)
        p.mOut[y * p.mWidth + x] = sRuntime->Fetch("gSource", float(x) + p.mOffset, float(y) + p.mOffset, 0.0f);
}

KorrinCudaKernel const kKernels[] = {{"ReverseBlock", ReverseBlock, "BmData;VmCount;"},
                                     {"ReverseBlockUnguarded", ReverseBlockUnguarded, "BmData;VmCount;"},
                                     {"RecordOrder", RecordOrder, "BmData;VmCount;"},
                                     {"ScaleByGlobal", ScaleByGlobal, "BmData;VmCount;"},
                                     {"SampleTexture", SampleTexture, "BmOut;VmWidth;VmHeight;VmOffset;"}};

} // namespace

// How often the driver described this build, for the tests.
extern "C" {
__attribute__((visibility("default"))) unsigned gDriverTestDescriptions = 0;
}

extern "C" __attribute__((visibility("default"))) int KorrinCudaCpuModule(KorrinCudaRuntime const* inRuntime,
                                                                          KorrinCudaModuleInfo* outInfo)
{
    ++gDriverTestDescriptions;
    if (inRuntime->mVersion != KORRIN_CUDA_CPU_ABI_VERSION)
        return 1;
    sRuntime = inRuntime;
    *outInfo = {KORRIN_CUDA_CPU_ABI_VERSION, kKernels, sizeof kKernels / sizeof kKernels[0]};
    return 0;
}
