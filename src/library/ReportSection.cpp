// The initializer "Korrin::Korrin": once the host's system-compatibility report is set up, it adds the
// initialization log to the report.

#include <Korrin/Korrin.h>

#include <qelcore/ClassRef.h>
#include <qelcore/Config.h>
#include <qelsystemcompatibilityreport/Registrar.h>

namespace KR {
namespace {

constexpr std::uint32_t kInitializerContextFlags = 4;
constexpr std::uint32_t kSectionFlags = 0x1200;

// Runs when the host writes the section, so the log is read at that moment and not when the
// section is registered. The file argument is not needed.
void WriteInitializationLogSection(qelcore::UTF8StringStream& ioOut, qelcore::filesupport::File&)
{
    ioOut << "In Process GPU Initialization Log:"
          << "\n"
          << GetInitializationLog();
}

// Returns true on every path: a host that offers no registrar gets no section, and that does not
// count as a failed initialization.
bool RegisterInitializationLogSection()
{
    using qelsystemcompatibilityreport::kClassId_SystemCompatibilityReportRegistrar;
    qelcore::classref::UnknownRef instance;
    if (!qelcore::ResultSucceeded(qelcore::classref::ClassFactory::CreateInstanceRef(
            kClassId_SystemCompatibilityReportRegistrar, instance)) ||
        !instance)
        return true;
    void* registrar = nullptr;
    if (!qelcore::ResultSucceeded(instance->QueryInterface(kClassId_SystemCompatibilityReportRegistrar, &registrar)) ||
        !registrar)
        return true;
    // By the COM convention QueryInterface hands out a reference of its own. Adopt wraps that raw
    // pointer, so this code has no Release call.
    auto const registrarRef =
        qelcore::classref::InterfaceRef<qelsystemcompatibilityreport::SystemCompatibilityReportRegistrar>::Adopt(
            static_cast<qelsystemcompatibilityreport::SystemCompatibilityReportRegistrar*>(registrar));
    registrarRef->RegisterSection(WriteInitializationLogSection, kSectionFlags);
    return true;
}

// Constructed while the library loads. The last list names the registrar's own initializer, which
// ties this one to it.
qelcore::config::InitializerRegistrar const sInitializer("Korrin::Korrin", kInitializerContextFlags,
                                                         RegisterInitializationLogSection, {}, {},
                                                         {qelsystemcompatibilityreport::kRegistrarInitializerName});

} // namespace
} // namespace KR
