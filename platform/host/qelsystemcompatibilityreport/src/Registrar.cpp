#include <qelsystemcompatibilityreport/Registrar.h>

#include <qelcore/Config.h>

#include <mutex>
#include <vector>

namespace qelsystemcompatibilityreport {
namespace {

constexpr std::uint32_t kInitializerContextFlags = 4;

struct Section {
    SectionWriter mWriter;
    std::uint32_t mFlags = 0;
};

class Registrar final : public qelcore::utility::RefCountedObject<SystemCompatibilityReportRegistrar> {
public:
    qelcore::Result QueryInterface(qelcore::utility::Guid const& inInterfaceId, void** outInterface) override
    {
        if (!outInterface)
            return qelcore::kResult_Failed;
        *outInterface = nullptr;
        if (inInterfaceId != kClassId_SystemCompatibilityReportRegistrar)
            return qelcore::kResult_NoInterface;
        AddRef();
        *outInterface = static_cast<SystemCompatibilityReportRegistrar*>(this);
        return qelcore::kResult_Success;
    }

    qelcore::Result RegisterSection(SectionWriter const& inWriter, std::uint32_t inFlags) override
    {
        if (!inWriter)
            return qelcore::kResult_Failed;
        std::lock_guard lock(mMutex);
        mSections.push_back({inWriter, inFlags});
        return qelcore::kResult_Success;
    }

    std::vector<Section> GetSections() const
    {
        std::lock_guard lock(mMutex);
        return mSections;
    }

private:
    mutable std::mutex mMutex; // guards mSections
    std::vector<Section> mSections;
};

// One registrar for the process; it keeps its first reference until the process ends.
Registrar& GetRegistrar()
{
    static Registrar* const sRegistrar = new Registrar;
    return *sRegistrar;
}

qelcore::classref::Unknown* CreateRegistrar()
{
    Registrar& registrar = GetRegistrar();
    registrar.AddRef();
    return &registrar;
}

// The creator lives in this module, so it leaves the factory when the module is unloaded.
struct ClassRegistration {
    ClassRegistration()
    {
        qelcore::classref::ClassFactory::RegisterClass(kClassId_SystemCompatibilityReportRegistrar, CreateRegistrar);
    }
    ~ClassRegistration()
    {
        qelcore::classref::ClassFactory::UnregisterClass(kClassId_SystemCompatibilityReportRegistrar);
    }
};

ClassRegistration const sClassRegistration;

// Does nothing itself: initializers that add sections depend on it.
qelcore::config::InitializerRegistrar const sInitializer(kRegistrarInitializerName, kInitializerContextFlags,
                                                         [] { return true; }, {}, {}, {});

} // namespace

qelcore::UTF8String WriteReport()
{
    qelcore::UTF8StringStream report;
    report << "System Compatibility Report\n";
    qelcore::filesupport::File file(qelcore::filesupport::commondirs::UserCacheDir().FullPath() +
                                    u"SystemCompatibilityReport.txt");
    for (Section const& section : GetRegistrar().GetSections()) {
        qelcore::UTF8StringStream text;
        section.mWriter(text, file);
        qelcore::UTF8String const written = text.str();
        report << written;
        if (!written.ends_with('\n'))
            report << '\n';
    }
    return report.str();
}

} // namespace qelsystemcompatibilityreport
