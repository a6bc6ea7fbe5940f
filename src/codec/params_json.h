// The JSON object that account requests carry in their "ext" parameter.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlo {

// "name=value" lines separated by CR LF to a compact JSON object of string members. Only the
// double quote, the backslash and NUL are escaped; other characters are written as they are.
std::string ParamsToJson(std::string_view lines);

using ParamPairs = std::vector<std::pair<std::string, std::string>>;
// The same object from name/value pairs: a value may hold any character (a CR LF in it cannot
// start a member of its own). A repeated name keeps its first place and takes the last value.
std::string PairsToJson(const ParamPairs& pairs);

}  // namespace orlo
