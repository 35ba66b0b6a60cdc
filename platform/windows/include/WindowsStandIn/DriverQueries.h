#pragma once
// For the software drivers of this system only: whether a handle names an object that the stand-in made
// and that is alive now, so that a driver refuses what Windows would refuse. The library never includes
// this header.

#include <cstddef>

namespace WindowsStandIn {

// Where a Direct3D 11 2-D texture keeps its texels: rows of mWidth texels of mFormat (a DXGI_FORMAT),
// mRowPitch bytes apart, valid while the texture lives.
struct D3D11TextureStorage {
    std::byte* mData = nullptr;
    std::size_t mRowPitch = 0;
    unsigned mWidth = 0, mHeight = 0;
    unsigned mFormat = 0;
};

__attribute__((visibility("default"))) bool IsLiveGLContext(void const* inContext);
__attribute__((visibility("default"))) bool IsLiveDeviceContext(void const* inDeviceContext);
__attribute__((visibility("default"))) bool IsLiveDXGIAdapter(void const* inAdapter);
__attribute__((visibility("default"))) bool IsLiveD3D11Device(void const* inDevice);
// False, leaving outStorage alone, for anything but a live 2-D texture (its ID3D11Resource or any
// interface of it).
__attribute__((visibility("default"))) bool GetD3D11TextureStorage(void const* inTexture,
                                                                   D3D11TextureStorage& outStorage);

} // namespace WindowsStandIn
