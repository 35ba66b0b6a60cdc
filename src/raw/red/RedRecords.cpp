/*
 * Keeps the blocks held by the decoder in maps from handle to shared record, all behind one mutex.
 * Dropping the last reference to a record releases its block, so inserting and erasing first move
 * the old record into a local and unlock before it dies. The device search and the pool release at
 * the end touch no table.
 */
#include "raw/red/RedRecords.h"

#include <Korrin/Korrin.h>
#include <Korrin/MemoryManager.h>

#include <boost/thread/mutex.hpp>

namespace KR::Red {

boost::mutex RedMemoryMutex; // guards the four record tables
RecordTables RedOpenCLRecords;
RecordTables RedCudaDeviceRecords;
RecordTables RedCudaArrayRecords;
RecordTables RedCudaHostRecords;

void InsertRedRecord(RecordTable& ioTable, u64 inHandle, boost::shared_ptr<Memory> inRecord)
{
    boost::shared_ptr<Memory> replaced;
    boost::mutex::scoped_lock lock(RedMemoryMutex);
    // For a new handle operator[] makes an empty entry, so nothing is replaced; for a known one
    // the old record moves out and outlives the lock.
    replaced.swap(ioTable[inHandle]);
    ioTable[inHandle] = std::move(inRecord);
    lock.unlock(); // the replaced record's release runs outside the lock
}

u64 EraseRedRecord(RecordTable& ioTable, u64 inHandle)
{
    boost::shared_ptr<Memory> erased;
    boost::mutex::scoped_lock lock(RedMemoryMutex);
    auto const found = ioTable.find(inHandle);
    if (found == ioTable.end())
        return 0;
    erased.swap(found->second);
    ioTable.erase(found);
    lock.unlock(); // the erased record's release runs outside the lock
    return 1;
}

u64 SumRedBytes(std::initializer_list<RecordTable const*> inTables)
{
    boost::mutex::scoped_lock lock(RedMemoryMutex);
    u64 bytes = 0;
    for (RecordTable const* table : inTables)
        for (auto const& [handle, record] : *table)
            bytes += record->mBytes;
    return bytes;
}

boost::shared_ptr<Memory> FindRedRecord(RecordTable const& inTable, u64 inHandle)
{
    boost::mutex::scoped_lock lock(RedMemoryMutex);
    auto const found = inTable.find(inHandle);
    // The pointer is copied under the lock, so the record survives a later erase; its release then
    // waits for this caller.
    return found != inTable.end() ? found->second : boost::shared_ptr<Memory>();
}

std::size_t CountRedRecords(RecordTable const& inTable)
{
    boost::mutex::scoped_lock lock(RedMemoryMutex);
    return inTable.size();
}

boost::function<void(u64)> ToPool(MemoryManagerPtr inManager)
{
    return [manager = std::move(inManager)](u64 inHandle) { manager->Release(reinterpret_cast<void*>(inHandle), {}); };
}

DevicePtr FindDeviceForFramework(boost::function<bool(DevicePtr)> const& inPredicate, DeviceFramework inFramework)
{
    for (unsigned index = 0; index < GetDeviceCount(); ++index) {
        DevicePtr const device = GetDevice(index);
        if (device && device->mFramework == inFramework && inPredicate(device))
            return device;
    }
    return {};
}

} // namespace KR::Red
