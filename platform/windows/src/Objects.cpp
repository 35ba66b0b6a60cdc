/*
 * Holds the process-wide registry of live window-system, OpenGL and COM objects, and the text
 * helpers for naming handles and misuse on stderr. The registry is read in two ways:
 * GetLiveObjects counts what is alive at the moment of the call, and a static object's destructor
 * lists what is left at exit. Both take the registry's mutex for the whole walk, while
 * FindWindowOf relies on its caller to hold it.
 */
#include "ComObjects.h"

#include <WindowsStandIn/LiveObjects.h>

#include <boost/locale/encoding_utf.hpp>

#include <cstdio>
#include <sstream>
#include <string_view>

namespace WindowsStandIn {
namespace {

// At process exit, every window, device context and OpenGL context still alive is named on stderr.
struct LeakReport {
    // Can use the registry this late because GetObjects hands out an object that is not destroyed
    // with the statics.
    ~LeakReport()
    {
        Objects& objects = GetObjects();
        std::lock_guard<std::mutex> lock(objects.mMutex);
        for (auto const& [window, state] : objects.mWindows)
            Print("window", window, state.mClass);
        for (auto const& [deviceContext, state] : objects.mDeviceContexts)
            Print("device context", deviceContext, 0);
        for (auto const& [context, state] : objects.mGLContexts)
            Print("OpenGL context", context, 0);
        for (auto const& [identity, object] : objects.mComObjects)
            std::fprintf(stderr, "[windows] leak: %s %s still alive at exit with %u references\n", object->Kind(),
                         HandleText(identity).c_str(), unsigned{object->References()});
    }

    static void Print(char const* inKind, void const* inHandle, ATOM inClass)
    {
        std::fprintf(stderr, "[windows] leak: %s %s still alive at exit", inKind, HandleText(inHandle).c_str());
        // Class 0 means there is none to show; device contexts and OpenGL contexts pass it.
        if (inClass)
            std::fprintf(stderr, " (class atom 0x%04X)", inClass);
        std::fprintf(stderr, "\n");
    }
};

// Exists for its destructor alone; no other code refers to it.
LeakReport sLeakReport;

} // namespace

Objects& GetObjects()
{
    static Objects* sObjects = new Objects;
    return *sObjects;
}

std::string HandleText(void const* inHandle)
{
    std::ostringstream text;
    text << inHandle;
    return text.str();
}

// Goes from device context to window handle to window, and also gives null when that window is no
// longer registered. The pointer leads into the map, so it holds only until that window is erased;
// inserting others does not move it.
Window* FindWindowOf(Objects& inObjects, HDC inDeviceContext)
{
    auto const deviceContext = inObjects.mDeviceContexts.find(inDeviceContext);
    if (deviceContext == inObjects.mDeviceContexts.end())
        return nullptr;
    auto const window = inObjects.mWindows.find(deviceContext->second.mWindow);
    return window == inObjects.mWindows.end() ? nullptr : &window->second;
}

// Null becomes the text "(null)", so a message can be built from an unchecked argument.
std::string Narrow(LPCWSTR inText)
{
    return inText ? boost::locale::conv::utf_to_utf<char>(inText) : std::string("(null)");
}

// Only prints; the thread's last error is set by Fail. With ERROR_SUCCESS the error suffix is left
// out.
void ReportMisuse(char const* inFunction, std::string const& inWhy, DWORD inError)
{
    if (inError == ERROR_SUCCESS)
        std::fprintf(stderr, "[windows] %s: %s\n", inFunction, inWhy.c_str());
    else
        std::fprintf(stderr, "[windows] %s: %s (error %u)\n", inFunction, inWhy.c_str(), unsigned{inError});
}

LiveObjects GetLiveObjects()
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    LiveObjects live{objects.mWindows.size(), objects.mDeviceContexts.size(), objects.mGLContexts.size()};
    for (auto const& [identity, object] : objects.mComObjects) {
        // As a string_view the kind is compared by its characters, not by its address. Each
        // comparison adds 0 or 1, and an object of another kind adds to none of these counts,
        // though the exit report still names it.
        std::string_view const kind = object->Kind();
        live.mDXGIFactories += kind == kDXGIFactory;
        live.mDXGIAdapters += kind == kDXGIAdapter;
        live.mD3D11Devices += kind == kD3D11Device;
        live.mD3D11DeviceContexts += kind == kD3D11DeviceContext;
        live.mD3D11Textures += kind == kD3D11Texture2D;
    }
    return live;
}

} // namespace WindowsStandIn
