/*
 * Tests the EventLoop from CreateEventLoop. Timers from SetTimer repeat until KillTimer and fire
 * by due time. Tasks from Post run on the thread inside Run, in post order, even when posted from
 * other threads. Quit ends Run from a timer, a task or another thread, and exceptions thrown by
 * callbacks do not end the loop. On POSIX, descriptor watches from loop_internal are tested as
 * well. Each test drives the loop through RunWithDeadline, which adds a 10 s timer that quits and
 * sets timed_out.
 */
#include "platform/event_loop.h"
#include "platform/system.h"
#ifndef _WIN32
#include <poll.h>
#include <unistd.h>

#include "platform/posix/loop_internal.h"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orlo::platform {
namespace {

using namespace std::chrono_literals;

// A hung loop fails the test instead of hanging the run.
void RunWithDeadline(EventLoop& loop, bool& timed_out) {
    timed_out = false;
    TimerId deadline = loop.SetTimer(10s, [&] {
        timed_out = true;
        loop.Quit();
    });
    loop.Run();
    // Removed once Run returns, so the deadline timer does not stay set on the loop.
    loop.KillTimer(deadline);
}

TEST(EventLoopTimers, FireInOrderOfDueTimeNotOfSetting) {
    auto loop = CreateEventLoop();
    std::string fired;
    // Set out of order on purpose; each fires once and kills itself.
    struct Case {
        char name;
        std::chrono::milliseconds interval;
    };
    // Due times are a at 20 ms, b at 50 ms and c at 90 ms, so the expected order is "abc" although
    // c was set first.
    const Case cases[] = {{'c', 90ms}, {'a', 20ms}, {'b', 50ms}};
    for (const auto& c : cases) {
        // The id is kept behind a shared_ptr because the callback is built before SetTimer returns
        // the id; the callback reads it when it fires.
        auto id = std::make_shared<TimerId>(0);
        *id = loop->SetTimer(c.interval, [&, id, name = c.name] {
            loop->KillTimer(*id);
            fired += name;
            if (fired.size() == 3) loop->Quit();
        });
        ASSERT_NE(*id, 0u);
    }
    bool timed_out;
    RunWithDeadline(*loop, timed_out);
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(fired, "abc");
}

TEST(EventLoopTimers, RepeatUntilTheCallbackKillsItsOwnTimer) {
    auto loop = CreateEventLoop();
    int ticks = 0;
    int ticks_when_quit = -1;
    TimerId id = 0;
    // The captured string lives in the callback: the sanitizers see it if killing the timer
    // destroyed the running callback.
    id = loop->SetTimer(10ms, [&, text = std::string(64, 'x')] {
        ++ticks;
        if (ticks == 5) {
            loop->KillTimer(id);
            EXPECT_EQ(text.size(), 64u);
            // A new timer from inside a callback; by the time it fires, the killed one has had
            // every chance to fire again.
            loop->SetTimer(100ms, [&] {
                ticks_when_quit = ticks;
                loop->Quit();
            });
        }
    });
    bool timed_out;
    RunWithDeadline(*loop, timed_out);
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(ticks_when_quit, 5);
}

TEST(EventLoopTimers, KillingOneTimerLeavesTheOthers) {
    auto loop = CreateEventLoop();
    int killed_ticks = 0;
    int kept_ticks = 0;
    TimerId killed = loop->SetTimer(10ms, [&] { ++killed_ticks; });
    loop->KillTimer(killed);
    loop->KillTimer(killed);  // twice, and an id never handed out, are both harmless
    loop->KillTimer(0xFFFF);
    loop->SetTimer(10ms, [&] {
        if (++kept_ticks == 3) loop->Quit();
    });
    bool timed_out;
    RunWithDeadline(*loop, timed_out);
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(killed_ticks, 0);
    EXPECT_EQ(kept_ticks, 3);
}

// Ticks 1 and 2 throw. Tick 3 posts a task that throws an int, then a quitting task. throws == 3
// shows the timer kept firing after the exceptions and the second task still ran.
TEST(EventLoopTimers, ThrowingCallbacksAndTasksDoNotEndTheLoop) {
    auto loop = CreateEventLoop();
    int throws = 0;
    loop->SetTimer(10ms, [&] {
        if (++throws < 3) throw std::runtime_error("timer");
        loop->Post([] { throw 42; });
        loop->Post([&] { loop->Quit(); });
    });
    bool timed_out;
    RunWithDeadline(*loop, timed_out);
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(throws, 3);
}

TEST(EventLoopTasks, PostedFromSeveralThreadsRunOnTheLoopThreadInPostOrder) {
    auto loop = CreateEventLoop();
    constexpr int kThreads = 4;
    constexpr int kTasksEach = 500;
    // RunWithDeadline is called on this thread, so the loop thread is the test thread.
    const auto loop_thread = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(kThreads);
    // Plain ints, because only the posted tasks touch them and they are expected to run on the
    // loop thread.
    int total = 0;
    int off_thread = 0;
    std::atomic<bool> go{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kTasksEach; ++i) {
                loop->Post([&, t, i] {
                    if (std::this_thread::get_id() != loop_thread) ++off_thread;
                    seen[t].push_back(i);
                    if (++total == kThreads * kTasksEach) loop->Quit();
                });
                // Yields every 50 posts so that the threads interleave their posts.
                if (i % 50 == 0) std::this_thread::yield();
            }
        });
    }
    // Half of the posting happens before the loop runs, half while it does.
    go = true;
    std::this_thread::sleep_for(1ms);
    bool timed_out;
    RunWithDeadline(*loop, timed_out);
    // Run returns only after all 2000 tasks ran, so every post has been made before the join.
    for (auto& p : posters) p.join();
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(off_thread, 0);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kTasksEach));
        // Order is checked within each thread only; tasks from different threads may interleave.
        for (int i = 0; i < kTasksEach; ++i) ASSERT_EQ(seen[t][i], i);
    }
}

