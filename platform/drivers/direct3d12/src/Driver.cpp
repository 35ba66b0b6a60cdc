/*
 * Keeps the driver's single State behind one mutex and serves it to driver code and to the C
 * functions at the end. The first call through Configured reads the environment; after that the
 * setters change the configuration. Driver calls ask Injected for a forced failure, checks add
 * messages through Report, and LiveObject enters and leaves the live list. The mutex is not
 * recursive, so code that holds it must not call Report, Describe or anything else that locks.
 */
#include "Driver.h"

#include "KorrinD3D12Driver.h"

#include <boost/algorithm/string.hpp>
#include <boost/locale/encoding_utf.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <system_error>
#include <unistd.h>

namespace KorrinD3D12 {
namespace {

constexpr int kExitStatusOnFault = 3;

struct State {
    std::mutex mMutex; // guards every member
    bool mConfigured = false;
    std::vector<AdapterConfig> mAdapters;
    bool mDebugLayer = true;
    std::map<std::string, unsigned> mFailures;   // entry -> calls left until the failing one
    std::map<std::string, unsigned long> mCalls; // entry -> calls so far, failed ones included
    std::vector<std::string> mMessages;          // not yet taken
    // Not owned: the constructor and destructor of LiveObject insert and erase the pointers, so an
    // entry can be read while the lock is held.
    std::set<LiveObject const*> mLive;
};

// Never destroyed: objects may go after the static objects of the process.
State& GetState()
{
    static State* sState = new State;
    return *sState;
}

bool ParseLevel(std::string const& inText, D3D_FEATURE_LEVEL& outLevel)
{
    static std::map<std::string, D3D_FEATURE_LEVEL> const kLevels = {{"11_0", D3D_FEATURE_LEVEL_11_0},
                                                                     {"11_1", D3D_FEATURE_LEVEL_11_1},
                                                                     {"12_0", D3D_FEATURE_LEVEL_12_0},
                                                                     {"12_1", D3D_FEATURE_LEVEL_12_1},
                                                                     {"12_2", D3D_FEATURE_LEVEL_12_2}};
    auto const level = kLevels.find(inText);
    if (level == kLevels.end())
        return false;
    outLevel = level->second;
    return true;
}

bool ParseModel(std::string const& inText, D3D_SHADER_MODEL& outModel)
{
    if (inText.size() != 3 || inText[1] != '_' || !std::isdigit(static_cast<unsigned char>(inText[0])) ||
        !std::isdigit(static_cast<unsigned char>(inText[2])))
        return false;
    // Packs major and minor into one nibble each, as D3D_SHADER_MODEL does: "6_5" gives (6 << 4) |
    // 5 = 0x65. The range check below then accepts 5_1 and 6_0 to 6_6, and rejects 5_0 or 6_7.
    int const model = ((inText[0] - '0') << 4) | (inText[2] - '0');
    if (model != D3D_SHADER_MODEL_5_1 && (model < D3D_SHADER_MODEL_6_0 || model > D3D_SHADER_MODEL_6_6))
        return false;
    outModel = static_cast<D3D_SHADER_MODEL>(model);
    return true;
}

// Reads "name,megabytes" and then options in any order, such as "Test,2048,uma,sm=6_2". On false
// outAdapter may be half filled, so the caller has to discard it.
bool ParseAdapter(std::string const& inText, AdapterConfig& outAdapter)
{
    std::vector<std::string> fields;
    boost::split(fields, inText, boost::is_any_of(","));
    if (fields.size() < 2 || fields[0].empty())
        return false;
    outAdapter.mName = fields[0];
    char* end = nullptr;
    unsigned long long const megabytes = std::strtoull(fields[1].c_str(), &end, 10);
    // strtoull stops at the first character it cannot use, so "2048MB" leaves end at the 'M' and
    // fails. An empty field would leave end at the terminator and needs its own test.
    if (fields[1].empty() || *end != '\0')
        return false;
    // Megabytes to bytes: 2048 becomes 2147483648.
    outAdapter.mMemory = uint64_t{megabytes} << 20;
    for (size_t i = 2; i < fields.size(); ++i) {
        std::string const& option = fields[i];
        bool known = true;
        if (option == "software")
            outAdapter.mSoftware = true;
        else if (option == "uma")
            outAdapter.mUnified = true;
        else if (option.starts_with("fl="))
            known = ParseLevel(option.substr(3), outAdapter.mFeatureLevel);
        else if (option.starts_with("sm="))
            known = ParseModel(option.substr(3), outAdapter.mShaderModel);
        else if (option.starts_with("known="))
            known = ParseModel(option.substr(6), outAdapter.mKnownShaderModel);
        else
            known = false;
        if (!known)
            return false;
    }
    return true;
}

std::vector<AdapterConfig> DefaultAdapters()
{
    AdapterConfig adapter;
    adapter.mName = "Korrin Direct3D 12 (software)";
    return {adapter};
}

// Under the lock.
void Configure(State& ioState)
{
    // The environment is read once only, so a later call cannot undo what the setters changed.
    if (ioState.mConfigured)
        return;
    ioState.mConfigured = true;
    ioState.mAdapters = DefaultAdapters();
    if (char const* adapters = std::getenv("KORRIN_D3D12_ADAPTERS")) {
        // Parsed into a separate list, so a malformed variable leaves the default adapter in
        // place.
        std::vector<AdapterConfig> parsed;
        if (ParseAdapters(adapters, parsed))
            ioState.mAdapters = parsed;
        else
            std::fprintf(stderr, "[direct3d12] KORRIN_D3D12_ADAPTERS is malformed: '%s'\n", adapters);
    }
    // Only the exact text "1" hides the debug layer; "0" or "true" leaves it available.
    if (char const* noDebug = std::getenv("KORRIN_D3D12_NO_DEBUG_LAYER"))
        ioState.mDebugLayer = std::strcmp(noDebug, "1") != 0;
    if (char const* failures = std::getenv("KORRIN_D3D12_FAIL")) {
        std::vector<std::string> entries;
        boost::split(entries, std::string(failures), boost::is_any_of(";"));
        for (std::string const& entry : entries) {
            // The last colon separates the entry from its count: "GetDesc1:2" makes the second
            // call of GetDesc1 fail. Text without a colon is skipped.
            size_t const colon = entry.rfind(':');
            if (colon != std::string::npos)
                ioState.mFailures[entry.substr(0, colon)] =
                    static_cast<unsigned>(std::strtoul(entry.c_str() + colon + 1, nullptr, 10));
        }
    }
}

// The lock ends with this function, so a caller locks again before it touches a member. The
// reference stays valid because the State is never destroyed.
State& Configured()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mMutex);
    Configure(state);
    return state;
}

