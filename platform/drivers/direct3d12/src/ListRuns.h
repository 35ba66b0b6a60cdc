#pragma once
// The run of a checked list on the processor: its commands recorded into one Vulkan command buffer, with a
// barrier where the list has barriers, and run to their end.
#include "Queues.h"

namespace KorrinD3D12 {

// Runs the commands that the checks kept; a command that Vulkan refuses is reported.
void RunList(Execution const& inExecution);

} // namespace KorrinD3D12
