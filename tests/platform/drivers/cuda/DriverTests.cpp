// The software CUDA driver's handle and context checks, memory checks, failure injection and leak report.
#include "CudaDriver.h"

#include <boost/algorithm/string.hpp>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace KR::Testing {
namespace {

using CudaDriverHandles = CudaDriverTest;

// Every handle is kept after its object is gone and then used again. The kernel is fetched before
// its module is unloaded, so it becomes stale without a destroy call of its own.
TEST_F(CudaDriverHandles, DestroyedAndForeignHandlesAreRefused)
{
    CUstream stream = nullptr;
    CUevent event = nullptr;
    CUarray array = nullptr;
    // A depth of 0 makes this a two-dimensional array of 4 by 4 texels, each with one float
    // channel.
    CUDA_ARRAY3D_DESCRIPTOR descriptor{4, 4, 0, CU_AD_FORMAT_FLOAT, 1, 0};
    ASSERT_EQ(mDriver.cuStreamCreate(&stream, 0), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuEventCreate(&event, 0), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuArray3DCreate(&array, &descriptor), CUDA_SUCCESS);
    CUfunction function = Kernel("ReverseBlock");
    EXPECT_EQ(mDriver.cuStreamDestroy(stream), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuEventDestroy(event), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuArrayDestroy(array), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuModuleUnload(mModule), CUDA_SUCCESS);
    // The handle is stale from here on, so the fixture must not keep it.
    mModule = nullptr;

    int local = 0;
    // This points at a variable on the stack, an address the driver never handed out as a handle.
    // It has to be told apart from a real stream without relying on what lies behind it.
    auto foreign = reinterpret_cast<CUstream>(&local);
    EXPECT_EQ(mDriver.cuStreamSynchronize(stream), CUDA_ERROR_INVALID_HANDLE);
    EXPECT_EQ(mDriver.cuStreamQuery(foreign), CUDA_ERROR_INVALID_HANDLE);
    EXPECT_EQ(mDriver.cuEventRecord(event, nullptr), CUDA_ERROR_INVALID_HANDLE);
    EXPECT_EQ(mDriver.cuEventQuery(reinterpret_cast<CUevent>(stream)), CUDA_ERROR_INVALID_HANDLE);
    EXPECT_EQ(mDriver.cuArrayDestroy(array), CUDA_ERROR_INVALID_HANDLE);
    EXPECT_EQ(mDriver.cuFuncSetBlockShape(function, 32, 1, 1), CUDA_ERROR_INVALID_HANDLE);
    // The context is still alive, so being a living object is not enough: the kind of the handle
    // has to match the call as well.
    EXPECT_EQ(mDriver.cuStreamDestroy(reinterpret_cast<CUstream>(mContext)), CUDA_ERROR_INVALID_HANDLE);
}

// The current context is a property of each thread. The main thread loses it by a pop and regains
// it by a push, while the second thread starts without one and has to set it.
TEST_F(CudaDriverHandles, CallsNeedTheirThreadsCurrentContext)
{
    CUdeviceptr memory = 0;
    CUcontext popped = nullptr;
    ASSERT_EQ(mDriver.cuCtxPopCurrent(&popped), CUDA_SUCCESS);
    EXPECT_EQ(popped, mContext);
    EXPECT_EQ(mDriver.cuMemAlloc(&memory, 64), CUDA_ERROR_INVALID_CONTEXT);
    EXPECT_EQ(mDriver.cuCtxSynchronize(), CUDA_ERROR_INVALID_CONTEXT);
    // The context goes back on the stack so that this thread has it again for the rest of the test
    // and for the fixture's cleanup.
    ASSERT_EQ(mDriver.cuCtxPushCurrent(mContext), CUDA_SUCCESS);

    std::thread other([&] {
        // Starting from a non-null value makes the null check below prove that the call really
        // wrote its result.
        CUcontext current = mContext;
        EXPECT_EQ(mDriver.cuCtxGetCurrent(&current), CUDA_SUCCESS);
        EXPECT_EQ(current, nullptr) << "a context is current only on the threads that made it so";
        EXPECT_EQ(mDriver.cuMemAlloc(&memory, 64), CUDA_ERROR_INVALID_CONTEXT);
        // The same context is now current on both threads at once, which is allowed.
        EXPECT_EQ(mDriver.cuCtxSetCurrent(mContext), CUDA_SUCCESS);
        EXPECT_EQ(mDriver.cuMemAlloc(&memory, 64), CUDA_SUCCESS);
        EXPECT_EQ(mDriver.cuMemFree(memory), CUDA_SUCCESS);
    });
    // The lambda uses locals of this test by reference, so the thread has to end before they go
    // out of scope.
    other.join();
}

using CudaDriverMemory = CudaDriverTest;

// Each copy direction is tried against ranges that fit, touch the end or leave the allocation.
// Fills, pitched copies and frees follow the same bounds.
TEST_F(CudaDriverMemory, CopiesStayInsideTheirAllocations)
{
    CUdeviceptr memory = 0, other = 0;
    ASSERT_EQ(mDriver.cuMemAlloc(&memory, 256), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuMemAlloc(&other, 256), CUDA_SUCCESS);
    // 512 bytes cover the longest case, so the host side is large enough throughout and a refusal
    // can come only from the device range.
    std::vector<unsigned char> host(512, 7);
    // The interior range ends exactly at the end, 100 + 156 = 256, while starting one byte in with
    // 256 bytes ends at 257. The last case must fail even if the second allocation happens to
    // follow directly, since a copy may not span two allocations.
    struct Case {
        char const* mWhat;
        CUdeviceptr mAddress;
        size_t mBytes;
        CUresult mExpected;
    } const cases[] = {{"whole allocation", memory, 256, CUDA_SUCCESS},
                       {"interior range", memory + 100, 156, CUDA_SUCCESS},
                       {"one byte past the end", memory + 1, 256, CUDA_ERROR_INVALID_VALUE},
                       {"before the allocation", memory - 16, 16, CUDA_ERROR_INVALID_VALUE},
                       {"into the next allocation", memory, 512, CUDA_ERROR_INVALID_VALUE}};
    for (Case const& c : cases) {
        EXPECT_EQ(mDriver.cuMemcpyHtoD(c.mAddress, host.data(), c.mBytes), c.mExpected) << c.mWhat;
        EXPECT_EQ(mDriver.cuMemcpyDtoH(host.data(), c.mAddress, c.mBytes), c.mExpected) << c.mWhat;
        // The target holds 256 bytes, so the length is capped to keep the target from causing the
        // refusal. The 512-byte case thereby becomes a valid copy of 256 bytes, which is why it
        // expects success here.
        EXPECT_EQ(mDriver.cuMemcpyDtoD(other, c.mAddress, std::min<size_t>(c.mBytes, 256)),
                  c.mBytes <= 256 ? c.mExpected : CUDA_SUCCESS)
            << c.mWhat;
    }
    CUDA_MEMCPY3D copy{};
    // Four rows at a pitch of 64 fill the 256 bytes exactly. Five rows need 320, which the host
    // buffer still holds, so the refusal below concerns the device side alone.
    copy.srcMemoryType = CU_MEMORYTYPE_HOST, copy.srcHost = host.data(), copy.srcPitch = 64, copy.srcHeight = 4;
    copy.dstMemoryType = CU_MEMORYTYPE_DEVICE, copy.dstDevice = memory, copy.dstPitch = 64, copy.dstHeight = 4;
    copy.WidthInBytes = 64, copy.Height = 4, copy.Depth = 1;
    EXPECT_EQ(mDriver.cuMemcpy3D(&copy), CUDA_SUCCESS);
    copy.Height = 5, copy.dstHeight = 5;
    EXPECT_EQ(mDriver.cuMemcpy3D(&copy), CUDA_ERROR_INVALID_VALUE) << "the fifth row leaves the allocation";

    // The count is in 32-bit words, not bytes: 64 words are the full 256 bytes, and 65 would need
    // 260.
    EXPECT_EQ(mDriver.cuMemsetD32(memory, 0x01020304u, 64), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuMemsetD32(memory, 0, 65), CUDA_ERROR_INVALID_VALUE);
    EXPECT_EQ(mDriver.cuMemcpyDtoH(host.data(), memory, 8), CUDA_SUCCESS);
    // The low byte of 0x01020304 is stored first, so byte 0 is 4 and byte 7, the high byte of the
    // second word, is 1. Zeros here would mean that the refused fill had still written something.
    EXPECT_EQ(host[0], 4);
    EXPECT_EQ(host[7], 1);

    EXPECT_EQ(mDriver.cuMemFree(memory), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuMemFree(memory), CUDA_ERROR_INVALID_VALUE);
    EXPECT_EQ(mDriver.cuMemcpyHtoD(memory, host.data(), 4), CUDA_ERROR_INVALID_VALUE) << "freed memory";
    EXPECT_EQ(mDriver.cuMemFree(other + 4), CUDA_ERROR_INVALID_VALUE) << "not the start of an allocation";
    EXPECT_EQ(mDriver.cuMemFree(other), CUDA_SUCCESS);
    // The device has 4 GiB in its default configuration, so this depends on other tests putting
    // that configuration back.
    EXPECT_EQ(mDriver.cuMemAlloc(&memory, size_t{5} << 30), CUDA_ERROR_OUT_OF_MEMORY) << "more than the device has";
    void* pinned = nullptr;
    EXPECT_EQ(mDriver.cuMemAllocHost(&pinned, size_t{1} << 62), CUDA_ERROR_OUT_OF_MEMORY)
        << "more than the machine could page-lock";
    EXPECT_EQ(pinned, nullptr);
}

// Sizes that no memory holds, also those whose rounding to the allocation alignment would wrap, are
// refused with out of memory by every allocation, and nothing of them is left alive.
TEST_F(CudaDriverMemory, SizesThatNoMemoryHoldsAreOutOfMemory)
{
    std::vector<unsigned char> host(64);
    // The first two sizes lie just below 2^64, where rounding up can wrap: to a multiple of 256,
    // for example, SIZE_MAX - 254 would become 0 and look like a tiny request. The third does not
    // wrap but is still beyond what a machine can hold.
    for (size_t const bytes : {SIZE_MAX, SIZE_MAX - 254, size_t{1} << 63}) {
        SCOPED_TRACE(bytes);
        CUdeviceptr memory = 0;
        void* pinned = nullptr;
        EXPECT_EQ(mDriver.cuMemAlloc(&memory, bytes), CUDA_ERROR_OUT_OF_MEMORY);
        EXPECT_EQ(memory, 0u);
        EXPECT_EQ(mDriver.cuMemAllocHost(&pinned, bytes), CUDA_ERROR_OUT_OF_MEMORY);
        EXPECT_EQ(pinned, nullptr);
        // The vector has only 64 bytes, so the refusal has to follow from the size given and not
        // from visiting the range.
        EXPECT_EQ(mDriver.cuMemHostRegister(host.data(), bytes, 0), CUDA_ERROR_OUT_OF_MEMORY);
    }
    // A texel of four floats takes 16 bytes. SIZE_MAX / 8 texels are thus about 2^65 bytes in one
    // row, 2^31 cubed is 2^93 texels, and 65536 * 65536 * 2 texels come to 128 GiB. Only the last
    // product fits in 64 bits, so the first two also test the size arithmetic itself.
    struct Case {
        char const* mWhat;
        size_t mWidth, mHeight, mDepth;
    } const arrays[] = {{"a row past 64 bits", SIZE_MAX / 8, 0, 0},
                        {"texels past 64 bits", size_t{1} << 31, size_t{1} << 31, size_t{1} << 31},
                        {"more than the device has", 65536, 65536, 2}};
    for (Case const& c : arrays) {
        CUDA_ARRAY3D_DESCRIPTOR const descriptor{c.mWidth, c.mHeight, c.mDepth, CU_AD_FORMAT_FLOAT, 4, 0};
        CUarray array = nullptr;
        EXPECT_EQ(mDriver.cuArray3DCreate(&array, &descriptor), CUDA_ERROR_OUT_OF_MEMORY) << c.mWhat;
        EXPECT_EQ(array, nullptr) << c.mWhat;
    }
}

// A stream or a context whose worker thread the system cannot start is not made: out of memory, and
// nothing of it is left alive.
TEST_F(CudaDriverMemory, AStreamOrContextWithoutItsThreadIsOutOfMemory)
{
    // The whole list is compared at the end, so an object left behind by either refused call would
    // show up.
    std::vector<std::string> const before = mDriver.LiveObjects();
    // "thread" names the starting of a worker thread, not an entry point of the driver. With 1 the
    // very next start fails, and because each order works once, it is given again before the
    // context.
    mDriver.FailCall("thread", 1);
    CUstream stream = nullptr;
    EXPECT_EQ(mDriver.cuStreamCreate(&stream, 0), CUDA_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(stream, nullptr);
    mDriver.FailCall("thread", 1);
    CUcontext context = nullptr;
    EXPECT_EQ(mDriver.cuCtxCreate(&context, 0, 0), CUDA_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(context, nullptr);
    CUcontext current = nullptr;
    // Creating a context normally makes it current, so a failed creation must leave the previous
    // one in place.
    EXPECT_EQ(mDriver.cuCtxGetCurrent(&current), CUDA_SUCCESS);
    EXPECT_EQ(current, mContext) << "a context that was not made became current";
    EXPECT_EQ(mDriver.LiveObjects(), before);
    ASSERT_EQ(mDriver.cuStreamCreate(&stream, 0), CUDA_SUCCESS) << "the next thread starts";
    EXPECT_EQ(mDriver.cuStreamDestroy(stream), CUDA_SUCCESS);
}

// The same memory is looked up before, during and after its registration. An ordinary host address
// is not usable as a device address by itself.
TEST_F(CudaDriverMemory, OnlyPageLockedOrRegisteredHostMemoryHasADeviceAddress)
{
    std::vector<float> host(64, 1.0f);
    CUdeviceptr address = 0;
    EXPECT_EQ(mDriver.cuMemHostGetDevicePointer(&address, host.data(), 0), CUDA_ERROR_INVALID_VALUE);
    ASSERT_EQ(mDriver.cuMemHostRegister(host.data(), 256, 0), CUDA_SUCCESS);
    // The offset counts floats, so this range is bytes 32 to 47 of the 256 already registered.
    // Overlapping a registration is enough to be refused, even with a different start and length.
    EXPECT_EQ(mDriver.cuMemHostRegister(host.data() + 8, 16, 0), CUDA_ERROR_HOST_MEMORY_ALREADY_REGISTERED);
    EXPECT_EQ(mDriver.cuMemHostGetDevicePointer(&address, host.data() + 4, 0), CUDA_SUCCESS);
    // The device sees registered memory at its host address, so an offset of four floats carries
    // over unchanged.
    EXPECT_EQ(address, reinterpret_cast<uintptr_t>(host.data() + 4));
    float back[4] = {};
    // The address also works as the device side of an ordinary copy.
    EXPECT_EQ(mDriver.cuMemcpyDtoH(back, address, sizeof back), CUDA_SUCCESS);
    EXPECT_EQ(back[3], 1.0f);
    // Registration has to end before the vector frees its memory. The second attempt has an error
    // code of its own, which differs from the one for a failed address lookup.
    EXPECT_EQ(mDriver.cuMemHostUnregister(host.data()), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuMemHostUnregister(host.data()), CUDA_ERROR_HOST_MEMORY_NOT_REGISTERED);
    EXPECT_EQ(mDriver.cuMemHostGetDevicePointer(&address, host.data(), 0), CUDA_ERROR_INVALID_VALUE);

    void* pinned = nullptr;
    ASSERT_EQ(mDriver.cuMemAllocHost(&pinned, 128), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuMemHostGetDevicePointer(&address, pinned, 0), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuMemFreeHost(pinned), CUDA_SUCCESS);
}

TEST_F(CudaDriverMemory, AnAddressInsideAnAllocationGivesItsRangeAndNoOtherAddressDoes)
{
    CUdeviceptr memory = 0;
    ASSERT_EQ(mDriver.cuMemAlloc(&memory, 300), CUDA_SUCCESS);
    CUdeviceptr base = 0;
    size_t bytes = 0;
    // The first, second and last byte of the 300 have to give the same answer, with the size as it
    // was requested and not as it may have been rounded.
    for (CUdeviceptr const inside : {memory, memory + 1, memory + 299}) {
        EXPECT_EQ(mDriver.cuMemGetAddressRange(&base, &bytes, inside), CUDA_SUCCESS);
        EXPECT_EQ(base, memory);
        EXPECT_EQ(bytes, 300u);
    }
    std::vector<float> host(16);
    void* pinned = nullptr;
    ASSERT_EQ(mDriver.cuMemAllocHost(&pinned, 64), CUDA_SUCCESS);
    // The byte just past the end is already outside. Page-locked memory is refused too: it has a
    // device address but is not an allocation of device memory.
    for (CUdeviceptr const outside :
         {memory + 300, CUdeviceptr{0xdead0000}, CUdeviceptr(uintptr_t(host.data())), CUdeviceptr(uintptr_t(pinned))})
        EXPECT_EQ(mDriver.cuMemGetAddressRange(&base, &bytes, outside), CUDA_ERROR_NOT_FOUND);
    EXPECT_EQ(mDriver.cuMemFreeHost(pinned), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuMemFree(memory), CUDA_SUCCESS);
    // A freed range is forgotten, so its old start address is no longer found.
    EXPECT_EQ(mDriver.cuMemGetAddressRange(&base, &bytes, memory), CUDA_ERROR_NOT_FOUND);
}

// Allocations are made under two contexts, and each address is asked for its maker while mContext
// is current. The answer must therefore come from the allocation and not from the calling thread.
TEST_F(CudaDriverMemory, AnAllocationNamesTheContextThatMadeIt)
{
    CUcontext second = nullptr;
    ASSERT_EQ(mDriver.cuCtxCreate(&second, 0, 0), CUDA_SUCCESS); // current from here on
    CUdeviceptr memory[2] = {};
    ASSERT_EQ(mDriver.cuMemAlloc(&memory[1], 64), CUDA_SUCCESS);
    CUcontext popped = nullptr;
    // Popping the second context uncovers mContext below it, so the next two allocations belong to
    // that one.
    ASSERT_EQ(mDriver.cuCtxPopCurrent(&popped), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuMemAlloc(&memory[0], 64), CUDA_SUCCESS);
    void* pinned = nullptr;
    ASSERT_EQ(mDriver.cuMemAllocHost(&pinned, 64), CUDA_SUCCESS);
    // Of 64 bytes, offset 63 is the last inside and 64 the first outside. Page-locked memory has
    // an owner here, although cuMemGetAddressRange does not know it.
    struct Case {
        CUdeviceptr mAddress;
        CUresult mResult;
        CUcontext mContext;
    } const cases[] = {
        {memory[0] + 63, CUDA_SUCCESS, mContext},
        {memory[1], CUDA_SUCCESS, second},
        {CUdeviceptr(uintptr_t(pinned)), CUDA_SUCCESS, mContext},
        {memory[1] + 64, CUDA_ERROR_INVALID_VALUE, nullptr},
        {CUdeviceptr{0xdead0000}, CUDA_ERROR_INVALID_VALUE, nullptr},
    };
    for (Case const& c : cases) {
        // It starts as null in each round, so the refused addresses also prove that a failed query
        // writes nothing.
        CUcontext context = nullptr;
        EXPECT_EQ(mDriver.cuPointerGetAttribute(&context, CU_POINTER_ATTRIBUTE_CONTEXT, c.mAddress), c.mResult);
        EXPECT_EQ(context, c.mContext);
    }
    // Only the context attribute is asked for successfully here; this other one has to be refused
    // as unsupported, even for a valid address.
    EXPECT_EQ(mDriver.cuPointerGetAttribute(&popped, CUpointer_attribute(2), memory[0]), CUDA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(mDriver.cuMemFreeHost(pinned), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuMemFree(memory[0]), CUDA_SUCCESS);
    // The allocation in memory[1] is not freed by hand, as it belongs to this context and goes
    // with it.
    EXPECT_EQ(mDriver.cuCtxDestroy(second), CUDA_SUCCESS);
}

using CudaDriverControl = CudaDriverTest;

// Each entry is called three times with the second call ordered to fail, which shows that the
// count starts at the order and that the failure is used up once it has happened.
TEST_F(CudaDriverControl, TheNthCallOfAnEntryFailsWithAFittingCode)
{
    struct Case {
        char const* mEntry;
        CUresult mExpected;
    } const cases[] = {{"cuMemAlloc", CUDA_ERROR_OUT_OF_MEMORY},
                       {"cuStreamCreate_v2", CUDA_ERROR_OUT_OF_MEMORY},
                       {"cuEventCreate", CUDA_ERROR_OUT_OF_MEMORY}};
    for (Case const& c : cases) {
        // An entry may be named with or without its version suffix. It is stripped here only to
        // choose the matching branch below, while FailCall gets the name as written.
        std::string entry = boost::erase_last_copy(std::string(c.mEntry), "_v2");
        mDriver.FailCall(c.mEntry, 2);
        CUresult results[3];
        // Exactly one branch fits each case and stores the result inside its condition. What was
        // created is released at once, so the rounds leave nothing alive.
        for (CUresult& result : results) {
            CUdeviceptr memory = 0;
            CUstream stream = nullptr;
            CUevent event = nullptr;
            if (entry == "cuMemAlloc" && (result = mDriver.cuMemAlloc(&memory, 16)) == CUDA_SUCCESS)
                mDriver.cuMemFree(memory);
            if (entry == "cuStreamCreate" && (result = mDriver.cuStreamCreate(&stream, 0)) == CUDA_SUCCESS)
                mDriver.cuStreamDestroy(stream);
            if (entry == "cuEventCreate" && (result = mDriver.cuEventCreate(&event, 0)) == CUDA_SUCCESS)
                mDriver.cuEventDestroy(event);
        }
        EXPECT_EQ(results[0], CUDA_SUCCESS) << c.mEntry;
        EXPECT_EQ(results[1], c.mExpected) << c.mEntry;
        EXPECT_EQ(results[2], CUDA_SUCCESS) << c.mEntry << ": only the n-th call fails";
    }
    mDriver.FailCall("cuCtxSynchronize", 1);
    // A count of 0 withdraws the order given just before.
    mDriver.FailCall("cuCtxSynchronize", 0);
    EXPECT_EQ(mDriver.cuCtxSynchronize(), CUDA_SUCCESS) << "a cleared failure does not happen";
    mDriver.FailCall("cuCtxSynchronize", 1);
    // Where running out of memory would not fit the call, the injected failure is an unknown
    // error.
    EXPECT_EQ(mDriver.cuCtxSynchronize(), CUDA_ERROR_UNKNOWN);
}

TEST_F(CudaDriverControl, LiveObjectsAreReportedUntilReleased)
{
    CUstream stream = nullptr;
    CUdeviceptr memory = 0;
    void* pinned = nullptr;
    ASSERT_EQ(mDriver.cuStreamCreate(&stream, 0), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuMemAlloc(&memory, 96), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuMemAllocHost(&pinned, 32), CUDA_SUCCESS);
    // Joining the entries into one text keeps the searches independent of the order in which
    // objects are listed.
    std::string report = boost::join(mDriver.LiveObjects(), "\n");
    EXPECT_NE(report.find("context on device 0"), std::string::npos) << report;
    EXPECT_NE(report.find("stream"), std::string::npos) << report;
    EXPECT_NE(report.find("device memory of 96 bytes"), std::string::npos) << report;
    EXPECT_NE(report.find("page-locked host memory of 32 bytes"), std::string::npos) << report;
    // With no buffer the call serves as a counter. The four are the context, the stream and the
    // two memory blocks, so the test must not load a module or create anything else.
    EXPECT_EQ(mDriver.ReportLiveObjects(nullptr, 0), 4u);

    EXPECT_EQ(mDriver.cuStreamDestroy(stream), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuMemFree(memory), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuMemFreeHost(pinned), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.ReportLiveObjects(nullptr, 0), 1u) << "only the context is left";
}

} // namespace
} // namespace KR::Testing