// Returns the number of lines, whatever fits, so a null outText still gives the count. The text is
// cut to leave room for the terminator: "ab" and "c" make 5 characters, of which a capacity of 4
// receives "ab", a newline and the terminator.
size_t WriteLines(std::vector<std::string> const& inLines, char* outText, size_t inCapacity)
{
    if (outText && inCapacity) {
        std::string text;
        for (std::string const& line : inLines)
            text += line + "\n";
        size_t const length = std::min(text.size(), inCapacity - 1);
        std::memcpy(outText, text.data(), length);
        outText[length] = '\0';
    }
    return inLines.size();
}

// At process exit, what no test took and what is still alive fails the process.
struct ExitCheck {
    ~ExitCheck()
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mMutex);
        if (state.mMessages.empty() && state.mLive.empty())
            return;
        for (std::string const& message : state.mMessages)
            std::fprintf(stderr, "[direct3d12] at exit, not taken: %s\n", message.c_str());
        // The lock is held here, so this has to be DescribeListed; Describe would lock the same
        // mutex again.
        for (LiveObject const* object : state.mLive)
            std::fprintf(stderr, "[direct3d12] leak: %s still alive at exit\n", object->DescribeListed().c_str());
        std::fflush(stderr);
        // _exit sets the status without running the remaining static destructors or flushing
        // streams, hence the fflush before it.
        _exit(kExitStatusOnFault);
    }
};

ExitCheck sExitCheck;

} // namespace

// All or nothing: outAdapters is assigned only when every entry parses. A trailing ';' makes an
// empty last entry, which fails the whole text.
bool ParseAdapters(std::string const& inText, std::vector<AdapterConfig>& outAdapters)
{
    std::vector<std::string> entries;
    boost::split(entries, inText, boost::is_any_of(";"));
    std::vector<AdapterConfig> adapters;
    for (std::string const& entry : entries) {
        AdapterConfig adapter;
        if (!ParseAdapter(entry, adapter))
            return false;
        adapters.push_back(adapter);
    }
    outAdapters = adapters;
    return true;
}

void Report(std::string const& inText)
{
    std::fprintf(stderr, "[direct3d12] error: %s\n", inText.c_str());
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mMutex);
    state.mMessages.push_back(inText);
}

void Refuse(std::string const& inText) { std::fprintf(stderr, "[direct3d12] refused: %s\n", inText.c_str()); }

// Hands out a copy, so a factory keeps its list when the configuration changes later.
std::vector<AdapterConfig> Adapters()
{
    State& state = Configured();
    std::lock_guard<std::mutex> lock(state.mMutex);
    return state.mAdapters;
}

bool DebugLayerAvailable()
{
    State& state = Configured();
    std::lock_guard<std::mutex> lock(state.mMutex);
    return state.mDebugLayer;
}

