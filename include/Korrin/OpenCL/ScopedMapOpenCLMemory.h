#pragma once
// Lends an OpenCL object shared with OpenGL to OpenCL for the lifetime of the scope.
//
//   {
//       KR::ScopedMapOpenCLMemory scope(queue, sharedImage, false, nullptr);
//       ... enqueue work on sharedImage ...
//   }   // back with OpenGL here

#include <Korrin/Export.h>
#include <Korrin/OpenCL/OpenCLTypes.h>

namespace KR {

class KR_EXPORT ScopedMapOpenCLMemory {
public:
    // Finishes OpenGL's work first unless inOpenGLFinished, then acquires inObject on inQueue.
    ScopedMapOpenCLMemory(cl_command_queue inQueue, cl_mem inObject, bool inOpenGLFinished, cl_event* outRelease);
    // Releases the object on the queue. With a release-event pointer, the event is stored there and nothing is
    // waited for; without one, the queue is finished so that OpenGL may use the object at once.
    ~ScopedMapOpenCLMemory();
    ScopedMapOpenCLMemory(ScopedMapOpenCLMemory const&) = delete;
    ScopedMapOpenCLMemory& operator=(ScopedMapOpenCLMemory const&) = delete;

private:
    cl_command_queue mQueue;
    cl_mem mObject;
    cl_event* mRelease;
};

} // namespace KR
