#pragma once
// Time of one stretch of work on the high-resolution performance counter.

#include <Korrin/Types.h>

namespace KR {

class Stopwatch {
public:
    // The counter's time in nanoseconds.
    static i64 Now();

    // Stores the current time and clears stopped.
    void Start();
    // Stores the current time and sets stopped.
    void Stop();
    bool IsStopped() const { return mStopped; }
    // Stop minus start when stopped, 0 otherwise.
    i64 ElapsedNanoseconds() const { return mStopped ? mStopTime - mStartTime : 0; }
    double ElapsedMilliseconds() const { return static_cast<double>(ElapsedNanoseconds()) / 1e6; }

private:
    i64 mStartTime = 0; // ns
    i64 mStopTime = 0;  // ns
    bool mStopped = true;
};

} // namespace KR
