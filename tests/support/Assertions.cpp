/*
 * Routes failed library assertions through one handler that shares a mutex-guarded state with the
 * ExpectAssertions objects. While at least one such object lives, the handler stores the text;
 * otherwise it adds a test failure. Either way execution continues after the assertion.
 */
#include "support/Assertions.h"

#include <qelcore/Debug.h>

#include <gtest/gtest.h>

#include <mutex>

namespace KR::Testing {
namespace {

struct State {
    std::mutex mMutex;
    int mExpecting = 0;
    std::vector<std::string> mReports;
};

State& GetState()
{
    static State sState;
    return sState;
}

qelcore::debug::AssertResponse HandleAssertion(qelcore::debug::AssertionReport const& inReport)
{
    std::string text = std::string(inReport.mCondition) + ": " + std::string(inReport.mMessage);
    State& state = GetState();
    {
        std::lock_guard lock(state.mMutex);
        if (state.mExpecting > 0) {
            state.mReports.push_back(std::move(text));
            return qelcore::debug::AssertResponse::Continue;
        }
    }
    // Reached with the mutex released and text intact, since it is moved from only in the branch
    // that returns.
    ADD_FAILURE_AT(std::string(inReport.mFile).c_str(), inReport.mLine)
        << "assertion failed in " << inReport.mFunction << ": " << text;
    return qelcore::debug::AssertResponse::Continue;
}

// Installs the handler during static initialization.
[[maybe_unused]] bool const sInstalled = (qelcore::debug::SetAssertionHandler(HandleAssertion), true);

} // namespace

ExpectAssertions::ExpectAssertions()
{
    std::lock_guard lock(GetState().mMutex);
    // Only the outermost object clears the list; a nested one keeps adding to the same reports.
    if (GetState().mExpecting++ == 0)
        GetState().mReports.clear();
}

ExpectAssertions::~ExpectAssertions()
{
    std::lock_guard lock(GetState().mMutex);
    --GetState().mExpecting;
}

std::vector<std::string> ExpectAssertions::Reports() const
{
    std::lock_guard lock(GetState().mMutex);
    return GetState().mReports;
}

std::size_t ExpectAssertions::Count() const { return Reports().size(); }

} // namespace KR::Testing
