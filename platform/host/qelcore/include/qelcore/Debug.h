#pragma once
// Debugging services of the host: the debug database of named flags, tracing, assertions, time
// measurement and the exception logger.

#include <qelcore/Export.h>
#include <qelcore/String.h>

#include <cstdint>
#include <functional>
#include <string_view>

namespace qelcore::debug {

// Named configuration entries. Thread-safe.
class QEL_EXPORT DebugDatabase {
public:
    static DebugDatabase& Instance();

    // The entry's text, or inDefault when there is none.
    UTF8String GetEntry(UTF8String const& inKey, UTF8String const& inDefault);
    // The entry's text, or an empty text when there is none.
    UTF8String GetEntry(UTF8String const& inKey);
    void SetEntry(UTF8String const& inKey, UTF8String const& inValue);
    void RemoveEntry(UTF8String const& inKey);
    void Clear();

private:
    DebugDatabase() = default;
};

// Trace categories are off until a level is set for them; a category set to level L is enabled for
// every level up to L. Every change of the settings moves the change count, so that trace sites may
// keep their answer until it moves.
class QEL_EXPORT Trace {
public:
    using Sink = std::function<void(std::string_view inCategory, int inLevel, std::string_view inMessage)>;

    static bool IsEnabled(std::string_view inCategory, int inLevel);
    static void Write(std::string_view inCategory, int inLevel, std::string_view inMessage);
    static std::uint64_t GetChangeCount();
    // A negative level disables the category.
    static void SetLevel(std::string_view inCategory, int inLevel);
    static void ClearLevels();
    // Where messages go; the default writes "[category level] message" to standard error. Returns
    // the previous sink.
    static Sink SetSink(Sink inSink);
};

enum class AssertResponse { Continue, Ignore, Break };

struct AssertionReport {
    std::string_view mCondition;
    std::string_view mMessage;
    std::string_view mFile;
    int mLine = 0;
    std::string_view mFunction;
};

using AssertionHandler = std::function<AssertResponse(AssertionReport const&)>;

// Reports a failed assertion to the installed handler; the default prints it to standard error and
// continues. The caller continues after the report whatever the answer, breaking into an attached
// debugger first when the answer is Break.
QEL_EXPORT AssertResponse ReportAssertion(AssertionReport const& inReport);
// Returns the previous handler.
QEL_EXPORT AssertionHandler SetAssertionHandler(AssertionHandler inHandler);
QEL_EXPORT bool IsDebuggerAttached();
QEL_EXPORT void BreakIntoDebugger();

// Logs an exception that a caller caught and swallowed.
QEL_EXPORT void LogException(std::exception const& inException, char const* inWhere);

class QEL_EXPORT GlobalTimeMeasurement {
public:
    // Milliseconds since the host's core library was loaded; also traced under inCategory at level 5 as
    // "<inText>: <milliseconds> ms".
    static double IntermediateMeasurementWithLogging(char const* inCategory, char const* inText);
};

} // namespace qelcore::debug
