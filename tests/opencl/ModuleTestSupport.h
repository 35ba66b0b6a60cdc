#pragma once
// What the module tests share: the runtime's CPU device with one context for the whole program, a
// test device over it that owns an OpenCL module manager, small modules, and a capture of the
// "BuildFailure" trace.

#include "opencl/OpenCLApi.h"
#include "opencl/OpenCLCommandQueue.h"
#include "opencl/OpenCLModuleManager.h"
#include "support/FakeDevice.h"

#include <Korrin/OpenCL/OpenCLModuleLoader.h>

#include <qelcore/Debug.h>

#include <boost/shared_ptr.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KR::Testing {

// The first CPU device of the runtime, its context and a library queue on it; made once, null when none.
struct OpenCLRuntime {
    cl_device_id mDevice = nullptr;
    cl_context mContext = nullptr;
    boost::shared_ptr<OpenCLCommandQueue> mQueue;
};
OpenCLRuntime const& GetOpenCLRuntime();

// A fake device whose handles are the runtime's, with an OpenCL module manager and no held locks.
class ModuleTestDevice : public FakeDevice {
public:
    ModuleTestDevice(u32 inGlobalIndex, DeviceVendor inVendor);
    ~ModuleTestDevice() override;
    void* GetDeviceHandle() override { return GetOpenCLRuntime().mDevice; }
    void* GetContextHandle() override { return GetOpenCLRuntime().mContext; }

    OpenCLDeviceModuleManager& Manager() { return static_cast<OpenCLDeviceModuleManager&>(*mModuleManager); }
    // A new manager in place of the old, whose modules are unloaded: the next FindModule builds again.
    void ReplaceManager();
};

boost::shared_ptr<ModuleTestDevice> MakeModuleTestDevice(DeviceVendor inVendor = kDeviceVendor_Unknown,
                                                         u32 inGlobalIndex = 0);

// One module "inKey" of one text, offered while the loader lives.
class TestModule {
public:
    TestModule(std::string inKey, std::string inText);

    std::string const mKey;
    std::string const mText;
    OpenCLModuleLoader mLoader;
};

// "out[i] = inBase + 3 * i" for every i of the global range, as kernel "<inKernel>".
std::string FillKernelSource(char const* inKernel, char const* inTag);
// Launches the fill kernel on the runtime's queue over inCount ints; whether every element is inBase + 3 * i.
bool RunsFillKernel(void* inKernelObject, int inBase, std::size_t inCount = 64);

// Collects "BuildFailure" traces at level 0 while it lives.
class BuildFailureCapture {
public:
    BuildFailureCapture();
    ~BuildFailureCapture();
    std::vector<std::string> Messages();

private:
    std::mutex mMutex; // guards mMessages; traces may come from any thread
    std::vector<std::string> mMessages;
    qelcore::debug::Trace::Sink mPrevious;
};

} // namespace KR::Testing
