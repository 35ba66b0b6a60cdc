/*
 * Keeps window classes, windows and device contexts in tables keyed by atom or handle, and offers
 * one pixel format. A device context names its window and a window names its class, while each
 * class counts its windows. Creation therefore goes class, window, device context, pixel format,
 * and a class can be unregistered only once its count is back to 0. No window procedure is called
 * from here: the calls only check their arguments and update the tables, under one mutex.
 */
#include "Objects.h"

#include <cwctype>

using namespace WindowsStandIn;

namespace {

constexpr int kPixelFormat = 1; // the one format offered
constexpr DWORD kPixelFormatFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;

// A class name parameter can carry a small number instead of a pointer. Null counts as atom 0, so
// it is never read as a string.
bool IsAtom(LPCWSTR inName) { return reinterpret_cast<UINT_PTR>(inName) <= 0xFFFF; }

// Ignores case. The loop stops at the end of the shorter name, and the names match only if both
// end there: "Main" against "MAINWND" stops at 4 with 'W' left over and fails.
bool SameClassName(std::wstring const& inName, LPCWSTR inOther)
{
    std::size_t i = 0;
    for (; i < inName.size() && inOther[i]; ++i) {
        if (std::towlower(inName[i]) != std::towlower(inOther[i]))
            return false;
    }
    return i == inName.size() && !inOther[i];
}

// The class named by its atom or its name; 0 when there is none.
ATOM FindClass(Objects& inObjects, LPCWSTR inName)
{
    // An atom must not reach the name comparison below, which would read it as an address.
    if (IsAtom(inName)) {
        auto const atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(inName));
        return inObjects.mClasses.count(atom) ? atom : 0;
    }
    // At most one class can match, because RegisterClassW refuses a name that is already present.
    for (auto const& [atom, windowClass] : inObjects.mClasses) {
        if (SameClassName(windowClass.mName, inName))
            return atom;
    }
    return 0;
}

std::string ClassText(LPCWSTR inName)
{
    return IsAtom(inName) ? "atom " + std::to_string(reinterpret_cast<UINT_PTR>(inName)) : "\"" + Narrow(inName) + "\"";
}

// The device contexts that a window still has end with it.
void EndDeviceContexts(Objects& ioObjects, HWND inWindow)
{
    // Erasing invalidates the iterator, so the loop continues from the one that erase returns and
    // steps forward by itself only past entries it keeps.
    for (auto entry = ioObjects.mDeviceContexts.begin(); entry != ioObjects.mDeviceContexts.end();) {
        if (entry->second.mWindow != inWindow) {
            ++entry;
            continue;
        }
        ReportMisuse("DestroyWindow", "device context " + HandleText(entry->first) + " was not released");
        entry = ioObjects.mDeviceContexts.erase(entry);
    }
}

} // namespace

ATOM WINAPI RegisterClassW(WNDCLASSW const* lpWndClass)
{
    // The atom test turns away a null name as well as a number in place of a name.
    if (!lpWndClass || !lpWndClass->lpfnWndProc || IsAtom(lpWndClass->lpszClassName))
        return Fail<ATOM>(0, __func__, ERROR_INVALID_PARAMETER, "a class needs a window procedure and a name");
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    if (FindClass(objects, lpWndClass->lpszClassName))
        return Fail<ATOM>(0, __func__, ERROR_CLASS_ALREADY_EXISTS,
                          "class " + ClassText(lpWndClass->lpszClassName) + " is registered already");
    // Incremented before use, and not lowered when a class goes, so a class registered again under
    // its old name gets a new atom.
    ATOM const atom = ++objects.mLastAtom;
    objects.mClasses[atom] = {lpWndClass->lpszClassName, lpWndClass->lpfnWndProc, 0};
    return atom;
}

BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE)
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    ATOM const atom = FindClass(objects, lpClassName);
    if (!atom)
        return Fail(FALSE, __func__, ERROR_CLASS_DOES_NOT_EXIST, "no class " + ClassText(lpClassName));
    // Indexing would insert a missing class; it cannot here, because FindClass has just found the
    // atom.
    if (objects.mClasses[atom].mWindows)
        return Fail(FALSE, __func__, ERROR_CLASS_HAS_WINDOWS, "class " + ClassText(lpClassName) + " still has windows");
    objects.mClasses.erase(atom);
    return TRUE;
}

