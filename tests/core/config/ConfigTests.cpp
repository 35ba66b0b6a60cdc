/*
 * Checks how text settings turn into typed values and how trace and assertion sites react to them.
 * The settings and trace levels live in process-wide objects, so a test writes an entry first,
 * then calls the reader or passes the trace site, and the fixture wipes both afterwards. Sinks and
 * assertion handlers are swapped in by the tests themselves, which put the previous one back
 * before they return.
 */
#include "support/Assertions.h"

#include "core/config/Config.h"
#include "core/config/Trace.h"

#include <Korrin/Types.h>

#include <qelcore/Debug.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KR::Testing {
namespace {

class ConfigTest : public ::testing::Test {
protected:
    // Clears entries and levels only. A sink or handler that a test installs must be restored by
    // that test, since it refers to the test's local variables.
    void TearDown() override
    {
        qelcore::debug::DebugDatabase::Instance().Clear();
        qelcore::debug::Trace::ClearLevels();
    }
    static void Set(char const* inKey, char const* inValue)
    {
        qelcore::debug::DebugDatabase::Instance().SetEntry(inKey, inValue);
    }
};

TEST_F(ConfigTest, OnlyTheExactTextTrueIsOn)
{
    // No entry exists yet, so the default comes back. Once one exists the default no longer
    // counts: "TRUE" with default true reads as false.
    EXPECT_TRUE(ReadConfigBool("K", true));
    EXPECT_FALSE(ReadConfigBool("K", false));
    for (char const* text : {"TRUE", "True", "1", "", "true "}) {
        Set("K", text);
        EXPECT_FALSE(ReadConfigBool("K", true)) << '"' << text << '"';
    }
    Set("K", "true");
    EXPECT_TRUE(ReadConfigBool("K", false));
}

// A number flag is read whole or not at all: a text that is not all sign and digits, or that an int cannot
// hold, keeps the default and is traced with the flag's name.
TEST_F(ConfigTest, IntegersParseWholeOrKeepTheDefault)
{
    EXPECT_EQ(ReadConfigInt("K", -7), -7);
    struct Case {
        char const* mText;
        // The value 3 doubles as the default and the mark of a refused text, so no accepted case
        // may have 3 as its value.
        int mValue;
    } const cases[] = {{"15", 15},
                       {"+8", 8},
                       {"-42", -42},
                       {"2147483647", 2147483647},
                       {"-2147483648", -2147483647 - 1},
                       {"15abc", 3},
                       {"abc", 3},
                       {"1e400", 3},
                       {"1 MiB", 3},
                       {"  -42", 3},
                       {"42 ", 3},
                       {"+-5", 3},
                       {"+", 3},
                       {"0x10", 3},
                       {"2147483648", 3},
                       {"4294967296", 3},
                       {"99999999999", 3},
                       {"-99999999999", 3},
                       {"", 3}};
    std::string traced;
    // Without this level the refusals would not reach the sink, and the comparisons of the traced
    // text would fail.
    qelcore::debug::Trace::SetLevel("Korrin", 0);
    auto const previous = qelcore::debug::Trace::SetSink(
        [&](std::string_view, int, std::string_view inMessage) { traced += std::string(inMessage); });
    for (Case const& c : cases) {
        Set("KR.VideoMemoryMB", c.mText);
        // The sink appends, so the text of the previous case has to go first.
        traced.clear();
        EXPECT_EQ(ReadConfigInt("KR.VideoMemoryMB", 3), c.mValue) << '"' << c.mText << '"';
        if (c.mValue == 3)
            EXPECT_EQ(traced, std::string("KR.VideoMemoryMB: refused \"") + c.mText +
                                  "\", which is no whole number from -2147483648 to 2147483647\r\n");
        else
            EXPECT_EQ(traced, "");
    }
    // A size, a share or an index has no negative value.
    Set("KR.HostPoolFactor", "-5");
    traced.clear();
    // The third argument is the lowest value accepted: -5 fits an int but lies below 0, so the
    // default 10 is kept and the message names the narrower range. The bound itself is allowed, as
    // the "0" below shows.
    EXPECT_EQ(ReadConfigInt("KR.HostPoolFactor", 10, 0), 10);
    EXPECT_EQ(traced, "KR.HostPoolFactor: refused \"-5\", which is no whole number from 0 to 2147483647\r\n");
    Set("KR.HostPoolFactor", "0");
    EXPECT_EQ(ReadConfigInt("KR.HostPoolFactor", 10, 0), 0);
    qelcore::debug::Trace::SetSink(previous);
}

TEST_F(ConfigTest, VendorsAndNames)
{
    struct Case {
        char const* mText;
        // The match is a case-sensitive search within the name: "nvidia" finds nothing, and "AMD
        // and Intel" holds two vendors, of which AMD wins.
        DeviceVendor mVendor;
    } const cases[] = {{"Advanced Micro Devices, Inc.", kDeviceVendor_AMD},
                       {"Intel(R) Corporation", kDeviceVendor_Intel},
                       {"NVIDIA Corporation", kDeviceVendor_NVIDIA},
                       {"Apple", kDeviceVendor_Apple},
                       {"AMD and Intel", kDeviceVendor_AMD},
                       {"nvidia", kDeviceVendor_Unknown},
                       {"The pocl project", kDeviceVendor_Unknown}};
    for (Case const& c : cases)
        EXPECT_EQ(GetVendorFromName(c.mText), c.mVendor) << c.mText;
    EXPECT_EQ(GetVendorFromName(std::string("Intel\0", 6)), kDeviceVendor_Intel) << "a trailing NUL is searched as is";
    EXPECT_EQ(GetVendorName(kDeviceVendor_Mali), "Mali");
    EXPECT_EQ(GetVendorName(kDeviceVendor_NotSet), "");
    EXPECT_EQ(GetDeviceFrameworkName(kDeviceFramework_DirectX), "DirectX");
    EXPECT_EQ(GetDeviceFrameworkName(kDeviceFramework_None), "");
    EXPECT_EQ(GetDeviceTypeName(kDeviceType_CPU), "CPU");
}

TEST_F(ConfigTest, TraceSitesFollowTheSettingsAndBuildOnlyWhenEnabled)
{
    std::vector<std::string> messages;
    auto const previous = qelcore::debug::Trace::SetSink(
        [&](std::string_view, int, std::string_view inMessage) { messages.emplace_back(inMessage); });
    int built = 0;
    // One lambda keeps this a single trace site passed three times, so a change of level must take
    // effect at a site already passed. The increment sits inside the message and therefore counts
    // the messages built.
    auto const trace = [&] { KR_TRACE("KR.TestCategory", 5, "value " << ++built << TraceEndl); };
    trace();
    EXPECT_EQ(built, 0) << "a disabled site builds no message";
    qelcore::debug::Trace::SetLevel("KR.TestCategory", 4);
    trace();
    EXPECT_EQ(built, 0);
    qelcore::debug::Trace::SetLevel("KR.TestCategory", 5);
    trace();
    // The counter was still 0 after the two disabled passes, so the first message built reads
    // "value 1".
    EXPECT_EQ(messages, std::vector<std::string>{"value 1\r\n"});
    qelcore::debug::Trace::SetSink(previous);
}

TEST_F(ConfigTest, AssertionsNameTheirFunctionAndCanBeSilenced)
{
    std::string function;
    auto const previous = qelcore::debug::SetAssertionHandler([&](qelcore::debug::AssertionReport const& inReport) {
        function = inReport.mFunction;
        return qelcore::debug::AssertResponse::Ignore;
    });
    int reports = 0;
    // Both calls must reach the same assertion site, because the Ignore answer silences a site and
    // not the whole process. The second call then builds no message and the count stays at 1.
    auto const site = [&] { KR_ASSERT(false, "message " << ++reports); };
    site();
    site();
    qelcore::debug::SetAssertionHandler(previous);
    EXPECT_EQ(reports, 1) << "an ignored site stays silent";
    EXPECT_NE(function.find("KR::Testing::"), std::string::npos) << function;
    // The return type holds spaces and angle brackets of its own, so cutting at the first space
    // would not isolate the name.
    EXPECT_EQ(detail::QualifiedFunctionName("std::vector<int, std::allocator<int> > KR::Foo::Bar(int) const"),
              "KR::Foo::Bar");
}

} // namespace
} // namespace KR::Testing
