// Kernels of the hand-written test module on the software CUDA driver: results, parameter checks,
// barriers, textures, streams, events and callbacks.
#include "CudaDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <future>
#include <numeric>
#include <sstream>
#include <thread>
#include <utility>

namespace KR::Testing {
namespace {

// Work items per block, used for the block shape, the size of the buffers and the expected
// results. The test kernels' arguments and checks below are laid out in multiples of it.
constexpr unsigned kBlock = 256;

// Adds a stream and a device buffer of four blocks of floats to the basic fixture. The host input
// counts up from 0, so each value tells its own index. The device buffer starts without content: a
// test uploads the input itself if its kernel reads it.
class CudaDriverExecution : public CudaDriverTest {
protected:
    void SetUp() override
    {
        // The base comes first because the stream and the allocation need its context to be
        // current.
        CudaDriverTest::SetUp();
        ASSERT_EQ(mDriver.cuStreamCreate(&mStream, 0), CUDA_SUCCESS);
        mInput.resize(4 * kBlock);
        std::iota(mInput.begin(), mInput.end(), 0.0f);
        ASSERT_EQ(mDriver.cuMemAlloc(&mData, mInput.size() * sizeof(float)), CUDA_SUCCESS);
    }

    void TearDown() override
    {
        // Both objects are released while the context still exists, so the base is torn down last.
        EXPECT_EQ(mDriver.cuMemFree(mData), CUDA_SUCCESS);
        EXPECT_EQ(mDriver.cuStreamDestroy(mStream), CUDA_SUCCESS);
        CudaDriverTest::TearDown();
    }

    // Sets the arguments as the library's compute command does: each at its alignment, then the size.
    CUresult SetArguments(CUfunction inKernel, unsigned inCount, unsigned inSize = 12)
    {
        // The 8-byte address lies at offset 0 and the 4-byte count at offset 8, which makes the
        // default size 12. A test can pass another inSize to declare a block that does not match.
        CUdeviceptr data = mData;
        CUresult result = mDriver.cuParamSetv(inKernel, 0, &data, 8);
        // The first failure is handed back and the steps after it are skipped, so the caller sees
        // the original code.
        if (result == CUDA_SUCCESS)
            result = mDriver.cuParamSetv(inKernel, 8, &inCount, 4);
        return result == CUDA_SUCCESS ? mDriver.cuParamSetSize(inKernel, inSize) : result;
    }

    std::vector<float> Download()
    {
        std::vector<float> result(mInput.size());
        // The copy is queued behind the work already on mStream, so it sees the results of earlier
        // launches. The stream has to be synchronised before the vector is returned, and an
        // earlier fault of the stream would surface in these checks.
        EXPECT_EQ(mDriver.cuMemcpyDtoHAsync(result.data(), mData, result.size() * sizeof(float), mStream),
                  CUDA_SUCCESS);
        EXPECT_EQ(mDriver.cuStreamSynchronize(mStream), CUDA_SUCCESS);
        return result;
    }

    // The turn of every work item in each of the two stretches of RecordOrder over two blocks, run in inOrder
    // (null: as the driver is set): turns[stretch][block][thread].
    std::vector<std::vector<std::vector<unsigned>>> RecordedTurns(CUfunction inKernel, char const* inOrder)
    {
        // The buffer holds two stretches of two blocks, with 256 turns each. Index 600, for
        // example, gives stretch 600 / 512 = 1 and block 600 / 256 % 2 = 0. As the index rises,
        // push_back leaves the turns sorted by thread.
        std::vector<std::vector<std::vector<unsigned>>> turns(2, std::vector<std::vector<unsigned>>(2));
        // The order is a setting of the driver and stays in force after this call, which is what a
        // later call with null relies on.
        if (inOrder != nullptr) {
            EXPECT_EQ(mDriver.SetItemOrder(inOrder), 0) << inOrder;
        }
        // Arguments and block shape are state of the kernel handle, so the caller must have set
        // them before.
        EXPECT_EQ(mDriver.cuLaunchGridAsync(inKernel, 2, 1, mStream), CUDA_SUCCESS);
        std::vector<float> const result = Download();
        for (unsigned i = 0; i < result.size(); ++i)
            turns[i / (2 * kBlock)][i / kBlock % 2].push_back(unsigned(result[i]));
        return turns;
    }