HWND WINAPI CreateWindowExW(DWORD, LPCWSTR lpClassName, LPCWSTR, DWORD, int, int, int, int, HWND hWndParent, HMENU,
                            HINSTANCE, LPVOID)
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    ATOM const atom = FindClass(objects, lpClassName);
    if (!atom)
        return Fail<HWND>(nullptr, __func__, ERROR_CANNOT_FIND_WND_CLASS, "no class " + ClassText(lpClassName));
    // No parent and HWND_MESSAGE are both accepted; any other parent must be a live window. It is
    // checked but not stored.
    if (hWndParent && hWndParent != HWND_MESSAGE && !objects.mWindows.count(hWndParent))
        return Fail<HWND>(nullptr, __func__, ERROR_INVALID_WINDOW_HANDLE,
                          "the parent " + HandleText(hWndParent) + " is not a window");
    HWND const window = objects.NewHandle<HWND>();
    // Pixel format 0 means none chosen yet, and wgl context creation is refused until
    // SetPixelFormat changes it.
    objects.mWindows[window] = {atom, 0};
    // Paired with the decrement in DestroyWindow; UnregisterClassW relies on the two staying
    // balanced.
    ++objects.mClasses[atom].mWindows;
    return window;
}

BOOL WINAPI DestroyWindow(HWND hWnd)
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    auto const window = objects.mWindows.find(hWnd);
    if (window == objects.mWindows.end())
        return Fail(FALSE, __func__, ERROR_INVALID_WINDOW_HANDLE, HandleText(hWnd) + " is not a window");
    // The device contexts go first, so that none is left naming a window that no longer exists.
    // The class count is lowered before the erase because the class is read through the window's
    // entry.
    EndDeviceContexts(objects, hWnd);
    --objects.mClasses[window->second.mClass].mWindows;
    objects.mWindows.erase(window);
    return TRUE;
}

// Ignores the message: an existing window gets 0 for each one.
LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT, WPARAM, LPARAM)
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    if (!objects.mWindows.count(hWnd))
        return Fail<LRESULT>(0, __func__, ERROR_INVALID_WINDOW_HANDLE, HandleText(hWnd) + " is not a window");
    return 0;
}

HDC WINAPI GetDC(HWND hWnd)
{
    if (!hWnd)
        return Fail<HDC>(nullptr, __func__, ERROR_INVALID_WINDOW_HANDLE, "the screen has no device context here");
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    if (!objects.mWindows.count(hWnd))
        return Fail<HDC>(nullptr, __func__, ERROR_INVALID_WINDOW_HANDLE, HandleText(hWnd) + " is not a window");
    // Every call makes a new handle, even for the same window, and each needs its own ReleaseDC.
    HDC const deviceContext = objects.NewHandle<HDC>();
    objects.mDeviceContexts[deviceContext] = {hWnd};
    return deviceContext;
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC)
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    auto const deviceContext = objects.mDeviceContexts.find(hDC);
    // The handle and the window must belong together. A live device context passed with the wrong
    // window fails and stays in the table.
    if (deviceContext == objects.mDeviceContexts.end() || deviceContext->second.mWindow != hWnd)
        return Fail(0, __func__, ERROR_INVALID_HANDLE,
                    HandleText(hDC) + " is not a device context of window " + HandleText(hWnd));
    objects.mDeviceContexts.erase(deviceContext);
    return 1;
}

int WINAPI ChoosePixelFormat(HDC hdc, PIXELFORMATDESCRIPTOR const* ppfd)
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    if (!FindWindowOf(objects, hdc))
        return Fail(0, __func__, ERROR_INVALID_HANDLE, HandleText(hdc) + " is not a device context");
    if (!ppfd || ppfd->nSize != sizeof(PIXELFORMATDESCRIPTOR) || ppfd->nVersion != 1)
        return Fail(0, __func__, ERROR_INVALID_PARAMETER, "the descriptor needs nSize 40 and nVersion 1");
    // The flags may be any subset of the offered ones: PFD_SUPPORT_OPENGL alone passes, while
    // adding PFD_DRAW_TO_BITMAP fails. Colour and depth sizes are not looked at.
    if ((ppfd->dwFlags & ~kPixelFormatFlags) != 0 || ppfd->iPixelType != PFD_TYPE_RGBA)
        return Fail(0, __func__, ERROR_INVALID_PIXEL_FORMAT, "only a double-buffered RGBA OpenGL window format exists");
    return kPixelFormat;
}

BOOL WINAPI SetPixelFormat(HDC hdc, int format, PIXELFORMATDESCRIPTOR const*)
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    Window* const window = FindWindowOf(objects, hdc);
    if (!window)
        return Fail(FALSE, __func__, ERROR_INVALID_HANDLE, HandleText(hdc) + " is not a device context");
    if (format != kPixelFormat)
        return Fail(FALSE, __func__, ERROR_INVALID_PIXEL_FORMAT, "there is no pixel format " + std::to_string(format));
    // Stored on the window, not the device context, so it holds for all of the window's device
    // contexts and outlives their release.
    window->mPixelFormat = format;
    return TRUE;
}
