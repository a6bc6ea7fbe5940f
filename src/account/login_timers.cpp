/*
 * Builds the countdown timer at one second and the query poll at three seconds on the given loop;
 * StopQueryPoll disables the poll only while it runs.
 */
#include "account/login_timers.h"

namespace orlo {

using namespace std::chrono_literals;

TLoginTimers::TLoginTimers(std::function<void()> countdown_tick,
                           std::function<void()> query_tick,
                           platform::EventLoop& loop)
    : FMiniTimer(std::make_unique<TTimer>(1000ms, std::move(countdown_tick), loop)),
      FTimerQuyery(std::make_unique<TTimer>(3000ms, std::move(query_tick), loop)) {}

void TLoginTimers::StopQueryPoll() {
    if (FTimerQuyery->Enabled()) FTimerQuyery->SetEnabled(false);
}

}  // namespace orlo
