#pragma once
// The host's micro-benchmark library: a tree of suites that the host lists and runs.
//
// Programs register suites of their own in the root suite (GetSuite with an empty pointer) and keep them
// alive; the root holds weak references only. A suite runs its benchmarks once for each of its
// parameters, reporting each result to an IReporter, and hands its sub-suites a hook that makes its
// context first. The suite and benchmark templates over a program's context belong to the program; the
// root suite is the library's, laid out like every suite.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#define TACHY_EXPORT __declspec(dllimport)
#else
#define TACHY_EXPORT __attribute__((visibility("default")))
#endif

namespace tachy {

// The parameter of suites that run once.
struct NoParameter {};

// The name a parameter adds to its suite's and its benchmarks' names; none for NoParameter.
inline std::string GetParameterName(NoParameter const&) { return {}; }

// The marker of every benchmark context.
struct IsContext {};

// The base of a benchmark context, which is constructed from its parameter.
template <class TParameter>
class IContext : public IsContext {
public:
    using Parameter = TParameter;
    virtual ~IContext() = default;
};

// Thrown by a context's constructor to skip the benchmarks that need the context.
class TACHY_EXPORT ContextSkipException : public std::exception {};

// Receives the results of a run. BeginTest is called for every suite pass and every benchmark, and the
// returned completion when it ends; Report once per run benchmark.
class TACHY_EXPORT IReporter {
public:
    IReporter();
    virtual ~IReporter();
    virtual void Report(bool inFailed, std::vector<double> const& inSamples, std::string const& inUnit) = 0;
    virtual std::function<void()> BeginTest(std::string const& inName) = 0;
    virtual std::vector<std::string> GetTestNames() = 0;
    virtual std::string GetTestName() = 0;
};

// What a visitor sees of a benchmark: its full name.
struct BenchmarkBase {
    std::string mName;
};

class TACHY_EXPORT ISuiteVisitor {
public:
    // Returns the callback that leaves the suite again.
    virtual std::function<void()> EnterSuite(std::string const& inName) = 0;
    virtual void VisitBenchmark(void* inValue, BenchmarkBase const* inBenchmark) = 0;

protected:
    ~ISuiteVisitor() = default;
};

class TACHY_EXPORT ISuite {
public:
    virtual ~ISuite() = default;
    // Walks the suite's benchmarks and sub-suites; makes no context and runs nothing.
    virtual void Visit(void* inValue, ISuiteVisitor& inVisitor) = 0;
    // Runs every benchmark whose test name inMatcher accepts; inParentHook makes the parent's context.
    virtual void Run(std::function<bool(std::string const&)> const& inMatcher, IReporter& inReporter,
                     std::function<void()> inParentHook) = 0;
};

// Decides how often a benchmark body runs its measured operation, and turns each run into a sample:
//
//   while (sampler.Next()) {
//       auto const stop = sampler.Start();
//       ... the measured operation ...
//       stop();
//   }
class TACHY_EXPORT ISampler {
public:
    virtual bool Next() = 0;
    virtual std::function<void()> Start() = 0;
    // inTransform turns milliseconds into the reported value; an empty unit keeps the current one.
    virtual void SetMetric(std::function<double(double)> inTransform, std::string inUnit) = 0;
    virtual std::vector<double> Finish(std::string& outUnit) = 0;

protected:
    ~ISampler() = default;
};

template <class TContext>
class Suite;
template <class TContext>
struct Benchmark;

using RootContext = IContext<NoParameter>;

// The root suite. It holds sub-suites only: benchmarks are registered in the programs' own suites.
template <>
class TACHY_EXPORT Suite<RootContext> : public ISuite {
public:
    explicit Suite(std::string inName);
    void Visit(void* inValue, ISuiteVisitor& inVisitor) override;
    void Run(std::function<bool(std::string const&)> const& inMatcher, IReporter& inReporter,
             std::function<void()> inParentHook) override;

    std::string mName;
    std::vector<std::weak_ptr<Benchmark<RootContext>>> mBenchmarks; // stays empty
    std::vector<std::weak_ptr<ISuite>> mSuites;
    std::vector<NoParameter> mParameters;
};

// inSuite when it is set; otherwise the root suite, which lives as long as the process.
TACHY_EXPORT std::shared_ptr<Suite<RootContext>> GetSuite(std::shared_ptr<Suite<RootContext>> const& inSuite);

// True for every name.
TACHY_EXPORT bool MatcherAll(std::string const& inName);

} // namespace tachy
