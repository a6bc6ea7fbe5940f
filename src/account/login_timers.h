// The two timers of the account flows: the phone-code button's countdown and the poll for the
// result of a QQ or WeChat login. Both start disabled.
#pragma once
#include <functional>
#include <memory>

#include "core/timer.h"

namespace orlo {

class TLoginTimers {
  public:
    // The handlers run on each tick of the countdown and of the poll.
    TLoginTimers(std::function<void()> countdown_tick,
                 std::function<void()> query_tick,
                 platform::EventLoop& loop = platform::MainLoop());

    TTimer& PhoneCountdown() { return *FMiniTimer; }
    TTimer& QueryPoll() { return *FTimerQuyery; }
    // The QQ and WeChat buttons were disabled: a poll in progress has nothing left to wait for.
    void StopQueryPoll();

  private:
    std::unique_ptr<TTimer> FMiniTimer;
    std::unique_ptr<TTimer> FTimerQuyery;
};

}  // namespace orlo