    CUstream mStream = nullptr;
    CUdeviceptr mData = 0;
    std::vector<float> mInput;
};

TEST_F(CudaDriverExecution, SharedMemoryAndBarriersReverseEveryBlock)
{
    CUfunction kernel = Kernel("ReverseBlock");
    // Upload, launch and download all go through one stream, whose order replaces any waiting
    // between them.
    ASSERT_EQ(mDriver.cuMemcpyHtoDAsync(mData, mInput.data(), mInput.size() * sizeof(float), mStream), CUDA_SUCCESS);
    ASSERT_EQ(SetArguments(kernel, unsigned(mInput.size())), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuFuncSetBlockShape(kernel, kBlock, 1, 1), CUDA_SUCCESS);
    // This interface takes the shared memory size, like the block shape, as state of the kernel.
    // Both must be set before the launch reads them.
    ASSERT_EQ(mDriver.cuFuncSetSharedSize(kernel, sizeof(float)), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuLaunchGridAsync(kernel, 4, 1, mStream), CUDA_SUCCESS);
    std::vector<float> result = Download();
    for (unsigned i = 0; i < result.size(); ++i) {
        unsigned block = i / kBlock, t = i % kBlock;
        // Index 0 must hold input 255, and index 256, the first of block 1, must hold 511 + 1000 =
        // 1511. The added thousands reveal a value that was computed by the wrong block.
        ASSERT_EQ(result[i], mInput[block * kBlock + kBlock - 1 - t] + 1000.0f * float(block)) << i;
    }
}

TEST_F(CudaDriverExecution, TheItemOrderChoosesInWhichOrderTheWorkItemsRunBetweenBarriers)
{
    CUfunction kernel = Kernel("RecordOrder");
    ASSERT_EQ(SetArguments(kernel, 2 * kBlock), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuFuncSetBlockShape(kernel, kBlock, 1, 1), CUDA_SUCCESS);
    std::vector<unsigned> forward(kBlock);
    std::iota(forward.begin(), forward.end(), 0u);
    std::vector<unsigned> const reverse(forward.rbegin(), forward.rend());
    // The expected list gives the turn of each thread: thread 0 has turn 0 when running forward
    // and turn 255 in reverse. An empty text stands for forward, and since it follows reverse
    // here, it must really switch back.
    for (auto const& [order, expected] : {std::pair{"forward", forward}, {"reverse", reverse}, {"", forward}})
        for (auto const& stretch : RecordedTurns(kernel, order))
            for (auto const& block : stretch)
                EXPECT_EQ(block, expected) << '"' << order << '"';

    // A shuffle draws a new order for every stretch and block, each a permutation, and repeats with its seed.
    auto const shuffled = RecordedTurns(kernel, "shuffle:7");
    for (auto const& stretch : shuffled)
        for (auto const& block : stretch) {
            // Each turn from 0 to 255 must occur exactly once, so no work item is skipped or run
            // twice. The two checks after it rule out that a shuffle is one of the plain orders.
            EXPECT_TRUE(std::is_permutation(block.begin(), block.end(), forward.begin()));
            EXPECT_NE(block, forward);
            EXPECT_NE(block, reverse);
        }
    EXPECT_NE(shuffled[0][0], shuffled[1][0]);
    EXPECT_NE(shuffled[0][0], shuffled[0][1]);
    // Equal results after a launch in between show that setting the seed restarts the sequence
    // instead of continuing it.
    EXPECT_EQ(RecordedTurns(kernel, "shuffle:7"), shuffled);
    EXPECT_NE(RecordedTurns(kernel, "shuffle:8"), shuffled);

    // A malformed order is refused and changes nothing.
    auto const seeded = RecordedTurns(kernel, "shuffle:8");
    // The driver is left on a shuffle at this point, so a refused text that silently reset it to
    // forward would be noticed in the run with null. The names are case-sensitive, and a seed has
    // to be a complete unsigned number.
    for (char const* malformed : {"backward", "shuffle:", "shuffle:-1", "shuffle:7x", "Reverse"})
        EXPECT_EQ(mDriver.SetItemOrder(malformed), 1) << malformed;
    EXPECT_EQ(RecordedTurns(kernel, nullptr), seeded);
    // The setting belongs to the driver and not to the fixture, so it is put back for later tests.
    EXPECT_EQ(mDriver.SetItemOrder("forward"), 0);
}

TEST_F(CudaDriverExecution, ParameterBlocksThatDoNotFitTheKernelAreRefused)
{
    CUfunction kernel = Kernel("ReverseBlock");
    ASSERT_EQ(mDriver.cuFuncSetBlockShape(kernel, kBlock, 1, 1), CUDA_SUCCESS);
    // The arguments themselves are right, but the declared size is 16 where the kernel takes 8 + 4
    // = 12 bytes.
    ASSERT_EQ(SetArguments(kernel, 16, 16), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuLaunchGridAsync(kernel, 1, 1, mStream), CUDA_ERROR_INVALID_VALUE) << "16 bytes, not 12";
    unsigned extra = 0;
    ASSERT_EQ(SetArguments(kernel, 16), CUDA_SUCCESS);
    // The declared size is 12 again, yet an argument was written to bytes 12 to 15. That alone
    // must make the launch fail.
    ASSERT_EQ(mDriver.cuParamSetv(kernel, 12, &extra, 4), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuLaunchGridAsync(kernel, 1, 1, mStream), CUDA_ERROR_INVALID_VALUE) << "bytes past the end";
    // The refusal comes from the launch call itself, so unlike a fault while running it leaves the
    // stream usable.
    EXPECT_EQ(mDriver.cuStreamSynchronize(mStream), CUDA_SUCCESS) << "a refused launch queues nothing";
}

TEST_F(CudaDriverExecution, ModuleGlobalsAreDriverMemoryWithTheirInitialValues)
{
    CUfunction kernel = Kernel("ScaleByGlobal");
    CUdeviceptr scale = 0, table = 0;
    size_t scaleBytes = 0, tableBytes = 0;
    ASSERT_EQ(mDriver.cuModuleGetGlobal(&scale, &scaleBytes, mModule, "gScale"), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuModuleGetGlobal(&table, &tableBytes, mModule, "gTable"), CUDA_SUCCESS);
    // The outputs of the lookup before are passed again on purpose: the failed one must leave them
    // alone, since the size is checked next and the address is read after that.
    EXPECT_EQ(mDriver.cuModuleGetGlobal(&table, &tableBytes, mModule, "gMissing"), CUDA_ERROR_NOT_FOUND);
    EXPECT_EQ(scaleBytes, 4u);
    EXPECT_EQ(tableBytes, 12u);
    unsigned char bytes[12] = {};
    ASSERT_EQ(mDriver.cuMemcpyDtoH(bytes, table, sizeof bytes), CUDA_SUCCESS);
    // The sum takes in the first and the last byte, so both ends of the table must carry their
    // initial values.
    EXPECT_EQ(bytes[0] + bytes[11], 13);
    // One byte more than the global has is refused like any overrun. The host array holds only 12
    // bytes too, so nothing may be written before the check.
    EXPECT_EQ(mDriver.cuMemcpyDtoH(bytes, table, 13), CUDA_ERROR_INVALID_VALUE);

    ASSERT_EQ(mDriver.cuMemcpyHtoD(mData, mInput.data(), mInput.size() * sizeof(float)), CUDA_SUCCESS);
    unsigned count = unsigned(mInput.size());
    // cuLaunchKernel takes pointers to the values in parameter order, so the kernel needs no
    // offsets or block shape set beforehand.
    void* arguments[] = {&mData, &count};
    ASSERT_EQ(mDriver.cuLaunchKernel(kernel, 4, 1, 1, kBlock, 1, 1, 0, mStream, arguments, nullptr), CUDA_SUCCESS);
    float three = 3.0f;
    // Stream order places this write between the two launches. The source is a local variable,
    // which has to live until Download has synchronised the stream.
    ASSERT_EQ(mDriver.cuMemcpyHtoDAsync(scale, &three, sizeof three, mStream), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuLaunchKernel(kernel, 4, 1, 1, kBlock, 1, 1, 0, mStream, arguments, nullptr), CUDA_SUCCESS);
    std::vector<float> result = Download();
    // The global starts as 2 and is then set to 3, so an input of 5 becomes 10 and then 30.
    // Another factor would mean that a launch saw the wrong value of the global.
    for (size_t i = 0; i < result.size(); ++i)
        ASSERT_EQ(result[i], mInput[i] * 6.0f) << i;
}

TEST_F(CudaDriverExecution, AReturnBesideABarrierFailsTheLaunchAtTheNextSynchronisation)
{
    CUfunction kernel = Kernel("ReverseBlockUnguarded");
    // With 266 elements, items 0 to 9 of the second block pass the test and wait at the barrier,
    // while the other 246 return.
    unsigned count = kBlock + 10; // the second block has work items on both sides of the bounds test
    void* arguments[] = {&mData, &count};
    // The launch is accepted, as the mismatch only arises once the kernel runs on the stream.
    ASSERT_EQ(mDriver.cuLaunchKernel(kernel, 2, 1, 1, kBlock, 1, 1, 0, mStream, arguments, nullptr), CUDA_SUCCESS);
    CUevent after = nullptr;
    ASSERT_EQ(mDriver.cuEventCreate(&after, 0), CUDA_SUCCESS);
    // Recorded behind the faulty launch and before anything waits, so the event has to carry the
    // failure of the work ahead of it.
    ASSERT_EQ(mDriver.cuEventRecord(after, mStream), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuStreamSynchronize(mStream), CUDA_ERROR_LAUNCH_FAILED);
    EXPECT_EQ(mDriver.cuEventSynchronize(after), CUDA_ERROR_LAUNCH_FAILED) << "later work of the stream fails too";
    // Reporting the fault once does not clear it: the stream, the event and the context all return
    // it in turn.
    EXPECT_EQ(mDriver.cuCtxSynchronize(), CUDA_ERROR_LAUNCH_FAILED);
    char fault[512];
    ASSERT_GT(mDriver.LastFault(fault, sizeof fault), 0u);
    // Blocks are counted from 0, so (1,0,0) is the second one, where the bounds test divides the
    // work items. The first block lies wholly inside the count and is not to blame.
    EXPECT_NE(std::string(fault).find("barrier mismatch in kernel ReverseBlockUnguarded block (1,0,0)"),
              std::string::npos)
        << fault;
    EXPECT_EQ(mDriver.cuEventDestroy(after), CUDA_SUCCESS);
}

TEST_F(CudaDriverExecution, StreamsRunLaterInOrderAndEventsJoinThem)
{
    // The promise is a gate. A callback at the head of mStream waits for it, so everything queued
    // later has to stay pending until the test opens it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto hold = [](CUstream, CUresult, void* inReleased) {
        static_cast<std::shared_future<void>*>(inReleased)->wait();
    };
    // The stream gets the address of the local future, which therefore has to outlive the
    // callback.
    ASSERT_EQ(mDriver.cuStreamAddCallback(mStream, hold, &released, 0), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuMemcpyHtoDAsync(mData, mInput.data(), mInput.size() * sizeof(float), mStream), CUDA_SUCCESS);
    CUfunction kernel = Kernel("ScaleByGlobal");
    unsigned count = unsigned(mInput.size());
    void* arguments[] = {&mData, &count};
    ASSERT_EQ(mDriver.cuLaunchKernel(kernel, 4, 1, 1, kBlock, 1, 1, 0, mStream, arguments, nullptr), CUDA_SUCCESS);
    CUevent start = nullptr, done = nullptr;
    ASSERT_EQ(mDriver.cuEventCreate(&start, 0), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuEventCreate(&done, 0), CUDA_SUCCESS);
    float ms = -1.0f;
    // Both checks must come before the events are recorded: an event without a recording has no
    // time to measure, yet does not count as pending.
    EXPECT_EQ(mDriver.cuEventElapsedTime(&ms, start, done), CUDA_ERROR_INVALID_HANDLE) << "never recorded";
    EXPECT_EQ(mDriver.cuEventQuery(done), CUDA_SUCCESS) << "an event never recorded counts as complete";
    ASSERT_EQ(mDriver.cuEventRecord(start, nullptr), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuEventRecord(done, mStream), CUDA_SUCCESS);

