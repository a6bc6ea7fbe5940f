/*
 * Keeps a bounded record per scenario of download requests. Add stamps an entry with the time
 * since start, appends it, trims the oldest and returns an index that keeps counting. SetStatus
 * and AddBytes later update the entry through that index and quietly skip indices that no longer
 * point at a kept entry. Every method works under the one mutex.
 */
#include "download_log.h"

#include <nlohmann/json.hpp>

namespace orlo::devserver {

DownloadLog::DownloadLog(std::chrono::steady_clock::time_point start) : start_(start) {}

std::size_t DownloadLog::Add(const std::string& scenario, DownloadLogEntry entry) {
    // The stamp is taken before the lock, so two concurrent Adds can be kept in the opposite order
    // to their times.
    entry.time_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    std::lock_guard lock(mutex_);
    // operator[] creates an empty book for a scenario not seen before; SetStatus, AddBytes and
    // Clear do the same.
    Book& book = books_[scenario];
    book.entries.push_back(std::move(entry));
    // With kMaxEntries at 10'000, the 10'001st entry drops the oldest and first_index becomes 1,
    // so indices 1 to 10'000 stay valid.
    if (book.entries.size() > kMaxEntries) {
        book.entries.pop_front();
        ++book.first_index;
    }
    // For example, first_index 1 and 10'000 entries give index 10'000.
    return book.first_index + book.entries.size() - 1;
}

void DownloadLog::SetStatus(const std::string& scenario, std::size_t index, int status) {
    std::lock_guard lock(mutex_);
    Book& book = books_[scenario];
    // Compare with first_index before subtracting, since the unsigned difference would wrap. With
    // first_index 5 and 3 entries, only 5, 6 and 7 are accepted.
    if (index < book.first_index || index - book.first_index >= book.entries.size()) return;
    book.entries[index - book.first_index].status = status;
}

void DownloadLog::AddBytes(const std::string& scenario, std::size_t index, std::uint64_t count) {
    std::lock_guard lock(mutex_);
    Book& book = books_[scenario];
    if (index < book.first_index || index - book.first_index >= book.entries.size()) return;
    book.entries[index - book.first_index].bytes_sent += count;
}

std::string DownloadLog::ToJson(const std::string& scenario) const {
    std::lock_guard lock(mutex_);
    nlohmann::json out = nlohmann::json::array();
    auto it = books_.find(scenario);
    // An unknown scenario gives "[]" and, through find, creates no book.
    if (it == books_.end()) return out.dump();
    for (const DownloadLogEntry& e : it->second.entries) {
        out.push_back({{"path", e.path},
                       {"range", e.range ? nlohmann::json(*e.range) : nlohmann::json(nullptr)},
                       {"status", e.status},
                       {"bytes_sent", e.bytes_sent},
                       {"time_ms", e.time_ms}});
    }
    // Header values from outside may hold bytes that are not UTF-8; replace rather than throw.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void DownloadLog::Clear(const std::string& scenario) {
    std::lock_guard lock(mutex_);
    Book& book = books_[scenario];
    // Advancing by the count keeps earlier indices out of range. With first_index 2 and 3 entries
    // it becomes 5, so a late AddBytes for index 4 is ignored.
    book.first_index += book.entries.size();
    book.entries.clear();
}

}  // namespace orlo::devserver
