#pragma once
// What the enumeration and device tests share (here and through the vendor layer): the test flags, the
// runtime's own answers, and the devices that enumeration accepts.

#include "opencl/OpenCLApi.h"
#include "opencl/OpenCLDevice.h"
#include "opencl/OpenCLDiscovery.h"
#include "support/ScopedFlags.h"

#include <qelcore/String.h>

#include <boost/shared_ptr.hpp>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace KR::Testing {

// The blank-separated words of a text, as an extension list is read.
inline std::set<std::string> Words(std::string const& inText)
{
    std::istringstream stream(inText);
    std::set<std::string> words;
    for (std::string word; stream >> word;)
        words.insert(word);
    return words;
}

// CPU devices listed, 2048 MiB of device memory.
inline FlagMap DefaultTestFlags() { return {{"KR.SupportCPUDevices", "true"}, {"KR.VideoMemoryMB", "2048"}}; }

// The runtime's text for a query, without its terminating null.
template <class Handle, class Name, class Query>
std::string RuntimeText(Query inQuery, Handle inHandle, Name inName)
{
    std::size_t size = 0;
    inQuery(inHandle, inName, 0, nullptr, &size);
    std::string text(size, '\0');
    inQuery(inHandle, inName, size, text.data(), nullptr);
    return text.c_str();
}

inline std::string DeviceText(cl_device_id inDevice, cl_device_info inInfo)
{
    return RuntimeText(CL().clGetDeviceInfo, inDevice, inInfo);
}

inline std::string PlatformText(cl_platform_id inPlatform, cl_platform_info inInfo)
{
    return RuntimeText(CL().clGetPlatformInfo, inPlatform, inInfo);
}

template <class Value>
Value DeviceValue(cl_device_id inDevice, cl_device_info inInfo)
{
    Value value{};
    CL().clGetDeviceInfo(inDevice, inInfo, sizeof(value), &value, nullptr);
    return value;
}

// The devices that enumeration accepts with the flags, and its log.
struct Enumeration {
    std::vector<boost::shared_ptr<OpenCLDevice>> mDevices;
    std::string mLog;
};

inline Enumeration EnumerateWithFlags(FlagMap const& inFlags = DefaultTestFlags(), u32 inFirstGlobalIndex = 0)
{
    ScopedFlags const flags(inFlags);
    qelcore::UTF8StringStream log;
    Enumeration result;
    for (DevicePtr const& device : EnumerateOpenCLDevices(inFirstGlobalIndex, log))
        result.mDevices.push_back(boost::static_pointer_cast<OpenCLDevice>(device));
    result.mLog = log.str();
    return result;
}

// The first device that enumeration accepts with the test flags; the test fails when there is none.
inline boost::shared_ptr<OpenCLDevice> FirstOpenCLDevice()
{
    Enumeration enumeration = EnumerateWithFlags();
    EXPECT_FALSE(enumeration.mDevices.empty()) << "no OpenCL device was accepted:\n" << enumeration.mLog;
    return enumeration.mDevices.empty() ? nullptr : enumeration.mDevices.front();
}

} // namespace KR::Testing
