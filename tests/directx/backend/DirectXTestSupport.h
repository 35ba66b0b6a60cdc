#pragma once
// The Direct3D 12 backend over the software driver: the driver that "d3d12.dll" loads in these tests,
// its controls, a device initialised as the library initialises one, and kernels made from the build's
// shader and root-signature files.

#include "directx/DirectXDevice.h"
#include "directx/DirectXKernelData.h"

#include <Korrin/Device.h>

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

namespace KR::Testing {

// The software driver's controls; the driver is loaded on first use, before the library binds it.
struct D3D12DriverControl {
    static D3D12DriverControl const& Get();

    // Adapters as "name,MiB[,option...]" separated by ';'; null for the driver's default.
    int (*SetAdapters)(char const*) = nullptr;
    void (*FailCall)(char const*, unsigned) = nullptr;
    void (*SetDebugLayerAvailable)(int) = nullptr;
    std::size_t (*TakeMessages)(char*, std::size_t) = nullptr;
    std::size_t (*ReportLiveObjects)(char*, std::size_t) = nullptr;

    std::vector<std::string> Messages() const;
    std::size_t LiveObjects() const;
};

// Every test starts and ends with no driver object alive, and ends with no driver message left.
class DirectXTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    D3D12DriverControl const& mDriver = D3D12DriverControl::Get();
};

// The first device of the driver's adapters, its resources made as the library makes them (with a module
// manager that finds nothing, as the tests bring their kernels). Shut down and released at the end.
class SoftwareDevice {
public:
    SoftwareDevice();
    ~SoftwareDevice();
    SoftwareDevice(SoftwareDevice const&) = delete;
    SoftwareDevice& operator=(SoftwareDevice const&) = delete;

    DirectXDevice& Device() const { return static_cast<DirectXDevice&>(*mDevice); }
    ID3D12Device* D3D() const { return static_cast<ID3D12Device*>(mDevice->GetDeviceHandle()); }

    DevicePtr mDevice;
};

// A device buffer of inBytes filled with inBytes through a host buffer, and the contents of a device buffer
// read back; the caller holds the device's exclusive access. Failures fail the test.
boost::shared_ptr<void> Upload(DevicePtr const& inDevice, std::vector<u8> const& inBytes);
void UploadInto(DevicePtr const& inDevice, void* ioBuffer, std::vector<u8> const& inBytes);
std::vector<u8> Download(DevicePtr const& inDevice, void* inBuffer, u64 inBytes);

// A kernel of a module the build made: its pipeline and root signature on inDevice, and one binding-order
// entry per descriptor of its table. Null when the files are missing or refused.
std::unique_ptr<DirectXKernelData> LoadKernel(ID3D12Device* inDevice, std::string const& inModule,
                                              std::string const& inKernel);

} // namespace KR::Testing
