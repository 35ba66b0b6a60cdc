/*
 * Defines the host's integer result codes; zero and positive values count as success, so test them
 * with the two helpers rather than against kResult_Success.
 */
#pragma once

#include <cstdint>

namespace qelcore {

// Host results: negative values are failures.
using Result = std::int32_t;

constexpr Result kResult_Success = 0;
constexpr Result kResult_Failed = -1;
constexpr Result kResult_NoInterface = -2;
constexpr Result kResult_ClassNotRegistered = -3;

constexpr bool ResultSucceeded(Result inResult) { return inResult >= 0; }
constexpr bool ResultFailed(Result inResult) { return inResult < 0; }

} // namespace qelcore
