/*
 * Models OpenGL contexts as entries in the shared object tables, without rendering anything. Which
 * context is current is kept twice: as a handle in a thread-local and as a thread id in the
 * context's entry. The calls that bind, release or delete a context change both under the objects'
 * mutex, so that other threads can see that it is taken. The gl functions look only at the
 * thread-local to decide whether they may run.
 */
#include "Objects.h"

#include <GL/gl.h>
#include <WindowsStandIn/OpenGL.h>

#include <set>

using namespace WindowsStandIn;

namespace {

// The context current on this thread. A thread that ends gives up its context.
struct CurrentContext {
    HGLRC mContext = nullptr;
    ~CurrentContext();
};

thread_local CurrentContext tCurrent;

// The caller must hold the objects' mutex, and the pointer is good only until the entry is erased.
GLContext* FindContext(Objects& inObjects, HGLRC inContext)
{
    auto const context = inObjects.mGLContexts.find(inContext);
    return context == inObjects.mGLContexts.end() ? nullptr : &context->second;
}

void ReleaseCurrent(Objects& ioObjects)
{
    // The entry may be missing, as when nothing is current; then only the thread's handle is
    // cleared.
    if (GLContext* const context = FindContext(ioObjects, tCurrent.mContext))
        context->mCurrentThread = 0;
    tCurrent.mContext = nullptr;
}

CurrentContext::~CurrentContext()
{
    // A thread with nothing current ends without touching the tables or the mutex.
    if (!mContext)
        return;
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    ReleaseCurrent(objects);
}

std::string NotAContext(HGLRC inContext)
{
    return HandleText(inContext) + " is not an OpenGL context (deleted already?)";
}

std::string CurrentElsewhere(GLContext const& inContext)
{
    return "the context is current on thread " + std::to_string(inContext.mCurrentThread);
}

} // namespace

// Takes no lock itself: the caller must already hold the objects' mutex, as wglCreateContext does.
// The caller also passes its own name, so that a failure is reported under the function the
// program called.
HGLRC WindowsStandIn::NewContext(Objects& ioObjects, char const* inFunction, HDC inDeviceContext)
{
    Window const* const window = FindWindowOf(ioObjects, inDeviceContext);
    if (!window)
        return Fail<HGLRC>(nullptr, inFunction, ERROR_INVALID_HANDLE,
                           HandleText(inDeviceContext) + " is not a device context");
    if (!window->mPixelFormat)
        return Fail<HGLRC>(nullptr, inFunction, ERROR_INVALID_PIXEL_FORMAT, "the window has no pixel format yet");
    HGLRC const context = ioObjects.NewHandle<HGLRC>();
    // The context keeps its own copy of the window's pixel format, which wglMakeCurrent compares
    // later. Thread 0 means current nowhere.
    ioObjects.mGLContexts[context] = {window->mPixelFormat, 0};
    return context;
}

HGLRC WINAPI wglCreateContext(HDC hdc)
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    return NewContext(objects, __func__, hdc);
}

BOOL WINAPI wglDeleteContext(HGLRC hglrc)
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    GLContext* const context = FindContext(objects, hglrc);
    if (!context)
        return Fail(FALSE, __func__, ERROR_INVALID_HANDLE, NotAContext(hglrc));
    // Only a context current on another thread is refused. One current on the calling thread is
    // released below and then deleted.
    if (context->mCurrentThread && context->mCurrentThread != GetCurrentThreadId())
        return Fail(FALSE, __func__, ERROR_BUSY, CurrentElsewhere(*context));
    // Must come before the erase, which would leave the thread holding the handle of a deleted
    // context, and glFlush or glGetString would still accept it.
    if (hglrc == tCurrent.mContext)
        ReleaseCurrent(objects);
    objects.mGLContexts.erase(hglrc);
    return TRUE;
}

