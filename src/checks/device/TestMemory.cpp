// The pooled memory of a device: blocks of at least the asked size, usage that grows and shrinks by at
// least a block, the scoped host and device blocks, and the loaders with their asset caches. The loaded
// data differs from byte to byte, so that a copy from the wrong offset shows.

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckHarness.h"

#include "core/memory/RecordedDeviceMemory.h"

#include <Korrin/MemoryLoading.h>
#include <Korrin/MemoryManager.h>
#include <Korrin/SharedMemory.h>

#include <qelcore/Utility.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <tuple>

namespace KR::Test {
namespace {

using MemoryParam = std::tuple<DeviceFramework, unsigned long long>;

constexpr unsigned long long kSizes[] = {16384};
constexpr u32 kHostFlags_ReadBack = 4;

// A block taken from a memory manager directly, given back at the end of the scope.
struct ScopedMemoryManagerAllocation {
    ScopedMemoryManagerAllocation(MemoryManagerPtr inManager, u64 inSize, u32 inFlags)
        : mRequestedSize(inSize), mMemoryManager(std::move(inManager))
    {
        mAllocatedMemory = mMemoryManager->Allocate(inSize, &mActualAllocationSize, inFlags);
    }
    ~ScopedMemoryManagerAllocation()
    {
        if (mAllocatedMemory)
            mMemoryManager->Release(mAllocatedMemory, {});
    }
    ScopedMemoryManagerAllocation(ScopedMemoryManagerAllocation const&) = delete;
    ScopedMemoryManagerAllocation& operator=(ScopedMemoryManagerAllocation const&) = delete;

