// The software CUDA driver's devices, its configuration by environment and its report at exit.
#include "CudaDriver.h"

#include <cstdio>
#include <cstdlib>

namespace KR::Testing {
namespace {

// The device list is queried three ways in turn: as the driver starts out, after a replacement
// list, and while a context pins it. The first part holds only while no other list has been
// configured in this process.
TEST(CudaDriverDevices, DefaultDeviceAndConfiguredDevicesDescribeThemselves)
{
    CudaDriver const& driver = CudaDriver::Get();
    ASSERT_EQ(driver.cuInit(0), CUDA_SUCCESS);
    int version = 0, count = 0, major = 0, minor = 0, value = 0;
    EXPECT_EQ(driver.cuDriverGetVersion(&version), CUDA_SUCCESS);
    EXPECT_GE(version, 10010);
    char name[256];
    size_t memory = 0;
    EXPECT_EQ(driver.cuDeviceGetName(name, sizeof name, 0), CUDA_SUCCESS);
    EXPECT_STREQ(name, "Korrin CUDA (software)");
    EXPECT_EQ(driver.cuDeviceComputeCapability(&major, &minor, 0), CUDA_SUCCESS);
    // Folding both parts into one number lets a single comparison check them: 7 * 10 + 5 gives 75.
    EXPECT_EQ(major * 10 + minor, 75);
    EXPECT_EQ(driver.cuDeviceTotalMem(&memory, 0), CUDA_SUCCESS);
    EXPECT_EQ(memory, size_t{4} << 30);
    EXPECT_EQ(driver.cuDeviceGetAttribute(&value, CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT, 0), CUDA_SUCCESS);
    EXPECT_EQ(value, 512);

    // Semicolons separate devices and commas their fields: name, compute capability, memory in MiB
    // and an optional vgpu mark. The 2048 of the first entry has to read back as 2048 << 20 bytes.
    EXPECT_EQ(driver.SetDevices("T4,7.5,2048,vgpu;Second,8.6,1024"), 0);
    EXPECT_EQ(driver.cuDeviceGetCount(&count), CUDA_SUCCESS);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(driver.cuDeviceGetName(name, sizeof name, 0), CUDA_SUCCESS);
    EXPECT_STREQ(name, "GRID T4 (software)") << "a virtual GPU is named as one";
    EXPECT_EQ(driver.cuDeviceGetName(name, sizeof name, 1), CUDA_SUCCESS);
    EXPECT_STREQ(name, "Second (software)");
    EXPECT_EQ(driver.cuDeviceGetAttribute(&value, CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MINOR, 1), CUDA_SUCCESS);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(driver.cuDeviceTotalMem(&memory, 0), CUDA_SUCCESS);
    EXPECT_EQ(memory, size_t{2048} << 20);
    // Two devices have the ordinals 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(driver.cuDeviceGetName(name, sizeof name, 2), CUDA_ERROR_INVALID_DEVICE);
    // SetDevices answers 0 or 1, not a CUresult. The texts cover missing fields, a capability
    // without its minor part, zero memory, an unknown mark and a trailing semicolon with no device
    // after it.
    for (char const* malformed : {"", "NoNumbers", "A,7,100", "A,7.5,0", "A,7.5,10,fast", "A,7.5,10;"})
        EXPECT_EQ(driver.SetDevices(malformed), 1) << malformed;

    CUcontext context = nullptr;
    // Ordinal 1 exists only in the two-device list, so this also shows that the refused texts left
    // that list in place.
    ASSERT_EQ(driver.cuCtxCreate(&context, 0, 1), CUDA_SUCCESS);
    EXPECT_EQ(driver.SetDevices("Third,7.5,100"), 1) << "devices change only while no context exists";
    EXPECT_EQ(driver.cuCtxDestroy(context), CUDA_SUCCESS);
    // Later tests of this process expect the 4 GiB default device again. This must follow
    // cuCtxDestroy, because a living context blocks the change.
    EXPECT_EQ(driver.SetDevices("Korrin CUDA (software),7.5,4096"), 0);
}

// What the environment of DevicesAndFailuresComeFromTheEnvironment configures, as seen by a new process.
void CheckEnvironmentConfiguration(CudaDriver const& inDriver)
{
    int count = 0, major = 0, minor = 0;
    char name[64] = {};
    CUcontext context = nullptr;
    CUdeviceptr memory[3] = {};
    CUstream stream = nullptr;
    bool devices = inDriver.cuInit(0) == CUDA_SUCCESS && inDriver.cuDeviceGetCount(&count) == CUDA_SUCCESS &&
                   count == 2 && inDriver.cuDeviceGetName(name, sizeof name, 1) == CUDA_SUCCESS &&
                   std::string(name) == "GRID Second (software)" &&
                   inDriver.cuDeviceComputeCapability(&major, &minor, 0) == CUDA_SUCCESS && major == 6 && minor == 1;
    // Of the three allocations just the second fails, as "cuMemAlloc_v2:2" asks. The context comes
    // first since the other calls need one that is current.
    bool failures = inDriver.cuCtxCreate(&context, 0, 0) == CUDA_SUCCESS &&
                    inDriver.cuMemAlloc(&memory[0], 16) == CUDA_SUCCESS &&
                    inDriver.cuMemAlloc(&memory[1], 16) == CUDA_ERROR_OUT_OF_MEMORY &&
                    inDriver.cuMemAlloc(&memory[2], 16) == CUDA_SUCCESS &&
                    inDriver.cuStreamCreate(&stream, 0) == CUDA_ERROR_OUT_OF_MEMORY;
    inDriver.cuCtxDestroy(context);
    std::fprintf(stderr, "devices %d failures %d\n", int(devices), int(failures));
    std::exit(devices && failures ? 0 : 1);
}

// The driver reads its environment when it is first loaded: the death test's child process loads it anew.
TEST(CudaDriverEnvironment, DevicesAndFailuresComeFromTheEnvironment)
{
    // In this style the child starts the test binary again instead of continuing a fork, so it
    // inherits the variables set below and loads the driver after them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("KORRIN_CUDA_DEVICES", "First,6.1,512;Second,8.0,256,vgpu", 1);
    setenv("KORRIN_CUDA_FAIL", "cuMemAlloc_v2:2;cuStreamCreate:1", 1);
    EXPECT_EXIT(CheckEnvironmentConfiguration(CudaDriver::Get()), ::testing::ExitedWithCode(0), "devices 1 failures 1");
    // Child processes of later tests would otherwise inherit this configuration.
    unsetenv("KORRIN_CUDA_DEVICES");
    unsetenv("KORRIN_CUDA_FAIL");
}

TEST(CudaDriverExitReport, WhatIsAliveAtExitIsPrinted)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CudaDriver const& driver = CudaDriver::Get();
    // The child leaves through std::exit with a context and a stream undestroyed, which are the
    // two objects the report must count.
    EXPECT_EXIT(
        {
            CUcontext context = nullptr;
            CUstream stream = nullptr;
            driver.cuInit(0);
            driver.cuCtxCreate(&context, 0, 0);
            driver.cuStreamCreate(&stream, 0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "2 objects still alive at exit:\n.*context on device 0 \\(flags 0\\)\n.*stream");
}

} // namespace
} // namespace KR::Testing
