// Driver results in the library's terms and by name.

#include "cuda/CUDAResults.h"

#include <gtest/gtest.h>

#include <string>

namespace KR::Testing {
namespace {

// Checks both readings of a raw driver result: its mapping to a library result code and its name
// as text.
TEST(CUDAResults, OnlyOutOfMemoryKeepsItsMeaning)
{
    EXPECT_EQ(MapCUDAResult(0), 0);
    EXPECT_EQ(MapCUDAResult(2), static_cast<i32>(0xA00F0006u));
    for (CUresult const code : {1, 3, 201, 600, 700, 999, -1})
        EXPECT_EQ(MapCUDAResult(code), static_cast<i32>(0xA00F0001u)) << code;
}

TEST(CUDAResults, NamesTheKnownCodesOnly)
{
    std::pair<CUresult, char const*> const named[] = {
        {0, "CUDA_SUCCESS"},
        {8, "CUDA_ERROR_PROFILER_ALREADY_STOPPED"},
        {100, "CUDA_ERROR_NO_DEVICE"},
        {202, "CUDA_ERROR_CONTEXT_ALREADY_CURRENT"},
        {205, "CUDA_ERROR_MAP_FAILED"},
        {219, "CUDA_ERROR_INVALID_GRAPHICS_CONTEXT"},
        {301, "CUDA_ERROR_FILE_NOT_FOUND"},
        {303, "CUDA_ERROR_SHARED_OBJECT_INIT_FAILED"},
        {600, "CUDA_ERROR_NOT_READY"},
        {719, "CUDA_ERROR_LAUNCH_FAILED"},
        {999, "CUDA_ERROR_UNKNOWN"},
    };
    for (auto const& [code, name] : named)
        EXPECT_EQ(GetCUDAResultName(code), name);
    // Several of these lie right beside known codes, such as 9 after 8 and 720 after 719.
    for (CUresult const code : {203, 204, 302, 9, 99, 720, 800, 1000, -1})
        EXPECT_EQ(GetCUDAResultName(code), "Unrecognized CUDA result (" + std::to_string(code) + ")");
    int namedCount = 0;
    // rfind from position 0 tests for a prefix, and the text for an unknown code starts with
    // "Unrecognized", so only named codes are counted. A name added or removed within this range
    // changes the total, and the expected 57 must change with it.
    for (CUresult code = -100; code <= 2000; ++code)
        namedCount += GetCUDAResultName(code).rfind("CUDA_", 0) == 0;
    EXPECT_EQ(namedCount, 57);
}

} // namespace
} // namespace KR::Testing
