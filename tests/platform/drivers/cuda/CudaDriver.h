/*
 * Gives tests a table of driver entry points and a fixture that holds a live context. The table is
 * filled once per process, and each fixture refers to that one copy, so settings made through the
 * driver's control entries act on a driver shared by all tests in the process. Per test, the
 * fixture owns a context and, if a kernel is asked for, a module. Derived fixtures should run the
 * base SetUp before their own work and the base TearDown after it, since the base one destroys the
 * context and checks for leftovers.
 */
#pragma once
// The software CUDA driver as its tests reach it: loaded by file name like the library loads a driver,
// its entries resolved by name, plus a context and the hand-written test module.
#include "Api.h"
#include "KorrinCudaDriver.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace KR::Testing {

// Field types are written out by hand and must match the driver's exports. A new field also needs
// a Bind line in Get; without one it stays null, and calling it is undefined.
struct CudaDriver {
    CUresult (*cuInit)(unsigned);
    CUresult (*cuDriverGetVersion)(int*);
    CUresult (*cuDeviceGetCount)(int*);
    CUresult (*cuDeviceGet)(CUdevice*, int);
    CUresult (*cuDeviceGetName)(char*, int, CUdevice);
    CUresult (*cuDeviceComputeCapability)(int*, int*, CUdevice);
    CUresult (*cuDeviceTotalMem)(size_t*, CUdevice);
    CUresult (*cuDeviceGetAttribute)(int*, CUdevice_attribute, CUdevice);
    // The new context becomes current on the calling thread, on top of the one before;
    // cuCtxPopCurrent brings the earlier one back.
    CUresult (*cuCtxCreate)(CUcontext*, unsigned, CUdevice);
    CUresult (*cuCtxDestroy)(CUcontext);
    CUresult (*cuCtxGetCurrent)(CUcontext*);
    CUresult (*cuCtxSetCurrent)(CUcontext);
    CUresult (*cuCtxPushCurrent)(CUcontext);
    CUresult (*cuCtxPopCurrent)(CUcontext*);
    CUresult (*cuCtxSynchronize)();
    CUresult (*cuMemAlloc)(CUdeviceptr*, size_t);
    CUresult (*cuMemFree)(CUdeviceptr);
    CUresult (*cuMemAllocHost)(void**, size_t);
    CUresult (*cuMemFreeHost)(void*);
    CUresult (*cuMemHostRegister)(void*, size_t, unsigned);
    CUresult (*cuMemHostUnregister)(void*);
    CUresult (*cuMemHostGetDevicePointer)(CUdeviceptr*, void*, unsigned);
    CUresult (*cuMemGetAddressRange)(CUdeviceptr*, size_t*, CUdeviceptr);
    CUresult (*cuPointerGetAttribute)(void*, CUpointer_attribute, CUdeviceptr);
    CUresult (*cuMemcpyHtoD)(CUdeviceptr, void const*, size_t);
    CUresult (*cuMemcpyDtoH)(void*, CUdeviceptr, size_t);
    CUresult (*cuMemcpyDtoD)(CUdeviceptr, CUdeviceptr, size_t);
    // The asynchronous copies may return before the data has moved, so the host memory must stay
    // valid until the stream is synchronised.
    CUresult (*cuMemcpyHtoDAsync)(CUdeviceptr, void const*, size_t, CUstream);
    CUresult (*cuMemcpyDtoHAsync)(void*, CUdeviceptr, size_t, CUstream);
    CUresult (*cuMemcpy3D)(CUDA_MEMCPY3D const*);
    CUresult (*cuMemsetD32)(CUdeviceptr, unsigned, size_t);
    CUresult (*cuStreamCreate)(CUstream*, unsigned);
    CUresult (*cuStreamDestroy)(CUstream);
    CUresult (*cuStreamSynchronize)(CUstream);
    CUresult (*cuStreamQuery)(CUstream);
    CUresult (*cuStreamWaitEvent)(CUstream, CUevent, unsigned);
    CUresult (*cuStreamAddCallback)(CUstream, CUstreamCallback, void*, unsigned);
    CUresult (*cuEventCreate)(CUevent*, unsigned);
    CUresult (*cuEventDestroy)(CUevent);
    CUresult (*cuEventRecord)(CUevent, CUstream);
    CUresult (*cuEventQuery)(CUevent);
    CUresult (*cuEventSynchronize)(CUevent);
    CUresult (*cuEventElapsedTime)(float*, CUevent, CUevent);
    CUresult (*cuArray3DCreate)(CUarray*, CUDA_ARRAY3D_DESCRIPTOR const*);
    CUresult (*cuArrayDestroy)(CUarray);
    CUresult (*cuModuleLoadData)(CUmodule*, void const*);
    CUresult (*cuModuleUnload)(CUmodule);
    CUresult (*cuModuleGetFunction)(CUfunction*, CUmodule, char const*);
    CUresult (*cuModuleGetGlobal)(CUdeviceptr*, size_t*, CUmodule, char const*);
    CUresult (*cuModuleGetTexRef)(CUtexref*, CUmodule, char const*);
    CUresult (*cuTexRefSetArray)(CUtexref, CUarray, unsigned);
    CUresult (*cuTexRefSetAddress2D)(CUtexref, CUDA_ARRAY_DESCRIPTOR const*, CUdeviceptr, size_t);
    CUresult (*cuTexRefSetAddressMode)(CUtexref, int, CUaddress_mode);
    CUresult (*cuTexRefSetFilterMode)(CUtexref, CUfilter_mode);
    CUresult (*cuTexRefSetFlags)(CUtexref, unsigned);
    CUresult (*cuFuncSetBlockShape)(CUfunction, int, int, int);
    CUresult (*cuFuncSetSharedSize)(CUfunction, unsigned);
    // The older launch keeps its arguments in the function object: cuParamSetv places each at a
    // byte offset, cuParamSetSize gives the total, and cuLaunchGridAsync then starts the grid.
    CUresult (*cuParamSetSize)(CUfunction, unsigned);
    CUresult (*cuParamSetv)(CUfunction, int, void*, unsigned);
    CUresult (*cuLaunchGridAsync)(CUfunction, int, int, CUstream);
    // Takes the block counts in x, y and z, the block size in x, y and z, the shared memory size,
    // the stream, and an array with one pointer per kernel argument.
    CUresult (*cuLaunchKernel)(CUfunction, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned,
                               CUstream, void**, void**);
    // The types of the control entries come from their declarations in KorrinCudaDriver.h, so they
    // follow a change there. decltype does not evaluate its operand, so the tests need not link
    // against the driver.
    decltype(&KorrinCudaSetDevices) SetDevices;
    decltype(&KorrinCudaSetItemOrder) SetItemOrder;
    decltype(&KorrinCudaFailCall) FailCall;
    decltype(&KorrinCudaReportLiveObjects) ReportLiveObjects;
    decltype(&KorrinCudaLastFault) LastFault;

    // The driver, loaded once per process and never unloaded; null entries where a name is missing.
    static CudaDriver const& Get();
    // Any exported entry by name, for the entries the table above does not hold.
    static void* Resolve(char const* inName);
    // One string per non-empty line of the driver's report, and an empty vector if nothing is
    // alive.
    std::vector<std::string> LiveObjects() const;
};

// A test with the driver initialised and a context current on the test's thread.
class CudaDriverTest : public ::testing::Test {
protected:
    // A derived fixture that overrides this must call it before using the driver, as cuInit and
    // the context come from here.
    void SetUp() override;
    void TearDown() override;
    // The hand-written test module, loaded into the context.
    CUmodule LoadTestModule();
    // Loads the test module if mModule is still null. A failed lookup is recorded as a test
    // failure and returns null.
    CUfunction Kernel(char const* inName);

    // Bound when the test object is constructed, so the library is loaded before SetUp runs.
    CudaDriver const& mDriver = CudaDriver::Get();
    // Stays null until SetUp has created the context; TearDown destroys it only if it is set.
    CUcontext mContext = nullptr;
    // Set by LoadTestModule and unloaded by TearDown, so a test must not unload it itself.
    CUmodule mModule = nullptr;
};

} // namespace KR::Testing
