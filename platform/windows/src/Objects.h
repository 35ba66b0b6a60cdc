#pragma once
// The window-system and OpenGL objects of the process, behind one lock, and the report of misuse.

#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace WindowsStandIn {

class ComObjectBase;

struct WindowClass {
    std::wstring mName;
    WNDPROC mProcedure = nullptr;
    int mWindows = 0;
};

struct Window {
    ATOM mClass = 0;
    int mPixelFormat = 0; // 0 until SetPixelFormat
};

struct DeviceContext {
    HWND mWindow = nullptr;
};

struct GLContext {
    int mPixelFormat = 0;
    DWORD mCurrentThread = 0; // 0 when current on no thread
};

struct Objects {
    std::mutex mMutex; // guards every member
    std::map<ATOM, WindowClass> mClasses;
    std::map<HWND, Window> mWindows;
    std::map<HDC, DeviceContext> mDeviceContexts;
    std::map<HGLRC, GLContext> mGLContexts;
    std::map<void const*, ComObjectBase*> mComObjects; // by the address of each one's IUnknown
    ATOM mLastAtom = 0xC000;
    std::uintptr_t mLastHandle = 0x10000;

    // Handle values are never used twice, so a stale handle is always recognised as such.
    template <class Handle>
    Handle NewHandle()
    {
        mLastHandle += 0x10;
        return reinterpret_cast<Handle>(mLastHandle);
    }
};

// Never destroyed: a thread that ends after the static objects may still give up its context.
Objects& GetObjects();

// The window that the device context belongs to; null when inDeviceContext is not one. Under the lock.
Window* FindWindowOf(Objects& inObjects, HDC inDeviceContext);

// A new OpenGL context for the device context's window, whose pixel format must be set. Under the lock.
HGLRC NewContext(Objects& ioObjects, char const* inFunction, HDC inDeviceContext);

std::string HandleText(void const* inHandle);
std::string Narrow(LPCWSTR inText);

// Names a misuse of a call on stderr, with the error it sets when it fails.
void ReportMisuse(char const* inFunction, std::string const& inWhy, DWORD inError = ERROR_SUCCESS);

// A refused call in one line: reports the misuse, sets the thread's last error and returns inResult.
template <class Result>
Result Fail(Result inResult, char const* inFunction, DWORD inError, std::string const& inWhy)
{
    ReportMisuse(inFunction, inWhy, inError);
    SetLastError(inError);
    return inResult;
}

} // namespace WindowsStandIn
