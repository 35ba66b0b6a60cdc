#pragma once
// What every check of the built-in suite shares. The checks register with the host's check runner when
// the library is loaded and run only when the runner asks; nothing here touches a device at load.
//
// A device check reads its parameter, takes the framework's primary device or skips, and holds the
// device's exclusive access to the end of its body:
//
//   TEST_P(TestKernelLaunch, Launch)
//   {
//       auto const [framework, shape] = GetParam();
//       DevicePtr const device = GetPrimaryDevice(framework);
//       if (!device)
//           GTEST_SKIP() << "Skipped";
//       ScopedExclusiveDeviceAccess const access(device);
//       ...
//   }

#include <Korrin/Device.h>
#include <Korrin/Korrin.h>
#include <Korrin/Types.h>

#include <provix/TestBase.h>

#include <qelcore/Result.h>

#include <array>
#include <ostream>
#include <string>
#include <tuple>

namespace KR::Test {

// The frameworks every device check runs on, in case order. Metal and Vulkan have no backend.
inline constexpr std::array<DeviceFramework, 3> kCheckFrameworks = {kDeviceFramework_CUDA, kDeviceFramework_OpenCL,
                                                                    kDeviceFramework_DirectX};

// "CUDA", "OpenCL", "Metal", "Vulkan", "DirectX"; empty for any other value.
char const* FrameworkName(DeviceFramework inFramework);

// The case name of a check over the frameworks: the framework's name; for a (framework, record)
// parameter, the framework's name, "_" and the record's mName.
struct FrameworkCaseName {
    std::string operator()(::testing::TestParamInfo<DeviceFramework> const& inInfo) const;
    template <class Record>
    std::string operator()(::testing::TestParamInfo<std::tuple<DeviceFramework, Record>> const& inInfo) const
    {
        return std::string(FrameworkName(std::get<0>(inInfo.param))) + "_" + std::get<1>(inInfo.param).mName;
    }
};

// The library's fixture base: every case initialises the library before its body and terminates it
// afterwards. Initialize and Terminate count, so a host that keeps the library running is undisturbed.
void InitializeForCheck(KernelLoadAction inKernelLoadAction);
void TerminateForCheck();

template <class Param>
class ParamTestBase : public provix::ParamTestBase<Param> {
protected:
    void SetUp() override
    {
        ::testing::Test::SetUp();
        InitializeForCheck(kKernelLoadAction_Discover);
    }

    void TearDown() override
    {
        TerminateForCheck();
        ::testing::Test::TearDown();
    }
};

// The message of a failed element comparison: "Found error at position (x, y)."
struct ErrorPosition {
    u32 mX;
    u32 mY;
};
std::ostream& operator<<(std::ostream& ioStream, ErrorPosition const& inPosition);

// Launch grid of a check: the device's default local size, and enough groups to cover inWidth x inHeight.
struct CheckGrid {
    std::array<u32, 3> mGroups;
    std::array<u32, 3> mLocal;
};
CheckGrid GridFor(DevicePtr const& inDevice, u32 inWidth, u32 inHeight);

// Records an event on the device's default queue and waits for it: the queued work is done on return.
void WaitForQueue(DevicePtr const& inDevice);

} // namespace KR::Test
