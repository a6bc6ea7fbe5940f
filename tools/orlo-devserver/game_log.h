// What happened on each scenario's game server ports, in order, so tests can assert on what
// the launcher's reachability check did.
#pragma once
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace orlo::devserver {

enum class GameEvent { Connect, Answer, Close };

struct GameLogEntry {
    std::string server;
    GameEvent event = GameEvent::Connect;
    bool right = false;      // Answer: the answer matched the challenge
    int digit = -1;          // Answer: the sequence digit sent, -1 when none
    bool by_client = false;  // Close: the client hung up (else the server ended the connection)
    long long time_ms = 0;
};

class GameLog {
  public:
    // Times count from start, as the request log's do.
    explicit GameLog(std::chrono::steady_clock::time_point start);
    // A scenario keeps its latest events only: a client that connects for ever must not grow
    // the log for ever.
    static constexpr std::size_t kMaxEntries = 100'000;

    // Stamps the entry, keeps it and writes it to stderr as one line.
    void Add(const std::string& scenario, GameLogEntry entry);
    // The scenario's entries as a JSON array of objects.
    std::string ToJson(const std::string& scenario) const;
    void Clear(const std::string& scenario);

  private:
    std::chrono::steady_clock::time_point start_;
    mutable std::mutex mutex_;
    std::map<std::string, std::deque<GameLogEntry>> books_;
};

}  // namespace orlo::devserver
