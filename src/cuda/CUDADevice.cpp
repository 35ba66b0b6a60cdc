/*
 * Gives a CUDA device its driver context, the Direct3D 11 device beside it, and the queue, pools
 * and texture handler built on top. CreateContext comes before InitializeResources, because the
 * default queue is created with mContext. The memory managers are made once and kept across later
 * initialisations, while the module manager and the queue are made anew. Driver calls go through
 * CUDADriverAPI, which has to be loaded first.
 */
#include "cuda/CUDADevice.h"

#include "core/config/Config.h"
#include "core/config/Trace.h"
#include "core/memory/TemplateMemoryManager.h"
#include "cuda/CUDABufferManager.h"
#include "cuda/CUDACommandQueue.h"
#include "cuda/CUDAMemory.h"
#include "cuda/CUDAModuleManager.h"
#include "cuda/CUDAResults.h"
#include "cuda/CUDATextureHandler.h"

#include <d3d11.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdint>

namespace KR {
namespace {

using DevicePoolManager = TemplateMemoryManager<CUDADeviceMemoryPoolManager>;
using HostPoolManager = TemplateMemoryManager<CUDAHostMemoryPoolManager>;

// Room for the first query only; a longer device list is fetched by a second one.
constexpr unsigned kFirstOpenGLQueryLength = 3;

// Nulls the caller's pointer after the release, so a second call on the same member does nothing.
template <class Interface>
void ReleaseReference(Interface*& ioObject)
{
    if (ioObject)
        ioObject->Release();
    ioObject = nullptr;
}

// Returns its argument, so a call that takes over a reference can be handed one while the member
// keeps its own.
template <class Interface>
Interface* AddReference(Interface* inObject)
{
    if (inObject)
        inObject->AddRef();
    return inObject;
}

} // namespace

CUDADevice::CUDADevice(u32 inIndexInFramework, u32 inGlobalIndex, CUdevice inDevice)
    : Device(inIndexInFramework, inGlobalIndex), mCUDADevice(inDevice)
{
    mFramework = kDeviceFramework_CUDA;
    // The raw this is passed because shared_from_this cannot work before a shared pointer owns the
    // object.
    mBufferManager = boost::shared_ptr<CUDADeviceBufferManager>(new CUDADeviceBufferManager(this));
}

CUDADevice::~CUDADevice()
{
    // Runs before the COM references go, so the Direct3D device and the adapter are still held
    // during the shutdown.
    Shutdown(false);
    ReleaseReference(mD3D11DeviceContext);
    ReleaseReference(mD3D11Device);
    ReleaseReference(mAdapter);
}

// The handle is an int carried inside the pointer value, so the result must not be dereferenced.
void* CUDADevice::GetDeviceHandle() { return reinterpret_cast<void*>(static_cast<std::intptr_t>(mCUDADevice)); }

void* CUDADevice::GetD3D11Device() { return mD3D11Device; }

void* CUDADevice::GetD3D11DeviceContext() { return mD3D11DeviceContext; }

bool CUDADevice::CreateD3D11Device(ID3D11Device** outDevice, ID3D11DeviceContext** outContext)
{
    // The callee consumes one adapter reference, so an extra one is taken and mAdapter stays owned
    // here.
    return CreateD3D11DeviceOnAdapter(AddReference(mAdapter), outDevice, outContext);
}

void CUDADevice::MakeContextCurrent()
{
    // The current context belongs to the calling thread, so the comparison holds for this thread
    // only.
    CUcontext current = nullptr;
    CUDADriverAPI.cuCtxGetCurrent(&current);
    if (current != mContext)
        CUDADriverAPI.cuCtxSetCurrent(mContext);
}

// The timing reports of finished launches are drained too: they read kernel names that the shutdown's
// module unload frees next.
void CUDADevice::Synchronize()
{
    CUDADriverAPI.cuCtxSynchronize();
    // The cast gives null for an empty queue pointer as well as for another queue type, and the
    // wait is then skipped.
    if (auto* const queue = dynamic_cast<CUDACommandQueue*>(mDefaultCommandQueue.get()))
        queue->WaitForTimingReports();
}

// Only the first device of the framework can share the host's OpenGL context; a TCC device has no display.
bool CUDADevice::CreateContext(bool inFirstOfFramework)
{
    mGLSharing = false;
    // Stays 0 if the query writes nothing, which counts as a device outside TCC mode.
    int tcc = 0;
    CUDADriverAPI.cuDeviceGetAttribute(&tcc, CU_DEVICE_ATTRIBUTE_TCC_DRIVER, mCUDADevice);
    if (inFirstOfFramework && tcc == 0)
        mGLSharing = SharesCurrentOpenGLContext();

    CUresult const result = CUDADriverAPI.cuCtxCreate(&mContext, CU_CTX_SCHED_YIELD, mCUDADevice);
    if (result == CUDA_SUCCESS) {
        FindDXGIAdapterForCUDADevice(mCUDADevice, mAdapter, UseGPUValidationLayers());
        // Taken into locals first, so the earlier Direct3D device and context are released only
        // once replacements exist.
        ID3D11Device* device = nullptr;
        ID3D11DeviceContext* context = nullptr;
        if (CreateD3D11DeviceOnAdapter(AddReference(mAdapter), &device, &context)) {
            ReleaseReference(mD3D11DeviceContext);
            ReleaseReference(mD3D11Device);
            mD3D11Device = device;
            mD3D11DeviceContext = context;
        }
    } else {
        // Keeps HasContext false after a failed creation.
        mContext = nullptr;
    }
    KR_ASSERT_AS("result == CUDA_SUCCESS", result == CUDA_SUCCESS,
                 "Context creation failure: " << GetCUDAResultName(result));
    return result == CUDA_SUCCESS;
}

void CUDADevice::DestroyContext()
{
    // A null context makes this a no-op, so a repeated call does nothing.
    if (!mContext)
        return;
    CUDADriverAPI.cuCtxDestroy(mContext);
    mContext = nullptr;
}

// Memory managers outlive a re-initialisation; the blocks they hold of the previous context do not.
void CUDADevice::InitializeResources(u64 inDeviceSoftLimit, u64 inDeviceHardLimit, u64 inHostSoftLimit,
                                     u64 inHostHardLimit)
{
    // Needs a shared pointer that already owns the device, as Create arranges.
    DevicePtr const self = shared_from_this();
    mModuleManager.reset(new CUDADeviceModuleManager(self));
    mDefaultCommandQueue = CUDACommandQueue::Create(mProfileKernels, mContext);
    // Without a queue the method stops here without a result, leaving memory managers and texture
    // handler as they were.
    if (!mDefaultCommandQueue)
        return;
    // The four limits are read only on this first creation; a later call with other limits does
    // not apply them.
    if (!mDeviceMemoryManager) {
        if (IsVGPU(*this)) {
            auto const percent = static_cast<u64>(ReadConfigInt("KR.CUDA.vGPU.DeratePoolPercent", 75, 0));
            // Multiplies before dividing to keep the precision: 8000 bytes at 75 percent give
            // 600000 / 100 = 6000.
            inDeviceHardLimit = inDeviceHardLimit * percent / 100;
            inDeviceSoftLimit = inDeviceSoftLimit * percent / 100;
        }
        mDeviceMemoryManager =
            boost::make_shared<DevicePoolManager>("device", inDeviceSoftLimit, inDeviceHardLimit, self);
        mHostMemoryManager = boost::make_shared<HostPoolManager>("host", inHostSoftLimit, inHostHardLimit, self);
        bool const absolute = ReadConfigBool("KR.CUDA.DeviceAbsoluteLimit", false) ||
                              (IsVGPU(*this) && ReadConfigBool("KR.CUDA.vGPU.DeviceAbsoluteLimit", false));
        // The budget wins over the total when both are known; with both at 0 no absolute limit is
        // set.
        if ((mMemoryBudget != 0 || mTotalMemory != 0) && absolute)
            mDeviceMemoryManager->SetAbsoluteLimit(mMemoryBudget != 0 ? mMemoryBudget : mTotalMemory);
    } else {
        if (auto* const device = dynamic_cast<DevicePoolManager*>(mDeviceMemoryManager.get()))
            DiscardBlocksOfEarlierContext<CUDADeviceMemoryPoolManager>(*device);
        if (auto* const host = dynamic_cast<HostPoolManager*>(mHostMemoryManager.get()))
            DiscardBlocksOfEarlierContext<CUDAHostMemoryPoolManager>(*host);
    }
    // Runs for new and kept managers alike, since the queue was replaced above.
    if (auto* const device = dynamic_cast<DevicePoolManager*>(mDeviceMemoryManager.get()))
        device->SetCommandQueue(mDefaultCommandQueue);
    mTextureHandler = boost::make_shared<CUDATextureHandler>();
}

// The driver's OpenGL entries are optional off Windows; without them there is no sharing.
bool CUDADevice::SharesCurrentOpenGLContext()
{
    if (!CUDADriverAPI.cuGLGetDevices)
        return false;
    std::vector<CUdevice> devices(kFirstOpenGLQueryLength);
    unsigned count = 0;
    if (CUDADriverAPI.cuGLGetDevices(&count, devices.data(), static_cast<unsigned>(devices.size()),
                                     CU_GL_DEVICE_LIST_ALL) != CUDA_SUCCESS ||
        count == 0)
        return false;
    // A count of 5 against room for 3 grows the list to 5 and asks again.
    if (count > devices.size()) {
        devices.resize(count);
        if (CUDADriverAPI.cuGLGetDevices(&count, devices.data(), static_cast<unsigned>(devices.size()),
                                         CU_GL_DEVICE_LIST_ALL) != CUDA_SUCCESS)
            return false;
    }
    // The second query may report another count, so the search stops at the smaller of count and
    // list length.
    auto const last = devices.begin() + std::min<std::size_t>(count, devices.size());
    return std::find(devices.begin(), last, mCUDADevice) != last;
}

bool UseGPUValidationLayers() { return ReadConfigBool("KR.GPUValidationLayers", false); }

} // namespace KR
