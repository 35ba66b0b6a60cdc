#pragma once
// What a command list names outlives its COM object while lists hold it, so that a release too early
// is reported instead of crashing the work that still runs.
#include "Com.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace KorrinD3D12 {

class Tracked {
public:
    explicit Tracked(char const* inKind) : mKind(inKind) {}
    virtual ~Tracked() = default;

    std::string Label() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mName.empty() ? std::string(mKind) : std::string(mKind) + " '" + mName + "'";
    }
    void SetName(std::string inName)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mName = std::move(inName);
    }

    std::atomic<bool> mReleased{false}; // its COM object is gone
    std::atomic<int> mGpuUses{0};       // executed lists that name it and have not finished

private:
    char const* mKind;
    mutable std::mutex mMutex; // guards mName
    std::string mName;
};

// A device child whose state lives in a Core that lists can hold.
template <class Interface, class Core>
class TrackedChild : public DeviceChild<Interface> {
public:
    HRESULT STDMETHODCALLTYPE SetName(LPCWSTR Name) override
    {
        mCore->SetName(Narrow(Name));
        return DeviceChild<Interface>::SetName(Name);
    }
    std::shared_ptr<Core> const& GetCore() const { return mCore; }

protected:
    TrackedChild(ID3D12Device* inDevice, char const* inKind, std::initializer_list<IID> inInterfaces,
                 std::shared_ptr<Core> inCore)
        : DeviceChild<Interface>(inDevice, inKind, inInterfaces), mCore(std::move(inCore))
    {
    }
    void OnFinalRelease() override
    {
        mCore->mReleased = true;
        if (mCore->mGpuUses.load() > 0)
            Report("Release: " + mCore->Label() + " was released while a queue still runs a list that uses it");
    }

    std::shared_ptr<Core> mCore;
};

} // namespace KorrinD3D12
