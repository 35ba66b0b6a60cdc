// Copies and waits on the OpenCL queue: sizes, events, the download queue's order and queue-side waits.

#include "opencl/OpenCLEvent.h"
#include "opencl/QueueTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace KR::Testing {
namespace {

// Byte i is i * 7 + inSeed modulo 256: seed 3 gives 3, 10, 17, and byte 37 wraps from 262 to 6.
// Since 7 is odd, the pattern repeats only after 256 bytes, so a copy shifted by less than that
// shows up.
std::vector<std::uint8_t> Pattern(std::size_t inBytes, int inSeed)
{
    std::vector<std::uint8_t> bytes(inBytes);
    for (std::size_t i = 0; i < inBytes; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + inSeed);
    return bytes;
}

// A user event of the runtime's context, wrapped; complete it with Release().
struct Gate {
    Gate()
    {
        cl_int error = CL_SUCCESS;
        mEvent = CL().clCreateUserEvent(GetOpenCLRuntime().mContext, &error);
        CL().clRetainEvent(mEvent); // one reference for the wrapper, one for the gate
    }
    ~Gate()
    {
        // Opens the gate even when a failed ASSERT leaves the test early; otherwise work queued
        // behind the event would wait forever.
        Release();
        CL().clReleaseEvent(mEvent);
    }
    void Release(cl_int inStatus = CL_COMPLETE)
    {
        // OpenCL lets the status of a user event be set only once, so the first call decides and
        // later ones, the destructor's included, do nothing.
        if (!mReleased)
            CL().clSetUserEventStatus(mEvent, inStatus);
        mReleased = true;
    }
    cl_event mEvent;
    bool mReleased = false;
};

TEST(OpenCLQueueCopy, CopiesBetweenBuffersAndRefusesMoreThanEitherHolds)
{
    auto const device = MakeQueueTestDevice();
    Buffer source(4096);
    Buffer destination(2048);
    source.Write(Pattern(4096, 3));
    destination.Write(std::vector<std::uint8_t>(2048, 0xAB));

    // One byte more than the destination's 2048, though the source could supply it.
    EXPECT_EQ(device->Queue().CopyHostToDevice(source.mMem, destination.mMem, 2049, nullptr, false), kResult_Failure);
    // Lets any copy that was enqueued after all land before the destination is read.
    CL().clFinish(device->Working());
    EXPECT_EQ(destination.Read(), std::vector<std::uint8_t>(2048, 0xAB)) << "nothing was enqueued";

    EventPtr event;
    ASSERT_EQ(device->Queue().CopyHostToDevice(source.mMem, destination.mMem, 1024, &event, false), kResult_Success);
    ASSERT_TRUE(event);
    event->Wait();
    std::vector<std::uint8_t> expected = Pattern(4096, 3);
    expected.resize(2048);
    // 1024 of the 2048 bytes were copied, so the second half must still hold the old fill.
    std::fill(expected.begin() + 1024, expected.end(), 0xAB);
    EXPECT_EQ(destination.Read(), expected);
}

TEST(OpenCLQueueCopy, DownloadsAfterEverythingEnqueuedOnTheWorkingQueue)
{
    auto const device = MakeQueueTestDevice();
    Buffer source(4096);
    Buffer destination(4096);
    source.Write(std::vector<std::uint8_t>(4096, 0x11));
    destination.Write(std::vector<std::uint8_t>(4096, 0x00));
    // Held back by a gate, the working queue's upload must land before the download reads the source.
    Gate gate;
    // The wait is placed in the queue and does not block this thread, which still has to release
    // the gate.
    device->Queue().WaitForEvent(device->Queue().WrapPlatformEvent(gate.mEvent));
    Buffer staged(4096);
    staged.Write(Pattern(4096, 9));
    ASSERT_EQ(device->Queue().CopyHostToDevice(staged.mMem, source.mMem, 4096, nullptr, false), kResult_Success);

    EventPtr download;
    ASSERT_EQ(device->Queue().CopyDeviceToHost(source.mMem, destination.mMem, 4096, &download, false), kResult_Success);
    // Gives a download that ignores the gate time to finish, so that the check below would catch
    // it. It would also have delivered the old 0x11 bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(download->IsComplete()) << "the download waits for the gated working queue";
    gate.Release();
    download->Wait();
    EXPECT_EQ(destination.Read(), Pattern(4096, 9));

    // Kept in order, or without an event, the copy runs on the working queue.
    destination.Write(std::vector<std::uint8_t>(4096, 0x00));
    // No event comes back here, so finishing the working queue is what shows that the copy ran
    // there.
    ASSERT_EQ(device->Queue().CopyDeviceToHost(source.mMem, destination.mMem, 4096, nullptr, false), kResult_Success);
    CL().clFinish(device->Working());
    EXPECT_EQ(destination.Read(), Pattern(4096, 9));
}

TEST(OpenCLQueueCopy, WaitForEventHoldsLaterWorkOnTheGPU)
{
    auto const device = MakeQueueTestDevice();
    Buffer source(256);
    Buffer destination(256);
    source.Write(Pattern(256, 1));
    destination.Write(std::vector<std::uint8_t>(256, 0x5A));
    Gate gate;
    EventPtr const gateEvent = device->Queue().WrapPlatformEvent(gate.mEvent);
    // The copy enqueued next names no event itself; only this wait in the queue can hold it back.
    device->Queue().WaitForEvent(gateEvent);
    EventPtr copied;
    ASSERT_EQ(device->Queue().CopyHostToDevice(source.mMem, destination.mMem, 256, &copied, false), kResult_Success);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(copied->IsComplete());
    EXPECT_FALSE(gateEvent->IsComplete());
    gate.Release();
    copied->Wait();
    EXPECT_TRUE(gateEvent->IsComplete());
    EXPECT_EQ(destination.Read(), Pattern(256, 1));

    // Events of the working queue itself and completed events need no wait; the queue stays usable.
    EventPtr const recorded = device->Queue().RecordEvent();
    // The same event is waited for twice, first when it may still be pending and then when it is
    // certainly complete.
    device->Queue().WaitForEvent(recorded);
    recorded->Wait();
    device->Queue().WaitForEvent(recorded);
    // Shows that the queue still accepts and finishes work after those waits.
    EXPECT_EQ(device->Queue().CopyHostToDevice(source.mMem, destination.mMem, 256, nullptr, false), kResult_Success);
    CL().clFinish(device->Working());
}

TEST(OpenCLEvent, AnEventThatFailedNeverCountsAsComplete)
{
    Gate gate;
    EventPtr const event = MakeOpenCLEvent(gate.mEvent);
    EXPECT_FALSE(event->IsComplete());
    // A negative status means that the command ended in an error. CL_COMPLETE is 0, so a test for
    // "no longer pending" would wrongly accept it.
    gate.Release(-1);
    EXPECT_FALSE(event->IsComplete());
    EXPECT_EQ(event->GetPlatformHandle(), gate.mEvent);
}

} // namespace
} // namespace KR::Testing
