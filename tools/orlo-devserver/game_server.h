// The game servers' login ports: per scenario, a listener on 127.0.0.1 for each configured
// game server and a thread per connection that plays the server's side of the exchange.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "game_log.h"
#include "placeholders.h"
#include "scenario.h"

namespace orlo::devserver {

class GameServers {
  public:
    explicit GameServers(GameLog& log);
    // Stops, and waits for every thread.
    ~GameServers();
    GameServers(const GameServers&) = delete;
    GameServers& operator=(const GameServers&) = delete;

    // Binds every scenario's game servers (a "refuse" one only reserves its port) and starts
    // accepting. Gives what failed, naming the scenario and the server.
    std::optional<std::string> Start(const Scenarios& scenarios);
    // The scenario's ports and key texts, for placeholders; empty for a scenario without any.
    const GameAddresses& Addresses(const std::string& scenario) const;
    // Safe from any thread and more than once: every wait ends, every thread leaves promptly.
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orlo::devserver
