#pragma once
// The sharing of an OpenCL context with OpenGL and Direct3D 11: what the device and runtime offer, the
// context properties that ask for it, and the Direct3D 11 device that OpenCL shares with.
//
// Flags: "KR.OpenCL.IntelDiscrete_UseForceSPM" (default true), "KR.CL_CONTEXT_INTEROP_USER_SYNC" (default
// true), "KR.DisableIntelD3D11_Context_Sharing" (default false), "KR.EnableD3D11ContextMutex" (default
// true), "KR.GPUValidationLayers" (default false).

#include <Korrin/Types.h>

#include "opencl/OpenCLApi.h"

#include <set>
#include <string>
#include <vector>

struct ID3D11Device;
struct ID3D11DeviceContext;

namespace KR {

class OpenCLDevice;

// Pairs of name and value; a single 0 ends the list when it is handed to OpenCL.
using OpenCLContextProperties = std::vector<cl_context_properties>;

using OpenCLInteropCapabilities = u32;
constexpr OpenCLInteropCapabilities kOpenCLInterop_D3D11Sharing = 1;
constexpr OpenCLInteropCapabilities kOpenCLInterop_GLSharing = 2; // the runtime accepts the GL contexts
constexpr OpenCLInteropCapabilities kOpenCLInterop_SimultaneousD3D11GL = 4;
constexpr OpenCLInteropCapabilities kOpenCLInterop_IntelSimultaneousSharing = 8;

// Completes ioProperties (the platform pair, no terminator) with the GL pairs when inTryGL and the runtime
// accepts the device's offscreen contexts, and the Direct3D 11 pairs, then the terminator. Sets the
// device's mGLSharing, mForceHostMemory, mSimultaneousSharing and, when it makes or adopts one, its
// Direct3D 11 device, immediate context and context mutex.
void SetOpenCLInteropContextProperties(OpenCLDevice& ioDevice, bool inTryGL, OpenCLContextProperties& ioProperties);

// inGLProperties: a terminated list with the candidate GL pairs.
OpenCLInteropCapabilities GetOpenCLInteropCapabilities(std::set<std::string> const& inExtensions, cl_device_id inDevice,
                                                       OpenCLContextProperties const& inGLProperties, bool inNVIDIA);

// One group of the device's simultaneous-interop list holds both the Direct3D 11 device and the GL
// context property.
bool SupportsSimultaneousD3D11GLSharing(cl_device_id inDevice);

// A new Direct3D 11 device and its immediate context (one reference each, for the caller) on the first
// adapter whose preferred OpenCL devices include inDevice; false, with the outputs untouched, when there
// is none or the runtime lacks the Direct3D 11 sharing entry point.
bool FindOpenCLDeviceForD3D11Adapter(cl_device_id inDevice, cl_platform_id inPlatform, DeviceVendor inVendor,
                                     ID3D11Device** outDevice, ID3D11DeviceContext** outContext);

} // namespace KR
