#pragma once
// What the driver reads of a compute shader: its entry point and the resources it binds.
#include <cstdint>
#include <string>
#include <vector>

namespace KorrinD3D12 {

struct ShaderBinding {
    // RWStructuredBuffer, cbuffer, Texture2D, StructuredBuffer, RWTexture2D and SamplerState.
    enum Kind { kStorageBuffer, kUniformBuffer, kSampledImage, kReadOnlyBuffer, kStorageImage, kSampler, kUnsupported };
    Kind mKind = kUnsupported;
    uint32_t mSet = 0;     // the register space
    uint32_t mBinding = 0; // the register
    std::string mName;
    bool mWritten = false; // the shader stores to it, or hands it to a function
};

struct ShaderInfo {
    std::string mEntryPoint;
    uint32_t mLocalSize[3] = {1, 1, 1};
    std::vector<ShaderBinding> mBindings;
};

// False, with the reason, for bytes that are no compute shader the driver can run.
bool ReflectShader(void const* inBytes, size_t inSize, ShaderInfo& outInfo, std::string& outWhy);

// Turns the module's constant buffers into storage buffers, in place; the module must have been
// reflected. The processor compiles a new variant of a shader for each set of constant-buffer values that its
// branches and loops depend on, and keeps every variant while the pipeline lives: constants that change with
// every dispatch (offsets, frame sizes) would grow the process without end. Storage buffers are read as they
// are.
void ConstantBuffersAsStorageBuffers(std::vector<uint32_t>& ioWords);

} // namespace KorrinD3D12
