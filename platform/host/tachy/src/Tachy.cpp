/*
 * Implements the root of the suite tree, which holds its sub-suites weakly and hands visits and
 * runs down to them. Both walks make one pass per entry of mParameters and bracket it with a
 * callback obtained at the start and called at the end. GetSuite falls back to one shared root
 * when it is given a null suite.
 */
#include <tachy/Tachy.h>

#include <optional>

namespace tachy {
namespace {

// Calls inVisit with every live element in order; an expired one is erased where it stands.
void ForEachLiveSuite(std::vector<std::weak_ptr<ISuite>>& ioSuites,
                      std::function<void(std::shared_ptr<ISuite> const&)> const& inVisit)
{
    for (auto element = ioSuites.begin(); element != ioSuites.end();) {
        // The locked pointer keeps the suite alive during the visit. inVisit must not add to or
        // remove from the vector, which would invalidate element.
        if (std::shared_ptr<ISuite> const suite = element->lock()) {
            inVisit(suite);
            ++element;
        } else {
            element = ioSuites.erase(element);
        }
    }
}

} // namespace

IReporter::IReporter() = default;

IReporter::~IReporter() = default;

Suite<RootContext>::Suite(std::string inName) : mName(std::move(inName)), mParameters(1) {}

void Suite<RootContext>::Visit(void* inValue, ISuiteVisitor& inVisitor)
{
    for (std::size_t pass = 0; pass < mParameters.size(); ++pass) {
        std::function<void()> const leave = inVisitor.EnterSuite(mName);
        ForEachLiveSuite(mSuites, [&](std::shared_ptr<ISuite> const& inSuite) { inSuite->Visit(inValue, inVisitor); });
        leave();
    }
}

void Suite<RootContext>::Run(std::function<bool(std::string const&)> const& inMatcher, IReporter& inReporter,
                             std::function<void()> inParentHook)
{
    for (std::size_t pass = 0; pass < mParameters.size(); ++pass) {
        std::function<void()> const suiteDone = inReporter.BeginTest(mName);
        // The root's context holds nothing; it is made, as every context is, only for a sub-suite that
        // has a matching benchmark.
        std::optional<RootContext> context;
        // However many sub-suites call this, the hook and the context happen once per pass,
        // parents first.
        auto const ensureContext = [&] {
            if (context)
                return;
            inParentHook();
            context.emplace();
        };
        ForEachLiveSuite(mSuites, [&](std::shared_ptr<ISuite> const& inSuite) {
            inSuite->Run(inMatcher, inReporter, ensureContext);
        });
        suiteDone();
    }
}

std::shared_ptr<Suite<RootContext>> GetSuite(std::shared_ptr<Suite<RootContext>> const& inSuite)
{
    if (inSuite)
        return inSuite;
    // Built on the first call and kept, so callers without a suite share one root.
    static std::shared_ptr<Suite<RootContext>> const sRoot = std::make_shared<Suite<RootContext>>("");
    return sRoot;
}

bool MatcherAll(std::string const&) { return true; }

} // namespace tachy
