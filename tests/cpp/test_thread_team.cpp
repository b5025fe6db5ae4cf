// The thread team of growth: every task runs once whatever the number of threads, and a failing
// batch raises the error running the tasks in order would raise.
#include "core/common/thread_team.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

using common::ThreadTeam;

namespace
{

// The parameter is the number of threads asked for.
class ThreadTeamSizes : public ::testing::TestWithParam<std::uint64_t>
{
};

TEST_P(ThreadTeamSizes, RunsEveryTaskOnceBatchAfterBatch)
{
    ThreadTeam team(GetParam());
    // A team may be smaller than requested, but it has at least one thread.
    EXPECT_GE(team.size(), 1u);
    EXPECT_LE(team.size(), GetParam());
    // One team serves all four batches, including an empty one and ones with fewer tasks than the
    // largest team has threads.
    for (std::uint64_t count : {0u, 1u, 7u, 200u})
    {
        // The counters are atomic because tasks may run on different threads. The vector gets its
        // full size at once, since atomics can be neither copied nor moved.
        std::vector<std::atomic<int>> runs(count);
        team.forEach(count, [&](std::uint64_t i) { ++runs.at(i); });
        for (std::uint64_t i = 0; i < count; ++i)
            EXPECT_EQ(runs[i].load(), 1) << "task " << i << " of " << count;
    }
}

TEST_P(ThreadTeamSizes, RaisesTheLowestErrorAndTheTeamStaysUsable)
{
    ThreadTeam team(GetParam());
    // Tasks 3, 8, 13 and so on up to 38 fail, and whichever fails first in time, the error of task
    // 3 must be raised.
    const auto failing = [](std::uint64_t i) {
        if (i % 5 == 3)
            throw std::runtime_error("task " + std::to_string(i));
    };
    try
    {
        team.forEach(40, failing);
        FAIL() << "no error raised";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "task 3");
    }
    std::atomic<std::uint64_t> sum{0};
    // After a failed batch the same team must run a full one: 0 + 1 + ... + 9 = 45.
    team.forEach(10, [&](std::uint64_t i) { sum += i; });
    EXPECT_EQ(sum.load(), 45u);
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadTeamSizes, ::testing::Values(1u, 2u, 3u, 8u));

TEST(ThreadTeam, OneThreadSkipsTheTasksAfterAFailure)
{
    ThreadTeam team(1);
    std::vector<int> ran;
    EXPECT_THROW(team.forEach(6,
                              [&](std::uint64_t i) {
                                  // A plain vector suffices with one thread. The index is recorded
                                  // before the throw, so task 2 is in the list and tasks 3 to 5
                                  // are not.
                                  ran.push_back(static_cast<int>(i));
                                  if (i == 2)
                                      throw std::runtime_error("interrupted");
                              }),
                 std::runtime_error);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

} // namespace
