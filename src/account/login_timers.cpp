#include "account/login_timers.h"

namespace orlo {

using namespace std::chrono_literals;

TLoginTimers::TLoginTimers(platform::EventLoop& loop)
    : FMiniTimer(std::make_unique<TTimer>(
          1000ms,
          [this] { PhoneCountdownTick(); },
          loop)),
      FTimerQuyery(std::make_unique<TTimer>(
          3000ms,
          [this] { QueryLoginResult(); },
          loop)) {}

void TLoginTimers::StopQueryPoll() {
    if (FTimerQuyery->Enabled()) FTimerQuyery->SetEnabled(false);
}

// The countdown and the poll come with the login flows.
void TLoginTimers::PhoneCountdownTick() {}
void TLoginTimers::QueryLoginResult() {}

}  // namespace orlo
