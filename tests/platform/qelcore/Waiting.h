#pragma once
// Waiting for work that other threads do, with a bound so that a fault fails the test instead of hanging it.

#include <chrono>
#include <thread>

namespace KR::Testing {

constexpr std::chrono::seconds kPatience{10};

template <class Condition>
bool WaitUntil(Condition inCondition)
{
    auto const deadline = std::chrono::steady_clock::now() + kPatience;
    while (!inCondition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace KR::Testing