    void* mAllocatedMemory = nullptr;
    u64 mRequestedSize;
    u64 mActualAllocationSize = 0;
    MemoryManagerPtr mMemoryManager;
};

// The usage differences below are unsigned: a usage that moved the wrong way would wrap round and pass,
// so the direction is asserted first.
constexpr char kUsageFell[] = "Usage fell while a block was held";
constexpr char kUsageGrew[] = "Usage grew when a block was given back";

std::string MemoryName(::testing::TestParamInfo<MemoryParam> const& inInfo)
{
    std::ostringstream name;
    name << FrameworkName(std::get<0>(inInfo.param)) << "_" << std::get<1>(inInfo.param);
    return name.str();
}

// Bytes that differ from their neighbours and repeat only every 65536 bytes.
void FillPattern(void* outBytes, u64 inSize, u8 inSeed)
{
    auto const bytes = static_cast<u8*>(outBytes);
    for (u64 i = 0; i < inSize; ++i)
        bytes[i] = static_cast<u8>(inSeed + i * 13 + i / 256);
}

using CopyFunction = std::function<void(void*, u64)>;
using CompareFunction = std::function<bool(void*, u64)>;

// The copy function of a load that must come from the asset cache.
void NeverCalledCopy(void*, u64) { FAIL() << "We should never reach here. Data should have been cached"; }

// Loads inAllocationSize bytes to the device (from a CPU buffer of the pattern, or through inCopyFn), reads
// them back and compares, then loads again under the same identifier: the same buffer must come back.
void LoadDeviceMemoryRoundTrip(DevicePtr const& inDevice, u64 inAllocationSize, u8 inSeed, CopyFunction inCopyFn,
                               CompareFunction inCompareFn)
{
    ScopedExclusiveDeviceAccess const access(inDevice);
    boost::shared_ptr<void> deviceBuffer;
    boost::shared_ptr<void> cachedDeviceBuffer;
    qelcore::utility::Guid const id = qelcore::utility::Guid::CreateUnique();
    boost::shared_ptr<void> cpuBuffer;
    int loadRes = 0;
    if (!inCopyFn) {
        cpuBuffer = AllocateCPUBuffer(inAllocationSize);
        ASSERT_TRUE(cpuBuffer);
        FillPattern(cpuBuffer.get(), inAllocationSize, inSeed);
        loadRes =
            LoadDeviceMemory(inDevice, deviceBuffer, cpuBuffer.get(), inAllocationSize, id, &DeviceBufferAllocator);
    } else {
        loadRes = LoadDeviceMemory(inDevice, inCopyFn, deviceBuffer, inAllocationSize, id, &DeviceBufferAllocator);
    }
    ASSERT_TRUE(qelcore::ResultSucceeded(loadRes));
    ASSERT_TRUE(deviceBuffer);
    WaitForQueue(inDevice);

    KR::ScopedRecordedHostMemory readBack(inDevice, inAllocationSize, kHostFlags_ReadBack);
    void* const readBackHostMemory = readBack.mHostMemory;
    ASSERT_TRUE(!!readBackHostMemory);
    EventPtr copyDeviceToHostEvent;
    int const copyRes = inDevice->mDefaultCommandQueue->CopyDeviceToHost(
        deviceBuffer.get(), readBackHostMemory, inAllocationSize, &copyDeviceToHostEvent, false);
    ASSERT_TRUE(qelcore::ResultSucceeded(copyRes));
    ASSERT_TRUE(copyDeviceToHostEvent);
    copyDeviceToHostEvent->Wait();
    int const mapRes = readBack.Map();
    ASSERT_TRUE(qelcore::ResultSucceeded(mapRes));
    void* const mappedReadBackHostMemory = readBack.GetCPUAddress();
    ASSERT_TRUE(mappedReadBackHostMemory);
    void* const deviceBufferPtr = deviceBuffer.get();
    if (!inCopyFn) {
        bool const roundTripSucceeded = std::memcmp(mappedReadBackHostMemory, cpuBuffer.get(), inAllocationSize) == 0;
        ASSERT_TRUE(roundTripSucceeded) << "Host-Device-Host round trip successful";
        int const unmapRes = readBack.Unmap();
        ASSERT_TRUE(qelcore::ResultSucceeded(unmapRes)) << "Unmap failed with error code : " << unmapRes;
        loadRes = LoadDeviceMemory(inDevice, cachedDeviceBuffer, cpuBuffer.get(), inAllocationSize, id,
                                   &DeviceBufferAllocator);
    } else {
        ASSERT_TRUE(!cpuBuffer);
        ASSERT_TRUE(inCompareFn(mappedReadBackHostMemory, inAllocationSize));
        loadRes = LoadDeviceMemory(inDevice, &NeverCalledCopy, cachedDeviceBuffer, inAllocationSize, id,
                                   &DeviceBufferAllocator);
    }
    ASSERT_TRUE(qelcore::ResultSucceeded(loadRes));
    void* const cachedDeviceBufferPtr = cachedDeviceBuffer.get();
    ASSERT_TRUE(cachedDeviceBufferPtr == deviceBufferPtr);
}

struct TestBufferCopySizes {
    u64 mCopySize;
    u64 mDeviceBufferSize;
    u64 mReadBackBufferSize;
};

using BufferCopyParam = std::tuple<DeviceFramework, TestBufferCopySizes>;

constexpr TestBufferCopySizes kCopySizes[] = {
    {256, 256, 256}, {1024, 1024, 1024}, {1024, 65536, 1024}, {1024, 1024, 65536}};

std::string BufferCopyName(::testing::TestParamInfo<BufferCopyParam> const& inInfo)
{
    auto const& [framework, sizes] = inInfo.param;
    std::ostringstream name;
    name << FrameworkName(framework) << "_" << sizes.mCopySize << "_" << sizes.mDeviceBufferSize << "_"
         << sizes.mReadBackBufferSize;
    return name.str();
}

} // namespace

// Every case runs on the framework's primary device, and is skipped where the framework has none.
class TestMemory : public ParamTestBase<MemoryParam> {
protected:
    void SetUp() override
    {
        ParamTestBase::SetUp();
        mDevice = GetPrimaryDevice(std::get<0>(GetParam()));
        if (!mDevice)
            GTEST_SKIP() << "Skipped";
    }

    void TearDown() override
    {
        mDevice.reset();
        ParamTestBase::TearDown();
    }

