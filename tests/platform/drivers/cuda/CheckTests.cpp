// Planted faults that a GPU would punish, reported by the software CUDA driver in every run: accesses of
// the kernel dialect's memory helpers outside their buffer's allocation, kernel arguments that are no
// memory of the launching context, and objects of another context.
#include "CudaDriver.h"

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>

namespace KR::Testing {
namespace {

// An address or a handle as the driver reports it.
std::string Hex(CUdeviceptr inAddress)
{
    std::ostringstream text;
    // Lowercase digits without padding, so 255 becomes 0xff. The tests compare whole messages with
    // this text, so it must match the driver's own form exactly.
    text << "0x" << std::hex << inAddress;
    return text.str();
}

// Goes through the integer overload because the text a stream gives for a pointer is
// implementation-defined.
std::string Hex(void const* inHandle) { return Hex(CUdeviceptr(reinterpret_cast<uintptr_t>(inHandle))); }

std::string LastFault(CudaDriver const& inDriver)
{
    // Zero-filled, so the result is an empty string if the driver writes nothing.
    char text[1024] = {};
    inDriver.LastFault(text, sizeof text);
    return text;
}

// With the dialect module loaded beside the hand-written one.
class CudaDriverChecks : public CudaDriverTest {
protected:
    void SetUp() override
    {
        // The base class creates the context first; the dialect module is then loaded into it.
        CudaDriverTest::SetUp();
        std::ifstream file(KORRIN_CUDA_DIALECT_PTX);
        std::stringstream text;
        text << file.rdbuf();
        // PTX is passed as null-terminated text. The temporary string lives until the end of this
        // statement, which covers the call.
        ASSERT_EQ(mDriver.cuModuleLoadData(&mDialect, text.str().c_str()), CUDA_SUCCESS);
    }

    void TearDown() override
    {
        // The module has to go first: the base class destroys the context it was loaded into and
        // then expects no live driver objects.
        EXPECT_EQ(mDriver.cuModuleUnload(mDialect), CUDA_SUCCESS);
        CudaDriverTest::TearDown();
    }

    // Looks only in the dialect module, whereas Kernel() looks in the hand-written one. A failed
    // lookup is recorded as a test failure and returns null; a fatal assertion cannot be used in a
    // function that returns a value.
    CUfunction DialectKernel(char const* inName)
    {
        CUfunction function = nullptr;
        EXPECT_EQ(mDriver.cuModuleGetFunction(&function, mDialect, inName), CUDA_SUCCESS);
        return function;
    }

    // Runs the launch on a stream of its own, which a fault leaves failed; the result of its synchronisation.
    template <class Arguments>
    CUresult Run(CUfunction inKernel, unsigned inBlocks, unsigned inBlockSize, Arguments inArguments)
    {
        // Blocks and threads extend along x only, so the launch has inBlocks * inBlockSize
        // threads. The array holds pointers to the caller's variables, which must stay alive
        // during the call.
        CUstream stream = nullptr;
        EXPECT_EQ(mDriver.cuStreamCreate(&stream, 0), CUDA_SUCCESS);
        // Errors arrive at two points: a bad argument is refused by the launch itself, while an
        // access fault inside the kernel shows up when the stream is synchronised. The first error
        // is the one returned, and a refused launch is not synchronised.
        CUresult result =
            mDriver.cuLaunchKernel(inKernel, inBlocks, 1, 1, inBlockSize, 1, 1, 0, stream, inArguments.data(), nullptr);
        if (result == CUDA_SUCCESS)
            result = mDriver.cuStreamSynchronize(stream);
        // Destroyed after a fault too, so the next run gets a new stream and no stream is left for
        // the check in TearDown.
        EXPECT_EQ(mDriver.cuStreamDestroy(stream), CUDA_SUCCESS);
        return result;
    }

