#include "config_read.h"

namespace orlo::devserver::config {

void Fail(const std::string& where, const std::string& what) { throw ConfigError{where + ": " + what}; }

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

void CheckKeys(const json& object, const std::string& where, const std::set<std::string>& allowed) {
    if (!object.is_object()) Fail(where, "expected an object");
    for (const auto& [key, value] : object.items()) {
        // Unknown keys are refused: a misspelt fault would otherwise pass silently.
        if (!allowed.contains(key)) Fail(where, "unknown key " + Quote(key));
    }
}

long long ReadInteger(const json& object, const char* key, const std::string& where, long long min, long long max) {
    if (!object.contains(key)) return 0;
    const json& v = object.at(key);
    // Unsigned values are compared as such: a huge one would otherwise wrap into range.
    bool in_range = v.is_number_unsigned()
                        ? v.get<unsigned long long>() <= static_cast<unsigned long long>(max) &&
                              (min <= 0 || v.get<unsigned long long>() >= static_cast<unsigned long long>(min))
                        : v.is_number_integer() && v.get<long long>() >= min && v.get<long long>() <= max;
    if (!in_range) {
        Fail(where + "." + key, "expected an integer from " + std::to_string(min) + " to " + std::to_string(max));
    }
    return v.get<long long>();
}

int ReadCount(const json& object, const char* key, const std::string& where, int max) {
    return static_cast<int>(ReadInteger(object, key, where, 0, max));
}

bool ReadFlag(const json& object, const char* key, const std::string& where, bool fallback) {
    if (!object.contains(key)) return fallback;
    if (!object.at(key).is_boolean()) Fail(where + "." + key, "expected true or false");
    return object.at(key).get<bool>();
}

std::optional<std::string> ReadText(const json& object, const char* key, const std::string& where) {
    if (!object.contains(key)) return std::nullopt;
    if (!object.at(key).is_string()) Fail(where + "." + key, "expected a string");
    return object.at(key).get<std::string>();
}

}  // namespace orlo::devserver::config
