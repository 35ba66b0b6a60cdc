#pragma once
// A device of the tests' own, on host memory: its queue runs copies at once and records launches, its
// events complete when a test says so, and its facts are whatever a test sets.

#include <Korrin/CommandQueue.h>
#include <Korrin/Device.h>
#include <Korrin/MemoryManager.h>
#include <Korrin/ModuleManager.h>

#include <boost/make_shared.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace KR::Testing {

class FakeEvent : public Event {
public:
    explicit FakeEvent(bool inComplete = false) : mComplete(inComplete) {}
    bool IsComplete() override { return mComplete.load(); }
    float GetElapsedTime(EventPtr const& inLater) override;
    void Wait() override;
    void* GetPlatformHandle() override { return this; }

    void Complete();

private:
    std::atomic<bool> mComplete;
    std::mutex mMutex;
    std::condition_variable mCondition;
};

// One recorded call of a compute command.
struct FakeArgument {
    enum Kind { kArgument, kBuffer, kSharedResource, kSharedSize, kCommit } mKind;
    std::vector<unsigned char> mBytes; // the argument's bytes
    u64 mSize = 0;
    u64 mAlignment = 0;
    void* mPointer = nullptr;
};

class FakeComputeCommand : public ComputeCommand {
public:
    i32 SetSharedResource(boost::shared_ptr<void> const& inResource) override;
    i32 SetBuffer(void* inBuffer, u64 inOffset) override;
    i32 SetArgument(void const* inData, u64 inSize, u64 inAlignment) override;
    i32 SetSharedSize(u32 inBytes) override;
    i32 CommitArguments() override;

    std::vector<FakeArgument> mCalls;
    int mFailAtCall = -1; // the 0-based call that returns mFailure
    i32 mFailure = kResult_ArgumentOverflow;
    u64 mScalarBytes = 0;
};

struct FakeLaunch {
    void* mKernel;
    i32 mGroupsX, mGroupsY, mLocalX, mLocalY;
    boost::shared_ptr<FakeComputeCommand> mCommand;
};

class FakeQueue : public CommandQueue {
public:
    void* GetPlatformHandle() override { return this; }
    EventPtr RecordEvent() override;
    EventPtr WrapPlatformEvent(void*) override { return {}; }
    void WaitForEvent(EventPtr const&) override {}
    ComputeCommandPtr GetComputeCommand(void* inKernel, u64 inScalarBytes) override;
    i32 LaunchKernel(void* inKernel, i32 inGroupsX, i32 inGroupsY, i32 inLocalX, i32 inLocalY,
                     EventPtr* outEvent) override;
    void Flush() override {}
    i32 CopyHostToDevice(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                         bool inFlag) override;
    i32 CopyDeviceToHost(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                         bool inKeepInOrder) override;
    i32 CopyBufferToTexture(void const*, int, int, qelmediatypes::PixelFormat, void*, int, int, int) override
    {
        return kResult_NotImplemented;
    }

    std::mutex mMutex; // guards the records below
    std::vector<FakeLaunch> mLaunches;
    boost::shared_ptr<FakeComputeCommand> mLastCommand;
    bool mGiveCommands = true;   // false: GetComputeCommand returns an empty pointer
    bool mEventsComplete = true; // whether recorded events are complete at once
    i32 mCopyResult = kResult_Success;
    int mCopies = 0;
};

class FakeBufferManager : public DeviceBufferManager {
public:
    void* RegisterHostMemory(void* inHostMemory, u64) override { return inHostMemory; }
    i32 UnregisterHostMemory(void*) override { return kResult_Success; }
    void* MapData(void* inBuffer, u64, EventPtr*, bool) override;
    i32 UnmapData(void*, void*, EventPtr*, bool) override;

    bool mMapReturnsNull = false;
    i32 mUnmapResult = kResult_Success;
    int mMaps = 0;
    int mUnmaps = 0;
};

