/*
 * Gives OpenCL status codes readable names and passes the runtime's own error messages on to an
 * assertion and the crash report. The callback receives only a device's global index; a
 * mutex-guarded registry maps that index to the device, whose flag decides whether the message is
 * dropped. A device must be registered before its flag can silence anything, and unregistered
 * before it is destroyed, because the registry keeps plain pointers.
 */
#include "opencl/OpenCLResults.h"

#include "core/config/Trace.h"
#include "opencl/OpenCLDevice.h"

#include <CL/cl_ext.h>
#include <CL/cl_gl.h>
#include <qelcrashreporter/CrashReporter.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace KR {
namespace {

// The # operator takes its argument unexpanded, so the entry for CL_SUCCESS becomes the pair 0 and
// "CL_SUCCESS" although the code is itself a macro. Passing the code through a further macro would
// turn the name into a number.
#define KR_CL_RESULT(inCode)                                                                                           \
    {                                                                                                                  \
        inCode, #inCode                                                                                                \
    }

constexpr std::pair<cl_int, char const*> kResultNames[] = {
    KR_CL_RESULT(CL_SUCCESS),
    KR_CL_RESULT(CL_DEVICE_NOT_FOUND),
    KR_CL_RESULT(CL_DEVICE_NOT_AVAILABLE),
    KR_CL_RESULT(CL_COMPILER_NOT_AVAILABLE),
    KR_CL_RESULT(CL_MEM_OBJECT_ALLOCATION_FAILURE),
    KR_CL_RESULT(CL_OUT_OF_RESOURCES),
    KR_CL_RESULT(CL_OUT_OF_HOST_MEMORY),
    KR_CL_RESULT(CL_PROFILING_INFO_NOT_AVAILABLE),
    KR_CL_RESULT(CL_MEM_COPY_OVERLAP),
    KR_CL_RESULT(CL_IMAGE_FORMAT_MISMATCH),
    KR_CL_RESULT(CL_IMAGE_FORMAT_NOT_SUPPORTED),
    KR_CL_RESULT(CL_BUILD_PROGRAM_FAILURE),
    KR_CL_RESULT(CL_MAP_FAILURE),
    KR_CL_RESULT(CL_MISALIGNED_SUB_BUFFER_OFFSET),
    KR_CL_RESULT(CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST),
    KR_CL_RESULT(CL_INVALID_VALUE),
    KR_CL_RESULT(CL_INVALID_DEVICE_TYPE),
    KR_CL_RESULT(CL_INVALID_PLATFORM),
    KR_CL_RESULT(CL_INVALID_DEVICE),
    KR_CL_RESULT(CL_INVALID_CONTEXT),
    KR_CL_RESULT(CL_INVALID_QUEUE_PROPERTIES),
    KR_CL_RESULT(CL_INVALID_COMMAND_QUEUE),
    KR_CL_RESULT(CL_INVALID_HOST_PTR),
    KR_CL_RESULT(CL_INVALID_MEM_OBJECT),
    KR_CL_RESULT(CL_INVALID_IMAGE_FORMAT_DESCRIPTOR),
    KR_CL_RESULT(CL_INVALID_IMAGE_SIZE),
    KR_CL_RESULT(CL_INVALID_SAMPLER),
    KR_CL_RESULT(CL_INVALID_BINARY),
    KR_CL_RESULT(CL_INVALID_BUILD_OPTIONS),
    KR_CL_RESULT(CL_INVALID_PROGRAM),
    KR_CL_RESULT(CL_INVALID_PROGRAM_EXECUTABLE),
    KR_CL_RESULT(CL_INVALID_KERNEL_NAME),
    KR_CL_RESULT(CL_INVALID_KERNEL_DEFINITION),
    KR_CL_RESULT(CL_INVALID_KERNEL),
    KR_CL_RESULT(CL_INVALID_ARG_INDEX),
    KR_CL_RESULT(CL_INVALID_ARG_VALUE),
    KR_CL_RESULT(CL_INVALID_ARG_SIZE),
    KR_CL_RESULT(CL_INVALID_KERNEL_ARGS),
    KR_CL_RESULT(CL_INVALID_WORK_DIMENSION),
    KR_CL_RESULT(CL_INVALID_WORK_GROUP_SIZE),
    KR_CL_RESULT(CL_INVALID_WORK_ITEM_SIZE),
    KR_CL_RESULT(CL_INVALID_GLOBAL_OFFSET),
    KR_CL_RESULT(CL_INVALID_EVENT_WAIT_LIST),
    KR_CL_RESULT(CL_INVALID_EVENT),
    KR_CL_RESULT(CL_INVALID_OPERATION),
    KR_CL_RESULT(CL_INVALID_GL_OBJECT),
    KR_CL_RESULT(CL_INVALID_BUFFER_SIZE),
    KR_CL_RESULT(CL_INVALID_MIP_LEVEL),
    KR_CL_RESULT(CL_INVALID_GLOBAL_WORK_SIZE),
    KR_CL_RESULT(CL_INVALID_PROPERTY),
    KR_CL_RESULT(CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR),
    KR_CL_RESULT(CL_PLATFORM_NOT_FOUND_KHR),
    KR_CL_RESULT(CL_DEVICE_PARTITION_FAILED_EXT),
    KR_CL_RESULT(CL_INVALID_PARTITION_COUNT_EXT),
    KR_CL_RESULT(CL_INVALID_PARTITION_NAME_EXT),
};

#undef KR_CL_RESULT

constexpr char kRuntimeErrorPrefix[] = "OpenCL runtime reported an error: ";
constexpr char kCrashReportKey[] = "OpenCL Runtime Error";

// The OpenCL devices that may own a context, by global index; several only when devices of two library
// initialisations overlap.
struct Registry {
    std::mutex mMutex; // guards mDevices and every read of a registered device's flag
    std::multimap<u32, OpenCLDevice const*> mDevices;
};

Registry& GetRegistry()
{
    static Registry* sRegistry = new Registry; // never destroyed: runtime threads may report during exit
    return *sRegistry;
}

// False only for a registered device whose reports are suspended.
bool ShouldReport(u32 inGlobalIndex)
{
    // The flag is read under the lock that Unregister takes, so a device cannot leave the registry
    // between the lookup and the read. An index without an entry reports, so its messages are not
    // lost.
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    auto const device = registry.mDevices.find(inGlobalIndex);
    return device == registry.mDevices.end() || device->second->mReportRuntimeErrors.load();
}

} // namespace

