// Events of the system, and the fence that sets one when it reaches a value.
#include "D3D12Driver.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace KR::Testing {
namespace {

// A manual-reset event stays set for every wait until it is reset; an auto-reset event lets one wait
// through. Each case is a sequence of calls and the wait results they give.
TEST(WindowsEvents, ResetKindsDecideHowLongAnEventStaysSet)
{
    struct Case {
        BOOL mManual;
        BOOL mInitial;
        DWORD mFirst, mSecond;   // two waits of 0 ms right after creation
        DWORD mAfterSet, mAgain; // two more after SetEvent
        DWORD mAfterReset;       // one after SetEvent, then ResetEvent
    };
    Case const cases[] = {
        {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT, WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT, WAIT_OBJECT_0, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT, WAIT_OBJECT_0, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(testing::Message() << "manual " << test.mManual << ", initially set " << test.mInitial);
        HANDLE const event = CreateEventW(nullptr, test.mManual, test.mInitial, nullptr);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(WaitForSingleObject(event, 0), test.mFirst);
        EXPECT_EQ(WaitForSingleObject(event, 0), test.mSecond);
        EXPECT_TRUE(SetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), test.mAfterSet);
        EXPECT_EQ(WaitForSingleObject(event, 0), test.mAgain);
        EXPECT_TRUE(SetEvent(event));
        EXPECT_TRUE(ResetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), test.mAfterReset);
        EXPECT_TRUE(CloseHandle(event));
    }
}

// A wait with a time-out ends when another thread sets the event; a closed handle is stale for every
// call, and named events are refused.
TEST(WindowsEvents, WaitsEndAtSetAndClosedHandlesFail)
{
    HANDLE const event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    auto const start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 30), DWORD(WAIT_TIMEOUT));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    std::thread setter([event] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(event);
    });
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), DWORD(WAIT_OBJECT_0));
    setter.join();

    ASSERT_TRUE(CloseHandle(event));
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(event));
    EXPECT_FALSE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, L"Named"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

class D3D12FenceEventTest : public D3D12Test {
protected:
    void SetUp() override
    {
        D3D12Test::SetUp();
        MakeDevice();
        mEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ASSERT_NE(mEvent, nullptr);
    }
    void TearDown() override
    {
        if (mEvent)
            CloseHandle(mEvent);
        D3D12Test::TearDown();
    }
    HANDLE mEvent = nullptr;
};

// The event is set once the queue's signal reaches the value, not before; a value already reached
// sets it at once.
TEST_F(D3D12FenceEventTest, FenceSetsTheEventWhenTheValueIsReached)
{
    Ref<ID3D12Fence> gate;
    ASSERT_EQ(mDevice->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, gate.Out()), S_OK);
    ASSERT_EQ(mQueue->Wait(gate.Get(), 1), S_OK);
    ASSERT_EQ(mQueue->Signal(mFence.Get(), 2), S_OK);
    ASSERT_EQ(mFence->SetEventOnCompletion(2, mEvent), S_OK);
    EXPECT_EQ(WaitForSingleObject(mEvent, 50), DWORD(WAIT_TIMEOUT)) << "set before the queue signalled";
    ASSERT_EQ(gate->Signal(1), S_OK);
    EXPECT_EQ(WaitForSingleObject(mEvent, 10000), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(mFence->GetCompletedValue(), 2u);

    ASSERT_EQ(mFence->SetEventOnCompletion(1, mEvent), S_OK);
    EXPECT_EQ(WaitForSingleObject(mEvent, 0), DWORD(WAIT_OBJECT_0));
}

// A handle that is no live event is refused when the value is reached already, and reported when the
// fence reaches it later.
TEST_F(D3D12FenceEventTest, AStaleEventHandleIsRefusedOrReported)
{
    HANDLE const stale = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(stale));
    EXPECT_EQ(mFence->SetEventOnCompletion(0, stale), E_INVALIDARG);

    HANDLE const closedLater = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_EQ(mFence->SetEventOnCompletion(1, closedLater), S_OK);
    ASSERT_TRUE(CloseHandle(closedLater));
    ASSERT_EQ(mFence->Signal(1), S_OK);
    EXPECT_TRUE(AnyHolds(TakeMessages(), "is no live event when the fence reaches it"));
}

} // namespace
} // namespace KR::Testing
