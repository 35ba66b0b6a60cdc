#pragma once
// The file call of the shader compiler's library that the library uses: reading a compiled shader.

#include <basetsd.h>
#include <d3dcommon.h>

#ifdef __cplusplus
extern "C" {
#endif

// The whole file at pFileName in a new blob; a missing or unreadable file fails with the file error of
// the system as an HRESULT (0x80070002 for a missing file).
DXAPI HRESULT WINAPI D3DReadFileToBlob(LPCWSTR pFileName, ID3DBlob** ppContents);

#ifdef __cplusplus
}
#endif
