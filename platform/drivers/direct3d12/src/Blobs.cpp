#include "Blobs.h"

#include <d3dcompiler.h>

#include <fstream>
#include <iterator>

using namespace KorrinD3D12;

ID3DBlob* KorrinD3D12::TextBlob(std::string const& inText)
{
    std::vector<uint8_t> bytes(inText.begin(), inText.end());
    bytes.push_back(0);
    return new Blob(std::move(bytes));
}

HRESULT WINAPI D3DReadFileToBlob(LPCWSTR pFileName, ID3DBlob** ppContents)
{
    constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002);
    if (!ppContents || !pFileName)
        return E_INVALIDARG;
    *ppContents = nullptr;
    if (HRESULT const injected = Injected("D3DReadFileToBlob"))
        return injected;
    std::ifstream file(Narrow(pFileName), std::ios::binary);
    if (!file)
        return kFileNotFound;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return E_FAIL;
    *ppContents = new Blob(std::move(bytes));
    return S_OK;
}
