// Small readers shared by the config parsers: each failure names where in the config it lies.
#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace orlo::devserver::config {

// Ordered, so "json" values are served with their keys in the order the scenario wrote them.
using json = nlohmann::ordered_json;

// Thrown inside the parsers only; ParseScenarios turns it into a failed Result.
struct ConfigError {
    std::string message;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what);
std::string Quote(std::string_view s);
void CheckKeys(const json& object, const std::string& where, const std::set<std::string>& allowed);
// Absent: 0.
long long ReadInteger(const json& object, const char* key, const std::string& where, long long min, long long max);
int ReadCount(const json& object, const char* key, const std::string& where, int max);
bool ReadFlag(const json& object, const char* key, const std::string& where, bool fallback);
std::optional<std::string> ReadText(const json& object, const char* key, const std::string& where);

}  // namespace orlo::devserver::config
