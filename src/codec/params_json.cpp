/*
 * Builds the compact JSON object of string members, either from CR LF separated name=value lines
 * or from name/value pairs. ParamsToJson cuts the input into views, WriteMembers merges repeated
 * names, and AppendJsonString quotes each name and value.
 */
#include "codec/params_json.h"

#include <utility>
#include <vector>

namespace orlo {

namespace {

// The account service parses with a minimal reader: anything beyond these three escapes
// (including \u forms of non-ASCII text) would reach it as literal characters.
void AppendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            // Other control characters, such as a newline, are written raw.
            case '\0':
                out += "\\u0000";
                break;
            default:
                out += c;
        }
    }
    out += '"';
}

template <class Pairs>
std::string WriteMembers(const Pairs& pairs) {
    // A linear search for every pair makes merging quadratic in the number of pairs. For example,
    // a=1, b=2, a=3 gives {"a":"3","b":"2"}.
    std::vector<std::pair<std::string_view, std::string_view>> members;
    for (const auto& [name, value] : pairs) {
        bool replaced = false;
        for (auto& m : members) {
            if (m.first == name) {
                m.second = value;
                replaced = true;
                break;
            }
        }
        if (!replaced) members.emplace_back(name, value);
    }
    std::string out = "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out += ',';
        AppendJsonString(out, members[i].first);
        out += ':';
        AppendJsonString(out, members[i].second);
    }
    out += '}';
    return out;
}

}  // namespace

std::string ParamsToJson(std::string_view lines) {
    // Empty input gives an empty string, not "{}". Input holding only CR LF gives "{}".
    if (lines.empty()) return {};
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    while (!lines.empty()) {
        const std::size_t end = lines.find("\r\n");
        const std::string_view line = lines.substr(0, end);
        // A last line without CR LF is taken whole.
        lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 2);
        if (line.empty()) continue;
        const std::size_t eq = line.find('=');
        // Only the first "=" splits, so "k=a=b" gives the value "a=b". A line without "=" becomes
        // a name with an empty value.
        pairs.emplace_back(line.substr(0, eq), eq == std::string_view::npos ? std::string_view{} : line.substr(eq + 1));
    }
    return WriteMembers(pairs);
}

std::string PairsToJson(const ParamPairs& pairs) { return pairs.empty() ? std::string() : WriteMembers(pairs); }

}  // namespace orlo
