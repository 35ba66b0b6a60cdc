#pragma once
// The device that the operation and system tests run on. With KORRIN_TESTS_ON_SECOND_DEVICE set in their
// environment it is the second initialised device of its framework, on a software driver or the OpenCL
// vendor layer set up to present two (tests/CMakeLists.txt), and the first device works beside it
// (FirstDeviceImage of image/ImageTestSupport.h): a wrong context, a block of one device given to the
// other or a table of devices indexed wrongly shows only there.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

namespace KR::Testing {

bool OnSecondDevice();

// The inRank-th (from 0) initialised device of the framework, in the order of the global indices; empty
// when there are fewer.
DevicePtr InitialisedDevice(DeviceFramework inFramework, unsigned inRank);

// The framework's primary device or, on a second device, its second initialised device; empty when there
// is none.
DevicePtr DeviceUnderTest(DeviceFramework inFramework);

} // namespace KR::Testing
