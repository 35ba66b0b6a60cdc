#pragma once
// The driver's process-wide state: configuration, the messages of its checks, the live objects and
// failure injection.
#include <d3d12.h>
#include <dxgi1_6.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace KorrinD3D12 {

struct AdapterConfig {
    std::string mName;
    uint64_t mMemory = uint64_t{4096} << 20; // bytes
    bool mSoftware = false;
    bool mUnified = false;
    D3D_FEATURE_LEVEL mFeatureLevel = D3D_FEATURE_LEVEL_12_1;
    D3D_SHADER_MODEL mShaderModel = D3D_SHADER_MODEL_6_5;
    D3D_SHADER_MODEL mKnownShaderModel = D3D_SHADER_MODEL_6_6;
};

bool ParseAdapters(std::string const& inText, std::vector<AdapterConfig>& outAdapters);

// What a debug layer would say. The text names the call and the objects; it is printed at once and kept
// until a test takes it.
void Report(std::string const& inText);
// A call refused with a result code: printed, not kept (the caller sees the failure).
void Refuse(std::string const& inText);

std::vector<AdapterConfig> Adapters();
bool DebugLayerAvailable();
// The result the call of inEntry must fail with now, or S_OK.
HRESULT Injected(char const* inEntry);
// Starts a thread of the driver. A thread that the system cannot start, or the failing call of the entry
// "thread", throws std::bad_alloc, which the creation that wanted it answers with E_OUTOFMEMORY.
std::thread StartThread(std::function<void()> inBody);

// Runs a creation call: memory or a thread that cannot be had fails it with E_OUTOFMEMORY, and what the
// call had made by then is undone as its owners unwind.
template <class Body>
HRESULT Creating(Body&& inBody) noexcept
{
    try {
        return inBody();
    } catch (std::bad_alloc const&) {
        return E_OUTOFMEMORY;
    }
}

// Every COM object of the driver is listed while it lives. What the list says of an object (its kind, name
// and references) is kept here, in the base, so that the list can be read while another thread is still
// making the object or already destroying it.
class LiveObject {
public:
    LiveObject(LiveObject const&) = delete;
    LiveObject& operator=(LiveObject const&) = delete;
    // Takes the list's lock; DescribeListed is for a caller that holds it.
    std::string Describe() const;
    std::string DescribeListed() const;
    std::string const& Name() const { return mName; }
    char const* Kind() const { return mKind; }

protected:
    explicit LiveObject(char const* inKind);
    virtual ~LiveObject();
    void Rename(std::string inName);

    std::atomic<ULONG> mReferences{1};

private:
    char const* const mKind;
    std::string mName; // written under the list's lock
};

// The text of a name given with SetName, for messages.
std::string Narrow(LPCWSTR inText);
std::string HexResult(HRESULT inResult);

} // namespace KorrinD3D12
