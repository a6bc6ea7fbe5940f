// The devserver proper: serves every scenario under "/s/<name>" (and "demo" also at the root),
// checks signatures, injects faults, keeps the request log, and runs the scenarios' game
// server ports beside it.
#pragma once
#include <memory>

#include "codec/result.h"
#include "scenario.h"

namespace orlo::devserver {

class DevServer {
  public:
    explicit DevServer(Scenarios scenarios);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Binds the game server ports, then 127.0.0.1 for HTTP; port 0 takes any free port. Gives
    // the HTTP port bound.
    Result<int> Bind(int port);
    // Serves until Stop; false when serving failed.
    bool Run();
    // Safe from any thread; ends delays and game server connections in progress too.
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orlo::devserver
