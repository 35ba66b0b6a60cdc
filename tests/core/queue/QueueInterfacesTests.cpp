/*
 * Checks the defaults a queue falls back on for operations it lacks, and how FutureEvent passes
 * calls on to the event it wraps.
 */
#include "support/Assertions.h"
#include "support/FakeDevice.h"

#include <gtest/gtest.h>

namespace KR::Testing {
namespace {

TEST(CommandQueueBase, UnsupportedOperationsReportAndFail)
{
    FakeQueue queue;
    int texture = 0;
    EXPECT_EQ(queue.CopyTextureToBuffer(&texture, 0, 16, {}, &texture, 1, 1, 1), kResult_NotImplemented)
        << "nothing was copied, so it must not report success";
    EXPECT_EQ(queue.AddPerformanceAggregator({}), kResult_NotImplemented);
    queue.RemovePerformanceAggregator({});

    // Collects from here on, so the list must hold just the messages of the two calls below, in
    // call order.
    ExpectAssertions expect;
    EXPECT_EQ(queue.CopyTextureToTexture(&texture, &texture, 1, 1, 1), kResult_NotImplemented);
    EXPECT_EQ(queue.GetHandleToRenderCommandQueue(), nullptr);
    EXPECT_EQ(expect.Reports(), (std::vector<std::string>{"false: CopyTextureToTexture not implemented",
                                                          "false: GetHandleToRenderCommandQueue not implemented"}));
}

TEST(FutureEvent, StandsForItsInnerEvent)
{
    auto inner = boost::make_shared<FakeEvent>();
    FutureEvent future(inner);
    EXPECT_FALSE(future.IsComplete());
    EXPECT_EQ(future.GetPlatformHandle(), inner.get());
    // Completed before the Wait, as this single thread could not complete it while waiting.
    inner->Complete();
    future.Wait();
    EXPECT_TRUE(future.IsComplete());

    // With no inner event there is nothing to wait for: it counts as complete, and Wait must
    // return.
    FutureEvent empty({});
    EXPECT_TRUE(empty.IsComplete());
    empty.Wait();
}

} // namespace
} // namespace KR::Testing
