// The offscreen OpenGL sequence of a device over the stand-in, and the misuse that it refuses.

#include <GL/gl.h>
#include <windows.h>

#include <WindowsStandIn/LiveObjects.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace {

using CreateContextAttribsARB = HGLRC(WINAPI*)(HDC, HGLRC, int const*);

// Pairs of attribute name and value, closed by a single 0 in the place of a name. That makes nine
// ints, the length that AttributeListsAreChecked uses to copy the list.
int const kCompatibility41[] = {0x2091, 4, 0x2092, 1, 0x2094, 0, 0x9126, 2, 0};

// A message-only window and its device context, made as a device makes them.
struct Offscreen {
    // The atom returned by the registration. It stands in for the class name when the window is
    // created and when the class is unregistered.
    ATOM mClass = 0;
    HWND mWindow = nullptr;
    HDC mDeviceContext = nullptr;
};

// Registers the class, then makes the window and its device context. Passing false stops before
// the pixel format, which lets a test see what is refused without one. The caller must hand the
// result to CloseWindow, or the class stays registered and the objects stay alive.
Offscreen OpenWindow(bool inSetPixelFormat = true)
{
    Offscreen offscreen;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"OffscreenTest";
    offscreen.mClass = RegisterClassW(&windowClass);
    offscreen.mWindow =
        CreateWindowExW(0, MAKEINTATOM(offscreen.mClass), nullptr, WS_DISABLED | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                        0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
    offscreen.mDeviceContext = GetDC(offscreen.mWindow);
    EXPECT_NE(offscreen.mDeviceContext, nullptr);
    if (inSetPixelFormat) {
        PIXELFORMATDESCRIPTOR descriptor = {};
        descriptor.nSize = sizeof(descriptor);
        descriptor.nVersion = 1;
        descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        descriptor.iPixelType = PFD_TYPE_RGBA;
        descriptor.cColorBits = 24;
        descriptor.iLayerType = PFD_MAIN_PLANE;
        // Zero means that no format matches. The format has to be set before wglCreateContext,
        // which otherwise fails with ERROR_INVALID_PIXEL_FORMAT.
        int const format = ChoosePixelFormat(offscreen.mDeviceContext, &descriptor);
        EXPECT_NE(format, 0);
        EXPECT_TRUE(SetPixelFormat(offscreen.mDeviceContext, format, &descriptor));
    }
    return offscreen;
}

// Undoes OpenWindow in reverse order. The device context goes back while its window still exists,
// and the class goes last because it cannot be unregistered while it has a window.
void CloseWindow(Offscreen const& inOffscreen)
{
    EXPECT_EQ(ReleaseDC(inOffscreen.mWindow, inOffscreen.mDeviceContext), 1);
    EXPECT_TRUE(DestroyWindow(inOffscreen.mWindow));
    EXPECT_TRUE(UnregisterClassW(MAKEINTATOM(inOffscreen.mClass), nullptr));
}

CreateContextAttribsARB GetCreateContextAttribs()
{
    // Gives null unless an OpenGL context is current on this thread, so callers make a plain
    // context current first.
    return reinterpret_cast<CreateContextAttribsARB>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
}

// Every test leaves the objects alive as it found them.
class WindowsOffscreen : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(WindowsStandIn::GetLiveObjects(), mLiveBefore); }

    WindowsStandIn::LiveObjects const mLiveBefore = WindowsStandIn::GetLiveObjects();
};

TEST_F(WindowsOffscreen, DeviceSequenceWorksAndLeavesNothingAlive)
{
    Offscreen const offscreen = OpenWindow();
    HDC const deviceContext = offscreen.mDeviceContext;
    HGLRC const hostContext = wglCreateContext(deviceContext);
    HGLRC const legacy = wglCreateContext(deviceContext);
    ASSERT_TRUE(hostContext && legacy);
    // The extension function can be looked up only while a context is current, and this plain
    // context serves that purpose.
    ASSERT_TRUE(wglMakeCurrent(deviceContext, legacy));
    EXPECT_EQ(wglGetCurrentContext(), legacy);
    // These counts are absolute, not relative to mLiveBefore: one window, one device context and
    // two OpenGL contexts, with nothing else alive in the process.
    EXPECT_EQ(WindowsStandIn::GetLiveObjects(), (WindowsStandIn::LiveObjects{1, 1, 2}));

    CreateContextAttribsARB const createAttribs = GetCreateContextAttribs();
    ASSERT_NE(createAttribs, nullptr);
    HGLRC const modern = createAttribs(deviceContext, nullptr, kCompatibility41);
    ASSERT_NE(modern, nullptr);
    // With a context current, glFlush must leave the last error alone. FlushNeedsACurrentContext
    // covers the opposite case.
    SetLastError(ERROR_SUCCESS);
    glFlush();
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SUCCESS});
    // The new context takes over before the old one is deleted, so the thread is never without a
    // current context here.
    ASSERT_TRUE(wglMakeCurrent(deviceContext, modern));
    EXPECT_TRUE(wglDeleteContext(legacy));
    EXPECT_TRUE(wglShareLists(hostContext, modern));
    EXPECT_EQ(wglGetCurrentContext(), modern);

    // Gives up the current context first, so that both contexts are deleted while neither is in
    // use. The window is closed only after them.
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_TRUE(wglDeleteContext(modern));
    EXPECT_TRUE(wglDeleteContext(hostContext));
    CloseWindow(offscreen);
}

