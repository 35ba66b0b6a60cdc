#pragma once
// The second-order recursions of the Gaussian blurs, along one line of samples x:
//   causal      y+[n] = n_plus0 x[n] + n_plus1 x[n - 1] + neg_d_plus1 y+[n - 1] + neg_d_plus2 y+[n - 2]
//   anticausal  y-[n] = n_minus1 x[n + 1] + n_minus2 x[n + 2] + neg_d_minus1 y-[n + 1] + neg_d_minus2 y-[n + 2]
// and the blur is y+ + y-. The host computes the weights from the blur's standard deviation; their sum
// over both recursions gives a gain of 1 at zero frequency.

#include <Korrin/KernelSupport/KernelCore.h>

// The weights of both recursions, named as the kernels' parameters.
typedef struct KR_ALIGN16 GaussianWeights_ {
    float n_plus0;
    float n_plus1;
    float neg_d_plus1;
    float neg_d_plus2;
    float n_minus1;
    float n_minus2;
    float neg_d_minus1;
    float neg_d_minus2;
} GaussianWeights;

KR_FUNC GaussianWeights MakeGaussianWeights(float inNPlus0, float inNPlus1, float inDPlus1, float inDPlus2,
                                            float inNMinus1, float inNMinus2, float inDMinus1, float inDMinus2)
{
    GaussianWeights weights;
    weights.n_plus0 = inNPlus0;
    weights.n_plus1 = inNPlus1;
    weights.neg_d_plus1 = inDPlus1;
    weights.neg_d_plus2 = inDPlus2;
    weights.n_minus1 = inNMinus1;
    weights.n_minus2 = inNMinus2;
    weights.neg_d_minus1 = inDMinus1;
    weights.neg_d_minus2 = inDMinus2;
    return weights;
}

// What a recursion remembers: the inputs x[n -+ 1], x[n -+ 2] and the outputs y[n -+ 1], y[n -+ 2], each
// kept less a base (the input's base, and its image in the output: the base times the recursion's gain at
// zero frequency); the newest output is y1 + level. Each recursion comes in two forms with the same
// arithmetic, on one value (float) and on the four channels of a pixel at once (float4): State holds
// Sample values. A step computes y[n] as above and gives the state moved on by one sample, x[n] and y[n]
// joined to it.
//
// A recursion starts at an edge sample e in the state that a constant line of e would have brought it
// to: inputs at e, outputs at e times the gain; at zero, from zero. Where the recursion feeds back, e is
// the base, so that a line flat at e leaves the state at exactly zero: the poles of a wide blur lie so
// close to 1 that single precision would otherwise let the state wander off its rest by a
// hundred-thousandfold rounding. Without feedback the base is zero, and the samples pass unrounded.
#define GAUSSIAN_RECURSION(State, Sample, Zero, Start, Advance, Causal, Anticausal, Output)                            \
    typedef struct KR_ALIGN16 State##_ {                                                                               \
        Sample x1;                                                                                                     \
        Sample x2;                                                                                                     \
        Sample y1;                                                                                                     \
        Sample y2;                                                                                                     \
        Sample base;                                                                                                   \
        Sample level;                                                                                                  \
    } State;                                                                                                           \
                                                                                                                       \
    KR_FUNC State Start(Sample inEdge, float inGain, bool inFeedsBack)                                                 \
    {                                                                                                                  \
        State state;                                                                                                   \
        state.base = inFeedsBack ? inEdge : Zero;                                                                      \
        state.level = state.base * inGain;                                                                             \
        state.x1 = inEdge - state.base;                                                                                \
        state.x2 = state.x1;                                                                                           \
        state.y1 = state.x1 * inGain;                                                                                  \
        state.y2 = state.y1;                                                                                           \
        return state;                                                                                                  \
    }                                                                                                                  \
                                                                                                                       \
    KR_FUNC State Advance(State inState, Sample inX, Sample inY)                                                       \
    {                                                                                                                  \
        inState.x2 = inState.x1;                                                                                       \
        inState.x1 = inX;                                                                                              \
        inState.y2 = inState.y1;                                                                                       \
        inState.y1 = inY;                                                                                              \
        return inState;                                                                                                \
    }                                                                                                                  \
                                                                                                                       \
    KR_FUNC State Causal(State inState, Sample inSample, GaussianWeights inWeights)                                    \
    {                                                                                                                  \
        const Sample x = inSample - inState.base;                                                                      \
        return Advance(inState, x,                                                                                     \
                       inWeights.n_plus0 * x + inWeights.n_plus1 * inState.x1 + inWeights.neg_d_plus1 * inState.y1 +   \
                           inWeights.neg_d_plus2 * inState.y2);                                                        \
    }                                                                                                                  \
                                                                                                                       \
    KR_FUNC State Anticausal(State inState, Sample inSample, GaussianWeights inWeights)                                \
    {                                                                                                                  \
        return Advance(inState, inSample - inState.base,                                                               \
                       inWeights.n_minus1 * inState.x1 + inWeights.n_minus2 * inState.x2 +                             \
                           inWeights.neg_d_minus1 * inState.y1 + inWeights.neg_d_minus2 * inState.y2);                 \
    }                                                                                                                  \
                                                                                                                       \
    KR_FUNC Sample Output(State inState) { return inState.y1 + inState.level; }

GAUSSIAN_RECURSION(RecursionState, float, 0.0f, StartRecursion, AdvanceRecursion, CausalStep, AnticausalStep,
                   RecursionOutput)

GAUSSIAN_RECURSION(PixelRecursion, float4, make_float4(0.0f, 0.0f, 0.0f, 0.0f), StartPixelRecursion,
                   AdvancePixelRecursion, PixelCausalStep, PixelAnticausalStep, PixelRecursionOutput)

// The gains at zero frequency: a constant line of v settles at v times them.
KR_FUNC float CausalGain(GaussianWeights inWeights)
{
    return (inWeights.n_plus0 + inWeights.n_plus1) / ((1.0f - inWeights.neg_d_plus1) - inWeights.neg_d_plus2);
}

KR_FUNC float AnticausalGain(GaussianWeights inWeights)
{
    return (inWeights.n_minus1 + inWeights.n_minus2) / ((1.0f - inWeights.neg_d_minus1) - inWeights.neg_d_minus2);
}

KR_FUNC bool FeedsBack(GaussianWeights inWeights)
{
    return inWeights.neg_d_plus1 != 0.0f || inWeights.neg_d_plus2 != 0.0f;
}

#define GAUSSIAN_WEIGHTS                                                                                               \
    MakeGaussianWeights(n_plus0, n_plus1, neg_d_plus1, neg_d_plus2, n_minus1, n_minus2, neg_d_minus1, neg_d_minus2)
