#pragma once
// The file part of SSG transfers, on the layer's own thread, in the order the transfers were enqueued.

#include "Layer.h"

#include <functional>

namespace KorrinOpenCLLayer {

struct Transfer {
    cl_command_queue mQueue;
    cl_context mContext;
    cl_mem mBuffer;
    cl_bool mBlocking;
    size_t mBufferOffset;
    size_t mBytes;
    int mDescriptor; // of the file, open while the transfer runs
    size_t mFileOffset;
    cl_uint mWaitCount;
    cl_event const* mWaitList;
    cl_event* mEvent; // the caller's, may be null
};

// Each calls inFinished once the file is no longer used, also when the enqueue fails.
cl_int EnqueueFileToBuffer(Transfer const& inTransfer, std::function<void()> inFinished);
cl_int EnqueueBufferToFile(Transfer const& inTransfer, std::function<void()> inFinished);

} // namespace KorrinOpenCLLayer
