// Reading JSON that comes from the network (list and account services): bounded nesting, and
// values of the wrong kind read as empty or zero rather than throwing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orlo {

namespace json_read {

// Bodies come from the network: deeper nesting than any list needs is refused before parsing
// so a hostile body cannot run the reader or the destructor out of stack.
inline constexpr std::size_t kMaxDepth = 512;
bool NestingWithin(std::string_view text, std::size_t max_depth);

// A JSON object, or an empty optional for anything else (bad syntax, too deep, not an object).
std::optional<nlohmann::json> ParseObject(std::string_view text);

// obj[key] when obj is an object holding key; nullptr otherwise.
const nlohmann::json* Find(const nlohmann::json& obj, std::string_view key);

// Text value: a string as it is, an integer in decimal; anything else (or missing) "".
std::string Text(const nlohmann::json& obj, std::string_view key);

// Integer value: a JSON integer, or a string of decimal digits with an optional "-"; missing,
// other values and values outside the target range read as 0.
std::int64_t Int64(const nlohmann::json& obj, std::string_view key);
std::int32_t Int32(const nlohmann::json& obj, std::string_view key);

// Decimal text with an optional sign, nothing else, within int32.
std::optional<std::int32_t> ParseInt32(std::string_view text);

}  // namespace json_read

}  // namespace orlo
