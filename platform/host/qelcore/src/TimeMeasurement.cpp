#include <qelcore/Debug.h>

#include <chrono>

namespace qelcore::debug {
namespace {

// Taken when the library is loaded.
std::chrono::steady_clock::time_point const sStart = std::chrono::steady_clock::now();

} // namespace

double GlobalTimeMeasurement::IntermediateMeasurementWithLogging(char const* inCategory, char const* inText)
{
    double const milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sStart).count();
    constexpr int kLevel = 5;
    if (inCategory && Trace::IsEnabled(inCategory, kLevel)) {
        UTF8StringStream message;
        message << (inText ? inText : "") << ": " << milliseconds << " ms\r\n";
        Trace::Write(inCategory, kLevel, message.str());
    }
    return milliseconds;
}

} // namespace qelcore::debug
