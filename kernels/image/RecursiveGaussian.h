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

// What a recursion remembers: the inputs x[n -+ 1], x[n -+ 2] and the outputs y[n -+ 1], y[n -+ 2]; the
// newest output is y1. Each recursion comes in two forms with the same arithmetic, on one value (float)
// and on the four channels of a pixel at once (float4): State holds Sample values. A step computes y[n] as
// above and gives the state moved on by one sample, x[n] and y[n] joined to it.
#define GAUSSIAN_RECURSION(State, Sample, Advance, Causal, Anticausal)                                                 \
    typedef struct KR_ALIGN16 State##_ {                                                                               \
        Sample x1;                                                                                                     \
        Sample x2;                                                                                                     \
        Sample y1;                                                                                                     \
        Sample y2;                                                                                                     \
    } State;                                                                                                           \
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
    KR_FUNC State Causal(State inState, Sample inX, GaussianWeights inWeights)                                         \
    {                                                                                                                  \
        return Advance(inState, inX,                                                                                   \
                       inWeights.n_plus0 * inX + inWeights.n_plus1 * inState.x1 + inWeights.neg_d_plus1 * inState.y1 + \
                           inWeights.neg_d_plus2 * inState.y2);                                                        \
    }                                                                                                                  \
                                                                                                                       \
    KR_FUNC State Anticausal(State inState, Sample inX, GaussianWeights inWeights)                                     \
    {                                                                                                                  \
        return Advance(inState, inX,                                                                                   \
                       inWeights.n_minus1 * inState.x1 + inWeights.n_minus2 * inState.x2 +                             \
                           inWeights.neg_d_minus1 * inState.y1 + inWeights.neg_d_minus2 * inState.y2);                 \
    }

GAUSSIAN_RECURSION(RecursionState, float, AdvanceRecursion, CausalStep, AnticausalStep)
GAUSSIAN_RECURSION(PixelRecursion, float4, AdvancePixelRecursion, PixelCausalStep, PixelAnticausalStep)

KR_FUNC RecursionState StartRecursion(float inX, float inY)
{
    RecursionState state;
    state.x1 = inX;
    state.x2 = inX;
    state.y1 = inY;
    state.y2 = inY;
    return state;
}

KR_FUNC PixelRecursion StartPixelRecursion()
{
    PixelRecursion state;
    state.x1 = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    state.x2 = state.x1;
    state.y1 = state.x1;
    state.y2 = state.x1;
    return state;
}

KR_FUNC PixelRecursion PresetPixelOutputs(PixelRecursion inState, float4 inY)
{
    inState.y1 = inY;
    inState.y2 = inY;
    return inState;
}

#define GAUSSIAN_WEIGHTS                                                                                               \
    MakeGaussianWeights(n_plus0, n_plus1, neg_d_plus1, neg_d_plus2, n_minus1, n_minus2, neg_d_minus1, neg_d_minus2)
