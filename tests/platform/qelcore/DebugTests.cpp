#include <qelcore/Debug.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qelcore::debug::AssertionReport;
using qelcore::debug::AssertResponse;
using qelcore::debug::DebugDatabase;
using qelcore::debug::Trace;

TEST(DebugDatabase, KeepsEntriesUntilRemoved)
{
    DebugDatabase& database = DebugDatabase::Instance();
    EXPECT_EQ(&database, &DebugDatabase::Instance());
    EXPECT_EQ(database.GetEntry("Test.Flag", "false"), "false");
    EXPECT_EQ(database.GetEntry("Test.Flag"), "");

    database.SetEntry("Test.Flag", "true");
    database.SetEntry("Test.Other", "7");
    EXPECT_EQ(database.GetEntry("Test.Flag", "false"), "true");
    database.SetEntry("Test.Flag", "");
    EXPECT_EQ(database.GetEntry("Test.Flag", "false"), "") << "an empty entry is still an entry";

    database.RemoveEntry("Test.Flag");
    EXPECT_EQ(database.GetEntry("Test.Flag", "false"), "false");
    EXPECT_EQ(database.GetEntry("Test.Other"), "7");
    database.Clear();
    EXPECT_EQ(database.GetEntry("Test.Other", "none"), "none");
}

TEST(Trace, ALevelEnablesItsCategoryUpToThatLevel)
{
    Trace::ClearLevels();
    std::uint64_t count = Trace::GetChangeCount();
    auto const expectMoved = [&count] {
        EXPECT_GT(Trace::GetChangeCount(), count);
        count = Trace::GetChangeCount();
    };

    Trace::SetLevel("Test.Category", 5);
    expectMoved();
    struct Case {
        char const* mCategory;
        int mLevel;
        bool mEnabled;
    };
    for (Case const& c :
         {Case{"Test.Category", 0, true}, Case{"Test.Category", 5, true}, Case{"Test.Category", 6, false},
          Case{"Test.Categor", 0, false}, Case{"Test.Unset", 0, false}})
        EXPECT_EQ(Trace::IsEnabled(c.mCategory, c.mLevel), c.mEnabled) << c.mCategory << ' ' << c.mLevel;

    Trace::SetLevel("Test.Category", 5);
    expectMoved();
    Trace::SetLevel("Test.Category", -1);
    expectMoved();
    EXPECT_FALSE(Trace::IsEnabled("Test.Category", 0));
    Trace::SetLevel("Test.Category", 2);
    Trace::ClearLevels();
    expectMoved();
    EXPECT_FALSE(Trace::IsEnabled("Test.Category", 0));
}

TEST(Trace, WritesThroughTheSink)
{
    testing::internal::CaptureStderr();
    Trace::Write("Test.Category", 3, "default sink\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Test.Category 3] default sink\n");

    std::vector<std::string> lines;
    Trace::Sink const previous = Trace::SetSink([&](std::string_view inCategory, int inLevel, std::string_view inText) {
        lines.push_back(std::string(inCategory) + "/" + std::to_string(inLevel) + "/" + std::string(inText));
    });
    ASSERT_TRUE(previous);
    Trace::Write("Test.Category", 6, "kept as given\r\n");

    Trace::SetLevel("Test.Startup", 5);
    using qelcore::debug::GlobalTimeMeasurement;
    double const first = GlobalTimeMeasurement::IntermediateMeasurementWithLogging("Test.Startup", "Begin");
    double const second = GlobalTimeMeasurement::IntermediateMeasurementWithLogging("Test.Quiet", "End");
    Trace::SetSink(previous);
    Trace::ClearLevels();

    EXPECT_GE(first, 0.0);
    EXPECT_GE(second, first);
    ASSERT_EQ(lines.size(), 2u) << "a measurement in a disabled category is not traced";
    EXPECT_EQ(lines[0], "Test.Category/6/kept as given\r\n");
    EXPECT_EQ(lines[1].rfind("Test.Startup/5/Begin", 0), 0u) << lines[1];
}

TEST(Assertions, ReportsGoToTheInstalledHandler)
{
    std::vector<std::string> reports;
    auto const previous = qelcore::debug::SetAssertionHandler([&](AssertionReport const& inReport) {
        reports.push_back(std::string(inReport.mCondition) + "|" + std::string(inReport.mMessage) + "|" +
                          std::string(inReport.mFile) + "|" + std::to_string(inReport.mLine) + "|" +
                          std::string(inReport.mFunction));
        return AssertResponse::Ignore;
    });
    AssertionReport const report{"x > 0", "x was -1", "Example.cpp", 12, "KR::Example"};
    EXPECT_EQ(qelcore::debug::ReportAssertion(report), AssertResponse::Ignore);
    EXPECT_EQ(reports, std::vector<std::string>{"x > 0|x was -1|Example.cpp|12|KR::Example"});

    // Without a handler the report is printed and the caller continues.
    qelcore::debug::SetAssertionHandler({});
    testing::internal::CaptureStderr();
    EXPECT_EQ(qelcore::debug::ReportAssertion(report), AssertResponse::Continue);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Assertion failed: x > 0 (x was -1) at Example.cpp:12 in KR::Example\n");

    auto const restored = qelcore::debug::SetAssertionHandler(previous);
    EXPECT_FALSE(restored);
    EXPECT_EQ(reports.size(), 1u);
}

} // namespace
