// The layer's SSG file objects: files of this system that buffers are written to and read from, as
// commands of a queue.

#include "opencl-vendors/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace KR::Testing {
namespace {

// Moves bytes between OpenCL buffers and files through the entry points of the AMD SSG extension
// and checks the refusals too. The fixture sets up the layer as an SSG board, then a context and
// queue on it, then the functions looked up on that context's platform; each step needs the one
// before. The tests open a file object, enqueue transfers on the shared queue and compare the
// bytes that arrive. The last test does this in a child process and hands its findings to the
// parent as text.
struct SSGFunctions {
    explicit SSGFunctions(cl_platform_id inPlatform)
    {
        // Looks a name up for this one platform. The answer is null where the platform lacks the
        // function, so a pointer has to be tested before its first call.
        auto const find = [inPlatform](char const* inName) {
            return CL().clGetExtensionFunctionAddressForPlatform(inPlatform, inName);
        };
        // The lookup returns an untyped pointer, so the compiler cannot check that the name and
        // the function type belong together.
        mCreate = reinterpret_cast<clCreateSsgFileObjectAMD_fn>(find("clCreateSsgFileObjectAMD"));
        mRelease = reinterpret_cast<clReleaseSsgFileObjectAMD_fn>(find("clReleaseSsgFileObjectAMD"));
        mInfo = reinterpret_cast<clGetSsgFileObjectInfoAMD_fn>(find("clGetSsgFileObjectInfoAMD"));
        mRead = reinterpret_cast<clEnqueueReadSsgFileAMD_fn>(find("clEnqueueReadSsgFileAMD"));
        mWrite = reinterpret_cast<clEnqueueWriteSsgFileAMD_fn>(find("clEnqueueWriteSsgFileAMD"));
    }

    clCreateSsgFileObjectAMD_fn mCreate;
    clReleaseSsgFileObjectAMD_fn mRelease;
    clGetSsgFileObjectInfoAMD_fn mInfo;
    clEnqueueReadSsgFileAMD_fn mRead;
    clEnqueueWriteSsgFileAMD_fn mWrite;
};

// The factor 37 is odd, so 256 consecutive indices give 256 different bytes and a transfer shifted
// by a few bytes shows. Byte(0) is 11, and Byte(7) is 270 - 256 = 14.
unsigned char Byte(std::size_t inIndex) { return static_cast<unsigned char>(inIndex * 37 + 11); }

class OpenCLLayerSSGFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(mFolder);
        // The temporary stream closes at the end of this statement, so the file holds exactly the
        // byte 'x' before a test opens it.
        std::ofstream(mPath).put('x');
        // The constructor of the context only records its failures and goes on. These fatal checks
        // keep the test body from running with a null queue or a null function.
        ASSERT_TRUE(mContext.mQueue);
        ASSERT_NE(mFunctions.mCreate, nullptr);
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    // The wide string is a temporary that lives until the call returns, so its pointer is good for
    // the length of the call only.
    cl_file_amd Open(cl_file_flags_amd inFlags, std::filesystem::path const& inPath, cl_int& outError) const
    {
        return mFunctions.mCreate(mContext.mContext.get(), inFlags, inPath.wstring().c_str(), &outError);
    }

    // The third argument makes the layer present an SSG board. This member must stay ahead of the
    // context, which asks for the layer's platforms as it is constructed; the functions in turn
    // need the platform handle the context found.
    ScopedLayer const mLayer{"amd", nullptr, true};
    LayerContext const mContext;
    SSGFunctions const mFunctions{mContext.mHandles.mPlatform};
    // One folder per process: CTest runs the cases of this fixture side by side.
    std::filesystem::path const mFolder =
        std::filesystem::temp_directory_path() / ("korrin-layer-ssg-" + std::to_string(::getpid()));
    // Initialised from mFolder, so it has to be declared after it.
    std::filesystem::path const mPath = mFolder / "frame";
};

TEST_F(OpenCLLayerSSGFileTest, ABufferGoesToTheFileAndBack)
{
    cl_int error = CL_SUCCESS;
    cl_file_amd const file = Open(KORRIN_OPENCL_LAYER_FILE_WRITE, mPath, error);
    ASSERT_EQ(error, CL_SUCCESS);
    std::vector<unsigned char> source(100);
    for (std::size_t index = 0; index < source.size(); ++index)
        source[index] = Byte(index);
    Owned<cl_mem> const buffer = mContext.Buffer(source.size());
    mContext.Write(buffer.get(), source);
    // 80 bytes from offset 20 of the buffer to offset 10 of the file, which grows to 90 bytes.
    ASSERT_EQ(mFunctions.mWrite(mContext.mQueue.get(), buffer.get(), CL_TRUE, 20, 80, file, 10, 0, nullptr, nullptr),
              CL_SUCCESS);
    // The write ends at 10 + 80 = 90, well past the single byte that SetUp left in the file.
    cl_ulong size = 0;
    EXPECT_EQ(mFunctions.mInfo(file, KORRIN_OPENCL_LAYER_FILE_SIZE, sizeof(size), &size, nullptr), CL_SUCCESS);
    EXPECT_EQ(size, 90u);

    Owned<cl_mem> const back = mContext.Buffer(64);
    // The filler cannot be mistaken for data: Byte first gives 0xEE at index 103, and the source
    // has only 100 bytes.
    mContext.Write(back.get(), std::vector<unsigned char>(64, 0xEE));
    cl_event read = nullptr;
    // Takes file bytes 30 to 79, inside the 90 there are, to buffer bytes 4 to 53. The call does
    // not block, so the result counts only once the event is complete.
    ASSERT_EQ(mFunctions.mRead(mContext.mQueue.get(), back.get(), CL_FALSE, 4, 50, file, 30, 0, nullptr, &read),
              CL_SUCCESS);
    CL().clFlush(mContext.mQueue.get());
    EXPECT_EQ(CL().clWaitForEvents(1, &read), CL_SUCCESS);
    // The event returned by the enqueue belongs to the caller, who releases it once the wait is
    // over.
    CL().clReleaseEvent(read);
    std::vector<unsigned char> const result = mContext.Read<unsigned char>(back.get(), 64);
    for (std::size_t index = 0; index < result.size(); ++index) {
        // The range ends at 4 + 50 = 54. Index 4 must hold Byte(40) and index 53 Byte(89); the
        // bytes on both sides must still be the filler, which shows a transfer that is too long or
        // misplaced.
        bool const wasRead = index >= 4 && index < 54;
        // File byte 30 + k holds buffer byte 20 + (30 + k - 10).
        ASSERT_EQ(result[index], wasRead ? Byte(40 + index - 4) : 0xEE) << index;
    }
    EXPECT_EQ(mFunctions.mRelease(file), CL_SUCCESS);
    // The handle is dead after the first release, and a second one must be answered with an error.
    EXPECT_EQ(mFunctions.mRelease(file), CL_INVALID_VALUE) << "released already";
}

