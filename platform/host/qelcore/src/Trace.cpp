#include <qelcore/Debug.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace qelcore::debug {
namespace {

void WriteToStandardError(std::string_view inCategory, int inLevel, std::string_view inMessage)
{
    if (inMessage.ends_with("\r\n"))
        inMessage.remove_suffix(2);
    UTF8StringStream line;
    line << '[' << inCategory << ' ' << inLevel << "] " << inMessage << '\n';
    std::fputs(line.str().c_str(), stderr);
}

struct TraceSettings {
    std::shared_mutex mMutex; // guards mLevels and mSink
    std::map<UTF8String, int, std::less<>> mLevels;
    Trace::Sink mSink = WriteToStandardError;
    std::atomic<std::uint64_t> mChangeCount{0};
};

TraceSettings& GetSettings()
{
    static TraceSettings* const sSettings = new TraceSettings;
    return *sSettings;
}

} // namespace

bool Trace::IsEnabled(std::string_view inCategory, int inLevel)
{
    TraceSettings& settings = GetSettings();
    std::shared_lock lock(settings.mMutex);
    auto const found = settings.mLevels.find(inCategory);
    return found != settings.mLevels.end() && inLevel <= found->second;
}

void Trace::Write(std::string_view inCategory, int inLevel, std::string_view inMessage)
{
    Sink sink;
    {
        std::shared_lock lock(GetSettings().mMutex);
        sink = GetSettings().mSink;
    }
    if (sink)
        sink(inCategory, inLevel, inMessage);
}

std::uint64_t Trace::GetChangeCount() { return GetSettings().mChangeCount.load(); }

void Trace::SetLevel(std::string_view inCategory, int inLevel)
{
    TraceSettings& settings = GetSettings();
    std::unique_lock lock(settings.mMutex);
    if (inLevel < 0)
        settings.mLevels.erase(UTF8String(inCategory));
    else
        settings.mLevels.insert_or_assign(UTF8String(inCategory), inLevel);
    ++settings.mChangeCount;
}

void Trace::ClearLevels()
{
    TraceSettings& settings = GetSettings();
    std::unique_lock lock(settings.mMutex);
    settings.mLevels.clear();
    ++settings.mChangeCount;
}

Trace::Sink Trace::SetSink(Sink inSink)
{
    TraceSettings& settings = GetSettings();
    std::unique_lock lock(settings.mMutex);
    return std::exchange(settings.mSink, std::move(inSink));
}

} // namespace qelcore::debug
