// What each scenario's download server was asked for and what it sent, so tests can check a
// resumed transfer asked for the right range.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace orlo::devserver {

struct DownloadLogEntry {
    std::string path;                  // raw, as received
    std::optional<std::string> range;  // the Range header as sent; none without one
    int status = 0;
    std::uint64_t bytes_sent = 0;  // body bytes written so far
    long long time_ms = 0;         // since the devserver started, as in the request log
};

class DownloadLog {
  public:
    explicit DownloadLog(std::chrono::steady_clock::time_point start);
    // A scenario keeps its latest entries only, so a benchmark that loops does not grow it.
    static constexpr std::size_t kMaxEntries = 10'000;

    // Stamps the entry and gives its index for AddBytes.
    std::size_t Add(const std::string& scenario, DownloadLogEntry entry);
    void SetStatus(const std::string& scenario, std::size_t index, int status);
    void AddBytes(const std::string& scenario, std::size_t index, std::uint64_t count);
    // The scenario's entries as a JSON array of objects.
    std::string ToJson(const std::string& scenario) const;
    void Clear(const std::string& scenario);

  private:
    std::chrono::steady_clock::time_point start_;
    mutable std::mutex mutex_;
    // Indices keep counting across Clear and trimming, so a stale one finds no entry.
    struct Book {
        std::deque<DownloadLogEntry> entries;
        std::size_t first_index = 0;
    };
    std::map<std::string, Book> books_;
};

}  // namespace orlo::devserver
