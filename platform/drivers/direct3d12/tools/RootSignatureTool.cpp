// Writes the root signature of every compiled compute shader of the module folders below a folder:
// <Kernel>.sig beside <Kernel>-cs.cso. The shaders carry none (their compiler drops the attribute), and
// the library reads the file instead. The signature is one descriptor table at root parameter 0 with a
// range for each register the shader binds, in the order of register space and register, which is the
// order in which a launch binds its arguments.
//
// usage: korrin-root-signatures <folder>
#include "Spirv.h"

#include <d3d12.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace {

using KorrinD3D12::ShaderBinding;

D3D12_DESCRIPTOR_RANGE_TYPE RangeType(ShaderBinding::Kind inKind)
{
    switch (inKind) {
    case ShaderBinding::kStorageBuffer:
    case ShaderBinding::kStorageImage:
        return D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
    case ShaderBinding::kUniformBuffer:
        return D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
    default:
        return D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    }
}

std::vector<char> ReadBytes(std::filesystem::path const& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + inPath.string());
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteSignature(std::filesystem::path const& inShader, std::filesystem::path const& inSignature)
{
    std::vector<char> const code = ReadBytes(inShader);
    KorrinD3D12::ShaderInfo shader;
    std::string why;
    if (!KorrinD3D12::ReflectShader(code.data(), code.size(), shader, why))
        throw std::runtime_error(inShader.string() + ": " + why);
    std::stable_sort(shader.mBindings.begin(), shader.mBindings.end(), [](auto const& inLeft, auto const& inRight) {
        return std::tie(inLeft.mSet, inLeft.mBinding) < std::tie(inRight.mSet, inRight.mBinding);
    });
    std::vector<D3D12_DESCRIPTOR_RANGE> ranges;
    for (ShaderBinding const& binding : shader.mBindings) {
        if (binding.mKind == ShaderBinding::kSampler)
            throw std::runtime_error(inShader.string() + ": kernels filter in the dialect and bind no samplers");
        ranges.push_back(
            {RangeType(binding.mKind), 1, binding.mBinding, binding.mSet, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND});
    }
    D3D12_ROOT_PARAMETER table{};
    table.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    table.DescriptorTable = {static_cast<UINT>(ranges.size()), ranges.data()};
    table.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    D3D12_ROOT_SIGNATURE_DESC const desc{ranges.empty() ? 0u : 1u, &table, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
    ID3DBlob* blob = nullptr;
    ID3DBlob* error = nullptr;
    HRESULT const result = D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &error);
    if (error)
        error->Release();
    if (FAILED(result))
        throw std::runtime_error(inShader.string() + ": the root signature cannot be serialized");
    std::ofstream file(inSignature, std::ios::binary | std::ios::trunc);
    file.write(static_cast<char const*>(blob->GetBufferPointer()), static_cast<std::streamsize>(blob->GetBufferSize()));
    blob->Release();
    if (!file)
        throw std::runtime_error("cannot write " + inSignature.string());
}

// The kernel whose shader the file is, or empty.
std::string KernelOf(std::filesystem::path const& inPath, std::string const& inSuffix)
{
    std::string const name = inPath.filename().string();
    return name.size() > inSuffix.size() && name.ends_with(inSuffix) ? name.substr(0, name.size() - inSuffix.size())
                                                                     : std::string();
}

void WriteModule(std::filesystem::path const& inModule)
{
    for (auto const& entry : std::filesystem::directory_iterator(inModule)) {
        std::filesystem::path const& path = entry.path();
        if (std::string const kernel = KernelOf(path, "-cs.cso"); !kernel.empty()) {
            std::filesystem::path const signature = inModule / (kernel + ".sig");
            if (!std::filesystem::exists(signature) ||
                std::filesystem::last_write_time(signature) < std::filesystem::last_write_time(path))
                WriteSignature(path, signature);
        } else if (std::string const stale = KernelOf(path, ".sig");
                   !stale.empty() && !std::filesystem::exists(inModule / (stale + "-cs.cso"))) {
            std::filesystem::remove(path);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc != 2)
            throw std::runtime_error("usage: korrin-root-signatures <folder>");
        for (auto const& entry : std::filesystem::directory_iterator(argv[1]))
            if (entry.is_directory())
                WriteModule(entry.path());
        return 0;
    } catch (std::exception const& error) {
        std::cerr << "korrin-root-signatures: " << error.what() << "\n";
        return 1;
    }
}
