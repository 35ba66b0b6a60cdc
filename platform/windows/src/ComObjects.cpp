/*
 * Counts the references of COM objects and keeps the table that leads from an interface pointer to
 * its ComObjectBase. Construction enters the object, the release that takes the count from 1 to 0
 * deletes it, and destruction removes the entry. The destructor locks the mutex in Objects, so a
 * last reference must not be released while the same thread holds that mutex.
 */
#include "ComObjects.h"

#include <d3d11.h>
#include <dxgi1_4.h>

#include <cstring>

namespace WindowsStandIn {

ComObjectBase::ComObjectBase(IUnknown const* inIdentity, char const* inKind) : mIdentity(inIdentity), mKind(inKind)
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    objects.mComObjects[mIdentity] = this;
}

ComObjectBase::~ComObjectBase()
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    objects.mComObjects.erase(mIdentity);
}

ULONG ComObjectBase::ReleaseReference()
{
    ULONG count = mReferences.load();
    // A plain decrement at 0 would wrap the unsigned count to 0xFFFFFFFF. When another thread
    // changes the count first, the exchange fails and reloads count, so the zero check runs again.
    do {
        if (count == 0) {
            ReportMisuse("IUnknown::Release",
                         std::string("the ") + mKind + " " + HandleText(mIdentity) + " holds no reference");
            return 0;
        }
    } while (!mReferences.compare_exchange_weak(count, count - 1));
    // count is the value before the decrement, so just one thread sees 1 and deletes. Afterwards
    // only the local may be read.
    if (count == 1)
        delete this;
    return count - 1;
}

// Takes no reference, so the result is good only while another reference keeps the object alive.
ComObjectBase* FindComObject(void const* inObject, char const* inKind)
{
    Objects& objects = GetObjects();
    std::lock_guard<std::mutex> lock(objects.mMutex);
    auto const object = objects.mComObjects.find(inObject);
    if (object == objects.mComObjects.end() || std::strcmp(object->second->Kind(), inKind) != 0)
        return nullptr;
    return object->second;
}

} // namespace WindowsStandIn

// The identifiers of the interfaces, as Windows defines them.
extern "C" {
// QueryInterface compares identifiers by value, so one altered digit here would change which
// requests match.
IID const IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
IID const IID_IDXGIObject = {0xAEC22FB8, 0x76F3, 0x4639, {0x9B, 0xE0, 0x28, 0xEB, 0x43, 0xA6, 0x7A, 0x2E}};
IID const IID_IDXGIAdapter = {0x2411E7E1, 0x12AC, 0x4CCF, {0xBD, 0x14, 0x97, 0x98, 0xE8, 0x53, 0x4D, 0xC0}};
IID const IID_IDXGIAdapter1 = {0x29038F61, 0x3839, 0x4626, {0x91, 0xFD, 0x08, 0x68, 0x79, 0x01, 0x1A, 0x05}};
IID const IID_IDXGIFactory = {0x7B7166EC, 0x21C7, 0x44AE, {0xB2, 0x1A, 0xC9, 0xAE, 0x32, 0x1A, 0xE3, 0x69}};
IID const IID_IDXGIFactory1 = {0x770AAE78, 0xF26F, 0x4DBA, {0xA8, 0x29, 0x25, 0x3C, 0x83, 0xD1, 0xB3, 0x87}};
IID const IID_IDXGIFactory2 = {0x50C83A1C, 0xE072, 0x4C48, {0x87, 0xB0, 0x36, 0x30, 0xFA, 0x36, 0xA6, 0xD0}};
IID const IID_IDXGIFactory3 = {0x25483823, 0xCD46, 0x4C7D, {0x86, 0xCA, 0x47, 0xAA, 0x95, 0xB8, 0x37, 0xBD}};
IID const IID_IDXGIFactory4 = {0x1BC6EA02, 0xEF36, 0x464F, {0xBF, 0x0C, 0x21, 0xCA, 0x39, 0xE5, 0x16, 0x8A}};
IID const IID_ID3D11Device = {0xDB6F6DDB, 0xAC77, 0x4E88, {0x82, 0x53, 0x81, 0x9D, 0xF9, 0xBB, 0xF1, 0x40}};
IID const IID_ID3D11DeviceChild = {0x1841E5C8, 0x16B0, 0x489B, {0xBC, 0xC8, 0x44, 0xCF, 0xB0, 0xD5, 0xDE, 0xAE}};
IID const IID_ID3D11DeviceContext = {0xC0BFA96C, 0xE089, 0x44FB, {0x8E, 0xAF, 0x26, 0xF8, 0x79, 0x61, 0x90, 0xDA}};
}
