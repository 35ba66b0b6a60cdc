#pragma once
// The binding order of a root signature: its shader-resource, unordered-access and constant-buffer
// ranges in the order of register space and register, which the launch walks in step with the kernel's
// arguments. Samplers, root constants and root descriptors are reported and take no place in it.

#include <Korrin/Types.h>

#include "directx/DirectXKernelData.h"

#include <d3d12.h>

#include <list>

namespace KR {

inline constexpr u32 kRootParamOrderFailed = 0xA00F0001;

// 0, or kRootParamOrderFailed for a null description and for a parameter or range type outside those
// of D3D12; on failure the list may hold what was gathered so far.
u32 GetRootParamOrder(D3D12_ROOT_SIGNATURE_DESC const* inDesc, std::list<RootParamOrderEntry>& outOrder);

// "D3D12_ROOT_PARAMETER_TYPE_..." for the five types, "Unknown Type" for any other value.
char const* GetRootParameterTypeName(D3D12_ROOT_PARAMETER_TYPE inType);

} // namespace KR
