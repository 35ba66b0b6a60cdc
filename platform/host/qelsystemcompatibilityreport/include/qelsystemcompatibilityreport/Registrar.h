#pragma once
// The system-compatibility report: libraries add sections to it through the registrar that the class
// factory makes for kClassId_SystemCompatibilityReportRegistrar.

#include <qelcore/ClassRef.h>
#include <qelcore/Files.h>
#include <qelcore/String.h>

#include <cstdint>
#include <functional>

namespace qelsystemcompatibilityreport {

// {73C034E9-AB4F-474D-934F-AAA4DD5A9DA3}: the class id, also the id of the registrar interface.
inline qelcore::utility::Guid const kClassId_SystemCompatibilityReportRegistrar =
    qelcore::utility::Guid::FromString("{73C034E9-AB4F-474D-934F-AAA4DD5A9DA3}");

// The name under which the report module registers its initializer.
inline constexpr char kRegistrarInitializerName[] = "qelsystemcompatibilityreport::SystemCompatilityReportRegistrar";

using SectionWriter = std::function<void(qelcore::UTF8StringStream&, qelcore::filesupport::File&)>;

class SystemCompatibilityReportRegistrar : public qelcore::classref::Unknown {
public:
    // Adds a section; the report calls the writers in registration order.
    virtual qelcore::Result RegisterSection(SectionWriter const& inWriter, std::uint32_t inFlags) = 0;
};

// The report: the line "System Compatibility Report", then every registered section in registration order,
// each ending with a line end. The writers get a file in the user cache folder that they may use.
QEL_EXPORT qelcore::UTF8String WriteReport();

} // namespace qelsystemcompatibilityreport
