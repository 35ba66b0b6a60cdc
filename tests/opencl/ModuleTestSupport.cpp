/*
 * Finds a CPU device once, opens a context and a queue on it, and hands the same runtime to every
 * caller. Test devices take their device and context handles from that runtime and get a module
 * manager of their own only once a shared pointer owns them. The fill kernel's text and the check
 * of its results follow one formula, so the two must change together. The trace capture stands in
 * front of the sink it finds and puts that sink back when it ends.
 */
#include "opencl/ModuleTestSupport.h"

#include <Korrin/CommandQueue.h>

#include <string_view>

namespace KR::Testing {
namespace {

cl_device_id FirstCPUDevice()
{
    cl_uint count = 0;
    // The entry point may be null, so it is tested before the first call, which asks for the
    // number of platforms alone.
    if (!CL().clGetPlatformIDs || CL().clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0)
        return nullptr;
    std::vector<cl_platform_id> platforms(count);
    CL().clGetPlatformIDs(count, platforms.data(), nullptr);
    for (cl_platform_id const platform : platforms) {
        cl_device_id device = nullptr;
        // A platform without a CPU device answers with an error here, and the search goes on to
        // the next one.
        if (CL().clGetDeviceIDs(platform, CL_DEVICE_TYPE_CPU, 1, &device, nullptr) == CL_SUCCESS)
            return device;
    }
    return nullptr;
}

struct RuntimeOwner {
    RuntimeOwner()
    {
        mRuntime.mDevice = FirstCPUDevice();
        // Without a device the context and the queue stay null, which is what callers test for.
        if (!mRuntime.mDevice)
            return;
        cl_int error = CL_SUCCESS;
        mRuntime.mContext = CL().clCreateContext(nullptr, 1, &mRuntime.mDevice, nullptr, nullptr, &error);
        if (mRuntime.mContext)
            mRuntime.mQueue = OpenCLCommandQueue::Create(mRuntime.mDevice, mRuntime.mContext, false);
    }
    ~RuntimeOwner()
    {
        // The queue is dropped by hand because members are destroyed only after this body, when
        // the context has already been released.
        mRuntime.mQueue.reset();
        if (mRuntime.mContext)
            CL().clReleaseContext(mRuntime.mContext);
    }
    OpenCLRuntime mRuntime;
};

} // namespace

OpenCLRuntime const& GetOpenCLRuntime()
{
    // Built on the first call, even if several threads arrive together, and destroyed at program
    // exit.
    static RuntimeOwner const sOwner;
    return sOwner.mRuntime;
}

ModuleTestDevice::ModuleTestDevice(u32 inGlobalIndex, DeviceVendor inVendor)
    : FakeDevice(0, inGlobalIndex, kDeviceFramework_OpenCL)
{
    mVendor = inVendor;
    mName = "Module Test Device";
}

ModuleTestDevice::~ModuleTestDevice() = default;

void ModuleTestDevice::ReplaceManager()
{
    if (mModuleManager)
        mModuleManager->Terminate();
    // shared_from_this needs a device that a shared pointer already owns, so this cannot be called
    // from the constructor.
    mModuleManager.reset(new OpenCLDeviceModuleManager(shared_from_this()));
}

boost::shared_ptr<ModuleTestDevice> MakeModuleTestDevice(DeviceVendor inVendor, u32 inGlobalIndex)
{
    auto device = boost::make_shared<ModuleTestDevice>(inGlobalIndex, inVendor);
    device->ReplaceManager();
    device->ReleaseExclusiveAccess();
    device->ReleaseReservation(true);
    return device;
}

// The callback reads the key and text through this, so the object must stay at its address while
// the loader lives. Both strings are declared before the loader: they exist when it registers and
// outlast it on destruction.
TestModule::TestModule(std::string inKey, std::string inText)
    : mKey(std::move(inKey)), mText(std::move(inText)), mLoader([this](OpenCLModuleSources& ioSources) {
          ioSources.AddKernel(mKey.c_str());
          ioSources.AddKernelString(mText.c_str());
      })
{
}

// The tag changes the text but not the behaviour, which gives otherwise equal kernels different
// sources.
std::string FillKernelSource(char const* inKernel, char const* inTag)
{
    return std::string("/* ") + inTag + " */\n__kernel void " + inKernel +
           "(__global int* outValues, int inBase) {\n"
           "    size_t const i = get_global_id(0);\n"
           "    outValues[i] = inBase + 3 * (int)i;\n"
           "}\n";
}

bool RunsFillKernel(void* inKernelObject, int inBase, std::size_t inCount)
{
    OpenCLRuntime const& runtime = GetOpenCLRuntime();
    if (!inKernelObject || !runtime.mQueue)
        return false;
    std::vector<int> values(inCount, -7); // a marker no element should keep
    cl_int error = CL_SUCCESS;
    // The marker values are copied in at creation, so the vector is free to receive the results
    // later.
    cl_mem const buffer = CL().clCreateBuffer(runtime.mContext, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR,
                                              values.size() * sizeof(int), values.data(), &error);
    if (!buffer)
        return false;
    ComputeCommandPtr const command = runtime.mQueue->GetComputeCommand(inKernelObject, sizeof inBase);
    i32 result = command->SetArgument(&buffer, sizeof buffer, alignof(cl_mem));
    if (result == kResult_Success)
        result = command->SetArgument(&inBase, sizeof inBase, alignof(int));
    if (result == kResult_Success)
        result = command->CommitArguments();
    if (result == kResult_Success)
        result = runtime.mQueue->LaunchKernel(inKernelObject, static_cast<i32>(inCount), 1, 1, 1, nullptr);
    auto const queue = static_cast<cl_command_queue>(runtime.mQueue->GetPlatformHandle());
    // The read blocks, so the values are in place before the buffer is released and the loop
    // compares them.
    if (result == kResult_Success)
        error = CL().clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, values.size() * sizeof(int), values.data(), 0,
                                         nullptr, nullptr);
    CL().clReleaseMemObject(buffer);
    for (std::size_t i = 0; i < inCount; ++i)
        if (values[i] != inBase + 3 * static_cast<int>(i))
            return false;
    // Still needed after the loop, for a step can fail although the values match. A count of 0
    // never gets this far, as OpenCL refuses an empty buffer.
    return result == kResult_Success && error == CL_SUCCESS;
}

BuildFailureCapture::BuildFailureCapture()
{
    // Held across SetSink so that a trace arriving on another thread through the new sink waits
    // until mPrevious is set.
    std::lock_guard lock(mMutex);
    mPrevious =
        qelcore::debug::Trace::SetSink([this](std::string_view inCategory, int inLevel, std::string_view inMessage) {
            std::lock_guard messagesLock(mMutex);
            if (inCategory == "BuildFailure")
                mMessages.emplace_back(inMessage);
            else if (mPrevious)
                mPrevious(inCategory, inLevel, inMessage);
        });
    qelcore::debug::Trace::SetLevel("BuildFailure", 0);
}

BuildFailureCapture::~BuildFailureCapture()
{
    qelcore::debug::Trace::SetLevel("BuildFailure", -1);
    qelcore::debug::Trace::SetSink(mPrevious);
}

std::vector<std::string> BuildFailureCapture::Messages()
{
    // The copy is made under the lock, so the caller can read it while traces still arrive.
    std::lock_guard lock(mMutex);
    return mMessages;
}

} // namespace KR::Testing