    DevicePtr mDevice;
};

TEST_P(TestMemory, AllocateMemory_HostMemoryManager)
{
    u64 const kBufferAllocSize = std::get<1>(GetParam());
    ScopedExclusiveDeviceAccess const access(mDevice);
    {
        ScopedMemoryManagerAllocation const hostMemory(mDevice->mHostMemoryManager, kBufferAllocSize, 0);
        ASSERT_TRUE(!!hostMemory.mAllocatedMemory);
        ASSERT_TRUE(hostMemory.mActualAllocationSize >= kBufferAllocSize);
    }
    {
        ScopedMemoryManagerAllocation const hostMemoryWithFlags(mDevice->mHostMemoryManager, kBufferAllocSize,
                                                                kHostFlags_ReadBack);
        ASSERT_TRUE(!!hostMemoryWithFlags.mAllocatedMemory);
        ASSERT_TRUE(hostMemoryWithFlags.mActualAllocationSize >= kBufferAllocSize);
    }
}

TEST_P(TestMemory, AllocateMemory_DeviceMemoryManager)
{
    u64 const kBufferAllocSize = std::get<1>(GetParam());
    ScopedExclusiveDeviceAccess const access(mDevice);
    ScopedMemoryManagerAllocation const deviceMemory(mDevice->mDeviceMemoryManager, kBufferAllocSize, 0);
    ASSERT_TRUE(!!deviceMemory.mAllocatedMemory);
    ASSERT_TRUE(deviceMemory.mActualAllocationSize >= kBufferAllocSize);
}

TEST_P(TestMemory, AllocateDeviceMemory)
{
    u64 const kBufferAllocSize = std::get<1>(GetParam());
    ScopedExclusiveDeviceAccess const access(mDevice);
    MemoryManagerPtr const manager = mDevice->mDeviceMemoryManager;
    u64 const currentOutstandingUsage = manager->GetBytesInUse();
    u64 usagePostAllocation = 0;
    {
        boost::shared_ptr<void> const buffer = AllocateSharedDeviceMemory(mDevice, kBufferAllocSize, 0);
        usagePostAllocation = manager->GetBytesInUse();
        ASSERT_GE(usagePostAllocation, currentOutstandingUsage) << kUsageFell;
        ASSERT_TRUE((usagePostAllocation - currentOutstandingUsage) >= kBufferAllocSize);
    }
    u64 const usagePostFree = manager->GetBytesInUse();
    ASSERT_LE(usagePostFree, usagePostAllocation) << kUsageGrew;
    ASSERT_TRUE((usagePostAllocation - usagePostFree) >= kBufferAllocSize);
}

TEST_P(TestMemory, ScopedRecordedHostMemory)
{
    u64 const kBufferAllocSize = std::get<1>(GetParam());
    ScopedExclusiveDeviceAccess const access(mDevice);
    MemoryManagerPtr const manager = mDevice->mHostMemoryManager;
    u64 currentOutstandingUsage = manager->GetBytesInUse();
    // A flags-4 block is pooled apart from flags-0 blocks, so the second cycle takes a block of its own.
    for (u32 const flags : {0u, kHostFlags_ReadBack}) {
        u64 usagePostAllocation = 0;
        {
            KR::ScopedRecordedHostMemory hostMemoryAllocation(mDevice, kBufferAllocSize, flags);
            ASSERT_TRUE(hostMemoryAllocation.GetCPUAddress()) << "flags " << flags;
            usagePostAllocation = manager->GetBytesInUse();
            ASSERT_GE(usagePostAllocation, currentOutstandingUsage) << kUsageFell << ", flags " << flags;
            ASSERT_TRUE((usagePostAllocation - currentOutstandingUsage) >= kBufferAllocSize) << "flags " << flags;
            hostMemoryAllocation.Map();
            void* const mappedMemory = hostMemoryAllocation.GetCPUAddress();
            ASSERT_TRUE(mappedMemory) << "flags " << flags;
            int const unmapRes = hostMemoryAllocation.Unmap();
            ASSERT_TRUE(qelcore::ResultSucceeded(unmapRes)) << "flags " << flags;
        }
        u64 const usagePostFree = manager->GetBytesInUse();
        ASSERT_LE(usagePostFree, usagePostAllocation) << kUsageGrew << ", flags " << flags;
        ASSERT_TRUE((usagePostAllocation - usagePostFree) >= kBufferAllocSize) << "flags " << flags;
        currentOutstandingUsage = usagePostFree;
    }
}

TEST_P(TestMemory, ScopedRecordedCUDAMemory)
{
    u64 const kBufferAllocSize = std::get<1>(GetParam());
    ScopedExclusiveDeviceAccess const access(mDevice);
    MemoryManagerPtr const manager = mDevice->mDeviceMemoryManager;
    u64 const currentOutstandingUsage = manager->GetBytesInUse();
    u64 usagePostAllocation = 0;
    {
        ScopedRecordedDeviceMemory const deviceMemoryAllocation(mDevice, kBufferAllocSize, 0);
        ASSERT_TRUE(deviceMemoryAllocation.Data());
        usagePostAllocation = manager->GetBytesInUse();
        ASSERT_GE(usagePostAllocation, currentOutstandingUsage) << kUsageFell;
        ASSERT_TRUE((usagePostAllocation - currentOutstandingUsage) >= kBufferAllocSize);
    }
    u64 const usagePostFree = manager->GetBytesInUse();
    ASSERT_LE(usagePostFree, usagePostAllocation) << kUsageGrew;
    ASSERT_TRUE((usagePostAllocation - usagePostFree) >= kBufferAllocSize);
}

TEST_P(TestMemory, TestLoadHostMemory)
{
    auto const [framework, size] = GetParam();
    boost::shared_ptr<void> const cpuBuffer = AllocateCPUBuffer(size);
    ASSERT_TRUE(cpuBuffer);
    FillPattern(cpuBuffer.get(), size, 97);
    ScopedExclusiveDeviceAccess const access(mDevice);
    bool copyLambdaCalled = false;
    qelcore::utility::Guid const id = qelcore::utility::Guid::CreateUnique();
    u64 const kBufferSize = size;
    auto const copy = [&copyLambdaCalled, cpuBuffer, kBufferSize](void* outDestination, u64 inCopySize) {
        ASSERT_TRUE(kBufferSize == inCopySize);
        std::memcpy(outDestination, cpuBuffer.get(), std::min(inCopySize, kBufferSize));
        copyLambdaCalled = true;
    };
    boost::shared_ptr<void> allocatedHostMemory;
    int const res = LoadHostMemory(mDevice, copy, allocatedHostMemory, size, id);
    ASSERT_TRUE(qelcore::ResultSucceeded(res));
    ASSERT_TRUE(allocatedHostMemory);
    ASSERT_TRUE(copyLambdaCalled);

    EventPtr mapEvent;
    void* const mapped = mDevice->mBufferManager->MapData(allocatedHostMemory.get(), size, &mapEvent, false);
    if (mapEvent)
        mapEvent->Wait();
    void const* const bytes = framework == kDeviceFramework_CUDA ? allocatedHostMemory.get() : mapped;
    bool const cmpRes = bytes && std::memcmp(bytes, cpuBuffer.get(), size) == 0;
    mDevice->mBufferManager->UnmapData(allocatedHostMemory.get(), mapped, &mapEvent, false);
    ASSERT_TRUE(cmpRes);

    boost::shared_ptr<void> cachedHostMemory;
    LoadHostMemory(mDevice, &NeverCalledCopy, cachedHostMemory, size, id);
    bool const expectedEquality = cachedHostMemory.get() == allocatedHostMemory.get();
    ASSERT_TRUE(expectedEquality);
}

TEST_P(TestMemory, TestLoadDeviceMemory)
{
    u64 const size = std::get<1>(GetParam());
    LoadDeviceMemoryRoundTrip(mDevice, size, 97, {}, {});
}

TEST_P(TestMemory, TestLoadDeviceMemoryCopyData)
{
    u64 const size = std::get<1>(GetParam());
    boost::shared_ptr<void> const cpuBuffer = AllocateCPUBuffer(size);
    ASSERT_TRUE(cpuBuffer);
    FillPattern(cpuBuffer.get(), size, 98);
    u64 const kBufferSize = size;
    auto const copy = [kBufferSize](void* outDestination, u64 inCopySize) {
        ASSERT_TRUE(kBufferSize == inCopySize);
        FillPattern(outDestination, kBufferSize, 98);
    };
    auto const compare = [kBufferSize, cpuBuffer](void* inData, u64 inSize) {
        return inSize == kBufferSize && std::memcmp(inData, cpuBuffer.get(), inSize) == 0;
    };
    LoadDeviceMemoryRoundTrip(mDevice, size, 98, copy, compare);
}

INSTANTIATE_TEST_SUITE_P(Korrin, TestMemory,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks), ::testing::ValuesIn(kSizes)),
                         MemoryName);

} // namespace KR::Test

