#include "opencl/OpenCLDevice.h"

#include "core/config/Trace.h"
#include "core/memory/TemplateMemoryManager.h"
#include "opencl/OpenCLBufferManager.h"
#include "opencl/OpenCLCommandQueue.h"
#include "opencl/OpenCLDiscovery.h"
#include "opencl/OpenCLInterop.h"
#include "opencl/OpenCLMemory.h"
#include "opencl/OpenCLModuleManager.h"
#include "opencl/OpenCLResults.h"
#include "opencl/OpenCLTextureHandler.h"

#include <d3d11.h>

#include <GL/gl.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace KR {
namespace {

using DevicePoolManager = TemplateMemoryManager<OpenCLDeviceMemoryPoolManager>;
using HostPoolManager = TemplateMemoryManager<OpenCLHostMemoryPoolManager>;

constexpr char kKhrImage2DFromBuffer[] = "cl_khr_image2d_from_buffer";
constexpr char kAmdImage2DFromBufferReadOnly[] = "cl_amd_image2d_from_buffer_read_only";

template <class Interface>
void ReleaseReference(Interface*& ioObject)
{
    if (ioObject)
        ioObject->Release();
    ioObject = nullptr;
}

// The words of the runtime's blank-separated list, which ends at its first null.
std::set<std::string> SplitExtensions(std::string const& inText)
{
    std::set<std::string> words;
    std::string const text(inText.c_str());
    for (std::size_t start = text.find_first_not_of(' '); start != std::string::npos;) {
        std::size_t const end = text.find(' ', start);
        words.insert(text.substr(start, end - start));
        start = end == std::string::npos ? end : text.find_first_not_of(' ', end);
    }
    return words;
}

bool CurrentOpenGLIsIntel()
{
    auto const vendor = reinterpret_cast<char const*>(glGetString(GL_VENDOR));
    return vendor && std::strstr(vendor, "Intel");
}

} // namespace

OpenCLDevice::OpenCLDevice(u32 inIndexInFramework, u32 inGlobalIndex, cl_device_id inDeviceId)
    : Device(inIndexInFramework, inGlobalIndex), mDeviceId(inDeviceId)
{
    mFramework = kDeviceFramework_OpenCL;
    mBufferManager = boost::shared_ptr<OpenCLDeviceBufferManager>(new OpenCLDeviceBufferManager(this));
}

OpenCLDevice::~OpenCLDevice()
{
    Shutdown(false);
    OpenCLErrorReporter::Unregister(*this);
    mD3D11ContextMutex.reset();
    ReleaseReference(mD3D11DeviceContext);
    ReleaseReference(mD3D11Device);
}

bool OpenCLDevice::SupportsTextureAccessMode(AccessMode inMode)
{
    bool const overBuffers = HasExtension(kKhrImage2DFromBuffer) || HasExtension(kAmdImage2DFromBufferReadOnly);
    return inMode == kAccessMode_Read || (overBuffers && inMode == kAccessMode_Write);
}

void* OpenCLDevice::GetD3D11Device() { return mD3D11Device; }

void* OpenCLDevice::GetD3D11DeviceContext() { return mD3D11DeviceContext; }

bool OpenCLDevice::CreateD3D11Device(ID3D11Device** outDevice, ID3D11DeviceContext** outContext)
{
    return FindOpenCLDeviceForD3D11Adapter(mDeviceId, mPlatform, mVendor, outDevice, outContext);
}

void OpenCLDevice::Synchronize()
{
    KR_ASSERT(mDefaultCommandQueue, "Synchronize needs the default command queue\r\n");
    if (mDefaultCommandQueue)
        CL().clFinish(static_cast<cl_command_queue>(mDefaultCommandQueue->GetPlatformHandle()));
}

