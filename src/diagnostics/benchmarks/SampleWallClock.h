#pragma once
// The wall-clock sampler: N measured iterations after M warm-up iterations, each sample the time from
// Start to its stop function in milliseconds, passed through the metric. It runs on the body's thread.

#include "core/modules/Stopwatch.h"

#include <tachy/Tachy.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tachy {

template <int N, int M>
class SampleWallClockN final : public ISampler {
    static_assert(N > 0 && M >= 0, "a sampler measures at least once");

public:
    SampleWallClockN() { mSamples.reserve(N); }

    bool Next() override { return mRemaining-- > 0; }

    std::function<void()> Start() override
    {
        mStartNs = KR::Stopwatch::Now();
        mStopped = false;
        return [this] { StopTimer(); };
    }

    void SetMetric(std::function<double(double)> inTransform, std::string inUnit) override
    {
        if (!inUnit.empty())
            mUnit = std::move(inUnit);
        mTransform = std::move(inTransform);
    }

    std::vector<double> Finish(std::string& outUnit) override
    {
        if (&outUnit != &mUnit)
            outUnit = mUnit;
        mRemaining = mCount;
        return std::exchange(mSamples, {});
    }

private:
    void StopTimer()
    {
        mStopNs = KR::Stopwatch::Now();
        mStopped = true;
        // Next has already counted the iteration down, so the warm-up ones leave mRemaining at N or more.
        if (M == 0 || mRemaining < N)
            mSamples.push_back(mTransform(static_cast<double>(mStopNs - mStartNs) / 1000000.0));
        mStartNs = mStopNs = 0;
    }

    int const mCount = N + M;
    int mRemaining = N + M;
    std::vector<double> mSamples;
    KR::i64 mStartNs = 0;
    KR::i64 mStopNs = 0;
    bool mStopped = true;
    std::string mUnit = "(mSec)";
    std::function<double(double)> mTransform = [](double inValue) { return inValue; };
};

} // namespace tachy
