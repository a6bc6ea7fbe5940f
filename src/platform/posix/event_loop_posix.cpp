#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/event_loop.h"
#include "platform/posix/loop_internal.h"
#include "platform/system.h"

#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace orlo::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Windows raises shorter intervals to this (USER_TIMER_MINIMUM); so do we, so that a 0 ms
// timer cannot starve the loop here either.
constexpr std::chrono::milliseconds kMinimumInterval{10};

template <typename F>
void RunGuarded(F& f) noexcept {
    try {
        f();
    } catch (...) {
    }
}

class PosixEventLoop final : public EventLoop {
  public:
    PosixEventLoop() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~PosixEventLoop() override {
        if (wake_fd_ >= 0) close(wake_fd_);
    }

    TimerId SetTimer(std::chrono::milliseconds interval, std::function<void()> callback) override {
        TimerId id = next_timer_id_;
        while (id == 0 || timers_.count(id)) ++id;
        next_timer_id_ = id + 1;
        Timer timer;
        timer.interval = interval < kMinimumInterval ? kMinimumInterval : interval;
        timer.callback = std::make_shared<std::function<void()>>(std::move(callback));
        timers_[id] = std::move(timer);
        Schedule(id, Clock::now());
        return id;
    }

    void KillTimer(TimerId id) override {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        schedule_.erase(it->second.slot);
        timers_.erase(it);
    }

    void Post(std::function<void()> task) override {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            wake = !wake_pending_;
            wake_pending_ = true;
        }
        if (wake) Wake();
    }

    void Quit() override {
        quit_ = true;
        Wake();
    }

    bool QuitRequested() const override { return quit_; }

    void Run() override {
        if (quit_) {
            // One turn: everything already pending, like draining the message queue without
            // waiting; work that keeps producing more work still ends once a pass finds nothing.
            while (Turn(false)) {
            }
            return;
        }
        while (!quit_) Turn(true);
    }

    std::uint32_t Now() const override { return TickCount(); }

    // A nested run, as a modal form makes: turns until `done` says so or the loop is ended.
    void RunUntil(const std::function<bool()>& done) override {
        while (!quit_ && !done()) Turn(true);
    }

    WatchId Watch(int fd, bool want_write, std::function<void(short)> callback) {
        WatchId id = next_watch_id_;
        while (id == 0 || watches_.count(id)) ++id;
        next_watch_id_ = id + 1;
        watches_[id] = FdWatch{fd, want_write, std::make_shared<std::function<void(short)>>(std::move(callback))};
        return id;
    }

    void SetWatchWrite(WatchId id, bool want_write) {
        auto it = watches_.find(id);
        if (it != watches_.end()) it->second.want_write = want_write;
    }

    void Unwatch(WatchId id) { watches_.erase(id); }

  private:
    // Due time, then a sequence number so timers due together fire in the order they were set.
    using Slot = std::tuple<Clock::time_point, std::uint64_t, TimerId>;

    struct Timer {
        std::chrono::milliseconds interval{};
        std::shared_ptr<std::function<void()>> callback;
        Slot slot;
    };

    struct FdWatch {
        int fd = -1;
        bool want_write = false;
        std::shared_ptr<std::function<void(short)>> callback;
    };

    void Schedule(TimerId id, Clock::time_point from) {
        auto& timer = timers_[id];
        timer.slot = Slot{from + timer.interval, ++sequence_, id};
        schedule_.insert(timer.slot);
    }

    void Wake() {
        if (wake_fd_ < 0) return;
        std::uint64_t one = 1;
        while (write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    // Returns whether anything ran.
    bool Turn(bool wait) {
        int timeout = 0;
        if (wait) {
            timeout = -1;
            if (!schedule_.empty()) {
                auto due = std::get<0>(*schedule_.begin());
                auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
                timeout = left < 0 ? 0 : left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
            }
        }
        std::vector<pollfd> fds;
        std::vector<WatchId> watched;
        if (wake_fd_ >= 0) fds.push_back(pollfd{wake_fd_, POLLIN, 0});
        const std::size_t first_watch = fds.size();
        for (const auto& [id, watch] : watches_) {
            short events = POLLIN;
            if (watch.want_write) events |= POLLOUT;
            fds.push_back(pollfd{watch.fd, events, 0});
            watched.push_back(id);
        }
        bool ran = false;
        if (!fds.empty() && poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout) > 0) {
            if (first_watch == 1 && (fds[0].revents & POLLIN)) {
                // Drained before taking the batch: a post after this point writes again.
                std::uint64_t count = 0;
                while (read(wake_fd_, &count, sizeof count) < 0 && errno == EINTR) {
                }
            }
            for (std::size_t i = 0; i < watched.size(); ++i) {
                const short revents = fds[first_watch + i].revents;
                if (revents == 0) continue;
                // An earlier callback of this turn may have removed this watch.
                auto it = watches_.find(watched[i]);
                if (it == watches_.end()) continue;
                // Held here so the callback survives removing its own watch.
                auto callback = it->second.callback;
                auto call = [&] { (*callback)(revents); };
                RunGuarded(call);
                ran = true;
            }
        }
        ran = RunTasks() || ran;
        return FireDueTimers() || ran;
    }

    bool RunTasks() {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(tasks_);
            wake_pending_ = false;
        }
        for (auto& task : batch) RunGuarded(task);
        return !batch.empty();
    }

    bool FireDueTimers() {
        bool fired = false;
        const auto now = Clock::now();
        while (!schedule_.empty() && std::get<0>(*schedule_.begin()) <= now) {
            auto slot = *schedule_.begin();
            schedule_.erase(schedule_.begin());
            TimerId id = std::get<2>(slot);
            // Re-armed before the call, so the callback may kill it; counted from now, as
            // Windows does, so a stalled loop does not fire a burst of catch-up ticks.
            Schedule(id, now);
            auto callback = timers_[id].callback;
            RunGuarded(*callback);
            fired = true;
        }
        return fired;
    }

    int wake_fd_ = -1;
    std::map<TimerId, Timer> timers_;
    std::set<Slot> schedule_;
    std::uint64_t sequence_ = 0;
    TimerId next_timer_id_ = 1;
    std::map<WatchId, FdWatch> watches_;
    WatchId next_watch_id_ = 1;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool wake_pending_ = false;
    std::atomic<bool> quit_{false};
};

}  // namespace

std::unique_ptr<EventLoop> CreateEventLoop() { return std::make_unique<PosixEventLoop>(); }

namespace {

PosixEventLoop& WatchingLoop(EventLoop& loop) {
    auto* posix = dynamic_cast<PosixEventLoop*>(&loop);
    if (!posix) throw std::logic_error("file descriptors can only be watched by the POSIX event loop");
    return *posix;
}

}  // namespace

bool IsPosixLoop(const EventLoop& loop) { return dynamic_cast<const PosixEventLoop*>(&loop) != nullptr; }

WatchId WatchFd(EventLoop& loop, int fd, bool want_write, std::function<void(short revents)> callback) {
    return WatchingLoop(loop).Watch(fd, want_write, std::move(callback));
}

void SetWatchWrite(EventLoop& loop, WatchId id, bool want_write) { WatchingLoop(loop).SetWatchWrite(id, want_write); }

void UnwatchFd(EventLoop& loop, WatchId id) { WatchingLoop(loop).Unwatch(id); }

}  // namespace orlo::platform
