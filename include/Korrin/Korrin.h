#pragma once
// The library's lifecycle and device registry.
//
// Initialize is done once however often it is asked for: nested calls only count, and Terminate tears
// down on the last one. The getters take no lock and must not run during Initialize or Terminate.

#include <Korrin/Device.h>
#include <Korrin/Export.h>
#include <Korrin/Types.h>

#include <qelcore/String.h>

namespace KR {

KR_EXPORT void Initialize(bool inTryCUDA, bool inTryOpenCL, bool inTryMetal, bool inTryVulkan, bool inTryDirectX,
                          KernelLoadAction inKernelLoadAction, void* inOpenGLContext = nullptr,
                          void* inDeviceContext = nullptr, void* inD3D11Context = nullptr);
KR_EXPORT bool IsInitialized();
KR_EXPORT void Terminate();
KR_EXPORT qelcore::UTF8String GetInitializationLog();
KR_EXPORT bool IsFrameworkSupported(DeviceFramework inFramework);
KR_EXPORT bool RequiresUpdatedDriver();
// Empty when inGlobalIndex is not below the device count.
KR_EXPORT DevicePtr GetDevice(unsigned int inGlobalIndex);
KR_EXPORT unsigned int GetDeviceCount();
// The initialised device at position "KR.PrimaryDeviceIndex" among those of the framework, else the
// first of them; possibly empty.
KR_EXPORT DevicePtr GetPrimaryDevice(DeviceFramework inFramework);

} // namespace KR
