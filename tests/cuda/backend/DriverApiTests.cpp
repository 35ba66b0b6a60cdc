// Loading the driver's entry points: which export each entry takes for the interface asked for, the
// groups that the driver's version gates, and the results of a missing or failing driver.

#include "cuda/backend/DriverTestSupport.h"
#include "cuda/CUDADriverApi.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace KR::Testing {
namespace {

template <class Entry>
void* Address(Entry inEntry)
{
    return reinterpret_cast<void*>(inEntry);
}

// The entries that the loader left null.
std::vector<std::string> NullEntries()
{
    std::vector<std::string> names;
#define KR_TEST_COLLECT_NULL(inName, inParameters)                                                                     \
    if (!CUDADriverAPI.inName)                                                                                         \
        names.push_back(#inName);
    KR_CUDA_ALL_ENTRIES(KR_TEST_COLLECT_NULL)
#undef KR_TEST_COLLECT_NULL
    return names;
}

using Names = std::vector<std::string>;

TEST(CUDADriverApi, HasOneEntryPerDriverFunction)
{
    EXPECT_EQ(sizeof(CUDADriverEntries) / sizeof(void*), 138u);
    CUDADriverEntries const empty;
    EXPECT_EQ(Address(empty.cuInit), nullptr);
    EXPECT_EQ(Address(empty.cuLaunchKernel), nullptr);
}

// With the current interface the sized, destroy and push/pop entries take the "_v2" exports; with 0 every
// entry takes its plain name and the external-memory group is skipped.
TEST(CUDADriverApi, RequestedVersionChoosesTheExports)
{
    struct Case {
        void* (*mEntry)();
        char const* mCurrent;
        char const* mFirst;
    };
#define KR_TEST_ENTRY_OF(inName) [] { return Address(CUDADriverAPI.inName); }
    Case const cases[] = {
        {KR_TEST_ENTRY_OF(cuMemAlloc), "cuMemAlloc_v2", "cuMemAlloc"},
        {KR_TEST_ENTRY_OF(cuDeviceTotalMem), "cuDeviceTotalMem_v2", "cuDeviceTotalMem"},
        {KR_TEST_ENTRY_OF(cuTexRefSetAddress2D), "cuTexRefSetAddress2D_v2", "cuTexRefSetAddress2D"},
        {KR_TEST_ENTRY_OF(cuCtxDestroy), "cuCtxDestroy_v2", "cuCtxDestroy"},
        {KR_TEST_ENTRY_OF(cuCtxPushCurrent), "cuCtxPushCurrent_v2", "cuCtxPushCurrent"},
        {KR_TEST_ENTRY_OF(cuEventDestroy), "cuEventDestroy_v2", "cuEventDestroy"},
        {KR_TEST_ENTRY_OF(cuGraphicsResourceGetMappedPointer), "cuGraphicsResourceGetMappedPointer_v2",
         "cuGraphicsResourceGetMappedPointer"},
        {KR_TEST_ENTRY_OF(cuMemcpyDtoDAsync), "cuMemcpyDtoDAsync", "cuMemcpyDtoDAsync"},
        {KR_TEST_ENTRY_OF(cuLaunchGridAsync), "cuLaunchGridAsync", "cuLaunchGridAsync"},
    };
#undef KR_TEST_ENTRY_OF
    ScopedDriverFolder const driver(TestDriverFolder("full"));

    ASSERT_EQ(LoadCUDADriverAPI(0, 10010), CUDA_SUCCESS);
    EXPECT_EQ(NullEntries(), Names{});
    for (Case const& test : cases) {
        ASSERT_NE(DriverExport(test.mCurrent), nullptr) << test.mCurrent;
        EXPECT_EQ(test.mEntry(), DriverExport(test.mCurrent)) << test.mCurrent;
    }

    CUDADriverAPI = {};
    ASSERT_EQ(LoadCUDADriverAPI(0, 0), CUDA_SUCCESS);
    Names const external = {"cuDeviceGetLuid",
                            "cuDestroyExternalMemory",
                            "cuDestroyExternalSemaphore",
                            "cuExternalMemoryGetMappedBuffer",
                            "cuExternalMemoryGetMappedMipmappedArray",
                            "cuImportExternalMemory",
                            "cuImportExternalSemaphore",
                            "cuSignalExternalSemaphoresAsync",
                            "cuWaitExternalSemaphoresAsync"};
    EXPECT_EQ(NullEntries(), external);
    for (Case const& test : cases)
        EXPECT_EQ(test.mEntry(), DriverExport(test.mFirst)) << test.mFirst;
}

// The driver's version gates the later groups: each row names the entries a load leaves null.
TEST(CUDADriverApi, DriverVersionGatesTheLaterGroups)
{
    Names const from4000 = {"cuCtxSetCurrent",     "cuCtxGetCurrent", "cuPointerGetAttribute", "cuMemHostRegister",
                            "cuMemHostUnregister", "cuMemcpy",        "cuMemcpyPeer",          "cuLaunchKernel"};
    Names from3010 = {"cuModuleGetSurfRef", "cuSurfRefSetArray", "cuSurfRefGetArray", "cuCtxSetLimit", "cuCtxGetLimit"};
    from3010.insert(from3010.end(), from4000.begin(), from4000.end());
    Names from3000 = {"cuMemcpyDtoDAsync",
                      "cuFuncSetCacheConfig",
                      "cuD3D11GetDevice",
                      "cuD3D11CtxCreate",
                      "cuGraphicsD3D11RegisterResource",
                      "cuGraphicsUnregisterResource",
                      "cuGraphicsSubResourceGetMappedArray",
                      "cuGraphicsResourceGetMappedPointer",
                      "cuGraphicsResourceSetMapFlags",
                      "cuGraphicsMapResources",
                      "cuGraphicsUnmapResources",
                      "cuGetExportTable"};
    from3000.insert(from3000.end(), from3010.begin(), from3010.end());
    Names from2030 = {"cuMemHostGetFlags"};
    from2030.insert(from2030.end(), from3000.begin(), from3000.end());
    Names from2010 = {"cuModuleLoadDataEx", "cuModuleLoadFatBinary", "cuGraphicsGLRegisterBuffer",
                      "cuGraphicsGLRegisterImage", "cuGLGetDevices"};
    from2010.insert(from2010.end(), from2030.begin(), from2030.end());
    Names withoutQuery = {"cuDriverGetVersion"};
    withoutQuery.insert(withoutQuery.end(), from2010.begin(), from2010.end());

    struct Case {
        char const* mVariant;
        char const* mVersion;
        Names mNull;
    };
    Case const cases[] = {
        {"full", "12000", {}},      {"full", "4000", {}},       {"full", "3999", from4000},
        {"full", "3010", from4000}, {"full", "3000", from3010}, {"full", "2030", from3000},
        {"full", "2010", from2030}, {"full", "2000", from2010}, {"no-version", "12000", withoutQuery},
    };
    for (Case const& test : cases) {
        ScopedDriverFolder const driver(TestDriverFolder(test.mVariant), {{"KORRIN_TEST_CUDA_VERSION", test.mVersion}});
        EXPECT_EQ(LoadCUDADriverAPI(0, 10010), CUDA_SUCCESS) << test.mVariant << " " << test.mVersion;
        EXPECT_EQ(NullEntries(), test.mNull) << test.mVariant << " " << test.mVersion;
    }
}

TEST(CUDADriverApi, ADriverWithoutTheLuidLoadsOnlyTheFirstInterface)
{
    ScopedDriverFolder const driver(TestDriverFolder("no-luid"));
    EXPECT_EQ(LoadCUDADriverAPI(0, 10010), CUDA_ERROR_UNKNOWN);
    EXPECT_EQ(Address(CUDADriverAPI.cuDeviceGetLuid), nullptr);
    // What was resolved before the missing entry stays.
    EXPECT_NE(Address(CUDADriverAPI.cuStreamDestroy), nullptr);
    EXPECT_EQ(Address(CUDADriverAPI.cuMemAlloc), nullptr);

    EXPECT_EQ(LoadCUDADriverAPI(0, 0), CUDA_SUCCESS);
    EXPECT_EQ(Address(CUDADriverAPI.cuMemAlloc), DriverExport("cuMemAlloc"));
}

// Off Windows a driver without the Direct3D 11 and OpenGL entries still loads; its devices have no interop.
TEST(CUDADriverApi, InteropEntriesAreOptionalOffWindows)
{
    ScopedDriverFolder const driver(TestDriverFolder("no-interop"));
    EXPECT_EQ(LoadCUDADriverAPI(0, 10010), CUDA_SUCCESS);
    EXPECT_EQ(NullEntries(), (Names{"cuGraphicsGLRegisterBuffer", "cuGraphicsGLRegisterImage", "cuGLGetDevices",
                                    "cuD3D11GetDevice", "cuD3D11CtxCreate", "cuGraphicsD3D11RegisterResource"}));
}

TEST(CUDADriverApi, ReturnsTheDriversFailures)
{
    {
        ScopedDriverFolder const driver(TestDriverFolder("full"), {{"KORRIN_TEST_CUDA_INIT", "100"}});
        EXPECT_EQ(LoadCUDADriverAPI(0, 10010), 100);
        EXPECT_EQ(Address(CUDADriverAPI.cuDriverGetVersion), nullptr);
    }
    {
        ScopedDriverFolder const driver(TestDriverFolder("full"), {{"KORRIN_TEST_CUDA_VERSION_RESULT", "3"}});
        EXPECT_EQ(LoadCUDADriverAPI(0, 10010), 3);
        EXPECT_EQ(Address(CUDADriverAPI.cuDeviceGet), nullptr);
    }
}

TEST(CUDADriverApi, WithoutADriverReturnsUnknown)
{
    if (void* const installed = dlopen("libcuda.so.1", RTLD_NOW | RTLD_LOCAL)) {
        dlclose(installed);
        GTEST_SKIP() << "a CUDA driver is installed on this machine";
    }
    std::filesystem::path const empty = std::filesystem::temp_directory_path() / "korrin-cuda-no-driver";
    std::filesystem::create_directories(empty);
    ScopedDriverFolder const driver(empty.string());
    EXPECT_EQ(LoadCUDADriverAPI(0, 10010), CUDA_ERROR_UNKNOWN);
    EXPECT_EQ(NullEntries().size(), 138u);
}

TEST(CUDADriverApi, LoadsTheSoftwareDriver)
{
    ScopedDriverFolder const driver(SoftwareDriverFolder());
    ASSERT_EQ(LoadCUDADriverAPI(0, 10010), CUDA_SUCCESS);
    EXPECT_EQ(NullEntries(), Names{});
    int count = 0;
    EXPECT_EQ(CUDADriverAPI.cuDeviceGetCount(&count), CUDA_SUCCESS);
    EXPECT_GE(count, 1);
}

} // namespace
} // namespace KR::Testing
