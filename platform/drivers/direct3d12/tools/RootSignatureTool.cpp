// Writes the root signature of every compiled compute shader of the module folders below a folder:
// <Kernel>.sig beside <Kernel>-cs.cso. The shaders carry none (their compiler drops the attribute), and
// the library reads the file instead. The signature is one descriptor table at root parameter 0 with a
// range for each register that the kernel's entry declares, in the order of register space and register,
// which is the order in which a launch binds its arguments. The registers come from the module's HLSL,
// not from the shader: the compiler leaves out a resource that the kernel never reads, and the launch
// still binds an argument for it.
//
// usage: korrin-root-signatures <shader folder> <HLSL folder>
#include "Spirv.h"

#include <d3d12.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <vector>

namespace {

using KorrinD3D12::ShaderBinding;

// One register that a kernel's entry declares.
struct Register {
    D3D12_DESCRIPTOR_RANGE_TYPE mType;
    UINT mRegister;
    UINT mSpace;
};

using Declarations = std::map<std::string, std::vector<Register>>;

D3D12_DESCRIPTOR_RANGE_TYPE RangeType(char inLetter)
{
    switch (inLetter) {
    case 'u':
        return D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
    case 'b':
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

// The registers of each entry of a module's HLSL: the declarations between "#ifdef KR_ENTRY_<Kernel>"
// and its "#endif".
Declarations ReadDeclarations(std::filesystem::path const& inSource)
{
    std::vector<char> const bytes = ReadBytes(inSource);
    std::string const text(bytes.begin(), bytes.end());
    std::regex const entryPattern(R"(#ifdef KR_ENTRY_([A-Za-z0-9_]+)\n([^#]*)#endif)");
    std::regex const registerPattern(R"(register\(\s*([tub])([0-9]+)\s*(?:,\s*space([0-9]+)\s*)?\))");
    Declarations declarations;
    for (std::sregex_iterator entry(text.begin(), text.end(), entryPattern), end; entry != end; ++entry) {
        std::string const body = (*entry)[2];
        std::vector<Register>& registers = declarations[(*entry)[1]];
        for (std::sregex_iterator it(body.begin(), body.end(), registerPattern); it != end; ++it)
            registers.push_back({RangeType((*it)[1].str()[0]), static_cast<UINT>(std::stoul((*it)[2])),
                                 (*it)[3].matched ? static_cast<UINT>(std::stoul((*it)[3])) : 0u});
    }
    return declarations;
}

void WriteSignature(std::filesystem::path const& inShader, std::vector<Register> inRegisters,
                    std::filesystem::path const& inSignature)
{
    std::vector<char> const code = ReadBytes(inShader);
    KorrinD3D12::ShaderInfo shader;
    std::string why;
    if (!KorrinD3D12::ReflectShader(code.data(), code.size(), shader, why))
        throw std::runtime_error(inShader.string() + ": " + why);
    std::set<std::pair<UINT, UINT>> declared;
    for (Register const& declaration : inRegisters)
        declared.insert({declaration.mSpace, declaration.mRegister});
    for (ShaderBinding const& binding : shader.mBindings) {
        if (binding.mKind == ShaderBinding::kSampler)
            throw std::runtime_error(inShader.string() + ": kernels filter in the dialect and bind no samplers");
        if (!declared.contains({binding.mSet, binding.mBinding}))
            throw std::runtime_error(inShader.string() + ": the shader binds '" + binding.mName +
                                     "', which its entry does not declare");
    }
    std::stable_sort(inRegisters.begin(), inRegisters.end(), [](Register const& inLeft, Register const& inRight) {
        return std::tie(inLeft.mSpace, inLeft.mRegister) < std::tie(inRight.mSpace, inRight.mRegister);
    });
    std::vector<D3D12_DESCRIPTOR_RANGE> ranges;
    for (Register const& declaration : inRegisters)
        ranges.push_back(
            {declaration.mType, 1, declaration.mRegister, declaration.mSpace, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND});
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
    auto const* const bytes = static_cast<char const*>(blob->GetBufferPointer());
    std::vector<char> const serialized(bytes, bytes + blob->GetBufferSize());
    blob->Release();
    // Written only when it changed, so that a build leaves unchanged signatures as they are.
    if (std::filesystem::exists(inSignature) && ReadBytes(inSignature) == serialized)
        return;
    std::ofstream file(inSignature, std::ios::binary | std::ios::trunc);
    file.write(serialized.data(), static_cast<std::streamsize>(serialized.size()));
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

void WriteModule(std::filesystem::path const& inModule, std::filesystem::path const& inSources)
{
    std::filesystem::path const source = inSources / (inModule.filename().string() + ".hlsl");
    Declarations const declarations = ReadDeclarations(source);
    for (auto const& entry : std::filesystem::directory_iterator(inModule)) {
        std::filesystem::path const& path = entry.path();
        if (std::string const kernel = KernelOf(path, "-cs.cso"); !kernel.empty()) {
            auto const found = declarations.find(kernel);
            if (found == declarations.end())
                throw std::runtime_error(source.string() + " has no entry " + kernel);
            WriteSignature(path, found->second, inModule / (kernel + ".sig"));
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
        if (argc != 3)
            throw std::runtime_error("usage: korrin-root-signatures <shader folder> <HLSL folder>");
        for (auto const& entry : std::filesystem::directory_iterator(argv[1]))
            if (entry.is_directory())
                WriteModule(entry.path(), argv[2]);
        return 0;
    } catch (std::exception const& error) {
        std::cerr << "korrin-root-signatures: " << error.what() << "\n";
        return 1;
    }
}
