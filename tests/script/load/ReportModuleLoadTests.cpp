// The library as the host loads it: this program links the library but not the report module, so the
// module is loaded only if the library loads it from its own folder.

#include <Korrin/Korrin.h>

#include <qelcore/Config.h>
#include <qelsystemcompatibilityreport/Registrar.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

std::wstring Wide(std::string const& inText) { return std::wstring(inText.begin(), inText.end()); }

TEST(ReportModuleLoad, TheLibraryLoadsTheModuleFromItsOwnFolder)
{
    EXPECT_TRUE(GetModuleHandleW(Wide(KORRIN_REPORT_MODULE_FILE).c_str()));
    EXPECT_FALSE(KR::IsInitialized()) << "the load does nothing else";
}

TEST(ReportModuleLoad, TheLibrarysSectionJoinsTheReport)
{
    // "Korrin::Korrin" runs only after the module's own initializer, which exists only once it is loaded.
    ASSERT_TRUE(qelcore::config::RunInitializers(4));
    EXPECT_TRUE(qelcore::config::HasRun(qelsystemcompatibilityreport::kRegistrarInitializerName));
    EXPECT_TRUE(qelcore::config::HasRun("Korrin::Korrin"));
}

} // namespace

// The library's own checks share this program's runner; they are left to the host's check command.
int main(int argc, char** argv)
{
    ::testing::GTEST_FLAG(filter) = "ReportModuleLoad.*";
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
