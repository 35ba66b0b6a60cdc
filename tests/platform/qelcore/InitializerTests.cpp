#include <qelsystemcompatibilityreport/Registrar.h>

#include <qelcore/ClassRef.h>
#include <qelcore/Config.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qelcore::config::HasRun;
using qelcore::config::InitializerRegistrar;
using qelcore::config::RunInitializers;
using Dependencies = InitializerRegistrar::Dependencies;

// Each test uses context flags of its own: the records stay registered for the whole process.
constexpr std::uint32_t kOrderingContext = 0x100;
constexpr std::uint32_t kOtherContext = 0x200;
constexpr std::uint32_t kNestedContext = 0x400;
constexpr std::uint32_t kReportContext = 4;

TEST(Initializers, RunOnceEachAfterTheirDependencies)
{
    std::vector<std::string> order;
    auto const record = [&order](char const* inName) {
        return [&order, inName] {
            order.push_back(inName);
            return true;
        };
    };
    InitializerRegistrar const last("Test.Last", kOrderingContext, record("Last"), {}, {},
                                    Dependencies{"Test.Middle", nullptr, "", "Test.First"});
    InitializerRegistrar const middle("Test.Middle", kOrderingContext, record("Middle"), {}, {},
                                      Dependencies{"Test.First"});
    InitializerRegistrar const first("Test.First", kOrderingContext, record("First"), {}, {}, {});
    InitializerRegistrar const orphan(
        "Test.Orphan", kOrderingContext, [] { return true; }, {}, {}, Dependencies{"Test.NeverRegistered"});
    InitializerRegistrar const other("Test.OtherContext", kOtherContext, [] { return true; }, {}, {}, {});
    InitializerRegistrar const empty("Test.NoFunction", kOrderingContext, {}, {}, {}, {});

    EXPECT_FALSE(HasRun("Test.First"));
    EXPECT_TRUE(RunInitializers(kOrderingContext));
    EXPECT_EQ(order, (std::vector<std::string>{"First", "Middle", "Last"}));
    EXPECT_TRUE(HasRun("Test.Last"));
    EXPECT_TRUE(HasRun("Test.NoFunction"));
    EXPECT_FALSE(HasRun("Test.Orphan"));
    EXPECT_FALSE(HasRun("Test.OtherContext"));
    EXPECT_FALSE(HasRun(nullptr));

    EXPECT_TRUE(RunInitializers(kOrderingContext));
    EXPECT_EQ(order.size(), 3u) << "an initializer runs once";
}

TEST(Initializers, AnInitializerMayRegisterMoreAndFailuresAreReported)
{
    InitializerRegistrar const outer("Test.Outer", kNestedContext,
                                     [] {
                                         static InitializerRegistrar const sInner(
                                             "Test.Inner", kNestedContext, [] { return false; }, {}, {},
                                             Dependencies{"Test.Outer"});
                                         return true;
                                     },
                                     {}, {}, {});
    EXPECT_FALSE(RunInitializers(kNestedContext)) << "the inner one failed";
    EXPECT_TRUE(HasRun("Test.Outer"));
    EXPECT_TRUE(HasRun("Test.Inner"));
}

using qelsystemcompatibilityreport::kClassId_SystemCompatibilityReportRegistrar;
using qelsystemcompatibilityreport::SystemCompatibilityReportRegistrar;
using RegistrarRef = qelcore::classref::InterfaceRef<SystemCompatibilityReportRegistrar>;

RegistrarRef GetRegistrar()
{
    qelcore::classref::UnknownRef instance;
    if (qelcore::ResultFailed(
            qelcore::classref::ClassFactory::CreateInstanceRef(kClassId_SystemCompatibilityReportRegistrar, instance)))
        return {};
    void* registrar = nullptr;
    if (qelcore::ResultFailed(instance->QueryInterface(kClassId_SystemCompatibilityReportRegistrar, &registrar)))
        return {};
    return RegistrarRef::Adopt(static_cast<SystemCompatibilityReportRegistrar*>(registrar));
}

TEST(SystemCompatibilityReport, SectionsOfDependentInitializersAppearInOrder)
{
    auto const addSection = [](char const* inText) {
        return [inText] {
            RegistrarRef const registrar = GetRegistrar();
            return registrar &&
                   qelcore::ResultSucceeded(registrar->RegisterSection(
                       [inText](qelcore::UTF8StringStream& ioOut, qelcore::filesupport::File&) { ioOut << inText; },
                       0x1200));
        };
    };
    InitializerRegistrar const one("Test.SectionOne", kReportContext, addSection("Section one:\nits text"), {}, {},
                                   Dependencies{qelsystemcompatibilityreport::kRegistrarInitializerName});
    InitializerRegistrar const two("Test.SectionTwo", kReportContext, addSection("Section two:\n"), {}, {},
                                   Dependencies{"Test.SectionOne"});
    EXPECT_TRUE(RunInitializers(kReportContext));
    EXPECT_TRUE(HasRun(qelsystemcompatibilityreport::kRegistrarInitializerName));
    EXPECT_EQ(qelsystemcompatibilityreport::WriteReport(),
              "System Compatibility Report\nSection one:\nits text\nSection two:\n");
}

TEST(ClassFactory, CreatesRegisteredClassesOnly)
{
    RegistrarRef const registrar = GetRegistrar();
    ASSERT_TRUE(registrar);
    EXPECT_EQ(registrar.Get(), GetRegistrar().Get()) << "one registrar for the process";
    void* other = &other;
    EXPECT_EQ(registrar->QueryInterface(qelcore::utility::Guid::CreateUnique(), &other), qelcore::kResult_NoInterface);
    EXPECT_EQ(other, nullptr);

    qelcore::classref::UnknownRef instance;
    EXPECT_EQ(qelcore::classref::ClassFactory::CreateInstanceRef(qelcore::utility::Guid::CreateUnique(), instance),
              qelcore::kResult_ClassNotRegistered);
    EXPECT_FALSE(instance);
}

} // namespace
