#pragma once
// The suites and benchmarks of the library's benchmarks, over a context type, and how they are
// registered. A suite runs its benchmarks once for each of its parameters; the context of a pass is made
// before the first matching benchmark and shared by the rest of the pass. Suites hold weak references:
// whoever registers a benchmark or a sub-suite keeps it alive.
//
//   auto const suite = tachy::MakeSuite<MyContext>("Korrin.MySuite", parameters, {});
//   static auto const sHandle = tachy::RegisterBenchmark<tachy::SampleWallClockN<1, 0>>("Copy", Body, suite);

#include <tachy/Tachy.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tachy {

template <class TContext>
struct Benchmark : BenchmarkBase {
    std::function<void(IReporter&, TContext&)> mRunner;
};

template <class TContext>
using BenchmarkPtr = std::shared_ptr<Benchmark<TContext>>;

// inName, then "_" and inSuffix when inSuffix is not empty.
inline std::string JoinName(std::string const& inName, std::string const& inSuffix)
{
    return inSuffix.empty() ? inName : inName + "_" + inSuffix;
}

// Calls inCallback with each live element in order until it returns false; an expired element is erased
// where it stands and the walk goes on with the one that took its place.
template <class T, class Callback>
void ForEachLive(std::vector<std::weak_ptr<T>>& ioElements, Callback const& inCallback)
{
    for (std::size_t index = 0; index < ioElements.size();) {
        if (std::shared_ptr<T> const element = ioElements[index].lock()) {
            if (!inCallback(element))
                return;
            ++index;
        } else {
            ioElements.erase(ioElements.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }
}

template <class TContext>
class Suite : public ISuite {
public:
    using Parameter = typename TContext::Parameter;
    using Runner = std::function<void(IReporter&, TContext&)>;
    using Matcher = std::function<bool(std::string const&)>;

    // One pass with the default parameter.
    explicit Suite(std::string inName) : Suite(std::move(inName), std::vector<Parameter>(1)) {}
    Suite(std::string inName, std::vector<Parameter> inParameters)
        : mName(std::move(inName)), mParameters(std::move(inParameters))
    {
    }

    BenchmarkPtr<TContext> AddBenchmark(std::string const& inName, std::string const& inParameterName, Runner inRunner)
    {
        auto benchmark = std::make_shared<Benchmark<TContext>>();
        benchmark->mName = JoinName(inName, inParameterName);
        benchmark->mRunner = std::move(inRunner);
        mBenchmarks.push_back(benchmark);
        return benchmark;
    }

    void Visit(void* inValue, ISuiteVisitor& inVisitor) override
    {
        for (Parameter const& parameter : mParameters) {
            std::function<void()> const leave = inVisitor.EnterSuite(PassName(parameter));
            ForEachLive(mBenchmarks, [&](BenchmarkPtr<TContext> const& inBenchmark) {
                inVisitor.VisitBenchmark(inValue, inBenchmark.get());
                return true;
            });
            ForEachLive(mSuites, [&](std::shared_ptr<ISuite> const& inSuite) {
                inSuite->Visit(inValue, inVisitor);
                return true;
            });
            leave();
        }
    }

    void Run(Matcher const& inMatcher, IReporter& inReporter, std::function<void()> inParentHook) override
    {
        for (Parameter const& parameter : mParameters) {
            std::function<void()> const suiteDone = inReporter.BeginTest(PassName(parameter));
            std::unique_ptr<TContext> context;
            std::function<void()> const ensureContext = [&] {
                if (context)
                    return;
                inParentHook();
                context = std::make_unique<TContext>(parameter);
            };
            ForEachLive(mBenchmarks, [&](BenchmarkPtr<TContext> const& inBenchmark) {
                return RunBenchmark(*inBenchmark, inMatcher, inReporter, ensureContext, context);
            });
            ForEachLive(mSuites, [&](std::shared_ptr<ISuite> const& inSuite) {
                inSuite->Run(inMatcher, inReporter, ensureContext);
                return true;
            });
            suiteDone();
            context.reset();
        }
    }

    std::string mName;
    std::vector<std::weak_ptr<Benchmark<TContext>>> mBenchmarks;
    std::vector<std::weak_ptr<ISuite>> mSuites;
    std::vector<Parameter> mParameters;

private:
    std::string PassName(Parameter const& inParameter) const { return JoinName(mName, GetParameterName(inParameter)); }

    // False when no context could be made: the rest of the pass's benchmarks are then not visited.
    static bool RunBenchmark(Benchmark<TContext>& ioBenchmark, Matcher const& inMatcher, IReporter& ioReporter,
                             std::function<void()> const& inEnsureContext, std::unique_ptr<TContext> const& inContext)
    {
        std::function<void()> const testDone = ioReporter.BeginTest(ioBenchmark.mName);
        if (!inMatcher(ioReporter.GetTestName())) {
            testDone();
            return true;
        }
        try {
            inEnsureContext();
        } catch (ContextSkipException const&) {
            ioReporter.Report(false, {}, "Suite");
            testDone();
            return false;
        } catch (...) {
            ioReporter.Report(true, {}, "Suite");
            testDone();
            return false;
        }
        try {
            ioBenchmark.mRunner(ioReporter, *inContext);
        } catch (...) {
            ioReporter.Report(true, {}, "Benchmark");
        }
        testDone();
        return true;
    }
};

template <class TContext>
using SuitePtr = std::shared_ptr<Suite<TContext>>;

// Runs a body once with a fresh sampler of its type and reports what the sampler gathered. A body that
// throws, or an empty one, is a failed run; its samples so far are reported with it.
template <class TSampler, class TParameter, class TContext>
struct SampledRunner {
    std::function<void(TSampler&, TParameter const&, TContext&)> mBody;
    TParameter mParameter;

    void operator()(IReporter& ioReporter, TContext& ioContext) const
    {
        TSampler sampler;
        bool failed = false;
        try {
            mBody(sampler, mParameter, ioContext);
        } catch (...) {
            failed = true;
        }
        std::string unit;
        std::vector<double> const samples = sampler.Finish(unit);
        ioReporter.Report(failed, samples, unit);
    }
};

// inSuite, or a new suite named "UselessSuite" with the default parameter that nothing runs.
template <class TContext>
SuitePtr<TContext> GetDefaultSuite(SuitePtr<TContext> const& inSuite)
{
    return inSuite ? inSuite : std::make_shared<Suite<TContext>>("UselessSuite");
}

// A suite in inParent (the root suite when empty), which holds it by a weak reference.
template <class TContext>
SuitePtr<TContext> MakeSuite(std::string const& inName, std::vector<typename TContext::Parameter> const& inParameters,
                             std::shared_ptr<Suite<RootContext>> const& inParent)
{
    auto suite = std::make_shared<Suite<TContext>>(inName, inParameters);
    GetSuite(inParent)->mSuites.push_back(suite);
    return suite;
}

// A copy of inPrototype for every value, with inField set to it; the prototype itself first when
// inIncludePrototype is set.
template <class TParameter, class TField>
std::vector<TParameter> MakeParameters(TParameter const& inPrototype, TField TParameter::*inField,
                                       std::vector<TField> const& inValues, bool inIncludePrototype)
{
    std::vector<TParameter> parameters;
    if (inIncludePrototype)
        parameters.push_back(inPrototype);
    for (TField const& value : inValues) {
        parameters.push_back(inPrototype);
        parameters.back().*inField = value;
    }
    return parameters;
}

// The same over a list of prototypes, which it consumes: the copies of each prototype in turn, so the
// field varied last in a chain of calls varies fastest.
template <class TParameter, class TField>
std::vector<TParameter> MakeParameters(std::vector<TParameter>&& inPrototypes, TField TParameter::*inField,
                                       std::vector<TField> const& inValues, bool inIncludePrototype)
{
    std::vector<TParameter> parameters;
    parameters.reserve(inPrototypes.size() * (inValues.size() + (inIncludePrototype ? 1 : 0)));
    for (TParameter const& prototype : inPrototypes)
        for (TParameter& parameter : MakeParameters(prototype, inField, inValues, inIncludePrototype))
            parameters.push_back(std::move(parameter));
    inPrototypes.clear();
    return parameters;
}

// One benchmark in inSuite (or in a "UselessSuite") for each parameter, named by its parameter.
template <class TSampler, class TContext, class TParameter>
std::vector<BenchmarkPtr<TContext>>
MakeBenchmarks(std::string inName, std::function<void(TSampler&, TParameter const&, TContext&)> inBody,
               std::vector<TParameter> const& inParameters, SuitePtr<TContext> const& inSuite)
{
    std::vector<BenchmarkPtr<TContext>> benchmarks;
    benchmarks.reserve(inParameters.size());
    for (TParameter const& parameter : inParameters) {
        SampledRunner<TSampler, TParameter, TContext> runner{inBody, parameter};
        benchmarks.push_back(GetDefaultSuite(inSuite)->AddBenchmark(inName, GetParameterName(parameter), runner));
    }
    return benchmarks;
}

// A benchmark without a parameter; inBody is called with the sampler and the context.
template <class TSampler, class TContext, class TBody>
BenchmarkPtr<TContext> RegisterBenchmark(std::string inName, TBody inBody, SuitePtr<TContext> const& inSuite)
{
    std::function<void(TSampler&, NoParameter const&, TContext&)> const body =
        [inBody = std::move(inBody)](TSampler& ioSampler, NoParameter const&, TContext& ioContext) {
            inBody(ioSampler, ioContext);
        };
    return MakeBenchmarks<TSampler>(std::move(inName), body, {NoParameter{}}, inSuite).front();
}

} // namespace tachy
