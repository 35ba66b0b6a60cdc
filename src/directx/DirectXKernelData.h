#pragma once
// One loaded Direct3D 12 compute kernel: its shader, pipeline state, root signature and binding order.
// The module manager makes it; a launch takes its address as the kernel handle.

#include <Korrin/Types.h>

#include "core/platform/ComRef.h"

#include <d3d12.h>
#include <d3dcommon.h>

#include <list>

namespace KR {

// One descriptor range of a root signature, in the order the launch binds the arguments.
struct RootParamOrderEntry {
    u32 mRangeType; // D3D12_DESCRIPTOR_RANGE_TYPE: 0 SRV, 1 UAV, 2 CBV
    u32 mBaseShaderRegister;
    u32 mRegisterSpace;
};

struct DirectXKernelData {
    ComRef<ID3DBlob> mShaderBlob;
    ComRef<ID3D12PipelineState> mPipelineState;
    ComRef<ID3D12RootSignature> mRootSignature;
    std::list<RootParamOrderEntry> mRootParamOrder;
};

} // namespace KR
