/*
 * Hands out wglCreateContextAttribsARB by name and serves the calls made to it. wglGetProcAddress
 * gives its address only while an OpenGL context is current on the calling thread. A call reads
 * the attribute list into a ContextAttributes, checks the values together, and only then locks the
 * shared Objects to look up the share context and make the new one. The first step that refuses
 * ends the call with null. The attributes and the share context are checked but not handed on to
 * NewContext.
 */
#include "Objects.h"

#include <cstring>
#include <set>
#include <sstream>

using namespace WindowsStandIn;

namespace {

char const kFunction[] = "wglCreateContextAttribsARB";

constexpr int kMajorVersion = 0x2091;
constexpr int kMinorVersion = 0x2092;
constexpr int kLayerPlane = 0x2093;
constexpr int kFlags = 0x2094;
constexpr int kProfileMask = 0x9126;
constexpr int kKnownFlags = 0x1 | 0x2; // debug, forward compatible
constexpr int kCoreProfile = 0x1;
constexpr int kCompatibilityProfile = 0x2;
constexpr DWORD kErrorInvalidVersion = 0x2095;
constexpr DWORD kErrorInvalidProfile = 0x2096;

// The defaults are what a list that names nothing asks for: version 1.0, the main plane, no flags,
// the core profile. They pass CheckAttributes, so a null or empty list is accepted.
struct ContextAttributes {
    int mMajorVersion = 1;
    int mMinorVersion = 0;
    int mLayerPlane = 0;
    int mFlags = 0;
    int mProfileMask = kCoreProfile;
};

std::string AttributeText(int inName)
{
    std::ostringstream text;
    text << "attribute 0x" << std::hex << inName;
    return text.str();
}

int* FindAttribute(ContextAttributes& ioAttributes, int inName)
{
    switch (inName) {
    case kMajorVersion:
        return &ioAttributes.mMajorVersion;
    case kMinorVersion:
        return &ioAttributes.mMinorVersion;
    case kLayerPlane:
        return &ioAttributes.mLayerPlane;
    case kFlags:
        return &ioAttributes.mFlags;
    case kProfileMask:
        return &ioAttributes.mProfileMask;
    default:
        return nullptr;
    }
}

// The name-value pairs up to the 0 that ends them. Each name is known and given once, so a list that
// misses its 0 is refused within a few pairs, before it is read far past its end.
bool ReadAttributes(int const* inList, ContextAttributes& outAttributes)
{
    std::set<int> given;
    // A null list counts as an empty one. Each step skips a name and its value, so {0x2091, 3,
    // 0x2092, 2, 0} gives version 3.2; a 0 in the place of a value does not end the list.
    for (; inList && inList[0] != 0; inList += 2) {
        int* const attribute = FindAttribute(outAttributes, inList[0]);
        if (!attribute)
            return Fail(false, kFunction, ERROR_INVALID_PARAMETER,
                        AttributeText(inList[0]) + " is unknown: does the list end with 0?");
        if (!given.insert(inList[0]).second)
            return Fail(false, kFunction, ERROR_INVALID_PARAMETER,
                        AttributeText(inList[0]) + " is given twice: does the list end with 0?");
        *attribute = inList[1];
    }
    return true;
}

bool IsOpenGLVersion(int inMajor, int inMinor)
{
    // Indexed by the major version, with entry 0 only filling a place. The range check of inMajor
    // must come first, as it keeps the index inside the array. 3.3 passes, while 2.2 and 3.4 are
    // refused.
    static constexpr int kLastMinor[] = {0, 5, 1, 3, 6}; // of versions 1 to 4
    return inMajor >= 1 && inMajor <= 4 && inMinor >= 0 && inMinor <= kLastMinor[inMajor];
}

bool CheckAttributes(ContextAttributes const& inAttributes)
{
    if (!IsOpenGLVersion(inAttributes.mMajorVersion, inAttributes.mMinorVersion))
        return Fail(false, kFunction, kErrorInvalidVersion,
                    "there is no OpenGL " + std::to_string(inAttributes.mMajorVersion) + "." +
                        std::to_string(inAttributes.mMinorVersion));
    if (inAttributes.mLayerPlane != 0 || (inAttributes.mFlags & ~kKnownFlags) != 0)
        return Fail(false, kFunction, ERROR_INVALID_PARAMETER, "only the main plane and the known flags exist");
    // The mask is compared as a whole, so 0 and 0x3, which sets both bits, are refused.
    if (inAttributes.mProfileMask != kCoreProfile && inAttributes.mProfileMask != kCompatibilityProfile)
        return Fail(false, kFunction, kErrorInvalidProfile, "the profile mask names no single profile");
    return true;
}

HGLRC WINAPI CreateContextAttribs(HDC inDeviceContext, HGLRC inShareContext, int const* inAttributes)
{
    ContextAttributes attributes;
    if (!ReadAttributes(inAttributes, attributes) || !CheckAttributes(attributes))
        return nullptr;
    Objects& objects = GetObjects();
    // Held until the return, so that the lookup of the share context and the making of the new
    // context are one step for other threads that take this lock.
    std::lock_guard<std::mutex> lock(objects.mMutex);
    if (inShareContext && !objects.mGLContexts.count(inShareContext))
        return Fail<HGLRC>(nullptr, kFunction, ERROR_INVALID_OPERATION,
                           "the share context " + HandleText(inShareContext) + " is not an OpenGL context");
    return NewContext(objects, kFunction, inDeviceContext);
}

} // namespace

// Extension functions come from the current context's driver: without one there are none.
PROC WINAPI wglGetProcAddress(LPCSTR lpszProc)
{
    if (!wglGetCurrentContext())
        return Fail<PROC>(nullptr, __func__, ERROR_INVALID_OPERATION, "no OpenGL context is current on this thread");
    if (lpszProc && std::strcmp(lpszProc, kFunction) == 0)
        return reinterpret_cast<PROC>(reinterpret_cast<void*>(&CreateContextAttribs));
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}
