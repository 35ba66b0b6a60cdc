/*
 * Backs the trace and assertion macros: a site's cached on/off answer, the function name for a
 * report, and the handling of the user's response.
 */
#include "core/config/Trace.h"

#include <string_view>

namespace KR {

std::ostream& TraceEndl(std::ostream& ioStream) { return ioStream << "\r\n" << std::flush; }

namespace detail {

bool TraceSite::IsEnabled()
{
    // The count is read before the question is asked. If the settings change in between, the
    // answer is stored under the older count and the next call asks again. With count 4 and
    // tracing enabled, the state is 5 << 1 | 1 = 11.
    std::uint64_t const changes = qelcore::debug::Trace::GetChangeCount() + 1;
    std::uint64_t state = mState.load(std::memory_order_acquire);
    if ((state >> 1) != changes) {
        state = changes << 1 | (qelcore::debug::Trace::IsEnabled(mCategory, mLevel) ? 1 : 0);
        mState.store(state, std::memory_order_release);
    }
    return (state & 1) != 0;
}

// For "std::map<int, long> KR::Find(int)" the space inside <> is passed over at depth 1, the next
// one sets start, and "KR::Find" remains. Without a return type start stays 0 and the whole head
// is kept.
qelcore::UTF8String QualifiedFunctionName(char const* inPrettyFunction)
{
    std::string_view text(inPrettyFunction);
    std::size_t const open = text.find('(');
    if (open == std::string_view::npos)
        return qelcore::UTF8String(text);
    std::string_view head = text.substr(0, open);
    // Template arguments in the return type may hold spaces; the name follows the last space outside <>.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '<')
            ++depth;
        else if (head[i] == '>')
            --depth;
        else if (head[i] == ' ' && depth == 0)
            start = i + 1;
    }
    return qelcore::UTF8String(head.substr(start));
}

void ReportAssertion(char const* inCondition, qelcore::UTF8String const& inMessage, char const* inFile, int inLine,
                     char const* inPrettyFunction, std::atomic<bool>& ioIgnored)
{
    qelcore::UTF8String const function = QualifiedFunctionName(inPrettyFunction);
    auto const response = qelcore::debug::ReportAssertion({inCondition, inMessage, inFile, inLine, function});
    // The flag belongs to the assertion site, which tests it before building its message.
    if (response == qelcore::debug::AssertResponse::Ignore)
        ioIgnored.store(true, std::memory_order_relaxed);
    else if (response == qelcore::debug::AssertResponse::Break && qelcore::debug::IsDebuggerAttached())
        qelcore::debug::BreakIntoDebugger();
}

} // namespace detail
} // namespace KR
