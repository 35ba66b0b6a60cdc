#pragma once
// The record that the constant-memory check loads and its kernel copies out: four float4 values. On CUDA
// the module holds one such record in its global "inConstantBuffer", which the host fills and passes as
// the kernel's buffer; elsewhere the record lives in a device buffer of its own.

#include <Korrin/KernelSupport/KernelCore.h>
#include <Tamsel/KernelSupport/KernelMemory.h>

typedef struct KR_ALIGN16 ConstantParams_ {
    float4 mVals[4];
} ConstantParams;

// Entry inEntry (0 to 3) of the record at the start of inBuffer.
KR_FUNC float4 ReadConstantParamsValue(KR_GLOBAL_PTR(ConstantParams) inBuffer, int inEntry)
{
    return ReadFloat4(KR_AS_BUFFER(float4, inBuffer), inEntry, false);
}