namespace KR::Test {

class TestBufferCopy : public ParamTestBase<BufferCopyParam> {};

TEST_P(TestBufferCopy, TestBufferUploadDownload)
{
    auto const [framework, sizes] = GetParam();
    DevicePtr const device = GetPrimaryDevice(framework);
    if (!device)
        GTEST_SKIP() << "Skipped";
    boost::shared_ptr<void> const cpuBuffer = AllocateCPUBuffer(sizes.mCopySize);
    ASSERT_TRUE(cpuBuffer);
    FillPattern(cpuBuffer.get(), sizes.mCopySize, 97);
    ScopedExclusiveDeviceAccess const access(device);

    KR::ScopedRecordedHostMemory upload(device, sizes.mCopySize, 0);
    void* const hostMemory = upload.mHostMemory;
    ASSERT_TRUE(hostMemory);
    upload.Map();
    void* const hostMappedMemory = upload.GetCPUAddress();
    ASSERT_TRUE(!!hostMappedMemory);
    std::memcpy(hostMappedMemory, cpuBuffer.get(), sizes.mCopySize);
    int unmapRes = upload.Unmap();
    ASSERT_TRUE(qelcore::ResultSucceeded(unmapRes));

    ScopedRecordedDeviceMemory const scopedDeviceMemAllocation(device, sizes.mDeviceBufferSize, 0);
    ASSERT_TRUE(scopedDeviceMemAllocation.Data());
    CommandQueuePtr const queue = device->mDefaultCommandQueue;
    EventPtr copyHostToDeviceEvent;
    int copyRes = queue->CopyHostToDevice(hostMemory, scopedDeviceMemAllocation.Data(), sizes.mCopySize,
                                          &copyHostToDeviceEvent, false);
    ASSERT_TRUE(qelcore::ResultSucceeded(copyRes));
    ASSERT_TRUE(copyHostToDeviceEvent);
    copyHostToDeviceEvent->Wait();

    KR::ScopedRecordedHostMemory readBack(device, sizes.mReadBackBufferSize, kHostFlags_ReadBack);
    void* const readBackHostMemory = readBack.mHostMemory;
    ASSERT_TRUE(readBackHostMemory);
    EventPtr copyDeviceToHostEvent;
    copyRes = queue->CopyDeviceToHost(scopedDeviceMemAllocation.Data(), readBackHostMemory, sizes.mCopySize,
                                      &copyDeviceToHostEvent, false);
    ASSERT_TRUE(qelcore::ResultSucceeded(copyRes));
    ASSERT_TRUE(copyDeviceToHostEvent);
    copyDeviceToHostEvent->Wait();
    readBack.Map();
    void* const mappedReadBackHostMemory = readBack.GetCPUAddress();
    ASSERT_TRUE(mappedReadBackHostMemory);
    bool const roundTripSucceeded = std::memcmp(mappedReadBackHostMemory, cpuBuffer.get(), sizes.mCopySize) == 0;
    ASSERT_TRUE(roundTripSucceeded);
    unmapRes = readBack.Unmap();
    ASSERT_TRUE(qelcore::ResultSucceeded(unmapRes)) << "Unmap failed with error code : " << unmapRes;
}

INSTANTIATE_TEST_SUITE_P(Korrin, TestBufferCopy,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks), ::testing::ValuesIn(kCopySizes)),
                         BufferCopyName);

} // namespace KR::Test
