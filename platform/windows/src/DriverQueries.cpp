/*
 * Answers whether a pointer is at this moment a live OpenGL context, device context, DXGI adapter
 * or Direct3D 11 device, by looking it up in the shared records. An answer can be outdated once
 * the call returns, as no reference or lock is kept.
 */
#include "ComObjects.h"

#include <WindowsStandIn/DriverQueries.h>

namespace WindowsStandIn {
namespace {

template <class Handle, class Map>
bool IsListed(Map const& inMap, void const* inHandle)
{
    // The const_cast only gives the pointer the type of the map's keys; the lookup does not read
    // what it points to.
    return inMap.count(static_cast<Handle>(const_cast<void*>(inHandle))) != 0;
}

} // namespace

bool IsLiveGLContext(void const* inContext)
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    return IsListed<HGLRC>(objects.mGLContexts, inContext);
}

bool IsLiveDeviceContext(void const* inDeviceContext)
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    return IsListed<HDC>(objects.mDeviceContexts, inDeviceContext);
}

bool IsLiveDXGIAdapter(void const* inAdapter) { return FindComObject(inAdapter, kDXGIAdapter) != nullptr; }

bool IsLiveD3D11Device(void const* inDevice) { return FindComObject(inDevice, kD3D11Device) != nullptr; }

} // namespace WindowsStandIn
