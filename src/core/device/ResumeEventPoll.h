#pragma once

#include <Korrin/Device.h>

namespace KR {

// Polls the device's pending events again. A run that fell while the device was closing gave up without
// servicing, and nothing else would run it: a re-initialisation calls this once the device is open again.
void ResumeEventPoll(Device const& inDevice);

} // namespace KR