// The reporter knows the device before its first context can report anything.
bool OpenCLDevice::CreateContext(bool inFirstOfFramework)
{
    std::string extensions;
    GetCLInfo(mDeviceId, CL_DEVICE_EXTENSIONS, extensions);
    mExtensions = SplitExtensions(extensions);
    bool const tryGL = inFirstOfFramework && (mVendor != kDeviceVendor_Intel || CurrentOpenGLIsIntel());

    OpenCLErrorReporter::Register(*this);
    cl_int result = MakeContext(tryGL);
    if (result == CL_SUCCESS) {
        AdoptContextDevice();
    } else {
        result = MakeContext(false);
        // Written when only the attempt with OpenGL sharing failed, which is what its words describe.
        if (result == CL_SUCCESS)
            KR_TRACE("Korrin", 0,
                     "Warning: CL/GL sharing not available.  Try switching primary display to device "
                     "running OpenCL for best performance."
                         << TraceEndl);
    }
    KR_ASSERT_AS("result == CL_SUCCESS", result == CL_SUCCESS,
                 "Context creation failure: " << GetOpenCLResultName(result));
    if (result != CL_SUCCESS)
        OpenCLErrorReporter::Unregister(*this);
    return result == CL_SUCCESS;
}

void OpenCLDevice::DestroyContext()
{
    OpenCLErrorReporter::Unregister(*this);
    if (!mContext)
        return;
    CL().clReleaseContext(mContext);
    mContext = nullptr;
}

void OpenCLDevice::InitializeResources(u64 inDeviceSoftLimit, u64 inDeviceHardLimit, u64 inHostSoftLimit,
                                       u64 inHostHardLimit)
{
    DevicePtr const self = shared_from_this();
    mModuleManager.reset(new OpenCLDeviceModuleManager(self));
    mDefaultCommandQueue = OpenCLCommandQueue::Create(mDeviceId, mContext, mProfileKernels);
    if (!mDefaultCommandQueue)
        return;
    if (!mDeviceMemoryManager) {
        mDeviceMemoryManager =
            boost::make_shared<DevicePoolManager>("device", inDeviceSoftLimit, inDeviceHardLimit, self);
        mHostMemoryManager = boost::make_shared<HostPoolManager>("host", inHostSoftLimit, inHostHardLimit, self);
    }
    if (auto* const device = dynamic_cast<DevicePoolManager*>(mDeviceMemoryManager.get())) {
        device->SetCommandQueue(mDefaultCommandQueue);
        device->SetContext(mContext);
        device->SetWGLSharingInfo(GetWGL_INTEL_cl_sharing_info_OffscreenGL());
    }
    if (auto* const host = dynamic_cast<HostPoolManager*>(mHostMemoryManager.get()))
        host->SetContext(mContext);
    mTextureHandler = boost::make_shared<OpenCLTextureHandler>();
}

cl_int OpenCLDevice::MakeContext(bool inTryGL)
{
    OpenCLContextProperties properties{CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(mPlatform)};
    SetOpenCLInteropContextProperties(*this, inTryGL, properties);
    cl_int result = CL_INVALID_VALUE;
    void* const globalIndex = reinterpret_cast<void*>(static_cast<std::uintptr_t>(mGlobalIndex));
    mContext =
        CL().clCreateContext(properties.data(), 1, &mDeviceId, &OpenCLErrorReporter::Report, globalIndex, &result);
    return result;
}

// A runtime may hand the context another handle of the same device.
void OpenCLDevice::AdoptContextDevice()
{
    std::size_t bytes = 0;
    if (CL().clGetContextInfo(mContext, CL_CONTEXT_DEVICES, 0, nullptr, &bytes) != CL_SUCCESS ||
        bytes < sizeof(cl_device_id))
        return;
    std::vector<cl_device_id> devices(bytes / sizeof(cl_device_id));
    if (CL().clGetContextInfo(mContext, CL_CONTEXT_DEVICES, devices.size() * sizeof(cl_device_id), devices.data(),
                              nullptr) != CL_SUCCESS)
        return;
    if (std::find(devices.begin(), devices.end(), mDeviceId) == devices.end())
        mDeviceId = devices.front();
}

} // namespace KR
