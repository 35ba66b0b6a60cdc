#pragma once
// What the system tests share: the software drivers chosen as a host chooses them, the library's devices
// by framework, what the software CUDA driver reports alive, and the process's memory.

#include "FramePipeline.h"
#include "support/TestDevices.h"

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace KR::Testing {

// The software CUDA driver, or the OpenCL vendor layer presenting the processor runtime as a GPU of
// inVendor ("amd", "intel", "nvidia"), is found first as a host's driver is searched for. One process
// uses one of them.
void SelectSoftwareCUDADriver();
void SelectSoftwareDirectXDriver();
void SelectOpenCLLayer(char const* inVendor);

// The library with only inFramework tried, its kernel modules discovered.
void InitializeFor(DeviceFramework inFramework);

// The frameworks the system runs on. OpenCL and CUDA must have a device; DirectX runs where it has one.
std::vector<DeviceFramework> SystemFrameworks();
std::string SystemFrameworkName(::testing::TestParamInfo<DeviceFramework> const& inInfo);

// The library initialised once for the program, on the processor's OpenCL and the software CUDA or, when
// DirectX is asked for first, Direct3D 12 driver; the kernel modules are discovered, each loaded on first
// use. The framework's device under test (support/TestDevices.h), or empty.
DevicePtr SystemDevice(DeviceFramework inFramework);

// A test on each system framework: mDevice is its device under test. The test fails without one, but for
// DirectX, where it is skipped. On a second device, the first device renders the frame of FramePipeline.h
// before the test, its blocks returning to its pools, and the same frame again after it.
class SystemTest : public ::testing::TestWithParam<DeviceFramework> {
protected:
    void SetUp() override;
    void TearDown() override;

    DevicePtr mDevice;
    DevicePtr mFirstDevice;
    FrameResult mFirstDeviceFrame;
};

// Objects the software CUDA or Direct3D 12 driver holds alive, one a line; empty when it holds none.
std::string CUDALiveObjects();
std::string DirectXLiveObjects();
// The messages of hazards and misuse that the software Direct3D 12 driver has kept, one a line; taken, they
// no longer fail the process at its exit.
std::string TakeDirectXMessages();
// The OpenCL objects the vendor layer has seen made or retained and not released, by kind (events aside,
// which commands make without a call of their own); empty when there are none.
std::string OpenCLLiveObjects();

// The resident memory of the process, and the bytes its heap has handed out and not taken back, in KiB.
long ResidentKiB();
long HeapInUseKiB();

} // namespace KR::Testing