TEST(EventLoopTasks, PostedFromATaskRunAfterIt) {
    auto loop = CreateEventLoop();
    std::string order;
    loop->Post([&] {
        order += '1';
        // A task posted from a running task runs after that task finishes, so '2' comes before
        // '3'.
        loop->Post([&] {
            order += '3';
            loop->Quit();
        });
        order += '2';
    });
    bool timed_out;
    RunWithDeadline(*loop, timed_out);
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(order, "123");
}

TEST(EventLoopQuit, BeforeRunMakesOneTurnThatRunsPendingTasks) {
    auto loop = CreateEventLoop();
    std::string order;
    bool slow_timer_fired = false;
    loop->SetTimer(60s, [&] { slow_timer_fired = true; });
    for (char c : std::string("abc")) loop->Post([&, c] { order += c; });
    EXPECT_FALSE(loop->QuitRequested());
    loop->Quit();
    EXPECT_TRUE(loop->QuitRequested());
    // Run makes one turn, runs the three pending tasks, and does not wait for the 60 s timer;
    // QuitRequested stays true afterwards.
    loop->Run();  // returns without waiting for the timer
    EXPECT_EQ(order, "abc");
    EXPECT_FALSE(slow_timer_fired);
    EXPECT_TRUE(loop->QuitRequested());
}

// Where the request to end comes from; Run returns in each case and nothing runs the timer
// that asked again.
enum class QuitFrom { Timer, Task, OtherThread };

class EventLoopQuitFrom : public testing::TestWithParam<QuitFrom> {};

TEST_P(EventLoopQuitFrom, EndsRun) {
    auto loop = CreateEventLoop();
    int ticks = 0;
    std::thread other;
    loop->SetTimer(10ms, [&] {
        ++ticks;
        switch (GetParam()) {
            case QuitFrom::Timer:
                loop->Quit();
                break;
            case QuitFrom::Task:
                loop->Post([&] { loop->Quit(); });
                break;
            case QuitFrom::OtherThread:
                // Only the first tick starts the thread; later ticks, before its Quit lands, skip
                // it. The thread is joined after Run.
                if (!other.joinable()) other = std::thread([&] { loop->Quit(); });
                break;
        }
    });
    bool timed_out;
    RunWithDeadline(*loop, timed_out);
    if (other.joinable()) other.join();
    EXPECT_FALSE(timed_out);
    EXPECT_TRUE(loop->QuitRequested());
    // Only a direct Quit pins ticks to 1; with a task or another thread, the timer may tick again
    // before the quit takes effect.
    if (GetParam() == QuitFrom::Timer) {
        EXPECT_EQ(ticks, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources,
                         EventLoopQuitFrom,
                         testing::Values(QuitFrom::Timer, QuitFrom::Task, QuitFrom::OtherThread),
                         [](const testing::TestParamInfo<QuitFrom>& info) {
                             // Gives the instances readable names; the return after the switch
                             // covers a value outside the enum.
                             switch (info.param) {
                                 case QuitFrom::Timer:
                                     return std::string("Timer");
                                 case QuitFrom::Task:
                                     return std::string("Task");
                                 case QuitFrom::OtherThread:
                                     return std::string("OtherThread");
                             }
                             return std::string("Unknown");
                         });

#ifndef _WIN32
// Sockets watch their descriptors through the loop, and one socket's handler may close another.
TEST(EventLoopFdWatch, AWatchRemovedByAnotherCallbackOfTheSameTurnIsNotCalled) {
    auto loop = CreateEventLoop();
    // Two pipes, each holding a read end [0] and a write end [1].
    int pipes[2][2];
    ASSERT_EQ(pipe(pipes[0]), 0);
    ASSERT_EQ(pipe(pipes[1]), 0);
    // Both readable before the loop runs, so both are found by the same poll.
    for (auto& p : pipes) ASSERT_EQ(write(p[1], "x", 1), 1);
    WatchId watches[2] = {};
    int calls = 0;
    for (int i = 0; i < 2; ++i) {
        watches[i] = WatchFd(*loop, pipes[i][0], false, [&](short revents) {
            ++calls;
            EXPECT_TRUE(revents & POLLIN);
            // Whichever callback runs first removes both watches, so the other pipe, ready in the
            // same poll, must not be called: calls == 1.
            for (WatchId id : watches) UnwatchFd(*loop, id);
            loop->Post([&] { loop->Quit(); });
        });
    }
    bool timed_out;
    RunWithDeadline(*loop, timed_out);
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(calls, 1);
    for (auto& p : pipes) {
        close(p[0]);
        close(p[1]);
    }
}
#endif

TEST(EventLoopClock, NowAndTickCountFollowRealTime) {
    auto loop = CreateEventLoop();
    // Differences are taken in uint32, so a counter that wraps between the two readings still
    // gives the elapsed count.
    std::uint32_t loop_start = loop->Now();
    std::uint32_t tick_start = TickCount();
    std::this_thread::sleep_for(50ms);
    // Lower bounds only; the tick count may be as coarse as 16 ms.
    EXPECT_GE(static_cast<std::uint32_t>(loop->Now() - loop_start), 30u);
    EXPECT_GE(static_cast<std::uint32_t>(TickCount() - tick_start), 30u);
}

}  // namespace
}  // namespace orlo::platform
