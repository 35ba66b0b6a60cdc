/*
 * Lists or runs the benchmarks of the tachy suite tree for the bench subcommand. The command's
 * callback calls RunBench, which either walks the tree with a ListingVisitor or runs it with a
 * name matcher and a PrintingReporter. Visitor and reporter each keep a NameStack of the passes
 * entered and not yet left, from which the printed names are built. Listing returns before the
 * options are applied and the library is initialised; a run keeps the library up until its exit
 * code is known.
 */
#include "Bench.h"

#include <tachy/Tachy.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace Host {
namespace {

struct BenchOptions {
    std::string mPattern = "*";
    bool mList = false;
};

// Whether inName matches the whole of inPattern, '*' standing for any run of characters and '?' for one.
bool MatchesWildcard(std::string const& inPattern, std::string const& inName)
{
    std::size_t pattern = 0;
    std::size_t name = 0;
    std::size_t star = std::string::npos; // the last '*' seen, and where its run began in the name
    std::size_t starName = 0;
    while (name < inName.size()) {
        if (pattern < inPattern.size() && (inPattern[pattern] == '?' || inPattern[pattern] == inName[name])) {
            ++pattern;
            ++name;
        } else if (pattern < inPattern.size() && inPattern[pattern] == '*') {
            star = pattern++;
            starName = name;
        } else if (star != std::string::npos) {
            // Only the last '*' is retried: its run grows by one character and matching restarts
            // behind it. For a*c against abcc the run grows to b and c matches index 2, but one c
            // is left over, so the run grows to bc and the last c matches.
            pattern = star + 1;
            name = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up here, so the rest of the pattern may only be stars, which also stand for
    // an empty run: ab* matches ab.
    while (pattern < inPattern.size() && inPattern[pattern] == '*')
        ++pattern;
    return pattern == inPattern.size();
}

// The name of a benchmark: the suite passes that enclose it and its own name, joined by '/'; unnamed
// passes (the root's) add nothing.
std::string JoinPath(std::vector<std::string> const& inPath)
{
    std::string joined;
    for (std::string const& part : inPath) {
        if (part.empty())
            continue;
        // Tests the result, not the part's position, so an empty first part leaves no leading '/':
        // "", "Suite", "Add" gives Suite/Add.
        if (!joined.empty())
            joined += '/';
        joined += part;
    }
    return joined;
}

class NameStack {
public:
    std::function<void()> Enter(std::string const& inName)
    {
        mPath.push_back(inName);
        // Pops whatever name is last and holds this object's address, so these functions must be
        // called in reverse order of entry and while the stack still exists.
        return [this] { mPath.pop_back(); };
    }
    std::string Path() const { return JoinPath(mPath); }

private:
    std::vector<std::string> mPath;
};

class ListingVisitor final : public tachy::ISuiteVisitor {
public:
    std::function<void()> EnterSuite(std::string const& inName) override { return mNames.Enter(inName); }
    void VisitBenchmark(void*, tachy::BenchmarkBase const* inBenchmark) override
    {
        // With no named suite open the path is empty and JoinPath drops it, leaving the
        // benchmark's own name.
        std::cout << JoinPath({mNames.Path(), inBenchmark->mName}) << "\n";
    }

private:
    NameStack mNames;
};

class PrintingReporter final : public tachy::IReporter {
public:
    void Report(bool inFailed, std::vector<double> const& inSamples, std::string const& inUnit) override
    {
        std::cout << GetTestName() << ": ";
        // Tested before the samples, so a failed run without samples is not taken for a skipped
        // one.
        if (inFailed) {
            std::cout << "FAILED";
            ++mFailed;
        } else if (inSamples.empty()) {
            std::cout << "skipped";
        } else {
            for (double const sample : inSamples)
                std::cout << sample << " ";
            std::cout << inUnit;
        }
        std::cout << std::endl;
    }
    std::function<void()> BeginTest(std::string const& inName) override { return mNames.Enter(inName); }
    std::vector<std::string> GetTestNames() override { return {GetTestName()}; }
    std::string GetTestName() override { return mNames.Path(); }

    // Counts failed reports; RunBench returns 1 for a count other than zero.
    int mFailed = 0;

private:
    NameStack mNames;
};

int RunBench(Options const& inOptions, BenchOptions const& inBenchOptions)
{
    std::shared_ptr<tachy::ISuite> const root = tachy::GetSuite({});
    if (inBenchOptions.mList) {
        ListingVisitor visitor;
        root->Visit(nullptr, visitor);
        return 0;
    }
    // The framework suites look for their devices before their contexts initialise the library.
    ScopedLibrary const library(inOptions);
    PrintingReporter reporter;
    int matched = 0;
    // Counts the accepted names, because a pattern that fits nothing would otherwise look like a
    // run without failures.
    auto const matcher = [&](std::string const& inName) {
        bool const matches = MatchesWildcard(inBenchOptions.mPattern, inName);
        matched += matches ? 1 : 0;
        return matches;
    };
    root->Run(matcher, reporter, [] {});
    if (matched == 0) {
        std::cerr << "korrin-host: no benchmark matches '" << inBenchOptions.mPattern << "' (see bench --list)\n";
        return 1;
    }
    return reporter.mFailed == 0 ? 0 : 1;
}

} // namespace

void AddBenchCommand(CLI::App& ioApp, Options const& inOptions, int& ioResult)
{
    // Owned by the command's callback, which lives as long as the application object.
    auto const benchOptions = std::make_shared<BenchOptions>();
    CLI::App* const bench = ioApp.add_subcommand("bench", "Run the library's registered benchmarks");
    bench->add_option("PATTERN", benchOptions->mPattern, "Wildcard over Suite/Benchmark names ('*', '?')");
    bench->add_flag("--list", benchOptions->mList, "Name the benchmarks without running them");
    // The options are read when the callback runs, after parsing, so inOptions and ioResult must
    // outlive the parse.
    bench->callback([&ioResult, &inOptions, benchOptions] { ioResult = RunBench(inOptions, *benchOptions); });
}

} // namespace Host
