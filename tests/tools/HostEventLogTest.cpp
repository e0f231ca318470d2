/*
 * Checks HostEventLog, a fixed-capacity record of callback events. Once the log is full, further
 * events are counted as dropped and do not overwrite earlier ones. clear resets both the events
 * and the drop count. Records made from several threads at once must all arrive when they fit.
 */
#include "HostEventLog.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace tarvo::vst2host
{
namespace
{
TEST(HostEventLog, KeepsOrderAndCountsWhatDoesNotFit)
{
    auto log = std::make_unique<HostEventLog>();
    // Ten records beyond capacity: the first capacity records stay with indices 0 to capacity − 1,
    // and exactly 10 are counted as dropped.
    for (int i = 0; i < HostEventLog::capacity + 10; ++i)
        log->record({HostEvent::Kind::automate, i, 0.0f, 0});
    const auto events = log->events();
    ASSERT_EQ(events.size(), static_cast<size_t>(HostEventLog::capacity));
    EXPECT_EQ(events.front().index, 0);
    EXPECT_EQ(events.back().index, HostEventLog::capacity - 1);
    EXPECT_EQ(log->dropped(), 10);

    log->clear();
    EXPECT_TRUE(log->events().empty());
    EXPECT_EQ(log->dropped(), 0);
    log->record({HostEvent::Kind::beginEdit, 5, 0.0f, 0});
    ASSERT_EQ(log->events().size(), 1u);
    EXPECT_EQ(log->events()[0].index, 5);
}

TEST(HostEventLog, WritersOnManyThreadsLoseNothing)
{
    auto log = std::make_unique<HostEventLog>();
    constexpr int threads = 4;
    constexpr int perThread = 500;
    std::vector<std::thread> writers;
    // Each thread writes its own range of indices, t × 500 up to t × 500 + 499, so no two records
    // share an index.
    for (int t = 0; t < threads; ++t)
        writers.emplace_back(
            [&log, t]
            {
                for (int i = 0; i < perThread; ++i)
                    log->record({HostEvent::Kind::automate, t * perThread + i, 0.0f, 0});
            });
    for (auto& writer : writers)
        writer.join();

    std::set<int32_t> seen;
    for (const auto& event : log->events())
        seen.insert(event.index);
    // 4 × 500 = 2000 distinct indices means every record from every thread arrived. This holds
    // only while capacity is at least 2000, since otherwise the extra records would be counted as
    // dropped.
    EXPECT_EQ(seen.size(), static_cast<size_t>(threads * perThread));
}
} // namespace
} // namespace tarvo::vst2host
