#include "core/modules/ModuleManagerCommon.h"

#include <qelcore/Debug.h>
#include <qelcore/Files.h>
#include <qelcore/Utility.h>

#include <exception>

namespace KR {

namespace {

constexpr u64 kLargestFile = 4294967294u; // bytes

bool IsStorableSize(u64 inBytes) { return inBytes >= 1 && inBytes <= kLargestFile; }

} // namespace

void DeviceModuleManagerCommon::ReadFile(qelcore::UTF16String const& inPath, std::string& outData)
{
    try {
        qelcore::filesupport::File const file(inPath);
        if (!file.Exists() || !IsStorableSize(file.Size()))
            return;
        if (std::optional<std::string> data = file.ReadAll(); data && !data->empty())
            outData = std::move(*data);
    } catch (std::exception const& inException) {
        qelcore::debug::LogException(inException, "KR::DeviceModuleManagerCommon::ReadFile");
    }
}

void DeviceModuleManagerCommon::WriteFile(qelcore::UTF16String const& inPath, std::string const& inData)
{
    try {
        // A name of its own, so that two writers of the same file do not share one temporary file.
        qelcore::UTF16String const temporaryPath =
            inPath + u"." + qelcore::string::UTF8to16(qelcore::utility::Guid::CreateUnique().AsString()) + u".tmp";
        qelcore::filesupport::File const temporary(temporaryPath);
        bool const written = temporary.WriteAll(IsStorableSize(inData.size()) ? inData : std::string());
        if (!written || !temporary.RenameTo(qelcore::filesupport::File(inPath)))
            temporary.Remove();
    } catch (std::exception const& inException) {
        qelcore::debug::LogException(inException, "KR::DeviceModuleManagerCommon::WriteFile");
    }
}

} // namespace KR
