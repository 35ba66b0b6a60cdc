#include <qelcore/Threads.h>

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace std::chrono_literals;
using qelcore::threads::Gate;
using qelcore::threads::OpenOnceGate;

bool Finishes(std::future<void>& inWaiter, std::chrono::milliseconds inTime)
{
    return inWaiter.wait_for(inTime) == std::future_status::ready;
}

TEST(Gate, PassesOnlyWhileOpen)
{
    Gate gate;
    EXPECT_FALSE(gate.PassThrough(10));
    gate.Open();
    EXPECT_TRUE(gate.PassThrough(0));
    gate.PassThrough();
    gate.Close();
    EXPECT_FALSE(gate.PassThrough(1));

    auto waiter = std::async(std::launch::async, [&] { gate.PassThrough(); });
    EXPECT_FALSE(Finishes(waiter, 20ms));
    gate.Open();
    EXPECT_TRUE(Finishes(waiter, 10s));
    EXPECT_TRUE(Gate(true).PassThrough(0));
}

TEST(OpenOnceGate, OpeningReleasesWaitersAndLaterWaitersPassAtOnce)
{
    OpenOnceGate gate;
    auto waiter = std::async(std::launch::async, [&] { gate.PassThrough(); });
    EXPECT_FALSE(Finishes(waiter, 20ms));

    // What the holder does to open it: take the gate out, open it, drop it.
    if (boost::shared_ptr<Gate> taken = std::move(gate.mGate))
        taken->Open();
    EXPECT_TRUE(Finishes(waiter, 10s));
    EXPECT_TRUE(gate.mWeakGate.expired());
    gate.PassThrough(); // gone: returns at once
}

TEST(OpenOnceGate, DestructorOpensAGateThatWasNeverOpened)
{
    boost::shared_ptr<Gate> held;
    {
        OpenOnceGate gate;
        held = gate.mWeakGate.lock();
        EXPECT_FALSE(held->PassThrough(0));
    }
    EXPECT_TRUE(held->PassThrough(0));
}

} // namespace
