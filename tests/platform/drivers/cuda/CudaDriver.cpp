/*
 * Loads the software CUDA driver with dlopen and fills a table of function pointers from its
 * exported names. The library handle and the table are function-local statics, so the first use
 * sets them up and the whole process shares them. The fixture builds on this: SetUp checks the
 * library, initialises the driver and creates a context, Kernel loads the test module when it is
 * first needed, and TearDown releases both and then asks the driver for objects still alive.
 */
#include "CudaDriver.h"

#include <boost/algorithm/string.hpp>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <sstream>

namespace KR::Testing {
namespace {

void* Library()
{
    // Runs once, even with several threads. A failed load is kept as well: the handle then stays
    // null for the rest of the process.
    static void* sLibrary = [] {
        // Set before dlopen, so that the variable is already there when the driver's code first
        // runs. The 1 replaces a value inherited from the environment.
        setenv("KORRIN_CUDA_MODULES", KORRIN_CUDA_TEST_MODULES, 1);
        // RTLD_NOW makes unresolved symbols fail here and not at a later call. RTLD_LOCAL keeps
        // the driver's cu names from resolving symbols of libraries loaded afterwards.
        return dlopen(KORRIN_CUDA_DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
    }();
    return sLibrary;
}

template <class Function>
void Bind(Function& outFunction, char const* inName)
{
    // The cast takes its type from the table's field and nothing checks it against the exported
    // function, so field and name must agree. A missing name leaves null.
    outFunction = reinterpret_cast<Function>(CudaDriver::Resolve(inName));
}

std::string TestPtx()
{
    // A file that cannot be opened gives an empty string, which LoadTestModule reports.
    std::ifstream file(KORRIN_CUDA_TEST_PTX);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

// The test for null matters: with glibc a null handle is RTLD_DEFAULT, and dlsym would search the
// whole process instead.
void* CudaDriver::Resolve(char const* inName) { return Library() == nullptr ? nullptr : dlsym(Library(), inName); }

CudaDriver const& CudaDriver::Get()
{
    static CudaDriver const sDriver = [] {
        CudaDriver d{};
        Bind(d.cuInit, "cuInit"), Bind(d.cuDriverGetVersion, "cuDriverGetVersion");
        Bind(d.cuDeviceGetCount, "cuDeviceGetCount"), Bind(d.cuDeviceGet, "cuDeviceGet");
        Bind(d.cuDeviceGetName, "cuDeviceGetName"), Bind(d.cuDeviceComputeCapability, "cuDeviceComputeCapability");
        // Some exported names end in _v2 while the field keeps the plain name. Each field has to
        // be bound to the version whose signature it declares.
        Bind(d.cuDeviceTotalMem, "cuDeviceTotalMem_v2"), Bind(d.cuDeviceGetAttribute, "cuDeviceGetAttribute");
        Bind(d.cuCtxCreate, "cuCtxCreate_v2"), Bind(d.cuCtxDestroy, "cuCtxDestroy_v2");
        Bind(d.cuCtxGetCurrent, "cuCtxGetCurrent"), Bind(d.cuCtxSetCurrent, "cuCtxSetCurrent");
        Bind(d.cuCtxPushCurrent, "cuCtxPushCurrent_v2"), Bind(d.cuCtxPopCurrent, "cuCtxPopCurrent_v2");
        Bind(d.cuCtxSynchronize, "cuCtxSynchronize");
        Bind(d.cuMemAlloc, "cuMemAlloc_v2"), Bind(d.cuMemFree, "cuMemFree_v2");
        Bind(d.cuMemAllocHost, "cuMemAllocHost_v2"), Bind(d.cuMemFreeHost, "cuMemFreeHost");
        Bind(d.cuMemHostRegister, "cuMemHostRegister"), Bind(d.cuMemHostUnregister, "cuMemHostUnregister");
        Bind(d.cuMemHostGetDevicePointer, "cuMemHostGetDevicePointer_v2");
        Bind(d.cuMemGetAddressRange, "cuMemGetAddressRange_v2");
        Bind(d.cuPointerGetAttribute, "cuPointerGetAttribute");
        Bind(d.cuMemcpyHtoD, "cuMemcpyHtoD_v2"), Bind(d.cuMemcpyDtoH, "cuMemcpyDtoH_v2");
        Bind(d.cuMemcpyDtoD, "cuMemcpyDtoD_v2"), Bind(d.cuMemcpyHtoDAsync, "cuMemcpyHtoDAsync_v2");
        Bind(d.cuMemcpyDtoHAsync, "cuMemcpyDtoHAsync_v2"), Bind(d.cuMemcpy3D, "cuMemcpy3D_v2");
        Bind(d.cuMemsetD32, "cuMemsetD32_v2");
        Bind(d.cuStreamCreate, "cuStreamCreate"), Bind(d.cuStreamDestroy, "cuStreamDestroy_v2");
        Bind(d.cuStreamSynchronize, "cuStreamSynchronize"), Bind(d.cuStreamQuery, "cuStreamQuery");
        Bind(d.cuStreamWaitEvent, "cuStreamWaitEvent"), Bind(d.cuStreamAddCallback, "cuStreamAddCallback");
        Bind(d.cuEventCreate, "cuEventCreate"), Bind(d.cuEventDestroy, "cuEventDestroy_v2");
        Bind(d.cuEventRecord, "cuEventRecord"), Bind(d.cuEventQuery, "cuEventQuery");
        Bind(d.cuEventSynchronize, "cuEventSynchronize"), Bind(d.cuEventElapsedTime, "cuEventElapsedTime");
        Bind(d.cuArray3DCreate, "cuArray3DCreate_v2"), Bind(d.cuArrayDestroy, "cuArrayDestroy");
        Bind(d.cuModuleLoadData, "cuModuleLoadData"), Bind(d.cuModuleUnload, "cuModuleUnload");
        Bind(d.cuModuleGetFunction, "cuModuleGetFunction"), Bind(d.cuModuleGetGlobal, "cuModuleGetGlobal_v2");
        Bind(d.cuModuleGetTexRef, "cuModuleGetTexRef"), Bind(d.cuTexRefSetArray, "cuTexRefSetArray");
        Bind(d.cuTexRefSetAddress2D, "cuTexRefSetAddress2D_v2");
        Bind(d.cuTexRefSetAddressMode, "cuTexRefSetAddressMode");
        Bind(d.cuTexRefSetFilterMode, "cuTexRefSetFilterMode"), Bind(d.cuTexRefSetFlags, "cuTexRefSetFlags");
        Bind(d.cuFuncSetBlockShape, "cuFuncSetBlockShape"), Bind(d.cuFuncSetSharedSize, "cuFuncSetSharedSize");
        Bind(d.cuParamSetSize, "cuParamSetSize"), Bind(d.cuParamSetv, "cuParamSetv");
        Bind(d.cuLaunchGridAsync, "cuLaunchGridAsync"), Bind(d.cuLaunchKernel, "cuLaunchKernel");
        // From here on the entries are the test driver's own controls and not part of the CUDA
        // interface.
        Bind(d.SetDevices, "KorrinCudaSetDevices"), Bind(d.FailCall, "KorrinCudaFailCall");
        Bind(d.SetItemOrder, "KorrinCudaSetItemOrder");
        Bind(d.ReportLiveObjects, "KorrinCudaReportLiveObjects"), Bind(d.LastFault, "KorrinCudaLastFault");
        return d;
    }();
    return sDriver;
}

std::vector<std::string> CudaDriver::LiveObjects() const
{
    std::vector<char> text(1 << 16);
    ReportLiveObjects(text.data(), text.size());
    std::vector<std::string> lines;
    boost::split(lines, std::string(text.data()), boost::is_any_of("\n"));
    // Splitting yields an empty string after a final newline, and one for an empty report. Without
    // this step a report of no objects would not compare equal to an empty list.
    std::erase(lines, std::string{});
    return lines;
}

void CudaDriverTest::SetUp()
{
    // Has to come before the first driver call, because without the library the entries in the
    // table are null.
    ASSERT_NE(Library(), nullptr) << dlerror();
    ASSERT_EQ(mDriver.cuInit(0), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuCtxCreate(&mContext, 0, 0), CUDA_SUCCESS);
}

void CudaDriverTest::TearDown()
{
    // The module goes before the context it lives in. The null checks cover a test that loaded no
    // module and a SetUp that stopped early.
    if (mModule != nullptr) {
        EXPECT_EQ(mDriver.cuModuleUnload(mModule), CUDA_SUCCESS);
    }
    if (mContext != nullptr) {
        EXPECT_EQ(mDriver.cuCtxDestroy(mContext), CUDA_SUCCESS);
    }
    // Comes last, so whatever is still listed was left behind by the test itself.
    EXPECT_EQ(mDriver.LiveObjects(), std::vector<std::string>{}) << "the test leaves driver objects alive";
}

CUmodule CudaDriverTest::LoadTestModule()
{
    std::string ptx = TestPtx();
    EXPECT_FALSE(ptx.empty());
    EXPECT_EQ(mDriver.cuModuleLoadData(&mModule, ptx.c_str()), CUDA_SUCCESS);
    return mModule;
}

CUfunction CudaDriverTest::Kernel(char const* inName)
{
    CUfunction function = nullptr;
    // The first call loads the module and later calls reuse it, so tests that need no kernel never
    // load it.
    EXPECT_EQ(mDriver.cuModuleGetFunction(&function, mModule != nullptr ? mModule : LoadTestModule(), inName),
              CUDA_SUCCESS);
    return function;
}

} // namespace KR::Testing
