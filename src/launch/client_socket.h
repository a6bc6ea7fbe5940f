// The connection to the chosen game server's login port. Owned by the reachability check;
// its events are attached when that is made.
#pragma once
#include <functional>

namespace orlo {

class TuClientSocket {
  public:
    std::function<void()> OnRead, OnConnect, OnDisconnect, OnError;
};

}  // namespace orlo
