// The message-thread role on its own, with plain threads standing in for our
// message thread and the host's threads.

#include "vst2/MessageThreadRole.h"

#include "support/WaitFor.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using tarvo::vst2::HostCallKind;
using tarvo::vst2::MessageThreadRole;

namespace
{
const std::function<void()> noWake = [] {};

bool waitFor(const std::function<bool()>& condition)
{
    return tarvo::test::waitFor(condition, std::chrono::seconds(20), std::chrono::milliseconds(1));
}

/** Our message thread: takes a turn, runs `message` in it, and so on until stopped. */
class LoopThread
{
public:
    LoopThread(MessageThreadRole& r, std::function<void()> m)
        : role(r)
        , message(std::move(m))
        , thread([this] { run(); })
    {
    }
    ~LoopThread()
    {
        stopping = true;
        thread.join();
    }

    std::atomic<int> turns{0};

private:
    void run()
    {
        const std::function<bool()> stop = [this] { return stopping.load(); };
        while (role.takeForLoop(stop))
        {
            message();
            ++turns;
            role.releaseFromLoop();
        }
    }

    MessageThreadRole& role;
    std::function<void()> message;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

TEST(MessageThreadRole, OneHolderAtATimeAndOurThreadStillGetsItsTurns)
{
    MessageThreadRole role;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    const auto hold = [&]
    {
        if (++inside > 1)
            ++overlaps;
        std::this_thread::yield();
        --inside;
    };

    LoopThread loop(role, hold);
    std::atomic<bool> stop{false};
    std::atomic<int> hostCalls{0};
    std::vector<std::thread> hosts;
    for (const auto kind :
         {HostCallKind::editor, HostCallKind::programsAndState, HostCallKind::programsAndState})
        hosts.emplace_back(
            [&, kind]
            {
                // Without any pause between calls, as a host enumerating programs does.
                while (!stop)
                {
                    ASSERT_TRUE(role.take(kind, -1, noWake));
                    hold();
                    role.release();
                    ++hostCalls;
                }
            });

    EXPECT_TRUE(waitFor([&] { return loop.turns > 2000 && hostCalls > 2000; }))
        << loop.turns << " turns of our thread, " << hostCalls << " host calls";
    stop = true;
    for (auto& host : hosts)
        host.join();
    EXPECT_EQ(overlaps, 0);
}

TEST(MessageThreadRole, TheHolderMayTakeItAgainFromInsideItsOwnCall)
{
    MessageThreadRole role;
    ASSERT_TRUE(role.take(HostCallKind::editor, -1, noWake));
    ASSERT_TRUE(role.take(HostCallKind::programsAndState, 0, noWake));
    role.release();

    // Still held after the inner release: another thread cannot come in.
    std::atomic<int> result{-1};
    std::thread other([&] { result = role.take(HostCallKind::programsAndState, 50, noWake) ? 1 : 0; });
    other.join();
    EXPECT_EQ(result, 0);

    role.release();
    std::thread after([&] { result = role.take(HostCallKind::programsAndState, 5000, noWake) ? 1 : 0; });
    after.join();
    EXPECT_EQ(result, 1);
}

TEST(MessageThreadRole, InsideAMessageOnlyProgramAndStateCallsAreLentTheRole)
{
    // A message of our thread that runs a nested loop (a dialog) and offers
    // the role at every step, as our wake-up message does.
    MessageThreadRole role;
    std::atomic<bool> dialogOpen{false};
    std::atomic<bool> answered{false};
    LoopThread loop(role,
                    [&]
                    {
                        if (dialogOpen.exchange(true))
                            return;
                        while (!answered)
                        {
                            role.lendToWaitingCalls();
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        }
                    });
    ASSERT_TRUE(waitFor([&] { return dialogOpen.load(); }));

    // An editor call would destroy what the dialog's caller still uses: it waits.
    EXPECT_FALSE(role.take(HostCallKind::editor, 200, noWake));

    std::atomic<bool> stateCallDone{false};
    std::thread host(
        [&]
        {
            if (role.take(HostCallKind::programsAndState, -1, noWake))
            {
                role.release();
                stateCallDone = true;
            }
        });
    EXPECT_TRUE(waitFor([&] { return stateCallDone.load(); }));
    EXPECT_FALSE(answered);
    answered = true;
    host.join();

    // Once the dialog's message is over, editor calls come in again.
    EXPECT_TRUE(role.take(HostCallKind::editor, 20000, noWake));
    role.release();
}

TEST(MessageThreadRole, ACallThatGivesUpLeavesNothingBehind)
{
    MessageThreadRole role;
    ASSERT_TRUE(role.take(HostCallKind::editor, -1, noWake));
    std::thread other([&] { EXPECT_FALSE(role.take(HostCallKind::editor, 20, noWake)); });
    other.join();
    role.release();

    // Our thread is not kept waiting for the call that gave up.
    LoopThread loop(role, [] {});
    EXPECT_TRUE(waitFor([&] { return loop.turns > 10; }));
}
} // namespace
