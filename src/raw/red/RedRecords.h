#pragma once
// The records of the blocks that the RED decoder holds, shared by the OpenCL and CUDA callbacks. Every
// table operation takes RedMemoryMutex; the release of an erased or replaced record runs after it is let
// go, so that a release may take the device's exclusive access.

#include <Korrin/Device.h>
#include <Korrin/MemoryManager.h>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <map>

namespace KR::Red {

// One block that the decoder holds; its release gives the block back when the record goes.
struct Memory {
    Memory(DevicePtr inDevice, u64 inHandle, u64 inBytes, boost::function<void(u64)> inRelease)
        : mBytes(inBytes), mDevice(std::move(inDevice)), mHandle(inHandle), mRelease(std::move(inRelease))
    {
    }
    ~Memory() { mRelease(mHandle); }
    Memory(Memory const&) = delete;
    Memory& operator=(Memory const&) = delete;

    u64 mBytes;
    DevicePtr mDevice;
    u64 mHandle;
    boost::function<void(u64)> mRelease;
};

using RecordTable = std::map<u64, boost::shared_ptr<Memory>>;
using RecordTables = RecordTable[kMaxDevicesPerFramework];

// By framework index of the device.
extern RecordTables RedOpenCLRecords;
extern RecordTables RedCudaDeviceRecords;
extern RecordTables RedCudaArrayRecords;
extern RecordTables RedCudaHostRecords;

void InsertRedRecord(RecordTable& ioTable, u64 inHandle, boost::shared_ptr<Memory> inRecord);
// The number of records erased, 0 or 1.
u64 EraseRedRecord(RecordTable& ioTable, u64 inHandle);
boost::shared_ptr<Memory> FindRedRecord(RecordTable const& inTable, u64 inHandle);
// The bytes of the records of the tables.
u64 SumRedBytes(std::initializer_list<RecordTable const*> inTables);
std::size_t CountRedRecords(RecordTable const& inTable);

// The device of the framework that the predicate accepts, or empty.
DevicePtr FindDeviceForFramework(boost::function<bool(DevicePtr)> const& inPredicate, DeviceFramework inFramework);

// The release of a block of the pool inManager. It holds the pool, which outlives a shutdown of its device
// while the decoder still holds the block, as the library's shared blocks hold theirs.
boost::function<void(u64)> ToPool(MemoryManagerPtr inManager);

} // namespace KR::Red