HRESULT Injected(char const* inEntry)
{
    State& state = Configured();
    std::lock_guard<std::mutex> lock(state.mMutex);
    // Counted before the lookup, so a call that is made to fail appears in the counts too.
    ++state.mCalls[inEntry];
    auto const failure = state.mFailures.find(inEntry);
    if (failure == state.mFailures.end())
        return S_OK;
    // Counts down to the failing call: from 2, the first call leaves 1 and passes, the second
    // reaches 0 and fails. The entry is then erased, so calls after it succeed again.
    if (--failure->second != 0)
        return S_OK;
    state.mFailures.erase(failure);
    // The prefix of the entry picks the result: "CreateDXGIFactory2" fails with E_OUTOFMEMORY,
    // "GetDesc1" with E_FAIL.
    bool const creation = std::strncmp(inEntry, "Create", 6) == 0 || std::strncmp(inEntry, "D3D12Create", 11) == 0;
    return creation ? E_OUTOFMEMORY : E_FAIL;
}

std::thread StartThread(std::function<void()> inBody)
{
    if (Injected("thread") != S_OK)
        throw std::bad_alloc();
    try {
        return std::thread(std::move(inBody));
    } catch (std::system_error const&) {
        // Creating catches bad_alloc alone and is noexcept, so a system_error passing through it
        // would terminate the process.
        throw std::bad_alloc();
    }
}

// inKind is kept as a pointer and must outlive the object, as a string literal does.
LiveObject::LiveObject(char const* inKind) : mKind(inKind)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mMutex);
    state.mLive.insert(this);
}

LiveObject::~LiveObject()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mMutex);
    state.mLive.erase(this);
}

void LiveObject::Rename(std::string inName)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mMutex);
    mName = std::move(inName);
}

std::string LiveObject::Describe() const
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mMutex);
    return DescribeListed();
}

std::string LiveObject::DescribeListed() const
{
    return std::string(mKind) + (mName.empty() ? "" : " '" + mName + "'") + " with " +
           std::to_string(mReferences.load()) + " references";
}

// Null gives an empty string. By default utf_to_utf skips invalid sequences instead of throwing.
std::string Narrow(LPCWSTR inText) { return inText ? boost::locale::conv::utf_to_utf<char>(inText) : std::string(); }

std::string HexResult(HRESULT inResult)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned>(inResult));
    return text;
}

} // namespace KorrinD3D12

using namespace KorrinD3D12;

// Returns 0 when the list is taken and 1 when it is malformed or an object is alive. Null brings
// back the default adapter, not the list of the environment.
int KorrinD3D12SetAdapters(char const* inAdapters)
{
    std::vector<AdapterConfig> adapters = DefaultAdapters();
    if (inAdapters && !ParseAdapters(inAdapters, adapters))
        return 1;
    // Configured, not GetState: otherwise a first configuration after this call would overwrite
    // the new list.
    State& state = Configured();
    std::lock_guard<std::mutex> lock(state.mMutex);
    if (!state.mLive.empty())
        return 1;
    state.mAdapters = adapters;
    return 0;
}

// inCall counts from now: 1 fails the next call of inEntry, and a new number replaces one still
// pending.
void KorrinD3D12FailCall(char const* inEntry, unsigned inCall)
{
    if (!inEntry)
        return;
    State& state = Configured();
    std::lock_guard<std::mutex> lock(state.mMutex);
    // Zero cancels the pending failure. It is not stored, because Injected decrements before it
    // compares and would wrap it around.
    if (inCall == 0)
        state.mFailures.erase(inEntry);
    else
        state.mFailures[inEntry] = inCall;
}

void KorrinD3D12SetDebugLayerAvailable(int inAvailable)
{
    State& state = Configured();
    std::lock_guard<std::mutex> lock(state.mMutex);
    state.mDebugLayer = inAvailable != 0;
}

size_t KorrinD3D12TakeMessages(char* outText, size_t inCapacity)
{
    State& state = GetState();
    std::vector<std::string> messages;
    {
        std::lock_guard<std::mutex> lock(state.mMutex);
        // The swap empties the kept list even when outText is null or too short, so asking for the
        // count alone also discards the messages.
        messages.swap(state.mMessages);
    }
    return WriteLines(messages, outText, inCapacity);
}

size_t KorrinD3D12CallCounts(char* outText, size_t inCapacity)
{
    State& state = GetState();
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(state.mMutex);
        // The map yields the entries in sorted order, one line each, such as "GetDesc1 3". Reading
        // does not reset the counts.
        for (auto const& [entry, calls] : state.mCalls)
            lines.push_back(entry + " " + std::to_string(calls));
    }
    return WriteLines(lines, outText, inCapacity);
}

size_t KorrinD3D12ReportLiveObjects(char* outText, size_t inCapacity)
{
    State& state = GetState();
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(state.mMutex);
        // The set is ordered by address, so the order of the lines carries no meaning. They are
        // built under the lock, which keeps each listed object from finishing its destruction
        // meanwhile.
        for (LiveObject const* object : state.mLive)
            lines.push_back(object->DescribeListed());
    }
    return WriteLines(lines, outText, inCapacity);
}
