/*
 * Loads three system libraries and looks up each entry point by name, filling one table that DX
 * hands out for the rest of the process.
 */
#include "directx/DirectXApi.h"

#include <windows.h>

namespace KR {
namespace {

constexpr wchar_t kRuntimeLibrary[] = L"d3d12.dll";
constexpr wchar_t kDXGILibrary[] = L"dxgi.dll";
constexpr wchar_t kCompilerLibrary[] = L"d3dcompiler_47.dll";

// A library that failed to load and a name it lacks both leave null in outEntry, so only the entry
// itself needs testing.
template <class Entry>
void Resolve(HMODULE inLibrary, Entry& outEntry, char const* inName)
{
    outEntry =
        inLibrary ? reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(inLibrary, inName))) : nullptr;
}

DirectXApi Bind()
{
    DirectXApi api;
    // The handles are dropped without FreeLibrary, because unloading would leave the bound
    // pointers dangling.
    HMODULE const runtime = LoadLibraryW(kRuntimeLibrary);
    HMODULE const dxgi = LoadLibraryW(kDXGILibrary);
    HMODULE const compiler = LoadLibraryW(kCompilerLibrary);
    Resolve(dxgi, api.CreateDXGIFactory2, "CreateDXGIFactory2");
    Resolve(runtime, api.D3D12CreateDevice, "D3D12CreateDevice");
    Resolve(runtime, api.D3D12GetDebugInterface, "D3D12GetDebugInterface");
    Resolve(runtime, api.D3D12SerializeRootSignature, "D3D12SerializeRootSignature");
    Resolve(runtime, api.D3D12CreateRootSignatureDeserializer, "D3D12CreateRootSignatureDeserializer");
    Resolve(compiler, api.D3DReadFileToBlob, "D3DReadFileToBlob");
    return api;
}

} // namespace

DirectXApi const& DX()
{
    // Concurrent first callers wait here until Bind has finished.
    static DirectXApi const sApi = Bind();
    return sApi;
}

} // namespace KR
