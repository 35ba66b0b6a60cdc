/*
 * Tests two stores that outlast a single test: the list of logged events and the entries of the
 * one crash reporter instance. Each test therefore clears its store before filling it, so that
 * exact counts and contents can be compared, and clears it again at the end.
 */
#include <Ostrane/Ostrane.h>
#include <qelcrashreporter/CrashReporter.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Ostrane, RecordsEachEventWithItsArgumentsAsText)
{
    Ostrane::ClearRecordedEvents();
    Ostrane::LogKRDevice("Device", 4096, "OpenCL", 1, "Intel", "GPU", 1.5, true, 7.5, 32);
    Ostrane::LogPhysicalDevices();
    Ostrane::LogExcessiveLoadTime("CUDA", 0, "Memory", 2500.5f, 2000.0f);

    // A copy of the events so far, so the logging further down does not change what is compared
    // here.
    std::vector<Ostrane::Event> const events = Ostrane::GetRecordedEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].mName, "KRDevice");
    EXPECT_EQ(events[0].mFields,
              (std::vector<std::string>{"Device", "4096", "OpenCL", "1", "Intel", "GPU", "1.5", "true", "7.5", "32"}));
    EXPECT_EQ(events[1].mName, "PhysicalDevices");
    EXPECT_TRUE(events[1].mFields.empty());
    // Floating-point arguments are written without trailing zeros: 2500.5f becomes "2500.5" and
    // 2000.0f becomes "2000".
    EXPECT_EQ(events[2].mFields, (std::vector<std::string>{"CUDA", "0", "Memory", "2500.5", "2000"}));

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (std::uint32_t i = 0; i < 100; ++i)
                Ostrane::LogLogicalDeviceCount(i);
        });
    }
    // Joining first makes the count below final.
    for (std::thread& thread : threads)
        thread.join();
    // The 3 events from above plus 4 threads with 100 each make 403; an event lost between
    // concurrent calls would lower the count.
    EXPECT_EQ(Ostrane::GetRecordedEvents().size(), 403u);
    Ostrane::ClearRecordedEvents();
    EXPECT_TRUE(Ostrane::GetRecordedEvents().empty());
}

TEST(CrashReporter, ALaterEntryReplacesTheEarlierOfTheSameName)
{
    qelcrashreporter::CrashReporter* const reporter = qelcrashreporter::CrashReporter::GetInstance();
    EXPECT_EQ(reporter, qelcrashreporter::CrashReporter::GetInstance());
    reporter->Clear();
    reporter->AddEntry("Korrin.excessive_load_time", "Memory");
    reporter->AddEntry("Other", "1");
    reporter->AddEntry("Korrin.excessive_load_time", "Blur");
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // The replaced entry keeps its first position: "Blur" stands before "Other" although it was
    // added after it.
    EXPECT_EQ(reporter->GetEntries(), (Entries{{"Korrin.excessive_load_time", "Blur"}, {"Other", "1"}}));
    reporter->Clear();
    EXPECT_TRUE(reporter->GetEntries().empty());
}

} // namespace