    // Loaded by SetUp for each test and unloaded by TearDown; tests reach it through
    // DialectKernel.
    CUmodule mDialect = nullptr;
};

// Runs one thread per access, at the first element, the last whole one, the one after it and
// element -1. The first two must succeed. For the others the error code is checked first, then the
// fault text is taken apart to find the offset it reports.
TEST_F(CudaDriverChecks, EveryMemoryHelperStaysInsideTheBytesItsAllocationAskedFor)
{
    constexpr int kBytes = 100; // the driver rounds the allocation up to 512
    // The byte and 16-bit helpers access their elements unit by unit, and the fault names the first unit
    // that leaves the allocation.
    struct Helper {
        // Used only in failure messages. The kernel picks the helper by the row's position in this
        // table, so the order of the rows matters.
        char const* mName;
        // The distance in bytes between two neighbouring indices.
        int mElementBytes;
        // The size of one single access, which is the size the fault reports. A four-byte element
        // read byte by byte has 4 here for the element and 1 for the unit.
        int mUnitBytes;
        bool mWrite;
    } const helpers[] = {{"ReadFloat4", 16, 16, false},
                         {"WriteFloat4", 16, 16, true},
                         {"ReadFloat4 of halves", 8, 8, false},
                         {"WriteFloat4 of halves", 8, 8, true},
                         {"ReadFloat2", 8, 8, false},
                         {"WriteFloat2", 8, 8, true},
                         {"ReadFloat2 of halves", 4, 4, false},
                         {"WriteFloat2 of halves", 4, 4, true},
                         {"ReadFloat", 4, 4, false},
                         {"WriteFloat", 4, 4, true},
                         {"ReadFloat of a half", 2, 2, false},
                         {"WriteFloat of a half", 2, 2, true},
                         {"ReadUCharIndex", 1, 1, false},
                         {"WriteUCharIndex", 1, 1, true},
                         {"ReadUChar2Index", 2, 1, false},
                         {"WriteUChar2Index", 2, 1, true},
                         {"ReadUChar4Index", 4, 1, false},
                         {"WriteUChar4Index", 4, 1, true},
                         {"ReadUShortIndex", 2, 2, false},
                         {"WriteUShortIndex", 2, 2, true},
                         {"ReadUShort4Index", 8, 2, false},
                         {"WriteUShort4Index", 8, 2, true}};
    CUfunction kernel = DialectKernel("AccessAt");
    CUdeviceptr data = 0;
    ASSERT_EQ(mDriver.cuMemAlloc(&data, kBytes), CUDA_SUCCESS);
    for (int helper = 0; helper < int(std::size(helpers)); ++helper) {
        Helper const& h = helpers[helper];
        // Rounded down to whole elements. For 16 bytes that is 100 / 16 = 6, so element 6 starts
        // inside the allocation at byte 96 but ends at 112. For 4 bytes it is 25, and element 25
        // starts exactly at the end.
        int const elements = kBytes / h.mElementBytes;
        for (int index : {0, elements - 1, elements, -1}) {
            bool const inside = index >= 0 && index < elements;
            // The launch takes the addresses of its arguments, so both values need variables that
            // outlive the call to Run.
            int which = helper, at = index;
            EXPECT_EQ(Run(kernel, 1, 1, std::array<void*, 3>{&data, &which, &at}),
                      inside ? CUDA_SUCCESS : CUDA_ERROR_ILLEGAL_ADDRESS)
                << h.mName << " at element " << index << " of " << elements;
            if (inside)
                continue;
            std::string const fault = LastFault(mDriver);
            std::string const access = std::string(h.mWrite ? "invalid write of " : "invalid read of ") +
                                       std::to_string(h.mUnitBytes) + (h.mUnitBytes == 1 ? " byte" : " bytes") +
                                       " in kernel AccessAt block (0,0,0) thread (0,0,0): argument 0 (ioData) "
                                       "at byte offset ";
            // A result of 0 means that the fault begins with the expected text. This is fatal on
            // failure because the next steps cut the text at that length.
            ASSERT_EQ(fault.find(access), 0u) << h.mName << ": " << fault;
            std::string const tail = fault.substr(access.size());
            // The tail starts with the offset, possibly negative, and stoi stops at the space
            // after it.
            int const offset = std::stoi(tail);
            // The offset must lie within the element accessed, and the unit there must leave the
            // allocation. For WriteUShort4Index at element 12, which covers bytes 96 to 103, the
            // units at 96 and 98 still fit and the one at 100 does not, as 100 + 2 > 100. At index
            // -1 the offset has to be negative.
            EXPECT_TRUE(offset >= index * h.mElementBytes && offset < (index + 1) * h.mElementBytes &&
                        (offset < 0 || offset + h.mUnitBytes > kBytes))
                << h.mName << ": " << fault;
            // The fault must give the size asked for, not the rounded one.
            EXPECT_NE(tail.find(" is outside its allocation of 100 bytes"), std::string::npos)
                << h.mName << ": " << fault;
        }
    }
    EXPECT_EQ(mDriver.cuMemFree(data), CUDA_SUCCESS);
}

TEST_F(CudaDriverChecks, AKernelWritingOneElementPastItsBufferFailsInEveryRunAndWritesNothingThere)
{
    constexpr int kFloats = 100;
    CUfunction kernel = DialectKernel("FillFloats");
    CUdeviceptr data = 0;
    ASSERT_EQ(mDriver.cuMemAlloc(&data, kFloats * sizeof(float)), CUDA_SUCCESS);
    // The software driver's device addresses can be dereferenced by the host, so the test can look
    // at the bytes behind the buffer directly, without a copy call that would itself go past the
    // end.
    auto* const past = reinterpret_cast<float*>(uintptr_t(data)) + kFloats; // inside the rounded allocation
    float const before = *past;
    for (int run = 0; run < 3; ++run) {
        // One element too many. Of the 2 * 64 = 128 threads, the one for element 100 is thread 36
        // of block 1, since 64 + 36 = 100, and its byte offset is 100 * 4 = 400. These are the
        // numbers in the fault expected below.
        int count = kFloats + 1;
        float value = 5.0f;
        EXPECT_EQ(Run(kernel, 2, 64, std::array<void*, 3>{&data, &count, &value}), CUDA_ERROR_ILLEGAL_ADDRESS);
        std::string const fault = LastFault(mDriver);
        EXPECT_NE(fault.find("invalid write of 4 bytes in kernel FillFloats block (1,0,0) thread (36,0,0): argument 0 "
                             "(outData) at byte offset 400 is outside its allocation of 400 bytes"),
                  std::string::npos)
            << fault;
        // Compares bytes, not floats: the memory was never initialised and may hold a NaN, which
        // is unequal to itself.
        EXPECT_EQ(std::memcmp(past, &before, sizeof before), 0) << "the bad write was made";
    }
    int count = kFloats;
    float value = 5.0f;
    // The same launch with the right count succeeds after three faults, so a fault does not spoil
    // the context or the buffer. It also shows that the 28 threads beyond the count write nothing.
    EXPECT_EQ(Run(kernel, 2, 64, std::array<void*, 3>{&data, &count, &value}), CUDA_SUCCESS);
    std::vector<float> result(kFloats);
    ASSERT_EQ(mDriver.cuMemcpyDtoH(result.data(), data, kFloats * sizeof(float)), CUDA_SUCCESS);
    EXPECT_EQ(result, std::vector<float>(kFloats, 5.0f));
    EXPECT_EQ(mDriver.cuMemFree(data), CUDA_SUCCESS);
}

// Launches one kernel with pointers of different origins and a count of 0, so the outcome depends
// on the check of the argument and not on an access made by the kernel.
TEST_F(CudaDriverChecks, KernelArgumentsAreNullOrMemoryTheLaunchingContextAddresses)
{
    // Also loads the test module and sets mModule, which the lookup of gTable below depends on.
    CUfunction kernel = Kernel("ScaleByGlobal"); // it touches nothing for a count of 0
    CUcontext other = nullptr;
    CUdeviceptr device = 0, foreign = 0, freed = 0, global = 0;
    void* pinned = nullptr;
    // 64 floats are 256 bytes, the size of the other buffers. Only the second vector gets
    // registered; the first stays ordinary host memory.
    std::vector<float> pageable(64), registered(64);
    ASSERT_EQ(mDriver.cuMemAlloc(&device, 256), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuMemAlloc(&freed, 256), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuMemAllocHost(&pinned, 256), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuMemHostRegister(registered.data(), 256, 0), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuModuleGetGlobal(&global, nullptr, mModule, "gTable"), CUDA_SUCCESS);
    // Creating a context makes it current, so the next allocation belongs to it. The pop
    // afterwards makes the fixture's context current again for the launches.
    ASSERT_EQ(mDriver.cuCtxCreate(&other, 0, 0), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuMemAlloc(&foreign, 256), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuCtxPopCurrent(nullptr), CUDA_SUCCESS);
    // Freed after the other allocations, which could otherwise be given its address again.
    ASSERT_EQ(mDriver.cuMemFree(freed), CUDA_SUCCESS);
    // mFault is a part of the expected message, or null where the launch is accepted and there is
    // no fault to read.
    struct Case {
        char const* mWhat;
        CUdeviceptr mArgument;
        CUresult mExpected;
        char const* mFault;
    } const cases[] = {
        {"device memory", device, CUDA_SUCCESS, nullptr},
        {"inside device memory", device + 16, CUDA_SUCCESS, nullptr},
        {"null", 0, CUDA_SUCCESS, nullptr},
        {"page-locked host memory", CUdeviceptr(uintptr_t(pinned)), CUDA_SUCCESS, nullptr},
        {"registered host memory", CUdeviceptr(uintptr_t(registered.data())), CUDA_SUCCESS, nullptr},
        {"a module variable", global, CUDA_SUCCESS, nullptr},
        {"pageable host memory", CUdeviceptr(uintptr_t(pageable.data())), CUDA_ERROR_INVALID_VALUE,
         "is no memory that the device may address (pageable host memory?)"},
        {"freed device memory", freed, CUDA_ERROR_INVALID_VALUE, "is no memory that the device may address"},
        {"another context's device memory", foreign, CUDA_ERROR_INVALID_VALUE, "is device memory of another context"}};
    for (Case const& c : cases) {
        // A copy, because the case is const and the argument array needs a pointer to non-const.
        CUdeviceptr argument = c.mArgument;
        unsigned count = 0;
        EXPECT_EQ(Run(kernel, 1, 1, std::array<void*, 2>{&argument, &count}), c.mExpected) << c.mWhat;
        if (c.mFault != nullptr) {
            std::string const fault = LastFault(mDriver);
            // Only the text up to the 0x is compared here, since the address changes from run to
            // run.
            EXPECT_EQ(fault.find("launch of kernel ScaleByGlobal: argument 0 (mData) 0x"), 0u)
                << c.mWhat << ": " << fault;
            EXPECT_NE(fault.find(c.mFault), std::string::npos) << c.mWhat << ": " << fault;
        }
    }
    CUdeviceptr pageableAddress = CUdeviceptr(uintptr_t(pageable.data()));
    unsigned count = 0;
    // The older interface lays the arguments out by hand: the 8-byte pointer at offset 0 and the
    // 4-byte count at offset 8, 12 bytes in all. The refusal is expected from the launch, not from
    // setting the parameter.
    ASSERT_EQ(mDriver.cuParamSetv(kernel, 0, &pageableAddress, 8), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuParamSetv(kernel, 8, &count, 4), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuParamSetSize(kernel, 12), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuLaunchGridAsync(kernel, 1, 1, nullptr), CUDA_ERROR_INVALID_VALUE) << "the deprecated launch";

    // Must happen before the vector goes out of scope and its memory is released.
    EXPECT_EQ(mDriver.cuMemHostUnregister(registered.data()), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuMemFreeHost(pinned), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuMemFree(device), CUDA_SUCCESS);
    // Takes the foreign allocation with it, which is why that one is not freed separately.
    EXPECT_EQ(mDriver.cuCtxDestroy(other), CUDA_SUCCESS);
}

// Builds a stream, an event and memory in each of two contexts, then works from the second and
// later from the first. Each refused call must name the object, its owner and the context
// expected. Refused objects must survive, as later steps still use them.
TEST_F(CudaDriverChecks, LaunchesFreesAndUnloadsRefuseObjectsOfAnotherContext)
{
    CUfunction kernel = Kernel("ScaleByGlobal");
    CUstream stream = nullptr, otherStream = nullptr;
    CUevent event = nullptr, otherEvent = nullptr;
    CUdeviceptr memory = 0, otherMemory = 0;
    CUcontext other = nullptr;
    ASSERT_EQ(mDriver.cuStreamCreate(&stream, 0), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuEventCreate(&event, 0), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuMemAlloc(&memory, 256), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuCtxCreate(&other, 0, 0), CUDA_SUCCESS); // current from here on
    ASSERT_EQ(mDriver.cuStreamCreate(&otherStream, 0), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuEventCreate(&otherEvent, 0), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuMemAlloc(&otherMemory, 256), CUDA_SUCCESS);

    unsigned count = 0;
    // The memory belongs to the context that is current, so the kernel is the wrong part of this
    // launch.
    void* arguments[] = {&otherMemory, &count};
    // Each refusal says which object belongs to which context, and to which it should: "<call>: <object>
    // belongs to context <owner>, not to <the context it should be of> <context>".
    auto const refused = [&](std::string const& inCall, std::string const& inObject, CUcontext inOwner,
                             std::string const& inExpected, CUcontext inContext) {
        return inCall + ": " + inObject + " belongs to context " + Hex(inOwner) + ", not to " + inExpected + " " +
               Hex(inContext);
    };
    // Covers a stream of the kernel's own context, one of the current context and the default
    // stream. The message names the kernel in all three cases, so its check takes precedence over
    // that of the stream.
    for (CUstream s : {stream, otherStream, CUstream{}}) {
        EXPECT_EQ(mDriver.cuLaunchKernel(kernel, 1, 1, 1, 1, 1, 1, 0, s, arguments, nullptr), CUDA_ERROR_INVALID_HANDLE)
            << "a kernel of the first context, on stream " << s;
        EXPECT_EQ(LastFault(mDriver),
                  refused("launch of kernel ScaleByGlobal", "the kernel", mContext, "the current context", other));
    }
    CUfunction function = nullptr;
    EXPECT_EQ(mDriver.cuModuleGetFunction(&function, mModule, "ScaleByGlobal"), CUDA_ERROR_INVALID_HANDLE);
    std::string const module = "module DriverTestKernels " + Hex(mModule);
    EXPECT_EQ(LastFault(mDriver), refused("cuModuleGetFunction", module, mContext, "the current context", other));
    // The refusal must leave the module loaded: its kernel is launched again below, and TearDown
    // unloads it.
    EXPECT_EQ(mDriver.cuModuleUnload(mModule), CUDA_ERROR_INVALID_HANDLE);
    EXPECT_EQ(LastFault(mDriver), refused("cuModuleUnload", module, mContext, "the current context", other));
    // Memory is named by an address and not by a handle, hence the different error code.
    EXPECT_EQ(mDriver.cuMemFree(memory), CUDA_ERROR_INVALID_VALUE);
    EXPECT_EQ(LastFault(mDriver),
              refused("cuMemFree", "device memory " + Hex(memory), mContext, "the current context", other));
    // Gives otherEvent a recorded state for the waits and the elapsed-time call further down.
    ASSERT_EQ(mDriver.cuEventRecord(otherEvent, otherStream), CUDA_SUCCESS);
    // Here the event is measured against the context of the stream, as its message says, and not
    // against the current one.
    ASSERT_EQ(mDriver.cuEventRecord(event, otherStream), CUDA_ERROR_INVALID_HANDLE);
    EXPECT_EQ(LastFault(mDriver),
              refused("cuEventRecord", "event " + Hex(event), mContext, "the stream's context", other));

    // What the device allows across contexts: copies on any stream between any memory, and waiting on events.
    std::vector<float> host(64, 3.0f);
    EXPECT_EQ(mDriver.cuMemcpyHtoDAsync(memory, host.data(), 256, stream), CUDA_SUCCESS);
    // The asynchronous upload has to finish before the next copy reads the same memory.
    EXPECT_EQ(mDriver.cuStreamSynchronize(stream), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuMemcpyDtoD(otherMemory, memory, 256), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuStreamWaitEvent(otherStream, otherEvent, 0), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuEventSynchronize(otherEvent), CUDA_SUCCESS);

    ASSERT_EQ(mDriver.cuCtxPopCurrent(nullptr), CUDA_SUCCESS); // the first context again
    // Both events are recorded by now, so the refusal below comes from their contexts and not from
    // an event that was never recorded.
    ASSERT_EQ(mDriver.cuEventRecord(event, stream), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuEventSynchronize(event), CUDA_SUCCESS);
    float ms = 0.0f;
    EXPECT_EQ(mDriver.cuEventElapsedTime(&ms, event, otherEvent), CUDA_ERROR_INVALID_HANDLE) << "no common clock";
    EXPECT_EQ(LastFault(mDriver), refused("cuEventElapsedTime", "the end event " + Hex(otherEvent), other,
                                          "the start event's context", mContext));
    EXPECT_EQ(mDriver.cuEventElapsedTime(&ms, event, event), CUDA_SUCCESS);
    void* own[] = {&memory, &count};
    // The reverse of the first launches: kernel and memory now match the current context, and only
    // the stream is foreign.
    EXPECT_EQ(mDriver.cuLaunchKernel(kernel, 1, 1, 1, 1, 1, 1, 0, otherStream, own, nullptr),
              CUDA_ERROR_INVALID_HANDLE);
    EXPECT_EQ(LastFault(mDriver), refused("launch of kernel ScaleByGlobal", "stream " + Hex(otherStream), other,
                                          "the current context", mContext));
    EXPECT_EQ(mDriver.cuLaunchKernel(kernel, 1, 1, 1, 1, 1, 1, 0, stream, own, nullptr), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuMemFree(otherMemory), CUDA_ERROR_INVALID_VALUE);
    std::vector<float> back(64);
    // Reads the memory after the refused free. It still holds the 3.0 values that came through the
    // first context's buffer, so nothing was released.
    EXPECT_EQ(mDriver.cuMemcpyDtoH(back.data(), otherMemory, 256), CUDA_SUCCESS);
    EXPECT_EQ(back, host);

    // Objects of the first context are freed one by one, because TearDown checks for leftovers.
    EXPECT_EQ(mDriver.cuMemFree(memory), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuEventDestroy(event), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuStreamDestroy(stream), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuCtxDestroy(other), CUDA_SUCCESS); // with its stream, event and memory
}

} // namespace
} // namespace KR::Testing
