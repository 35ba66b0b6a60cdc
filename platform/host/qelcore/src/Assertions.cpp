/*
 * Passes failed assertions to a replaceable handler, which by default prints one line to stderr
 * and answers Continue. The handler lives in a mutex-guarded state that is never destroyed, so
 * assertions can still be reported during static destruction.
 */
#include <qelcore/Debug.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <utility>

namespace qelcore::debug {
namespace {

AssertResponse PrintAssertion(AssertionReport const& inReport)
{
    UTF8StringStream line;
    line << "Assertion failed: " << inReport.mCondition << " (" << inReport.mMessage << ") at " << inReport.mFile << ':'
         << inReport.mLine << " in " << inReport.mFunction << '\n';
    std::fputs(line.str().c_str(), stderr);
    return AssertResponse::Continue;
}

struct AssertionState {
    std::mutex mMutex; // guards mHandler
    AssertionHandler mHandler = PrintAssertion;
};

AssertionState& GetState()
{
    static AssertionState* const sState = new AssertionState;
    return *sState;
}

} // namespace

AssertResponse ReportAssertion(AssertionReport const& inReport)
{
    AssertionHandler handler;
    {
        // The handler is copied under the lock and called after it is released, so a handler may
        // itself report an assertion or replace the handler without deadlock.
        std::lock_guard lock(GetState().mMutex);
        handler = GetState().mHandler;
    }
    return handler ? handler(inReport) : PrintAssertion(inReport);
}

AssertionHandler SetAssertionHandler(AssertionHandler inHandler)
{
    std::lock_guard lock(GetState().mMutex);
    return std::exchange(GetState().mHandler, std::move(inHandler));
}

bool IsDebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The prefix is 10 characters long, so substr(10) leaves the tab and the number; stoi
        // skips the tab, and 0 means that no process is tracing this one.
        if (line.starts_with("TracerPid:"))
            return std::stoi(line.substr(10)) != 0;
    }
    return false;
}

void BreakIntoDebugger()
{
    // Without a debugger the trap would end the process.
    if (IsDebuggerAttached())
        std::raise(SIGTRAP);
}

} // namespace qelcore::debug
