/*
 * Makes and destroys the hidden window and OpenGL context used for interop, and looks up the Intel
 * sharing functions through the driver. Create builds a legacy context first, because the driver's
 * newer creation function can only be found while some context is current. Create overwrites the
 * stored handles, and Destroy relies on mWindow to tell whether they were made here.
 */
#include "core/device/OffscreenContextHandler.h"

#include <Korrin/Device.h>

#include "core/config/Config.h"

#include <GL/gl.h>

#include <atomic>
#include <cstring>
#include <string>

namespace KR {
namespace {

// Numbers the window classes, since registering a name twice in one process fails: the first
// Create uses Offscreen1, the next Offscreen2.
std::atomic<unsigned> sWindowClassCount{0};

using CreateContextAttribsARB = HGLRC(WINAPI*)(HDC, HGLRC, int const*);

constexpr int kContextMajorVersion = 0x2091;
constexpr int kContextMinorVersion = 0x2092;
constexpr int kContextFlags = 0x2094;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextCompatibilityProfile = 2;

void ChooseWindowPixelFormat(HDC inDeviceContext)
{
    PIXELFORMATDESCRIPTOR descriptor = {};
    descriptor.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 24;
    descriptor.iLayerType = PFD_MAIN_PLANE;
    // The pixel format has to be set before wglCreateContext, which needs one on the device
    // context.
    SetPixelFormat(inDeviceContext, ChoosePixelFormat(inDeviceContext, &descriptor), &descriptor);
}

// An OpenGL 4.1 compatibility context when the driver offers one, else the legacy context.
HGLRC UpgradeContext(HDC inDeviceContext, HGLRC inLegacy)
{
    // Returns null unless a context is current on this thread, so Create makes the legacy one
    // current before the call.
    auto const createAttribs = reinterpret_cast<CreateContextAttribsARB>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    if (!createAttribs)
        return inLegacy;
    // Pairs of attribute and value, closed by a single 0.
    int const attributes[] = {
        kContextMajorVersion,         4, kContextMinorVersion, 1, kContextFlags, 0, kContextProfileMask,
        kContextCompatibilityProfile, 0};
    HGLRC const modern = createAttribs(inDeviceContext, nullptr, attributes);
    if (!modern)
        return inLegacy;
    glFlush();
    // The new context replaces the legacy one as current before that is deleted, so the thread is
    // never left without a context. On the earlier returns the legacy context stays current and in
    // use.
    wglMakeCurrent(inDeviceContext, modern);
    wglDeleteContext(inLegacy);
    return modern;
}

} // namespace

void DeviceOffscreenContextHandler::Create()
{
    std::wstring const className = L"Offscreen" + std::to_wstring(++sWindowClassCount);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = className.c_str();
    ATOM const atom = RegisterClassW(&windowClass);

    mWindow = CreateWindowExW(0, MAKEINTATOM(atom), nullptr, WS_DISABLED | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 1,
                              1, HWND_MESSAGE, nullptr, nullptr, nullptr);
    mDeviceContext = GetDC(mWindow);
    ChooseWindowPixelFormat(mDeviceContext);

    // Kept before mGLContext is overwritten: a host may have given an OpenGL context without a
    // device context, and its lists are still to be shared.
    HGLRC const hostContext = mGLContext;
    HGLRC const legacy = wglCreateContext(mDeviceContext);
    wglMakeCurrent(mDeviceContext, legacy);
    mGLContext = UpgradeContext(mDeviceContext, legacy);
    // Done right after creation, because the context that joins the sharing must not have display
    // lists of its own yet.
    if (hostContext)
        wglShareLists(hostContext, mGLContext);
}

void DeviceOffscreenContextHandler::Destroy()
{
    // Without a window the handles are the host's or were already destroyed, so a second call does
    // nothing.
    if (!mWindow)
        return;
    if (mGLContext)
        wglDeleteContext(mGLContext);
    mGLContext = nullptr;
    // The device context belongs to the window, so it is released while the window still exists.
    if (mDeviceContext)
        ReleaseDC(mWindow, mDeviceContext);
    mDeviceContext = nullptr;
    DestroyWindow(mWindow);
    mWindow = nullptr;
}

WGL_INTEL_cl_sharing_info Device::GetWGL_INTEL_cl_sharing_info_OffscreenGL() const
{
    WGL_INTEL_cl_sharing_info info;
    // The setting defaults to true, so the lookup runs only when the configuration turns it off.
    if (ReadConfigBool("QZ.disable_WGL_INTEL_cl_sharing", true))
        return info;
    using GetExtensionsString = char const*(WINAPI*)(HDC);
    auto const getExtensions =
        reinterpret_cast<GetExtensionsString>(reinterpret_cast<void*>(wglGetProcAddress("wglGetExtensionsStringARB")));
    // Also taken when no OpenGL context is current on the calling thread.
    if (!getExtensions)
        return info;
    char const* const extensions = getExtensions(static_cast<HDC>(GetOffscreenOpenGLDeviceHandle()));
    if (!extensions || !std::strstr(extensions, "WGL_INTEL_cl_sharing"))
        return info;
    info.mTexture2DFromCLImage = reinterpret_cast<void*>(wglGetProcAddress("wglTexture2DFromCLImageINTEL"));
    info.mAcquireCLObjects = reinterpret_cast<void*>(wglGetProcAddress("wglAcquireCLObjectsINTEL"));
    info.mReleaseCLObjects = reinterpret_cast<void*>(wglGetProcAddress("wglReleaseCLObjectsINTEL"));
    // Set only when all three functions were found; with one missing, the other pointers may still
    // be filled in, so callers go by mFound.
    info.mFound = info.mTexture2DFromCLImage && info.mAcquireCLObjects && info.mReleaseCLObjects;
    return info;
}

} // namespace KR
