#pragma once
// One-line traces and assertions through the host's facilities.
//
//   KR_TRACE("Korrin", 6, "Initialized Device " << name << "\r\n");
//   KR_ASSERT(device.unique(), "KR terminating with outstanding DevicePtrs for framework: " << name << "\r\n");
//
// A trace site asks whether its category and level are enabled and keeps the answer until the host's
// trace settings change; the message is built only when it is. An assertion site reports the condition's
// text, the message, the file, the line and the function, and stays silent once the user chose to
// ignore it; execution continues after the report.

#include <qelcore/Debug.h>
#include <qelcore/String.h>

#include <atomic>
#include <cstdint>
#include <ostream>

namespace KR {

// Ends a trace message: writes "\r\n" and flushes.
std::ostream& TraceEndl(std::ostream& ioStream);

namespace detail {

class TraceSite {
public:
    constexpr TraceSite(char const* inCategory, int inLevel) : mCategory(inCategory), mLevel(inLevel) {}
    bool IsEnabled();

private:
    char const* mCategory;
    int mLevel;
    std::atomic<std::uint64_t> mState{0}; // (change count + 1) << 1 | enabled; 0 = never asked
};

// The qualified name of the function in a __PRETTY_FUNCTION__ text ("KR::Terminate").
qelcore::UTF8String QualifiedFunctionName(char const* inPrettyFunction);

void ReportAssertion(char const* inCondition, qelcore::UTF8String const& inMessage, char const* inFile, int inLine,
                     char const* inPrettyFunction, std::atomic<bool>& ioIgnored);

} // namespace detail
} // namespace KR

#define KR_TRACE(inCategory, inLevel, inExpression)                                                                    \
    do {                                                                                                               \
        static ::KR::detail::TraceSite sTraceSite_{inCategory, inLevel};                                               \
        if (sTraceSite_.IsEnabled()) {                                                                                 \
            ::qelcore::UTF8StringStream traceStream_;                                                                  \
            traceStream_ << inExpression;                                                                              \
            ::qelcore::debug::Trace::Write(inCategory, inLevel, traceStream_.str());                                   \
        }                                                                                                              \
    } while (false)

// Reports inConditionText, for sites whose report names a condition other than the code's own text.
#define KR_ASSERT_AS(inConditionText, inCondition, inMessage)                                                          \
    do {                                                                                                               \
        if (!(inCondition)) {                                                                                          \
            static std::atomic<bool> sAssertIgnored_{false};                                                           \
            if (!sAssertIgnored_.load(std::memory_order_relaxed)) {                                                    \
                ::qelcore::UTF8StringStream assertStream_;                                                             \
                assertStream_ << inMessage;                                                                            \
                ::KR::detail::ReportAssertion(inConditionText, assertStream_.str(), __FILE__, __LINE__,                \
                                              __PRETTY_FUNCTION__, sAssertIgnored_);                                   \
            }                                                                                                          \
        }                                                                                                              \
    } while (false)

#define KR_ASSERT(inCondition, inMessage) KR_ASSERT_AS(#inCondition, inCondition, inMessage)
