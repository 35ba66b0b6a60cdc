/*
 * Produces a built cl_program for one device, trying the cached binary first and compiling the
 * source when the cache gives nothing usable. Both routes create a program and end in Finish,
 * which builds it, or else traces the failure, releases the program and yields null. A program
 * from the cache must also hold the kernels its text declares; one from source has its binary
 * written back under the same path. Builds share a mutex-guarded table that counts the running
 * ones per device, so that error reports come back only after the last has ended.
 */
#include "opencl/OpenCLProgramBuild.h"

#include "core/config/Trace.h"
#include "opencl/OpenCLBinaryCache.h"
#include "opencl/OpenCLKernelDeclarations.h"
#include "opencl/OpenCLResults.h"

#include <map>
#include <mutex>
#include <optional>

namespace KR {
namespace {

struct Suspension {
    int mBuilds = 0;
    bool mReported = true; // the flag before the first build began
};

std::mutex sSuspensionMutex;                      // guards sSuspensions
std::map<Device const*, Suspension> sSuspensions; // devices with a build running

// The runtime's build log; a failed query appends a note instead.
std::string BuildLog(cl_program inProgram, cl_device_id inDevice)
{
    std::string log;
    std::size_t size = 0;
    cl_int result = CL().clGetProgramBuildInfo(inProgram, inDevice, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    if (result == CL_SUCCESS && size != 0) {
        // The size counts the terminating zero, so the text is cut at its first zero below: a log
        // of 5 characters comes with size 6 and ends as 5.
        log.resize(size);
        result = CL().clGetProgramBuildInfo(inProgram, inDevice, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
        if (result == CL_SUCCESS)
            log.resize(log.find('\0') == std::string::npos ? size : log.find('\0'));
        else
            log.clear();
    }
    if (result != CL_SUCCESS)
        log += "Failed to query program build log";
    return log;
}

void TraceBuildFailure(char const* inFrom, std::string const& inName, cl_int inError, cl_program inProgram,
                       cl_device_id inDevice)
{
    KR_TRACE("BuildFailure", 0,
             "Failed to build OpenCL program from "
                 << inFrom << ": " << inName << ", error: " << GetOpenCLResultName(inError) << ", log:\r\n"
                 << (inProgram ? BuildLog(inProgram, inDevice) : std::string()) << "\r\n");
}

// Null (and the program released) when creating or building it failed.
cl_program Finish(cl_program inProgram, cl_int inError, char const* inFrom, std::string const& inName,
                  cl_device_id inDevice, char const* inOptions)
{
    // inError is the result of creating the program. A failed creation skips the build, so the
    // trace names the creation's error and not a later one.
    if (inError == CL_SUCCESS)
        inError = CL().clBuildProgram(inProgram, 1, &inDevice, inOptions, nullptr, nullptr);
    if (inError == CL_SUCCESS)
        return inProgram;
    // The log is read from the program, so the trace must come before the release.
    TraceBuildFailure(inFrom, inName, inError, inProgram, inDevice);
    if (inProgram)
        CL().clReleaseProgram(inProgram);
    return nullptr;
}

cl_program BuildFromBinary(cl_context inContext, cl_device_id inDevice, std::string const& inName,
                           std::string const& inBinary, char const* inOptions)
{
    std::size_t const length = inBinary.size();
    auto const* bytes = reinterpret_cast<unsigned char const*>(inBinary.data());
    cl_int status = CL_SUCCESS;
    cl_int error = CL_SUCCESS;
    cl_program const program =
        CL().clCreateProgramWithBinary(inContext, 1, &inDevice, &length, &bytes, &status, &error);
    // The call's own error comes first; the status of the one device counts only when the call
    // succeeded. Even a program made from a binary must go through clBuildProgram before kernels
    // can be created from it.
    return Finish(program, error != CL_SUCCESS ? error : status, "binary", inName, inDevice, inOptions);
}

cl_program BuildFromSource(cl_context inContext, cl_device_id inDevice, std::string const& inName,
                           std::vector<std::string> const& inPieces, char const* inOptions)
{
    // Passed as separate strings with their lengths, never joined.
    std::vector<char const*> texts;
    std::vector<std::size_t> lengths;
    for (std::string const& piece : inPieces) {
        texts.push_back(piece.data());
        lengths.push_back(piece.size());
    }
    cl_int error = CL_SUCCESS;
    cl_program const program = CL().clCreateProgramWithSource(inContext, static_cast<cl_uint>(texts.size()),
                                                              texts.data(), lengths.data(), &error);
    return Finish(program, error, "source", inName, inDevice, inOptions);
}

// The program's binary for its one device; nothing when a query fails.
std::optional<std::string> ProgramBinary(cl_program inProgram)
{
    std::size_t size = 0;
    if (CL().clGetProgramInfo(inProgram, CL_PROGRAM_BINARY_SIZES, sizeof size, &size, nullptr) != CL_SUCCESS)
        return std::nullopt;
    std::string binary(size, '\0');
    if (size == 0)
        return binary;
    // This query takes an array of pointers, one per device, and writes each binary where its
    // pointer leads. The size passed is therefore that of the one pointer, not of the binary, and
    // the buffer must already have its full length.
    auto* bytes = reinterpret_cast<unsigned char*>(binary.data());
    if (CL().clGetProgramInfo(inProgram, CL_PROGRAM_BINARIES, sizeof bytes, &bytes, nullptr) != CL_SUCCESS)
        return std::nullopt;
    return binary;
}

// A cached binary serves only when it holds every kernel the module's text declares: the binary of
// another module, whose check file came with it, is a miss like any damaged file.
bool HoldsDeclaredKernels(cl_program inProgram, std::vector<std::string> const& inPieces)
{
    // The kernels made here are only probes and are released at once. BuildOpenCLProgram calls
    // this under its suspension, so a missing kernel is not reported as a runtime error. An empty
    // list of declared names accepts the program.
    for (std::string const& name : DeclaredOpenCLKernels(inPieces)) {
        cl_int error = CL_SUCCESS;
        cl_kernel const kernel = CL().clCreateKernel(inProgram, name.c_str(), &error);
        if (kernel)
            CL().clReleaseKernel(kernel);
        if (!kernel || error != CL_SUCCESS)
            return false;
    }
    return true;
}

// A failed query counts as not a processor. The type is a bit field, so the CPU bit is tested
// rather than the whole value.
bool IsProcessor(cl_device_id inDevice)
{
    cl_device_type type = 0;
    return CL().clGetDeviceInfo(inDevice, CL_DEVICE_TYPE, sizeof type, &type, nullptr) == CL_SUCCESS &&
           (type & CL_DEVICE_TYPE_CPU) != 0;
}

} // namespace

ScopedRuntimeErrorSuspension::ScopedRuntimeErrorSuspension(DevicePtr inDevice) : mDevice(std::move(inDevice))
{
    std::lock_guard lock(sSuspensionMutex);
    Suspension& suspension = sSuspensions[mDevice.get()];
    // With the flag true, a first build saves true and clears it (count 1); an overlapping second
    // one only raises the count to 2. If the second saved as well, it would store the cleared flag
    // and reports would stay off afterwards.
    if (suspension.mBuilds++ == 0)
        suspension.mReported = mDevice->mReportRuntimeErrors.exchange(false);
}

ScopedRuntimeErrorSuspension::~ScopedRuntimeErrorSuspension()
{
    std::lock_guard lock(sSuspensionMutex);
    auto const suspension = sSuspensions.find(mDevice.get());
    // From 2 the count drops to 1 and the flag stays cleared for the build still running; only the
    // drop to 0 restores it.
    if (--suspension->second.mBuilds != 0)
        return;
    mDevice->mReportRuntimeErrors = suspension->second.mReported;
    sSuspensions.erase(suspension);
}

std::string MakeOpenCLBuildOptions(bool inSupports16F, bool inIntelSubgroups)
{
    std::string options = "-cl-single-precision-constant -cl-fast-relaxed-math -cl-denorms-are-zero -cl-mad-enable";
    if (inSupports16F)
        options += " -D KR_OPENCL_SUPPORTS_16F";
    if (inIntelSubgroups)
        options += " -D BUILD_CL_INTEL_SUBGROUPS -cl-std=CL2.0";
    return options;
}

std::vector<std::string> OpenCLProgramPieces(cl_device_id inDevice, std::vector<std::string> const& inPieces)
{
    std::vector<std::string> pieces;
    if (IsProcessor(inDevice))
        pieces.emplace_back("#define KR_OPENCL_CPU_DEVICE 1\n");
    pieces.insert(pieces.end(), inPieces.begin(), inPieces.end());
    return pieces;
}

cl_program BuildOpenCLProgram(DevicePtr const& inDevice, std::string const& inName,
                              std::vector<std::string> const& inPieces)
{
    auto const device = static_cast<cl_device_id>(inDevice->GetDeviceHandle());
    auto const context = static_cast<cl_context>(inDevice->GetContextHandle());
    std::string const options = MakeOpenCLBuildOptions(inDevice->Supports16F(), inDevice->SupportsIntelSubgroups());
    std::vector<std::string> const pieces = OpenCLProgramPieces(device, inPieces);
    qelcore::UTF16String const cachePath = MakeOpenCLProgramCachePath(device, pieces);

    // Lives until the function returns, so it covers the binary build, the kernel check and the
    // source build. The first two may fail without harm, since the source build follows them.
    ScopedRuntimeErrorSuspension const suspension(inDevice);
    if (std::string const binary = ReadOpenCLProgramBinary(cachePath); !binary.empty()) {
        if (cl_program const program = BuildFromBinary(context, device, inName, binary, options.c_str())) {
            if (HoldsDeclaredKernels(program, pieces))
                return program;
            CL().clReleaseProgram(program);
        }
    }
    cl_program const program = BuildFromSource(context, device, inName, pieces, options.c_str());
    // Only a source build fills the cache. When the binary cannot be read back, the write is
    // skipped and the program is returned all the same.
    if (program)
        if (std::optional<std::string> const binary = ProgramBinary(program))
            WriteOpenCLProgramBinary(cachePath, *binary);
    return program;
}

} // namespace KR
