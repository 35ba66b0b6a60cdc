#pragma once
// What the checks know of the order of GPU work. Each queue counts its submissions (ExecuteCommandLists
// calls); the work of one submission is ordered only by the barriers it records, and a later submission
// on the same queue starts after it. Work on another queue is ordered before a queue's later work only
// by a fence: the queue learns, from each Wait for a value that another queue signalled, up to which
// submission of that queue the work is done. All of it is read and written under the submission lock
// (Queues.cpp), in call order, so what is reported never depends on timing.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace KorrinD3D12 {

// Per queue id: the submissions of that queue known to be done.
using QueueKnowledge = std::map<uint64_t, uint64_t>;

struct QueueOrder {
    uint64_t mId = 0;
    std::string mName; // for messages
    uint64_t mSubmissions = 0;
    QueueKnowledge mKnown; // of other queues, before this queue's next work
};

// The last GPU write of a resource.
struct LastWrite {
    std::shared_ptr<QueueOrder const> mQueue; // null before the first
    uint64_t mSubmission = 0;                 // of mQueue
    bool mUnordered = false;                  // no barrier of it followed on mQueue in that submission
    bool mByCopy = false;                     // copies into one resource are taken to write apart
    std::string mBy;                          // the command, for messages
};

// The last read of a resource on one queue.
struct LastRead {
    std::shared_ptr<QueueOrder const> mQueue;
    uint64_t mSubmission = 0; // of mQueue
    std::string mBy;          // the command, for messages
};

} // namespace KorrinD3D12
