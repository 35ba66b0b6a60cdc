#include "opencl/OpenCLBinaryCache.h"

#include "core/modules/ModuleManagerCommon.h"

#include <qelcore/Files.h>
#include <qelcore/Utility.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace KR {
namespace {

using qelcore::utility::HashValueMixerState;
using qelcore::utility::UpdateHashState;

constexpr char kHashSeed[] = "MakeOpenCLProgramHash3";
constexpr std::chrono::hours kStaleTemporaryAge{1};

// The bytes the runtime gives, its terminating NUL included; empty when the query fails.
std::string DeviceInfoBytes(cl_device_id inDevice, cl_device_info inInfo)
{
    std::size_t size = 0;
    if (CL().clGetDeviceInfo(inDevice, inInfo, 0, nullptr, &size) != CL_SUCCESS || size == 0)
        return {};
    std::string bytes(size, '\0');
    if (CL().clGetDeviceInfo(inDevice, inInfo, size, bytes.data(), nullptr) != CL_SUCCESS)
        return {};
    return bytes;
}

void Hash(HashValueMixerState& ioState, std::string const& inBytes)
{
    UpdateHashState(ioState, inBytes.data(), inBytes.size());
}

// "<length> <digest>": what the check file of a complete binary holds.
std::string CheckText(std::string const& inBinary)
{
    HashValueMixerState state;
    Hash(state, inBinary);
    return std::to_string(inBinary.size()) + " " + qelcore::utility::GetHashResult(state).AsString();
}

// "<GUID>.ocl.<GUID>.tmp" or "<GUID>.ocl.check.<GUID>.tmp": what a writer of the cache names the file it
// writes before it renames it into place.
bool IsWritersTemporaryName(std::string const& inName)
{
    constexpr std::size_t kGuidLength = 36;
    std::string const suffix = ".tmp";
    if (inName.size() < kGuidLength + 1 + suffix.size() || !inName.ends_with(suffix))
        return false;
    std::string const target = inName.substr(0, inName.size() - suffix.size() - kGuidLength - 1);
    return inName[target.size()] == '.' && (target.ends_with(".ocl") || target.ends_with(".ocl.check"));
}

// What a writer killed between its write and its rename left behind. A write takes moments, so a file
// this old has no writer left; a younger one may belong to another process that is writing it now.
void RemoveStaleTemporaryFiles(qelcore::UTF16String const& inFolder)
{
    auto const oldest = std::filesystem::file_time_type::clock::now() - kStaleTemporaryAge;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(std::filesystem::path(inFolder), error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code ignored;
        if (IsWritersTemporaryName(entry->path().filename().string()) && entry->is_regular_file(ignored) &&
            entry->last_write_time(ignored) < oldest)
            std::filesystem::remove(entry->path(), ignored);
    }
}

} // namespace

qelcore::UTF16String GetOpenCLProgramCacheFolder()
{
    qelcore::filesupport::Dir const common = qelcore::filesupport::Dir::PrefDir().Parent().Parent().Child(u"Common");
    qelcore::UTF16String const folder = qelcore::utility::FileUtils::AddTrailingSlash(common.Child(u"PTX").FullPath());
    qelcore::utility::FileUtils::EnsureDirectoryExists(folder);
    static std::once_flag sCleaned;
    std::call_once(sCleaned, [&] { RemoveStaleTemporaryFiles(folder); });
    return folder;
}

qelcore::UTF16String MakeOpenCLProgramCachePath(cl_device_id inDevice, std::vector<std::string> const& inPieces)
{
    HashValueMixerState state;
    UpdateHashState(state, kHashSeed, sizeof kHashSeed - 1);
    Hash(state, DeviceInfoBytes(inDevice, CL_DEVICE_NAME));
    Hash(state, DeviceInfoBytes(inDevice, CL_DRIVER_VERSION));
    for (std::string const& piece : inPieces)
        Hash(state, piece);
    qelcore::utility::Guid const identifier = qelcore::utility::GetHashResult(state);
    return GetOpenCLProgramCacheFolder() + qelcore::string::UTF8to16(identifier.AsString()) + u".ocl";
}

qelcore::UTF16String MakeOpenCLProgramCheckPath(qelcore::UTF16String const& inCachePath)
{
    return inCachePath + u".check";
}

std::string ReadOpenCLProgramBinary(qelcore::UTF16String const& inCachePath)
{
    std::string binary;
    DeviceModuleManagerCommon::ReadFile(inCachePath, binary);
    if (binary.empty())
        return {};
    std::string check;
    DeviceModuleManagerCommon::ReadFile(MakeOpenCLProgramCheckPath(inCachePath), check);
    return check == CheckText(binary) ? binary : std::string();
}

void WriteOpenCLProgramBinary(qelcore::UTF16String const& inCachePath, std::string const& inBinary)
{
    // The check file comes last: a reader that finds it matching has a binary that was written whole.
    DeviceModuleManagerCommon::WriteFile(inCachePath, inBinary);
    DeviceModuleManagerCommon::WriteFile(MakeOpenCLProgramCheckPath(inCachePath), CheckText(inBinary));
}

} // namespace KR