std::string GetOpenCLResultName(cl_int inError)
{
    // A code outside the table keeps its number: 7 gives "Unrecognized OpenCL result (7)".
    for (auto const& [code, name] : kResultNames)
        if (code == inError)
            return name;
    return "Unrecognized OpenCL result (" + std::to_string(inError) + ")";
}

void OpenCLErrorReporter::Report(char const* inError, void const*, std::size_t, void* inUserData)
{
    // The user data is the index itself held in the pointer's value, not an address to read: index
    // 3 arrives as the pointer value 3.
    auto const index = static_cast<u32>(reinterpret_cast<std::uintptr_t>(inUserData));
    // The registry's lock is already released after this test, so the assertion and the crash
    // reporter run without it.
    if (!ShouldReport(index))
        return;
    std::string const text = std::string(kRuntimeErrorPrefix) + (inError ? inError : "");
    KR_ASSERT_AS("false", false, text << "\n");
    qelcrashreporter::CrashReporter::GetInstance()->AddEntry(kCrashReportKey, text);
}

void OpenCLErrorReporter::Register(OpenCLDevice const& inDevice)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    // Devices may share an index, so the entries under it are told apart by address. Registering
    // the same device again changes nothing, which lets a single Unregister remove it.
    auto const [first, last] = registry.mDevices.equal_range(inDevice.mGlobalIndex);
    for (auto entry = first; entry != last; ++entry)
        if (entry->second == &inDevice)
            return;
    registry.mDevices.emplace(inDevice.mGlobalIndex, &inDevice);
}

void OpenCLErrorReporter::Unregister(OpenCLDevice const& inDevice)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    auto const [first, last] = registry.mDevices.equal_range(inDevice.mGlobalIndex);
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second == &inDevice) {
            // Erasing invalidates entry, so the loop must end here; Register admits a device only
            // once, so no second entry is left behind. For a device that is not registered the
            // loop finds nothing and the registry stays as it is.
            registry.mDevices.erase(entry);
            return;
        }
    }
}

} // namespace KR
