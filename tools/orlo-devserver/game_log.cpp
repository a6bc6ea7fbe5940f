/*
 * Keeps a bounded, ordered list of game-server events per scenario and echoes each one to stderr
 * as a readable line. ToJson gives them as objects whose keys come in a fixed order. Add builds
 * the text line outside the lock, then prints and stores under it, so stderr and the stored list
 * keep the same order.
 */
#include "game_log.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace orlo::devserver {
namespace {

// A value outside the enum gives "?".
const char* EventName(GameEvent e) {
    switch (e) {
        case GameEvent::Connect:
            return "connect";
        case GameEvent::Answer:
            return "answer";
        case GameEvent::Close:
            return "close";
    }
    return "?";
}

// Keys in the order a reader scans them: which server, what happened, the details.
nlohmann::ordered_json ToObject(const GameLogEntry& e) {
    // ordered_json keeps insertion order, so server and event come first and time_ms last. Only
    // Answer adds right and digit, and only Close adds by.
    nlohmann::ordered_json out = {{"server", e.server}, {"event", EventName(e.event)}};
    if (e.event == GameEvent::Answer) {
        out["right"] = e.right;
        out["digit"] = e.digit;
    }
    if (e.event == GameEvent::Close) out["by"] = e.by_client ? "client" : "server";
    out["time_ms"] = e.time_ms;
    return out;
}

}  // namespace

GameLog::GameLog(std::chrono::steady_clock::time_point start) : start_(start) {}

void GameLog::Add(const std::string& scenario, GameLogEntry entry) {
    entry.time_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    // For example, "[s1] game server a: answer right, digit 3" or "[s1] game server a: close by
    // the client".
    std::string line = "[" + scenario + "] game server " + entry.server + ": " + EventName(entry.event);
    if (entry.event == GameEvent::Answer) {
        line += std::string(entry.right ? " right" : " wrong") + ", digit " + std::to_string(entry.digit);
    }
    if (entry.event == GameEvent::Close) line += entry.by_client ? " by the client" : " by the server";
    std::lock_guard lock(mutex_);
    // Under the lock, so stderr shows the events in the order the log keeps them.
    std::fprintf(stderr, "%s\n", line.c_str());
    auto& book = books_[scenario];
    book.push_back(std::move(entry));
    // Past 100'000 the oldest event goes. No indices are handed out here, so no counter is kept.
    if (book.size() > kMaxEntries) book.pop_front();
}

std::string GameLog::ToJson(const std::string& scenario) const {
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    if (auto it = books_.find(scenario); it != books_.end()) {
        for (const GameLogEntry& e : it->second) out.push_back(ToObject(e));
    }
    return out.dump();
}

void GameLog::Clear(const std::string& scenario) {
    std::lock_guard lock(mutex_);
    // For an unknown scenario this creates an empty list.
    books_[scenario].clear();
}

}  // namespace orlo::devserver