// A memory manager on the heap that counts what it is asked: enough for devices that need managers
// to exist; pooling itself is tested with the real template manager.
class FakeMemoryManager : public MemoryManager {
public:
    ~FakeMemoryManager() override;
    void Trim() override {}
    void* Allocate(u64 inBytes, u64* outSize, u32) override;
    void* AllocateImage2D(int, int, qelmediatypes::PixelFormat, u64*, u32) override { return nullptr; }
    void* AllocateImage3D(int, int, int, qelmediatypes::PixelFormat, u64*) override { return nullptr; }
    void Release(void* inData, EventPtr const&) override;
    u64 Purge(u64) override { return ++mPurges, 0; }
    u64 GetReportedUsage() override { return 0; }
    u64 GetBytesInUse() override { return 0; }
    void GetStatistics(u64* outHeld, u64* outPooled, u64* outCreated, u64* outSoft, u64* outHard) override
    {
        *outHeld = *outPooled = *outCreated = *outSoft = *outHard = 0;
    }
    void SetAbsoluteLimit(u64) override {}
    int AddPurgeCallback(boost::function<u64(u64)>) override { return ++mIds; }
    void RemovePurgeCallback(int, bool) override {}
    int AddUsageReporter(boost::function<u64()>) override { return ++mIds; }
    void RemoveUsageReporter(int) override {}

    std::atomic<int> mPurges{0};
    int mIds = 0;
};

// A module manager that knows no module and counts the calls the device makes.
class FakeModuleManager : public DeviceModuleManager {
public:
    void LoadModule() override {}
    bool IsModulesDiscovered() override { return false; }
    void ResetModules() override { ++mResets; }
    void UnloadAllModules() override {}
    void Terminate() override { ++mTerminates; }
    void* FindModule(std::string) override { return nullptr; }
    void* GetKernel(void* inFallback, void*, char const*, char const*) override { return inFallback; }
    void DiscoverModules() override {}
    void ApplyKernelLoadAction(KernelLoadAction inAction) override { mActions.push_back(inAction); }

    std::vector<KernelLoadAction> mActions;
    int mResets = 0;
    int mTerminates = 0;
};

class FakeTextureHandler : public TextureHandler {
public:
    u32 GetRowPixelAlignment(DevicePtr const&, qelmediatypes::PixelFormat const&) override { return 1; }
    u32 GetBaseAddressAlignment(DevicePtr const&) override { return 1; }
    i32 BindImpl(DevicePtr const&, Texture&, void const*, int, int, int, int, int, qelmediatypes::PixelFormat, int,
                 AccessMode) override
    {
        return kResult_NotImplemented;
    }
};

class FakeDevice : public Device {
public:
    // A device that passes every requirement: 2 GiB, version 2.0, 32 compute units, vendor Unknown.
    FakeDevice(u32 inIndexInFramework, u32 inGlobalIndex, DeviceFramework inFramework = kDeviceFramework_OpenCL);
    ~FakeDevice() override;

    void* GetDeviceHandle() override { return this; }
    void* GetContextHandle() override { return mHasContext ? this : nullptr; }
    bool MeetsMinimumDriverRequirements() override { return mDriverVersion >= 1.0; }
    bool MeetsMinimumComputeCapability() override { return mComputeCapability >= 1.0; }
    bool HasContext() override { return mHasContext; }
    void Synchronize() override { ++mSynchronizeCalls; }
    bool CreateContext(bool inFirstOfFramework) override;
    void DestroyContext() override { mHasContext = false; }
    void InitializeResources(u64 inDeviceSoftLimit, u64 inDeviceHardLimit, u64 inHostSoftLimit,
                             u64 inHostHardLimit) override;
    void MakeContextCurrent() override { ++mMakeCurrentCalls; }

    FakeQueue& Queue() { return static_cast<FakeQueue&>(*mDefaultCommandQueue); }

    bool mCreateContextSucceeds = true;
    bool mCreateResources = true; // false: InitializeResources makes no queue and no managers
    bool mHasContext = false;
    std::vector<bool> mFirstOfFramework; // the argument of each CreateContext
    u64 mLimits[4] = {};                 // the last InitializeResources arguments
    std::atomic<int> mSynchronizeCalls{0};
    std::atomic<int> mMakeCurrentCalls{0};
};

// Makes a fake device in a DevicePtr; the creating thread holds its exclusive access and reservation.
boost::shared_ptr<FakeDevice> MakeFakeDevice(u32 inIndexInFramework, u32 inGlobalIndex,
                                             DeviceFramework inFramework = kDeviceFramework_OpenCL);

} // namespace KR::Testing