    CUstream reader = nullptr;
    ASSERT_EQ(mDriver.cuStreamCreate(&reader, 0), CUDA_SUCCESS);
    // This event is the only link between the two streams. Without it the reader could copy the
    // buffer before the upload and the launch have run.
    ASSERT_EQ(mDriver.cuStreamWaitEvent(reader, done, 0), CUDA_SUCCESS);
    std::vector<float> result(mInput.size(), -1.0f);
    ASSERT_EQ(mDriver.cuMemcpyDtoHAsync(result.data(), mData, result.size() * sizeof(float), reader), CUDA_SUCCESS);

    // The pause gives work that wrongly ignores the gate a chance to run. It cannot make a correct
    // driver fail, because the gate stays shut however long it takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(mDriver.cuStreamQuery(mStream), CUDA_ERROR_NOT_READY);
    EXPECT_EQ(mDriver.cuEventQuery(done), CUDA_ERROR_NOT_READY);
    EXPECT_EQ(mDriver.cuStreamQuery(reader), CUDA_ERROR_NOT_READY) << "the reader waits for the event";
    EXPECT_EQ(result[1], -1.0f) << "nothing ran yet";
    // The gate has to open before the first synchronisation, which would otherwise wait for ever
    // on the held callback.
    release.set_value();

