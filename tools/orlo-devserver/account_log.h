// What each scenario's account service received, decoded and with its secrets masked, so
// tests can assert on what the launcher signed and packed into "ext".
#pragma once
#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "account_form.h"

namespace orlo::devserver {

class AccountLog {
  public:
    // Returns the entry's index for SetAnswer.
    std::size_t Add(const std::string& scenario, const std::string& path, const AccountForm& form, long long time_ms);
    // The msg answered; none when a literal body or status was sent instead of an envelope.
    void SetAnswer(const std::string& scenario, std::size_t index, int status, const std::optional<std::string>& msg);
    // A JSON array of {"path", "signed": {name: value}, "ext": {...}, "refused"?, "time_ms", "status", "msg"}.
    std::string ToJson(const std::string& scenario) const;
    void Clear(const std::string& scenario);

    // One line for stderr: the path and the decoded entries, secrets masked.
    static std::string Line(const std::string& path, const AccountForm& form);

  private:
    static constexpr std::size_t kKept = 10'000;  // per scenario; the oldest go first
    mutable std::mutex mutex_;
    // Indices keep counting across Clear and trimming, so a stale one finds no entry.
    struct Book {
        std::vector<nlohmann::ordered_json> entries;
        std::size_t first_index = 0;
    };
    std::map<std::string, Book> books_;
};

}  // namespace orlo::devserver
