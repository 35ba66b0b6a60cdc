#pragma once
// The block being run on this thread, for the runtime calls of its work items.
#include "Modules.h"

namespace KorrinCuda {

struct BlockState {
    LaunchPlan const* mPlan = nullptr;
    std::vector<ParameterChunk> mDynamic;
    std::map<std::string, std::vector<ParameterChunk>> mStatic;
    bool mAbort = false; // the launch failed: work items leave at their next barrier
    CUresult mFault = CUDA_SUCCESS;
    std::string mFaultText;

    void Fault(CUresult inCode, std::string inText);
};

BlockState& CurrentBlock();

// Runs one block of a launch on the calling thread, a fiber per work item.
void RunBlock(LaunchPlan const& inPlan, KorrinCudaDim3 inBlock, BlockState& outState);

// A texture fetch for the current block; faults the block when the texture cannot be read.
KorrinCudaFloat4 FetchTexture(char const* inName, float inX, float inY, float inZ);

} // namespace KorrinCuda
