#pragma once
// CUDA driver results in the library's terms, and their names for messages.

#include <Korrin/Types.h>

#include "cuda/CUDADriverApi.h"

#include <string>

namespace KR {

// Driver result to library result: out of memory stays apart, every other failure is kResult_Failure.
inline i32 MapCUDAResult(CUresult inResult)
{
    if (inResult == CUDA_SUCCESS)
        return kResult_Success;
    return inResult == CUDA_ERROR_OUT_OF_MEMORY ? kResult_OutOfMemory : kResult_Failure;
}

// The driver's enumerator name ("CUDA_ERROR_INVALID_VALUE") for the 57 codes the library knows;
// "Unrecognized CUDA result (<code>)" for any other.
std::string GetCUDAResultName(CUresult inResult);

} // namespace KR
