// Whether the chosen game server answers: the socket to its login port and the state of the
// exchange with it. The controller forwards its connection operations here.
#pragma once
#include <memory>

#include "launch/client_socket.h"

namespace orlo {

class TReachability {
  public:
    TReachability();

    // Starts the check of the server of that tree node (-1: none, nothing happens).
    void ConnectServer(int node);
    // The launcher is ending: the connection goes with it.
    void Close();

    bool Connected() const { return FConnected; }

  private:
    std::unique_ptr<TuClientSocket> FClientSocket;
    bool FConnected = false;
};

}  // namespace orlo
