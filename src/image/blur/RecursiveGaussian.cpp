/*
 * Computes the weights of a recursive Gaussian from its standard deviation, and finds the kernels
 * that use them while setting their cache preference. The weights describe a causal and an
 * anticausal recursion whose outputs add up to the blur. The kernel lookup remembers, per device
 * slot, the context generation it last configured.
 */
#include "image/blur/RecursiveGaussian.h"

#include <Korrin/ModuleManager.h>

#include <algorithm>
#include <cmath>

namespace KR {
namespace {

// The second-order approximation of the Gaussian: its weights a0, a1, its decay b0 and frequency w0.
constexpr float kA0 = 0.9629f;
constexpr float kA1 = 1.942f;
constexpr float kDecay = -1.26f;
// Twice kDecay, so e2 below is the square of e1.
constexpr float kDoubleDecay = -2.52f;
constexpr float kFrequency = 0.8448f;

constexpr int kPreferSharedMemory = 1;
constexpr double kSharedMemoryCapability = 2.0;

} // namespace

RecursiveGaussianWeights RecursiveGaussianCoefficients(float inSigma)
{
    if (!Blurs(inSigma))
        return {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float const sigma = std::min(inSigma, kMaxGaussianSigma);
    float const w = kFrequency / sigma;
    float const c = std::cos(w);
    float const e1 = std::exp(kDecay / sigma);
    float const e2 = std::exp(kDoubleDecay / sigma);
    // The recursion's denominator for a constant input: one plus both feedback coefficients.
    float const d = 1.0f - (c + c) * e1 + e2;
    float const s = std::sin(w);
    // The sum of the two-sided response before normalisation.
    float const g = 2.0f * ((1.0f - e1 * c) / d * kA0 + s * e1 / d * kA1) - kA0;
    // In g the causal sum is doubled and kA0 taken off once, because both directions would
    // otherwise count the centre sample.
    float const a0 = (1.0f / g) * kA0;
    float const a1 = (1.0f / g) * kA1;
    float const nPlus1 = e1 * (s * a1 - c * a0);
    float const d1 = e1 * (-2.0f) * c;
    // The anticausal weights start at x[n + 1], leaving the centre sample to the causal side.
    return {a0, nPlus1, -d1, -e2, nPlus1 - d1 * a0, -e2 * a0, -d1, -e2};
}

void* CachePreferringKernel::Find(DevicePtr const& inDevice)
{
    void* const kernel = mCache.Find(inDevice);
    u32 const slot = DeviceSlotIndex(*inDevice);
    if (!kernel || slot >= mPreferenceGenerations.size())
        return kernel;
    u64& generation = mPreferenceGenerations[slot];
    if (generation == inDevice->mContextGeneration)
        return kernel;
    // Recorded before the framework test, so devices that take no preference also skip this part
    // next time.
    generation = inDevice->mContextGeneration;
    if (inDevice->mFramework == kDeviceFramework_CUDA && inDevice->mComputeCapability >= kSharedMemoryCapability &&
        inDevice->mModuleManager)
        inDevice->mModuleManager->SetKernelCacheConfig(kernel, kPreferSharedMemory);
    return kernel;
}

} // namespace KR
