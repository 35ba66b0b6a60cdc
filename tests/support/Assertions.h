#pragma once
// Every test program fails the running test on a failed assertion of the library or the host, unless
// the test declares that it expects assertions.

#include <string>
#include <vector>

namespace KR::Testing {

// While one lives, failed assertions are collected here instead of failing the test.
class ExpectAssertions {
public:
    ExpectAssertions();
    ~ExpectAssertions();
    ExpectAssertions(ExpectAssertions const&) = delete;
    ExpectAssertions& operator=(ExpectAssertions const&) = delete;

    // "condition: message" of each report, in order.
    std::vector<std::string> Reports() const;
    std::size_t Count() const;
};

} // namespace KR::Testing
