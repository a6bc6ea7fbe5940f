// Whether the chosen game server answers: the socket to its login port and the state of the
// exchange with it. The controller forwards its connection operations here.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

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
    TuClientSocket& ClientSocket() { return *FClientSocket; }

  private:
    std::unique_ptr<TuClientSocket> FClientSocket;
    bool FConnected = false;
    bool FTryConnecting = false;
    bool FNeedTokenID = false;
    std::string FBufferStr;
    std::uint8_t FCode = 0;
    std::string FNewAccount;
};

}  // namespace orlo
