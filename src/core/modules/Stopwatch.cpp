#include "core/modules/Stopwatch.h"

#include <windows.h>

namespace KR {

namespace {

constexpr i64 kNanosecondsPerSecond = 1000000000;

} // namespace

i64 Stopwatch::Now()
{
    LARGE_INTEGER counter{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // Split so that the product cannot overflow for counters of any age.
    i64 const ticks = counter.QuadPart;
    i64 const perSecond = frequency.QuadPart;
    return ticks / perSecond * kNanosecondsPerSecond + ticks % perSecond * kNanosecondsPerSecond / perSecond;
}

void Stopwatch::Start()
{
    mStartTime = Now();
    mStopped = false;
}

void Stopwatch::Stop()
{
    mStopTime = Now();
    mStopped = true;
}

} // namespace KR