// As on Windows, the thread's current context is given up first, whether the call succeeds or not.
BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC hglrc)
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    // This also lets a thread bind its current context again: the entry's thread id is back to 0
    // before the busy test below. After any failure further down, the thread has no current
    // context.
    ReleaseCurrent(objects);
    if (!hglrc)
        return TRUE;
    GLContext* const context = FindContext(objects, hglrc);
    if (!context)
        return Fail(FALSE, __func__, ERROR_INVALID_HANDLE, NotAContext(hglrc));
    if (context->mCurrentThread)
        return Fail(FALSE, __func__, ERROR_BUSY, CurrentElsewhere(*context));
    Window const* const window = FindWindowOf(objects, hdc);
    if (!window)
        return Fail(FALSE, __func__, ERROR_INVALID_HANDLE, HandleText(hdc) + " is not a device context");
    // A window whose format was never set has 0 here and fails, because NewContext gives no
    // context format 0.
    if (window->mPixelFormat != context->mPixelFormat)
        return Fail(FALSE, __func__, ERROR_INVALID_PIXEL_FORMAT, "the window's pixel format is not the context's");
    // Both records are written only after every check has passed, so a failed call never leaves
    // them half set.
    context->mCurrentThread = GetCurrentThreadId();
    tCurrent.mContext = hglrc;
    return TRUE;
}

HGLRC WINAPI wglGetCurrentContext(void) { return tCurrent.mContext; }

BOOL WINAPI wglShareLists(HGLRC hglrc1, HGLRC hglrc2)
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    GLContext const* const first = FindContext(objects, hglrc1);
    GLContext const* const second = FindContext(objects, hglrc2);
    // When both handles are unknown, the first is the one reported.
    if (!first || !second)
        return Fail(FALSE, __func__, ERROR_INVALID_HANDLE, NotAContext(first ? hglrc2 : hglrc1));
    if (hglrc1 == hglrc2)
        return Fail(FALSE, __func__, ERROR_INVALID_PARAMETER, "a context cannot share lists with itself");
    if (first->mPixelFormat != second->mPixelFormat)
        return Fail(FALSE, __func__, ERROR_INVALID_PIXEL_FORMAT, "the contexts have different pixel formats");
    // Success records nothing in either context; the call only checks that the pair could share.
    return TRUE;
}

void APIENTRY glFlush(void)
{
    if (!tCurrent.mContext)
        Fail(0, __func__, ERROR_INVALID_OPERATION, "no OpenGL context is current on this thread");
}

void APIENTRY glFinish(void)
{
    if (!tCurrent.mContext)
        Fail(0, __func__, ERROR_INVALID_OPERATION, "no OpenGL context is current on this thread");
}

namespace {

std::string& Vendor() // guarded by the objects' mutex
{
    // Allocated once and never deleted, so it can still be used while the process shuts down.
    static std::string* sVendor = new std::string("Stand-in OpenGL");
    return *sVendor;
}

} // namespace

void WindowsStandIn::SetOpenGLVendor(std::string const& inVendor)
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    // Affects later glGetString calls only, since those hand out pointers to copies kept in a set.
    Vendor() = inVendor;
}

// The texts live as long as the process, so a pointer handed out stays valid whatever is set later.
GLubyte const* APIENTRY glGetString(GLenum name)
{
    if (!tCurrent.mContext)
        return Fail<GLubyte const*>(nullptr, __func__, ERROR_INVALID_OPERATION,
                                    "no OpenGL context is current on this thread");
    static std::string const kRenderer = "Stand-in renderer";
    static std::string const kVersion = "4.6.0 Compatibility Profile";
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    static std::set<std::string>* sVendors = new std::set<std::string>; // every vendor text handed out
    switch (name) {
    case GL_VENDOR:
        // A set never moves its elements and nothing is erased from this one, so earlier pointers
        // stay good. A repeated text returns the existing element: setting A, B and then A again,
        // with a query after each, leaves two entries, and the third pointer equals the first.
        return reinterpret_cast<GLubyte const*>(sVendors->insert(Vendor()).first->c_str());
    case GL_RENDERER:
        return reinterpret_cast<GLubyte const*>(kRenderer.c_str());
    case GL_VERSION:
        return reinterpret_cast<GLubyte const*>(kVersion.c_str());
    default:
        return Fail<GLubyte const*>(nullptr, __func__, ERROR_INVALID_OPERATION, "unknown name " + std::to_string(name));
    }
}
