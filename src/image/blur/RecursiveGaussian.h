#pragma once
// The weights of the recursive Gaussian that both blurs launch, and what their passes share.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include "image/frame/KernelCache.h"

#include <array>

namespace KR {

// The eight weights in the kernels' parameter order: the causal recursion's inputs x[n], x[n - 1] and
// its outputs y[n - 1], y[n - 2], then the anticausal recursion's x[n + 1], x[n + 2], y[n + 1], y[n + 2].
// The feedback weights are negated already.
struct RecursiveGaussianWeights {
    float n_plus0;
    float n_plus1;
    float neg_d_plus1;
    float neg_d_plus2;
    float n_minus1;
    float n_minus2;
    float neg_d_minus1;
    float neg_d_minus2;
};

// The largest standard deviation the weights take: beyond it single precision loses them.
constexpr float kMaxGaussianSigma = 1000.0f;

// A radius that blurs: above 0 (NaN is not).
inline bool Blurs(float inSigma) { return inSigma > 0.0f; }

// The weights of standard deviation inSigma, in single precision; inSigma is taken to at most
// kMaxGaussianSigma. The two-sided response sums to 1. A radius that does not blur gives the identity:
// x[n] alone.
RecursiveGaussianWeights RecursiveGaussianCoefficients(float inSigma);

// A kernel of the Gaussian passes. On CUDA devices of compute capability 2.0 or more it asks, once per
// device initialisation, for shared memory over L1 cache.
class CachePreferringKernel {
public:
    constexpr CachePreferringKernel(char const* inModule, char const* inKernel) : mCache(inModule, inKernel) {}

    // The kernel, or null when the device lacks it.
    void* Find(DevicePtr const& inDevice);

private:
    KernelCache mCache;
    std::array<u64, kDeviceSlotCount> mPreferenceGenerations{};
};

} // namespace KR
