#pragma once
// Bounds checks compiled into a compute shader. Every index into the elements of a structured buffer, and
// every texel coordinate of a texture's load or store, is compared with the size of the view it goes
// through. An invocation that went outside adds, when it ends, what it did to the report buffer: a
// storage buffer at binding 0 of a set of its own, after the shader's register spaces. The access itself
// runs as the device's robust buffer access makes it run.
#include "Spirv.h"

#include <cstdint>
#include <vector>

namespace KorrinD3D12 {

// The report buffer holds kBoundsWords words per binding of the shader, in the order of
// ShaderInfo::mBindings: 1 when an access went outside, the largest element index (or x) that did, the
// largest y that did.
inline constexpr uint32_t kBoundsWords = 4;

// Adds the checks to a module that ReflectShader read as inInfo; false, with the module unchanged, when
// it has nothing to check.
bool AddBoundsChecks(std::vector<uint32_t>& ioWords, ShaderInfo const& inInfo, uint32_t inReportSet);

} // namespace KorrinD3D12
