#include "launch/reachability.h"

#include "core/trace.h"

namespace orlo {

TReachability::TReachability() : FClientSocket(std::make_unique<TuClientSocket>()) {
    FClientSocket->OnRead = [] {};
    FClientSocket->OnConnect = [] {};
    FClientSocket->OnDisconnect = [] {};
    FClientSocket->OnError = [] {};
}

// The connection itself comes with the socket seam; the request is traced so far.
void TReachability::ConnectServer(int node) {
    if (node < 0) return;
    TraceF("ConnectServer %d", node);
}

void TReachability::Close() { FConnected = false; }

}  // namespace orlo
