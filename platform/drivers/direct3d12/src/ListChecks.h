#pragma once
// The checks of a list that a queue is given: the states and descriptors its commands will meet, in
// execution order. What fails is reported and left out of the run.
#include "Queues.h"

#include <string>

namespace KorrinD3D12 {

// Fills the execution's commands, descriptors and uses from its list; inWhere starts every report. Under the
// submission lock, as the states that executed lists leave resources in change in execution order.
void CheckList(Execution& ioExecution, std::string const& inWhere);

} // namespace KorrinD3D12
