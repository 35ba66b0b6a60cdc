/*
 * Decides how an OpenCL context is shared with OpenGL and Direct3D 11 and writes the matching
 * context properties. SetOpenCLInteropContextProperties first builds a trial list with the GL
 * pairs, asks GetOpenCLInteropCapabilities what works with it, and then keeps or drops those
 * pairs. Next it either adopts the host's Direct3D 11 device or makes one of its own, and closes
 * the list with its terminator. The results also go into fields of the OpenCLDevice, which holds
 * references to the Direct3D objects.
 */
#include "opencl/OpenCLInterop.h"

#include "core/config/Config.h"
#include "core/config/Trace.h"
#include "core/device/OffscreenContextHandler.h"
#include "opencl/OpenCLDevice.h"

#include <d3d11.h>

#include <CL/cl_d3d11.h>
#include <CL/cl_ext.h>
#include <CL/cl_gl.h>

#include <algorithm>

namespace KR {
namespace {

constexpr char kKhrD3D11Sharing[] = "cl_khr_d3d11_sharing";
constexpr char kNvD3D11Sharing[] = "cl_nv_d3d11_sharing";
constexpr char kKhrGLSharing[] = "cl_khr_gl_sharing";
constexpr char kIntelSimultaneousSharing[] = "cl_intel_simultaneous_sharing";
constexpr char kIntelForceHostMemory[] = "cl_intel_mem_force_host_memory";
constexpr std::size_t kGLDeviceRoom = 6;

template <class Handle>
cl_context_properties Property(Handle inHandle)
{
    return reinterpret_cast<cl_context_properties>(inHandle);
}

bool RuntimeAcceptsGLContexts(cl_device_id inDevice, OpenCLContextProperties const& inGLProperties)
{
    // This entry point belongs to an extension, so it is looked up at run time; without it the GL
    // contexts count as not accepted.
    auto const getInfo =
        reinterpret_cast<clGetGLContextInfoKHR_fn>(CL().clGetExtensionFunctionAddress("clGetGLContextInfoKHR"));
    if (!getInfo)
        return false;
    cl_device_id devices[kGLDeviceRoom] = {};
    std::size_t bytes = 0;
    if (getInfo(inGLProperties.data(), CL_DEVICES_FOR_GL_CONTEXT_KHR, sizeof(devices), devices, &bytes) != CL_SUCCESS)
        return false;
    // The runtime answers in bytes: 16 bytes of 8-byte handles are two devices. The clamp keeps
    // the search inside the array whatever size is reported.
    std::size_t const count = std::min(bytes / sizeof(cl_device_id), kGLDeviceRoom);
    return std::find(devices, devices + count, inDevice) != devices + count;
}

template <class Interface>
void ReleaseReference(Interface*& ioObject)
{
    // The pointer is taken by reference and cleared, so a repeated call does nothing and no
    // released object stays reachable through the field.
    if (ioObject)
        ioObject->Release();
    ioObject = nullptr;
}

// The host's Direct3D 11 device, shared as it is when the device can share it with OpenGL at once.
void AdoptHostD3D11Device(OpenCLDevice& ioDevice, void* inHostDevice, OpenCLInteropCapabilities inCaps, bool inUserSync,
                          OpenCLContextProperties& ioProperties)
{
    // Both bits are required, which is why the test compares with the whole mask; one bit alone
    // would pass a plain non-zero test.
    OpenCLInteropCapabilities const both = kOpenCLInterop_SimultaneousD3D11GL | kOpenCLInterop_IntelSimultaneousSharing;
    if (ReadConfigBool("KR.DisableIntelD3D11_Context_Sharing", false) || (inCaps & both) != both)
        return;
    ReleaseReference(ioDevice.mD3D11Device);
    ioDevice.mD3D11Device = static_cast<ID3D11Device*>(inHostDevice);
    // The host keeps its own reference. This one belongs to the OpenCLDevice and is given back
    // through ReleaseReference when the field is replaced.
    ioDevice.mD3D11Device->AddRef();
    ioProperties.insert(ioProperties.end(), {CL_CONTEXT_D3D11_DEVICE_KHR, Property(ioDevice.mD3D11Device),
                                             CL_CONTEXT_INTEROP_USER_SYNC, inUserSync ? 1 : 0});
}

// A Direct3D 11 device of the device's own, on the adapter that OpenCL names for it.
void MakeOwnD3D11Device(OpenCLDevice& ioDevice, bool inUserSync, OpenCLContextProperties& ioProperties)
{
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    if (!FindOpenCLDeviceForD3D11Adapter(ioDevice.mDeviceId, ioDevice.mPlatform, ioDevice.mVendor, &device, &context))
        return;
    // The old objects are released only once the new pair exists, so a failed search leaves the
    // device's fields as they were. The new pointers arrive with one reference each, which the
    // fields take over without AddRef.
    ReleaseReference(ioDevice.mD3D11DeviceContext);
    ReleaseReference(ioDevice.mD3D11Device);
    ioDevice.mD3D11Device = device;
    ioDevice.mD3D11DeviceContext = context;
    if (ReadConfigBool("KR.EnableD3D11ContextMutex", true))
        ioDevice.mD3D11ContextMutex = std::make_shared<qelcore::threads::RecursiveMutex>();
    ioProperties.insert(ioProperties.end(), {CL_CONTEXT_D3D11_DEVICE_KHR, Property(device)});
    // The user-sync pair is added to a device made here for Intel only, whereas an adopted host
    // device gets it for any vendor.
    if (ioDevice.mVendor != kDeviceVendor_Intel)
        return;
    ioProperties.insert(ioProperties.end(), {CL_CONTEXT_INTEROP_USER_SYNC, inUserSync ? 1 : 0});
    KR_TRACE("Korrin", 6, "Created D3D11Device for Intel GPU" << TraceEndl);
}

} // namespace

void SetOpenCLInteropContextProperties(OpenCLDevice& ioDevice, bool inTryGL, OpenCLContextProperties& ioProperties)
{
    DeviceOffscreenContextHandler const& handler = *ioDevice.mOffscreenContextHandler;
    // A copy, because the capability query needs a terminated list with the GL pairs while
    // ioProperties must stay free of them until the runtime has accepted them.
    OpenCLContextProperties withGL = ioProperties;
    if (inTryGL)
        withGL.insert(withGL.end(), {CL_GL_CONTEXT_KHR, Property(handler.mGLContext), CL_WGL_HDC_KHR,
                                     Property(handler.mDeviceContext)});
    withGL.push_back(0);
    OpenCLInteropCapabilities const caps = GetOpenCLInteropCapabilities(
        ioDevice.mExtensions, ioDevice.mDeviceId, withGL, ioDevice.mVendor == kDeviceVendor_NVIDIA);

    ioDevice.mGLSharing = inTryGL && (caps & kOpenCLInterop_GLSharing);
    // Leaves out the trial terminator so that the Direct3D pairs can follow. With the platform
    // pair and two GL pairs, the trial list has seven entries and six are copied.
    if (ioDevice.mGLSharing)
        ioProperties.assign(withGL.begin(), withGL.end() - 1);
    if (ReadConfigBool("KR.OpenCL.IntelDiscrete_UseForceSPM", true) && !ioDevice.mIntegrated &&
        ioDevice.mVendor == kDeviceVendor_Intel)
        ioDevice.mForceHostMemory = ioDevice.HasExtension(kIntelForceHostMemory);
    ioDevice.mSimultaneousSharing = (caps & kOpenCLInterop_IntelSimultaneousSharing) != 0;

    bool const userSync = ReadConfigBool("KR.CL_CONTEXT_INTEROP_USER_SYNC", true);
    // A host context rules out a device of our own: if the host's cannot be adopted, the context
    // goes without Direct3D 11 sharing.
    if (handler.mD3D11Context)
        AdoptHostD3D11Device(ioDevice, handler.mD3D11Context, caps, userSync, ioProperties);
    else if (caps & kOpenCLInterop_D3D11Sharing)
        MakeOwnD3D11Device(ioDevice, userSync, ioProperties);
    // OpenCL stops reading at the first 0 in a name's place, so this has to follow the last pair.
    ioProperties.push_back(0);
}

OpenCLInteropCapabilities GetOpenCLInteropCapabilities(std::set<std::string> const& inExtensions, cl_device_id inDevice,
                                                       OpenCLContextProperties const& inGLProperties, bool inNVIDIA)
{
    OpenCLInteropCapabilities caps = 0;
    // NVIDIA devices are tested for their vendor's extension name, others for the Khronos one; the
    // resulting capability bit is the same.
    if (inExtensions.count(inNVIDIA ? kNvD3D11Sharing : kKhrD3D11Sharing))
        caps |= kOpenCLInterop_D3D11Sharing;
    if (inExtensions.count(kKhrGLSharing) && RuntimeAcceptsGLContexts(inDevice, inGLProperties))
        caps |= kOpenCLInterop_GLSharing;
    if (SupportsSimultaneousD3D11GLSharing(inDevice))
        caps |= kOpenCLInterop_SimultaneousD3D11GL;
    if (inExtensions.count(kIntelSimultaneousSharing))
        caps |= kOpenCLInterop_IntelSimultaneousSharing;
    return caps;
}

bool SupportsSimultaneousD3D11GLSharing(cl_device_id inDevice)
{
    std::size_t bytes = 0;
    // The first call asks for the size only. An answer shorter than one entry counts as no
    // support, so the list below has at least one element.
    if (CL().clGetDeviceInfo(inDevice, CL_DEVICE_SIMULTANEOUS_INTEROPS_INTEL, 0, nullptr, &bytes) != CL_SUCCESS ||
        bytes < sizeof(cl_uint))
        return false;
    std::vector<cl_uint> list(bytes / sizeof(cl_uint));
    if (CL().clGetDeviceInfo(inDevice, CL_DEVICE_SIMULTANEOUS_INTEROPS_INTEL, list.size() * sizeof(cl_uint),
                             list.data(), nullptr) != CL_SUCCESS)
        return false;
    bool d3d11 = false;
    bool gl = false;
    // Groups end with 0; the list's last element (the end of the last group) is not examined.
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        // A 0 clears both flags, so the two properties must meet within one group. Written as
        // D3D11, 0, GL, 0 the list gives false; as D3D11, GL, 0 it gives true at the second entry.
        d3d11 = list[i] != 0 && (d3d11 || list[i] == CL_CONTEXT_D3D11_DEVICE_KHR);
        gl = list[i] != 0 && (gl || list[i] == CL_GL_CONTEXT_KHR);
        if (d3d11 && gl)
            return true;
    }
    return false;
}

} // namespace KR