    // Waiting for the reader alone is enough: its copy comes after the event, and the event after
    // the launch. The doubled values then prove that order, as an early copy would hold other
    // data.
    EXPECT_EQ(mDriver.cuStreamSynchronize(reader), CUDA_SUCCESS);
    for (size_t i = 0; i < result.size(); ++i)
        ASSERT_EQ(result[i], mInput[i] * 2.0f) << i;
    EXPECT_EQ(mDriver.cuEventQuery(done), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuEventElapsedTime(&ms, start, done), CUDA_SUCCESS);
    EXPECT_GE(ms, 0.0f);
    EXPECT_EQ(mDriver.cuStreamDestroy(reader), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuEventDestroy(start), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuEventDestroy(done), CUDA_SUCCESS);
}

// Filled in on the callback thread and read by the test afterwards. Both results start as -1,
// which no check accepts, so a callback that never ran cannot pass unnoticed.
struct CallbackRecord {
    std::thread::id mThread;
    CUstream mStream = nullptr;
    CUresult mStatus = -1;
    CUresult mCallFromCallback = -1;
    // The callback is a lambda without captures, as a plain function pointer is needed, so the
    // driver reaches it through this record.
    CudaDriver const* mDriver = nullptr;
};

TEST_F(CudaDriverExecution, CallbacksRunOnTheDriversCallbackThread)
{
    CallbackRecord record;
    record.mDriver = &mDriver;
    auto callback = [](CUstream inStream, CUresult inStatus, void* inRecord) {
        auto& r = *static_cast<CallbackRecord*>(inRecord);
        r.mThread = std::this_thread::get_id();
        r.mStream = inStream;
        r.mStatus = inStatus;
        CUcontext current = nullptr;
        // The call is a harmless query, so its refusal is due to the calling thread and not to its
        // arguments.
        r.mCallFromCallback = r.mDriver->cuCtxGetCurrent(&current);
    };
    ASSERT_EQ(mDriver.cuStreamAddCallback(mStream, callback, &record, 0), CUDA_SUCCESS);
    // Synchronising also waits for the callback. Only after that may the test read the record, or
    // let it go out of scope.
    ASSERT_EQ(mDriver.cuStreamSynchronize(mStream), CUDA_SUCCESS);
    // A default id belongs to no thread, so this first shows that the callback ran at all; the
    // next check shows that it ran elsewhere.
    EXPECT_NE(record.mThread, std::thread::id{});
    EXPECT_NE(record.mThread, std::this_thread::get_id());
    EXPECT_EQ(record.mStream, mStream);
    EXPECT_EQ(record.mStatus, CUDA_SUCCESS);
    EXPECT_EQ(record.mCallFromCallback, CUDA_ERROR_NOT_PERMITTED) << "callbacks must not call the driver";
}

// The driver's threads that all streams share start with the first callback and the first launch. When the
// system cannot start them, the callback and the launch are refused with out of memory, and the stream goes
// on; a launch that gets some of its threads runs on those, and later ones start the rest. A child process,
// where none has started yet, shows it.
TEST_F(CudaDriverExecution, SharedThreadsThatCannotStartAreOutOfMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs the fixture's setup and this lookup again for itself, so the handles used in
    // the statement below are its own.
    CUfunction kernel = Kernel("ReverseBlock");
    // Counting the runs lets the child tell that the refused callback never ran and the accepted
    // one ran once.
    auto const callback = [](CUstream, CUresult, void* inCalls) { ++*static_cast<int*>(inCalls); };
    // The child exits with 0 in any case, so the printed flags decide. Its second stream is made
    // before the failure is ordered, because a stream starts a thread too and would use up the
    // count. With 2, the first shared thread starts and the next does not. The results are then
    // spot-checked: index 1 must hold input 254, and index 256 must hold 511 + 1000.
    EXPECT_EXIT(
        {
            int calls = 0;
            mDriver.FailCall("thread", 1);
            bool const refused = mDriver.cuStreamAddCallback(mStream, callback, &calls, 0) == CUDA_ERROR_OUT_OF_MEMORY;
            bool const added = mDriver.cuStreamAddCallback(mStream, callback, &calls, 0) == CUDA_SUCCESS &&
                               mDriver.cuStreamSynchronize(mStream) == CUDA_SUCCESS && calls == 1;
            mDriver.FailCall("thread", 1);
            bool const failed = SetArguments(kernel, unsigned(mInput.size())) == CUDA_SUCCESS &&
                                mDriver.cuFuncSetBlockShape(kernel, kBlock, 1, 1) == CUDA_SUCCESS &&
                                mDriver.cuFuncSetSharedSize(kernel, sizeof(float)) == CUDA_SUCCESS &&
                                mDriver.cuLaunchGridAsync(kernel, 4, 1, mStream) == CUDA_ERROR_OUT_OF_MEMORY &&
                                mDriver.cuStreamSynchronize(mStream) == CUDA_SUCCESS;
            CUstream next = nullptr;
            std::vector<float> result(mInput.size());
            bool const ran =
                mDriver.cuStreamCreate(&next, 0) == CUDA_SUCCESS &&
                mDriver.cuMemcpyHtoD(mData, mInput.data(), mInput.size() * sizeof(float)) == CUDA_SUCCESS &&
                (mDriver.FailCall("thread", 2), true) && // one of the threads wanted starts
                mDriver.cuLaunchGridAsync(kernel, 4, 1, next) == CUDA_SUCCESS &&
                mDriver.cuStreamSynchronize(next) == CUDA_SUCCESS &&
                mDriver.cuMemcpyDtoH(result.data(), mData, result.size() * sizeof(float)) == CUDA_SUCCESS &&
                result[1] == mInput[kBlock - 2] && result[kBlock] == mInput[2 * kBlock - 1] + 1000.0f;
            std::fprintf(stderr, "callback %d %d launch %d %d\n", int(refused), int(added), int(failed), int(ran));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "callback 1 1 launch 1 1");
}

// Every context that loads a module runs the one CPU build, which the driver describes once while it stays
// loaded: describing it again would write the runtime it keeps while kernels of another context read it.
TEST_F(CudaDriverExecution, ContextsShareACpuBuildThatIsDescribedOnceWhileItIsLoaded)
{
    LoadTestModule();
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so the module must be
    // loaded first. The handle also keeps the library mapped when the modules are gone, so the
    // counter stays readable and keeps its value.
    void* const build = dlopen(KORRIN_CUDA_TEST_MODULES "/libDriverTestKernels.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(build, nullptr);
    auto const* const descriptions = static_cast<unsigned const*>(dlsym(build, "gDriverTestDescriptions"));
    ASSERT_NE(descriptions, nullptr);
    // Later values are compared with this one, so the test does not depend on how often the build
    // was described before.
    unsigned const first = *descriptions;
    std::ifstream file(KORRIN_CUDA_TEST_PTX);
    std::stringstream ptx;
    ptx << file.rdbuf();
    CUcontext other = nullptr;
    CUmodule otherModule = nullptr;
    // The new context becomes current, so the module loaded next belongs to it and not to
    // mContext.
    ASSERT_EQ(mDriver.cuCtxCreate(&other, 0, 0), CUDA_SUCCESS);
    ASSERT_EQ(mDriver.cuModuleLoadData(&otherModule, ptx.str().c_str()), CUDA_SUCCESS);
    EXPECT_EQ(*descriptions, first) << "a second context's load";
    EXPECT_EQ(mDriver.cuModuleUnload(otherModule), CUDA_SUCCESS);
    EXPECT_EQ(mDriver.cuCtxDestroy(other), CUDA_SUCCESS);
    // The fixture's module is unloaded and loaded again below, which has to happen in its own
    // context.
    ASSERT_EQ(mDriver.cuCtxSetCurrent(mContext), CUDA_SUCCESS);

    // Once no module holds it, the build is described again at its next load.
    EXPECT_EQ(mDriver.cuModuleUnload(mModule), CUDA_SUCCESS);
    mModule = nullptr;
    LoadTestModule();
    // The library itself never left memory, as the handle above holds it. The one further
    // description thus follows from the driver's modules being gone, not from a fresh mapping.
    EXPECT_EQ(*descriptions, first + 1);
    // The counter lives inside the library, so the handle is closed only after the last read.
    dlclose(build);
}

TEST_F(CudaDriverExecution, ModulesWithoutARunnableCpuBuildAreRefused)
{
    // Text that is malformed, or that names its build by a path, counts as invalid PTX. Readable
    // text whose build is missing, unnamed or does not match the declared entries has no binary.
    // The last literal is split because the E would otherwise be read as another digit of the
    // hexadecimal escape.
    struct Case {
        char const* mText;
        CUresult mExpected;
    } const cases[] = {
        {"//! cpu-module: NoSuchModule\n.version 7.5\n.visible .entry A()\n{\nret;\n}\n", CUDA_ERROR_NO_BINARY_FOR_GPU},
        {".version 7.5\n.visible .entry A()\n{\nret;\n}\n", CUDA_ERROR_NO_BINARY_FOR_GPU},
        {"//! cpu-module: ../DriverTestKernels\n.version 7.5\n", CUDA_ERROR_INVALID_PTX},
        {"//! cpu-module: DriverTestKernels\n.visible .entry A(\n.param .u32 a,\n", CUDA_ERROR_INVALID_PTX},
        {"//! cpu-module: DriverTestKernels\n.visible .entry NotInTheCpuBuild()\n{\nret;\n}\n",
         CUDA_ERROR_NO_BINARY_FOR_GPU},
        {"//! cpu-module: DriverTestKernels\n.visible .entry ReverseBlock(\n.param .u64 a\n)\n{\nret;\n}\n",
         CUDA_ERROR_NO_BINARY_FOR_GPU}, // one parameter where the CPU build describes two
        {"//! cpu-module: DriverTestKernels\n.visible .entry ReverseBlock(\n.param .u32 a,\n.param .u32 "
         "b\n)\n{\nret;\n}\n",
         CUDA_ERROR_NO_BINARY_FOR_GPU}, // a buffer that is no address
        {"\x7f"
         "ELF binary",
         CUDA_ERROR_NO_BINARY_FOR_GPU}};
    for (Case const& c : cases) {
        CUmodule module = nullptr;
        EXPECT_EQ(mDriver.cuModuleLoadData(&module, c.mText), c.mExpected) << c.mText;
    }
    CUfunction function = nullptr;
    // The module is a valid one, so the unknown kernel name is the only reason left for the lookup
    // to fail.
    EXPECT_EQ(mDriver.cuModuleGetFunction(&function, LoadTestModule(), "Missing"), CUDA_ERROR_NOT_FOUND);
}

} // namespace
} // namespace KR::Testing
