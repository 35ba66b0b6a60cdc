#pragma once
// The OpenGL window, device context and rendering context a device uses for interop: the host's, or a
// hidden 1 x 1 message-only window with a context of its own, made for the first device of a framework.

#include <windows.h>

namespace KR {

class DeviceOffscreenContextHandler {
public:
    // False when the host gave both an OpenGL context and a device context.
    bool mOwnsContext = true;
    HWND mWindow = nullptr; // set only when the window and both contexts were made here
    HDC mDeviceContext = nullptr;
    HGLRC mGLContext = nullptr;
    void* mD3D11Context = nullptr; // the host's ID3D11Device*, passed through to the OpenCL interop

    // Makes the window, its device context and an OpenGL 4.1 compatibility context sharing lists with
    // the host's context, if any; leaves the new context current on the calling thread.
    void Create();
    // Destroys what Create made; handles that came from the host are never destroyed.
    void Destroy();
};

} // namespace KR
