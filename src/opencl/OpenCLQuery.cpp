/*
 * Appends the platforms or devices that the runtime lists to the caller's vector. Both functions
 * hand a small query lambda to AppendHandles, which calls it first for the count and then for the
 * handles, and turns an exception that the filter accepts into CL_INVALID_OPERATION.
 */
#include "opencl/OpenCLApi.h"

#include <Korrin/OpenCL/OpenCLQuery.h>

#include <qelcore/Utility.h>

#include <cstdint>

namespace KR {
namespace {

// Off Windows there are no structured exceptions; what the runtime throws is filtered alike.
constexpr std::uint32_t kCppExceptionCode = 0xE06D7363;

// Count, then the handles into the grown tail of ioList; a caught fault cuts ioList back.
template <class Handle, class Query>
cl_int AppendHandles(std::vector<Handle>& ioList, char const* inFunction, int inLine, Query const& inQuery)
{
    std::size_t const before = ioList.size();
    try {
        cl_uint count = 0;
        cl_int const result = inQuery(0, nullptr, &count);
        if (result != CL_SUCCESS || count == 0)
            return result;
        // Entries already in the list stay in front: with 2 present and a count of 3 the list
        // grows to 5 and the query writes from index 2. A count of 0 has returned above, leaving
        // the list as it was.
        ioList.resize(before + count);
        return inQuery(count, ioList.data() + before, nullptr);
    } catch (...) {
        if (!qelcore::utility::exceptions::InternalHiddenFilterWindowsSEHException(kCppExceptionCode, __FILE__, inLine,
                                                                                   inFunction))
            throw;
    }
    ioList.resize(before);
    return CL_INVALID_OPERATION;
}

} // namespace

cl_int GetPlatformIDs(std::vector<cl_platform_id>& ioPlatforms)
{
    return AppendHandles(ioPlatforms, "KR::GetPlatformIDs", __LINE__,
                         [](cl_uint inCount, cl_platform_id* outPlatforms, cl_uint* outCount) {
                             return CL().clGetPlatformIDs(inCount, outPlatforms, outCount);
                         });
}

cl_int GetDeviceIDs(cl_platform_id inPlatform, cl_device_type inTypes, std::vector<cl_device_id>& ioDevices)
{
    return AppendHandles(ioDevices, "KR::GetDeviceIDs", __LINE__,
                         [&](cl_uint inCount, cl_device_id* outDevices, cl_uint* outCount) {
                             return CL().clGetDeviceIDs(inPlatform, inTypes, inCount, outDevices, outCount);
                         });
}

} // namespace KR
