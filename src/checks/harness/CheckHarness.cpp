/*
 * Supports the body of a device check with printable names, library start and stop around a case,
 * launch sizes and a wait on the default queue, where each InitializeForCheck is paired with a
 * TerminateForCheck as the fixture's SetUp and TearDown do.
 */
#include "checks/harness/CheckHarness.h"

#include "core/queue/LaunchKernel.h"
#include "image/frame/LaunchPerPixel.h"

#include <Korrin/CommandQueue.h>

namespace KR::Test {

char const* FrameworkName(DeviceFramework inFramework)
{
    static constexpr char const* kNames[] = {"CUDA", "OpenCL", "Metal", "Vulkan", "DirectX"};
    // The table is indexed by the enum's numeric value, so its order matters. A negative value
    // becomes a large unsigned index and gets the empty name too.
    auto const index = static_cast<unsigned>(inFramework);
    return index < std::size(kNames) ? kNames[index] : "";
}

std::string FrameworkCaseName::operator()(::testing::TestParamInfo<DeviceFramework> const& inInfo) const
{
    return FrameworkName(inInfo.param);
}

void InitializeForCheck(KernelLoadAction inKernelLoadAction)
{
    Initialize(true, true, true, true, true, inKernelLoadAction, nullptr, nullptr, nullptr);
}

void TerminateForCheck() { Terminate(); }

std::ostream& operator<<(std::ostream& ioStream, ErrorPosition const& inPosition)
{
    return ioStream << "Found error at position (" << inPosition.mX << ", " << inPosition.mY << ").";
}

CheckGrid GridFor(DevicePtr const& inDevice, u32 inWidth, u32 inHeight)
{
    std::array<u32, 3> const local = GetDefaultLocalSize(inDevice);
    return {
        {GroupsCovering(static_cast<int>(inWidth), local[0]), GroupsCovering(static_cast<int>(inHeight), local[1]), 1},
        local};
}

void WaitForQueue(DevicePtr const& inDevice)
{
    if (EventPtr const event = inDevice->mDefaultCommandQueue->RecordEvent())
        event->Wait();
}

} // namespace KR::Test
