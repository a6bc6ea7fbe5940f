/*
 * Guarded readers over nlohmann::json for network bodies. ParseObject first runs NestingWithin, a
 * character scan that counts bracket depth outside string literals, and only then parses with
 * exceptions disabled. Find, Text, Int64 and Int32 then read members without throwing, turning
 * absent or ill-typed values into empty text or zero. ParseInt32 is a separate strict converter
 * for numbers that arrive as text.
 */
#include "codec/json_read.h"

#include <cmath>
#include <limits>

namespace orlo {

namespace json_read {

// Checks depth only, not syntax. With max_depth 2, "[[[" fails at the third bracket, while
// brackets inside strings are ignored.
bool NestingWithin(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // The escape flag lets an escaped quote inside a string not end the string.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > max_depth) return false;
                break;
            case ']':
            case '}':
                // Stray closers never take the depth below zero; the parser rejects such text
                // later.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

std::optional<nlohmann::json> ParseObject(std::string_view text) {
    if (!NestingWithin(text, kMaxDepth)) return std::nullopt;
    // With exceptions off, a syntax error yields a discarded value, which is not an object and so
    // gives nullopt.
    nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    return doc;
}

const nlohmann::json* Find(const nlohmann::json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::string Text(const nlohmann::json& obj, std::string_view key) {
    const nlohmann::json* v = Find(obj, key);
    if (v == nullptr) return {};
    if (v->is_string()) return v->get<std::string>();
    // Floats, booleans, null, arrays and objects all read as an empty string.
    if (v->is_number_integer()) return v->dump();
    return {};
}

std::int64_t Int64(const nlohmann::json& obj, std::string_view key) {
    const nlohmann::json* v = Find(obj, key);
    if (v == nullptr) return 0;
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        // Unsigned values above the int64 maximum read as 0 rather than wrapping negative.
        return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(u)
                                                                                         : 0;
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    if (v->is_number_float()) {
        // Fractions truncate; anything a 64-bit integer cannot hold reads as 0.
        const double d = std::trunc(v->get<double>());
        // 9.2e18 lies just inside the int64 range, so the cast is defined; NaN fails both
        // comparisons and reads as 0.
        if (!(d > -9.2e18 && d < 9.2e18)) return 0;
        return static_cast<std::int64_t>(d);
    }
    if (!v->is_string()) return 0;
    const std::string& s = v->get_ref<const std::string&>();
    // An empty string or a lone "-" reads as 0. A leading "+" is refused here, unlike in
    // ParseInt32.
    std::size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
    if (i == s.size()) return 0;
    std::uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return 0;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(s[i] - '0');
        if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return s[0] == '-' ? -value : value;
}

std::int32_t Int32(const nlohmann::json& obj, std::string_view key) {
    const std::int64_t v = Int64(obj, key);
    // Out-of-range values read as 0 instead of being truncated to their low 32 bits.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return 0;
    return static_cast<std::int32_t>(v);
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        // Allowing one past INT32_MAX lets "-2147483648" parse. Checking after each digit keeps
        // the int64 magnitude far from overflow.
        if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Rejects "2147483648" and "+2147483648", which passed the magnitude bound. Leading zeros are
    // accepted, so "007" gives 7.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace json_read

}  // namespace orlo
