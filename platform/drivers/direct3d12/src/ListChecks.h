#pragma once
// The checks of a list that a queue is given: the states and descriptors its commands will meet, and the
// hazards between its commands and earlier GPU work, in execution order. A command whose state or
// descriptors fail is reported and left out of the run; a hazard is reported and the command still runs.
#include "Queues.h"

#include <string>

namespace KorrinD3D12 {

// The order that the lists of one ExecuteCommandLists call are checked against.
struct SubmissionOrder {
    std::shared_ptr<QueueOrder> mQueue;
    bool mCertain = true; // false while the queue waits for a fence value that nothing has signalled yet
    std::vector<std::shared_ptr<ResourceCore>> mUnordered; // written in this submission, with no barrier since
};

// Fills the execution's commands, descriptors and uses from its list; inWhere starts every report. Under the
// submission lock, as the states that executed lists leave resources in change in execution order.
void CheckList(Execution& ioExecution, std::string const& inWhere, SubmissionOrder& ioOrder);

} // namespace KorrinD3D12