TEST_F(OpenCLLayerSSGFileTest, WhatAFileObjectRefuses)
{
    cl_int error = CL_SUCCESS;
    EXPECT_EQ(Open(KORRIN_OPENCL_LAYER_FILE_READ, mFolder / "missing", error), nullptr);
    EXPECT_EQ(error, CL_INVALID_VALUE);
    EXPECT_EQ(Open(KORRIN_OPENCL_LAYER_FILE_READ, mFolder, error), nullptr) << "a folder is no file";
    // Opened for reading only, on the one-byte file; the refusals below depend on both facts.
    cl_file_amd const file = Open(KORRIN_OPENCL_LAYER_FILE_READ, mPath, error);
    ASSERT_NE(file, nullptr);
    Owned<cl_mem> const buffer = mContext.Buffer(16);
    cl_command_queue const queue = mContext.mQueue.get();
    EXPECT_EQ(mFunctions.mRead(queue, buffer.get(), CL_TRUE, 0, 2, file, 0, 0, nullptr, nullptr), CL_INVALID_VALUE)
        << "past the end of the one-byte file";
    EXPECT_EQ(mFunctions.mRead(queue, buffer.get(), CL_TRUE, 15, 2, file, 0, 0, nullptr, nullptr), CL_INVALID_VALUE)
        << "past the end of the buffer";
    // One byte at offset 0 fits the buffer and the file, so only the mode of the file object is
    // left as a reason to refuse.
    EXPECT_EQ(mFunctions.mWrite(queue, buffer.get(), CL_TRUE, 0, 1, file, 0, 0, nullptr, nullptr), CL_INVALID_OPERATION)
        << "opened for reading";
    // The refused calls must leave the file object usable.
    EXPECT_EQ(mFunctions.mRead(queue, buffer.get(), CL_TRUE, 0, 1, file, 0, 0, nullptr, nullptr), CL_SUCCESS);
    mFunctions.mRelease(file);

    // The new layer has to be in place before the context is constructed, or the context would be
    // on the AMD platform. The function pointer is still the one found for AMD, so the refusal has
    // to come from the context passed in.
    ScopedLayer const intel("intel");
    LayerContext const other;
    EXPECT_EQ(mFunctions.mCreate(other.mContext.get(), KORRIN_OPENCL_LAYER_FILE_READ, mPath.wstring().c_str(), &error),
              nullptr);
    EXPECT_EQ(error, CL_INVALID_CONTEXT) << "only an SSG board's context has file objects";
}

// The layer's thread starts with the first transfer. A transfer that cannot start it is refused with
// CL_OUT_OF_HOST_MEMORY and writes nothing; the next one starts it. A child process, where no transfer has
// run yet, shows it.
TEST_F(OpenCLLayerSSGFileTest, ATransferWithoutTheLayersThreadIsOutOfHostMemory)
{
    // In this style the child runs the test program anew up to this statement, with a fixture of
    // its own, instead of going on from a copy of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The failing layer lives in an inner scope, and reading the handles there makes its setting
    // take effect. The buffer is checked for its filler after the refusal and for 'x' after the
    // retry. Failed expectations in a child do not count in the parent, so the child prints three
    // flags and the parent matches the line; the exit code is 0 whatever they are.
    EXPECT_EXIT(
        {
            cl_int error = CL_SUCCESS;
            cl_file_amd const file = Open(KORRIN_OPENCL_LAYER_FILE_READ, mPath, error);
            Owned<cl_mem> const buffer = mContext.Buffer(1);
            mContext.Write(buffer.get(), std::vector<unsigned char>(1, 0xEE));
            cl_command_queue const queue = mContext.mQueue.get();
            bool refused = false;
            {
                ScopedLayer const failing("amd", "thread:1", true);
                ReadLayerHandles();
                refused = mFunctions.mRead(queue, buffer.get(), CL_TRUE, 0, 1, file, 0, 0, nullptr, nullptr) ==
                          CL_OUT_OF_HOST_MEMORY;
            }
            bool const kept = mContext.Read<unsigned char>(buffer.get(), 1).front() == 0xEE;
            bool const read =
                mFunctions.mRead(queue, buffer.get(), CL_TRUE, 0, 1, file, 0, 0, nullptr, nullptr) == CL_SUCCESS &&
                mContext.Read<unsigned char>(buffer.get(), 1).front() == 'x';
            mFunctions.mRelease(file);
            std::fprintf(stderr, "refused %d kept %d read %d\n", int(refused), int(kept), int(read));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "refused 1 kept 1 read 1");
}

} // namespace
} // namespace KR::Testing