TEST_F(WindowsOffscreen, ContextNeedsThePixelFormatFirst)
{
    Offscreen const offscreen = OpenWindow(false);
    EXPECT_EQ(wglCreateContext(offscreen.mDeviceContext), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PIXEL_FORMAT});
    // This format number is refused too, so the device context is still without a format when the
    // window closes.
    EXPECT_FALSE(SetPixelFormat(offscreen.mDeviceContext, 7, nullptr));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PIXEL_FORMAT});
    CloseWindow(offscreen);
}

TEST_F(WindowsOffscreen, EndedObjectsAreRefused)
{
    Offscreen const offscreen = OpenWindow();
    HGLRC const context = wglCreateContext(offscreen.mDeviceContext);
    EXPECT_TRUE(wglDeleteContext(context));
    EXPECT_FALSE(wglMakeCurrent(offscreen.mDeviceContext, context));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
    EXPECT_FALSE(wglDeleteContext(context));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});

    // The refused call must leave the class registered, because CloseWindow unregisters it
    // properly just below.
    EXPECT_FALSE(UnregisterClassW(MAKEINTATOM(offscreen.mClass), nullptr));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_CLASS_HAS_WINDOWS});
    CloseWindow(offscreen);
    // The structure still holds the old handle values after CloseWindow, which makes them handy as
    // ended handles for the remaining calls.
    EXPECT_FALSE(DestroyWindow(offscreen.mWindow));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
    EXPECT_EQ(GetDC(offscreen.mWindow), nullptr);
    EXPECT_EQ(ReleaseDC(offscreen.mWindow, offscreen.mDeviceContext), 0);
}

TEST_F(WindowsOffscreen, ContextCurrentOnAnotherThreadCannotBeDeletedOrTaken)
{
    Offscreen const offscreen = OpenWindow();
    HGLRC const context = wglCreateContext(offscreen.mDeviceContext);
    // The two promises fix the order between the threads: current tells the test that the other
    // thread owns the context, and done keeps that thread alive until both refusals have been
    // checked.
    std::promise<void> current;
    std::promise<void> done;
    std::thread other([&] {
        EXPECT_TRUE(wglMakeCurrent(offscreen.mDeviceContext, context));
        current.set_value();
        done.get_future().wait(); // ends with the context still current
    });
    current.get_future().wait();
    EXPECT_FALSE(wglDeleteContext(context));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_BUSY});
    EXPECT_FALSE(wglMakeCurrent(offscreen.mDeviceContext, context));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_BUSY});
    done.set_value();
    // The thread's end gives up its current context. Without waiting for that, the deletion below
    // could still meet ERROR_BUSY.
    other.join();

    EXPECT_TRUE(wglDeleteContext(context));
    CloseWindow(offscreen);
}

TEST_F(WindowsOffscreen, AttributeListsAreChecked)
{
    struct Case {
        char const* mName;
        std::vector<int> mAttributes;
        DWORD mError; // ERROR_SUCCESS: a context is made
    };
    // Only the data pointer reaches the call, without a length, so the terminating 0 is what marks
    // the end of a list. The first row copies nine ints through a pair of pointers, while the
    // other rows list their values directly.
    Case const kCases[] = {
        {"compatibility 4.1", {kCompatibility41, kCompatibility41 + 9}, ERROR_SUCCESS},
        {"defaults", {0}, ERROR_SUCCESS},
        {"no end", {0x2091, 4, 0x2092, 1, 0x2091, 4, 0x2092, 1}, ERROR_INVALID_PARAMETER},
        {"unknown name", {0x2091, 4, 0x1234, 1, 0}, ERROR_INVALID_PARAMETER},
        {"no such version", {0x2091, 4, 0x2092, 7, 0}, 0x2095},
        {"two profiles", {0x9126, 3, 0}, 0x2096},
    };
    Offscreen const offscreen = OpenWindow();
    EXPECT_EQ(wglGetProcAddress("wglCreateContextAttribsARB"), nullptr); // no context is current
    HGLRC const legacy = wglCreateContext(offscreen.mDeviceContext);
    ASSERT_TRUE(wglMakeCurrent(offscreen.mDeviceContext, legacy));
    CreateContextAttribsARB const createAttribs = GetCreateContextAttribs();
    ASSERT_NE(createAttribs, nullptr);
    for (Case const& entry : kCases) {
        SCOPED_TRACE(entry.mName);
        // Cleared for every row, because a successful call is expected to leave ERROR_SUCCESS and
        // must not inherit the code of a refused row.
        SetLastError(ERROR_SUCCESS);
        HGLRC const context = createAttribs(offscreen.mDeviceContext, legacy, entry.mAttributes.data());
        EXPECT_EQ(context != nullptr, entry.mError == ERROR_SUCCESS);
        EXPECT_EQ(GetLastError(), entry.mError);
        if (context) {
            EXPECT_TRUE(wglDeleteContext(context));
        }
    }
    EXPECT_TRUE(wglDeleteContext(legacy)); // current here: it is given up first
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    CloseWindow(offscreen);
}

TEST_F(WindowsOffscreen, FlushNeedsACurrentContext)
{
    SetLastError(ERROR_SUCCESS);
    glFlush();
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_OPERATION});
}

TEST(WindowsLeakReport, NamesWhatIsAliveAtExit)
{
    // The block runs in a child process, so what it leaves alive does not affect the counts of
    // other tests here. Calling std::exit skips the destructors of locals but runs the exit
    // handlers. The pattern requires the window, the device context and the OpenGL context to be
    // reported in that order.
    EXPECT_EXIT(
        {
            Offscreen const offscreen = OpenWindow();
            wglCreateContext(offscreen.mDeviceContext);
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "leak: window .* still alive at exit.*\n.*leak: device context .*\n.*leak: OpenGL context ");
}

} // namespace
