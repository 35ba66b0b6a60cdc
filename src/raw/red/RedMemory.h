#pragma once
// The memory that the RED decoder allocates through its callback tables: one record per block, kept in
// per-device tables, so that the blocks come from the device's pools and return to them when the decoder
// frees them.

#include <Korrin/Device.h>

#include <R3DSDK.h>

namespace KR::Red {

// While it lives, the handle has a record in the device's OpenCL table, so that the decoder can make
// sub-buffers of it and release it without freeing the caller's memory.
class RedSourceRegistration {
public:
    RedSourceRegistration(DevicePtr inDevice, u64 inHandle);
    ~RedSourceRegistration();
    RedSourceRegistration(RedSourceRegistration const&) = delete;
    RedSourceRegistration& operator=(RedSourceRegistration const&) = delete;

private:
    DevicePtr mDevice;
    u64 mHandle;
};

// Fills the entries of the table that allocate and free with the library's callbacks, the rest with
// the runtime's functions.
void FillOpenCLCallbackTable(R3DSDK::RedOpenCLCallbackTable& ioTable);

// The bytes the decoder holds in device blocks of the OpenCL device at that framework index.
u64 ReportRedOpenCLUsage(int inFrameworkIndex);
// The blocks recorded for the OpenCL device at that framework index, host blocks and sub-buffers included.
std::size_t CountRedOpenCLRecords(u32 inFrameworkIndex);

// Fills the allocation and free entries with the library's callbacks and the rest with the runtime's.
void FillCudaCallbackTable(R3DSDK::RedCudaCallbackTable& ioTable);

// The bytes the decoder holds in device blocks and arrays of the CUDA device at that framework index.
u64 ReportRedCudaUsage(int inFrameworkIndex);

struct RedCudaRecordCounts {
    std::size_t mDevice = 0; // device blocks, pitched ones included
    std::size_t mArrays = 0;
    std::size_t mHost = 0;
};
RedCudaRecordCounts CountRedCudaRecords(u32 inFrameworkIndex);

} // namespace KR::Red
