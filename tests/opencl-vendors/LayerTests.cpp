// The vendor layer on its own: what each vendor's platform and device answer, the layer's handles, and
// the failure of a chosen call.

#include "opencl-vendors/LayerTestSupport.h"
#include "opencl/DeviceTestSupport.h"

#include <CL/cl_ext.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace KR::Testing {
namespace {

// Sets the layer up as one or more vendors and checks what an application sees of it through plain
// OpenCL calls. A test names the vendors, and where needed a call to fail, in a ScopedLayer, then
// reads the platforms again so that the setting takes effect, and works with the handles it gets.
// A layer made later in a test replaces the setting of the earlier one, so contexts and handles
// have to be obtained in the right order. The tests cover the identity of each vendor, the SSG
// board, handles that are no longer presented, chosen failures and the building of programs.
TEST(OpenCLLayer, EachVendorAnswersAsItsDriverDoes)
{
    // What one vendor must answer. The extensions are listed twice, as those that must be there
    // and those that must not, so a layer that offers everything to everyone fails.
    struct Case {
        char const* mVendor;
        DeviceVendor mExpected;
        std::set<std::string> mExtensions;
        std::set<std::string> mOthers; // extensions of the other vendors
        cl_uint mPitchAlignment;
    };
    Case const cases[] = {
        {"amd",
         kDeviceVendor_AMD,
         {"cl_khr_image2d_from_buffer", "cl_khr_gl_sharing", "cl_khr_d3d11_sharing", "cl_amd_device_attribute_query"},
         {"cl_nv_d3d11_sharing", "cl_intel_simultaneous_sharing", "cl_intel_mem_force_host_memory"},
         256},
        {"intel",
         kDeviceVendor_Intel,
         {"cl_khr_image2d_from_buffer", "cl_khr_gl_sharing", "cl_khr_d3d11_sharing", "cl_intel_simultaneous_sharing",
          "cl_intel_mem_force_host_memory"},
         {"cl_nv_d3d11_sharing", "cl_amd_device_attribute_query"},
         4},
        {"nvidia",
         kDeviceVendor_NVIDIA,
         {"cl_khr_image2d_from_buffer", "cl_khr_gl_sharing", "cl_nv_d3d11_sharing"},
         {"cl_khr_d3d11_sharing", "cl_amd_device_attribute_query", "cl_intel_simultaneous_sharing"},
         32},
    };
    for (Case const& testCase : cases) {
        SCOPED_TRACE(testCase.mVendor);
        ScopedLayer const layer(testCase.mVendor);
        std::vector<LayerHandles> const handles = ReadLayerHandles();
        // Fatal, because front() of an empty vector is undefined.
        ASSERT_EQ(handles.size(), 1u);
        auto const [platform, device] = handles.front();
        // The names go through the function that turns a vendor's text into a DeviceVendor, so the
        // exact wording of the platform and the device may differ.
        EXPECT_EQ(GetVendorFromName(PlatformText(platform, CL_PLATFORM_VENDOR)), testCase.mExpected);
        EXPECT_EQ(GetVendorFromName(DeviceText(device, CL_DEVICE_VENDOR)), testCase.mExpected);
        // With a start position of 0, rfind tries the beginning of the text only, so 0 means that
        // the text starts with this prefix.
        EXPECT_EQ(PlatformText(platform, CL_PLATFORM_VERSION).rfind("OpenCL 2.0 ", 0), 0u);
        EXPECT_EQ(DeviceText(device, CL_DEVICE_VERSION).rfind("OpenCL 2.0 ", 0), 0u);
        EXPECT_TRUE(DeviceText(device, CL_DEVICE_NAME).ends_with(" (software)"));
        EXPECT_EQ(DeviceValue<cl_device_type>(device, CL_DEVICE_TYPE), cl_device_type{CL_DEVICE_TYPE_GPU});
        EXPECT_EQ(DeviceValue<cl_platform_id>(device, CL_DEVICE_PLATFORM), platform);
        EXPECT_EQ(DeviceValue<cl_bool>(device, CL_DEVICE_HOST_UNIFIED_MEMORY), cl_bool{CL_FALSE});
        EXPECT_EQ(DeviceValue<cl_uint>(device, CL_DEVICE_IMAGE_PITCH_ALIGNMENT), testCase.mPitchAlignment);
        // A set of words compares whole names; a search in the text would also find a name that is
        // part of a longer one.
        std::set<std::string> const extensions = Words(DeviceText(device, CL_DEVICE_EXTENSIONS));
        for (std::string const& extension : testCase.mExtensions)
            EXPECT_TRUE(extensions.count(extension)) << extension;
        for (std::string const& extension : testCase.mOthers)
            EXPECT_FALSE(extensions.count(extension)) << extension;

        bool const amd = testCase.mExpected == kDeviceVendor_AMD;
        std::size_t size = 0;
        // Comparing success with the flag checks both directions: AMD must answer the query and
        // the others must refuse it.
        EXPECT_EQ(CL().clGetDeviceInfo(device, CL_DEVICE_BOARD_NAME_AMD, 0, nullptr, &size) == CL_SUCCESS, amd);
        // Starts at 0, so a refused query also has to leave the variable alone: 1 is expected from
        // AMD and 0 from the others.
        cl_uint width = 0;
        EXPECT_EQ(CL().clGetDeviceInfo(device, CL_DEVICE_SIMD_INSTRUCTION_WIDTH_AMD, sizeof(width), &width, nullptr) ==
                      CL_SUCCESS,
                  amd);
        EXPECT_EQ(width, amd ? 1u : 0u);
        // Zeroed first and compared in full for Intel, so the two trailing zeros are part of the
        // expected answer.
        cl_uint interops[4] = {};
        bool const intel = testCase.mExpected == kDeviceVendor_Intel;
        EXPECT_EQ(CL().clGetDeviceInfo(device, CL_DEVICE_SIMULTANEOUS_INTEROPS_INTEL, sizeof(interops), interops,
                                       nullptr) == CL_SUCCESS,
                  intel);
        if (intel) {
            EXPECT_EQ(std::vector<cl_uint>(interops, interops + 4), (std::vector<cl_uint>{0x401D, 0x2008, 0, 0}));
        }
    }
}

// Runs the same checks with and without the SSG flag. The board name and the function addresses
// must follow the flag together, so an AMD platform without such a board must not offer the
// functions at all.
TEST(OpenCLLayer, AnSSGBoardIsNamedSoAndOffersTheFileObjects)
{
    for (bool const ssg : {false, true}) {
        ScopedLayer const layer("amd", nullptr, ssg);
        std::vector<LayerHandles> const handles = ReadLayerHandles();
        ASSERT_EQ(handles.size(), 1u);
        std::string const board = DeviceText(handles.front().mDevice, CL_DEVICE_BOARD_NAME_AMD);
        // Both sides are truth values, so the check fails when the name lacks SSG on such a board
        // and also when it has it on a plain one.
        EXPECT_EQ(board.find("SSG") != std::string::npos, ssg) << board;
        for (char const* const name :
             {"clCreateSsgFileObjectAMD", "clGetSsgFileObjectInfoAMD", "clRetainSsgFileObjectAMD",
              "clReleaseSsgFileObjectAMD", "clEnqueueReadSsgFileAMD", "clEnqueueWriteSsgFileAMD"})
            EXPECT_EQ(CL().clGetExtensionFunctionAddressForPlatform(handles.front().mPlatform, name) != nullptr, ssg)
                << name;
    }
}

TEST(OpenCLLayer, VendorsShareTheDeviceUnderHandlesOfTheirOwn)
{
    // Two vendors give two platforms, in the order in which they are named here; the bindings
    // below rely on it.
    ScopedLayer const layer("amd+intel");
    std::vector<LayerHandles> const both = ReadLayerHandles();
    ASSERT_EQ(both.size(), 2u);
    auto const [amdPlatform, amd] = both[0];
    auto const [intelPlatform, intel] = both[1];
    EXPECT_NE(amd, intel);
    EXPECT_EQ(GetVendorFromName(PlatformText(intelPlatform, CL_PLATFORM_VENDOR)), kDeviceVendor_Intel);
    // Compute units times clock frequency, a rough measure of a device's speed.
    auto const product = [](cl_device_id inDevice) {
        return DeviceValue<cl_uint>(inDevice, CL_DEVICE_MAX_COMPUTE_UNITS) *
               DeviceValue<cl_uint>(inDevice, CL_DEVICE_MAX_CLOCK_FREQUENCY);
    };
    // Strictly less, so two equal products fail as well.
    EXPECT_LT(product(amd), product(intel)) << "the later platform's device ranks first";
    // Names Intel's platform while the call passes AMD's device. Each handle is valid by itself,
    // and the pair must be refused.
    cl_context_properties const intelPlatformProperty[] = {CL_CONTEXT_PLATFORM,
                                                           reinterpret_cast<cl_context_properties>(intelPlatform), 0};
    cl_int error = CL_SUCCESS;
    EXPECT_EQ(CL().clCreateContext(intelPlatformProperty, 1, &amd, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, CL_INVALID_DEVICE);

    // Intel is no longer presented once the handles are read again. The two Intel handles are
    // plain copies from before, and both must now be refused as unknown.
    ScopedLayer const amdOnly("amd");
    ASSERT_EQ(ReadLayerHandles().size(), 1u);
    EXPECT_EQ(CL().clGetDeviceInfo(intel, CL_DEVICE_TYPE, 0, nullptr, nullptr), CL_INVALID_DEVICE);
    EXPECT_EQ(CL().clGetPlatformInfo(intelPlatform, CL_PLATFORM_NAME, 0, nullptr, nullptr), CL_INVALID_PLATFORM);
    ScopedLayer const none("");
    // Starts at a value that cannot be the answer, so the 0 below shows that the failing call
    // wrote the count.
    cl_uint count = 7;
    EXPECT_EQ(CL().clGetPlatformIDs(0, nullptr, &count), CL_PLATFORM_NOT_FOUND_KHR);
    EXPECT_EQ(count, 0u);
}

// The setting names a call and which one of its calls fails, counted from 1. It must fail once,
// with the calls before and after it unharmed.
TEST(OpenCLLayer, TheChosenCallFailsAndNoOther)
{
    ScopedLayer const layer("amd");
    // Created while nothing is set to fail, and used through both failing layers below.
    LayerContext const context;
    ASSERT_TRUE(context.mQueue);
    {
        ScopedLayer const failing("amd", "clCreateBuffer:2");
        // Reading the platforms puts the new setting in force. The device handle has to stay the
        // same, or the context made before would belong to a device that is no longer presented.
        ASSERT_EQ(ReadLayerHandles().front().mDevice, context.mHandles.mDevice) << "a failure keeps the handles";
        // Three calls with the second set to fail give success, failure, success. Each error has
        // its own slot, so a later success cannot hide the failure.
        cl_int errors[3] = {};
        Owned<cl_mem> buffers[3];
        for (int call = 0; call < 3; ++call)
            buffers[call].reset(
                CL().clCreateBuffer(context.mContext.get(), CL_MEM_READ_WRITE, 64, nullptr, &errors[call]));
        EXPECT_TRUE(buffers[0] && !buffers[1] && buffers[2]);
        EXPECT_EQ(std::vector<cl_int>(errors, errors + 3),
                  (std::vector<cl_int>{CL_SUCCESS, CL_OUT_OF_RESOURCES, CL_SUCCESS}));
    }
    // A new setting with a count of its own: the first clFinish fails and the second succeeds.
    ScopedLayer const failing("amd", "clFinish:1");
    // Called for its effect alone; the handles it returns are not needed.
    ReadLayerHandles();
    EXPECT_EQ(CL().clFinish(context.mQueue.get()), CL_OUT_OF_RESOURCES);
    EXPECT_EQ(CL().clFinish(context.mQueue.get()), CL_SUCCESS);
}

// Objects made through the layer must name the handle the application knows as their device. The
// context, the program, the build status and the kernel are each asked with that handle or for it.
TEST(OpenCLLayer, ObjectsOfAContextNameTheLayersDevice)
{
    ScopedLayer const layer("intel");
    LayerContext const context;
    ASSERT_TRUE(context.mQueue);
    cl_device_id const device = context.mHandles.mDevice;
    // Room for a single handle, which is enough as the context was created with one device.
    cl_device_id answered = nullptr;
    EXPECT_EQ(CL().clGetContextInfo(context.mContext.get(), CL_CONTEXT_DEVICES, sizeof(answered), &answered, nullptr),
              CL_SUCCESS);
    EXPECT_EQ(answered, device);
    char const* source = "__kernel void Nothing(__global int* outValue) { *outValue = 1; }";
    cl_int error = CL_SUCCESS;
    Owned<cl_program> const program(
        CL().clCreateProgramWithSource(context.mContext.get(), 1, &source, nullptr, &error));
    ASSERT_EQ(CL().clBuildProgram(program.get(), 1, &device, "", nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(CL().clGetProgramInfo(program.get(), CL_PROGRAM_DEVICES, sizeof(answered), &answered, nullptr),
              CL_SUCCESS);
    EXPECT_EQ(answered, device);
    // Starts as a status other than success, so the value checked below has to come from the
    // query.
    cl_build_status status = CL_BUILD_NONE;
    EXPECT_EQ(
        CL().clGetProgramBuildInfo(program.get(), device, CL_PROGRAM_BUILD_STATUS, sizeof(status), &status, nullptr),
        CL_SUCCESS);
    EXPECT_EQ(status, CL_BUILD_SUCCESS);
    Owned<cl_kernel> const kernel(CL().clCreateKernel(program.get(), "Nothing", &error));
    // Starts at 0, so the check for more than 0 shows that the query wrote a size.
    std::size_t groupSize = 0;
    EXPECT_EQ(CL().clGetKernelWorkGroupInfo(kernel.get(), device, CL_KERNEL_WORK_GROUP_SIZE, sizeof(groupSize),
                                            &groupSize, nullptr),
              CL_SUCCESS);
    EXPECT_GT(groupSize, 0u);

    // Intel's flag for buffers in host memory belongs to Intel's platform only.
    EXPECT_TRUE(context.Buffer(64, CL_MEM_READ_WRITE | CL_MEM_FORCE_HOST_MEMORY_INTEL));
    // The context has to come after the new layer, since its constructor takes the first platform
    // presented at that moment.
    ScopedLayer const amd("amd");
    LayerContext const amdContext;
    // Calls OpenCL directly, because the Buffer helper expects success and would record the
    // refusal wanted here as a failure.
    EXPECT_EQ(CL().clCreateBuffer(amdContext.mContext.get(), CL_MEM_READ_WRITE | CL_MEM_FORCE_HOST_MEMORY_INTEL, 64,
                                  nullptr, &error),
              nullptr);
    EXPECT_EQ(error, CL_INVALID_VALUE);
}

// The devices are OpenCL 2.0 devices: a program for OpenCL C 2.0 builds as that version or a later one,
// whichever the runtime's compiler has, half-float stores included.
TEST(OpenCLLayer, AProgramForOpenCLC20BuildsForTheGivenOrEveryDevice)
{
    ScopedLayer const layer("intel");
    LayerContext const context;
    ASSERT_TRUE(context.mQueue);
    char const* source = R"(
__kernel void Version(__global int* outVersion, __global half* outHalf)
{
    *outVersion = __OPENCL_C_VERSION__;
    vstore_half_rtz(1.000732421875f, 0, outHalf); // 1 + 2^-11 + 2^-12
}
)";
    // A count of 0 with a null list means every device the program belongs to, here the same one
    // device. Both ways have to build.
    for (bool const listed : {true, false}) {
        SCOPED_TRACE(listed ? "the device given" : "no device given");
        cl_int error = CL_SUCCESS;
        Owned<cl_program> const program(
            CL().clCreateProgramWithSource(context.mContext.get(), 1, &source, nullptr, &error));
        cl_device_id const device = context.mHandles.mDevice;
        ASSERT_EQ(CL().clBuildProgram(program.get(), listed ? 1 : 0, listed ? &device : nullptr,
                                      "-cl-fast-relaxed-math -cl-std=CL2.0", nullptr, nullptr),
                  CL_SUCCESS);
        Owned<cl_kernel> const kernel(CL().clCreateKernel(program.get(), "Version", &error));
        // Each buffer has exactly the size of what the kernel stores in it: one int and one half.
        Owned<cl_mem> const version = context.Buffer(sizeof(cl_int));
        Owned<cl_mem> const half = context.Buffer(sizeof(cl_ushort));
        // Setting a kernel argument takes the address of the handle, so the raw handles need
        // variables. Their order is that of the kernel's parameters.
        cl_mem const arguments[] = {version.get(), half.get()};
        for (cl_uint index = 0; index < 2; ++index)
            CL().clSetKernelArg(kernel.get(), index, sizeof(cl_mem), &arguments[index]);
        std::size_t const one = 1;
        ASSERT_EQ(CL().clEnqueueNDRangeKernel(context.mQueue.get(), kernel.get(), 1, nullptr, &one, nullptr, 0, nullptr,
                                              nullptr),
                  CL_SUCCESS);
        // The version macro is 200 for OpenCL C 2.0 and larger for later ones. The read blocks and
        // the queue runs in order, so the kernel has finished before the value is looked at.
        EXPECT_GE(context.Read<cl_int>(version.get(), 1).at(0), 200);
        // A half has 10 fraction bits, so the next value above 1 is 1 + 2^-10. The stored number
        // lies three quarters of the way there: rounding to nearest would give 0x3C01, rounding
        // toward zero gives 0x3C00.
        EXPECT_EQ(context.Read<cl_ushort>(half.get(), 1).at(0), 0x3C00) << "1, toward zero";
    }
}

} // namespace
} // namespace KR::Testing
