/*
 * Takes the "version" member out of a version file's JSON text and compares two dotted version
 * strings place by place. VersionOf yields the text, with std::nullopt only for text that is not a
 * JSON object. CheckVersionNeedUpate splits both strings with Parts and turns each part into a
 * number with PartValue.
 */
#include "update/version_rule.h"

#include <charconv>
#include <vector>

#include "codec/json_read.h"

namespace orlo {
namespace {

// Every dot starts a new part, and empty parts are kept. "1..2" gives "1", "", "2", and an empty
// text gives one empty part.
std::vector<std::string_view> Parts(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// A part that is no whole number (or does not fit) counts as 0.
long long PartValue(std::string_view part) {
    long long value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars must consume the whole part, so "3a", "" and a value beyond long long all give 0.
    return error == std::errc() && end == part.data() + part.size() ? value : 0;
}

}  // namespace

std::optional<std::string> VersionOf(std::string_view json_text) {
    const auto object = json_read::ParseObject(json_text);
    if (!object) return std::nullopt;
    const nlohmann::json* version = json_read::Find(*object, "version");
    if (!version) return std::string();
    if (version->is_string()) return version->get<std::string>();
    if (version->is_number_integer()) return std::to_string(version->get<long long>());
    // A non-integer number keeps its JSON spelling, so 1.5 gives "1.5".
    if (version->is_number()) return version->dump();
    return std::string();
}

bool CheckVersionNeedUpate(std::string_view local, std::string_view remote) {
    if (local.empty()) return true;
    const std::vector<std::string_view> locals = Parts(local);
    const std::vector<std::string_view> remotes = Parts(remote);
    for (std::size_t i = 0; i < remotes.size(); ++i) {
        // Empty remote parts are skipped, so "2..1" compares only its first and third places.
        if (remotes[i].empty()) continue;
        // Missing local places count as 0. For local "1.2" and remote "1.2.1", the third place
        // compares 0 < 1, so the result is true. For local "2.0" and remote "1.5", the first place
        // gives 2 vs 1, which is not smaller, but the second gives 0 < 5, so the result is true.
        const long long mine = i < locals.size() ? PartValue(locals[i]) : 0;
        if (mine < PartValue(remotes[i])) return true;
    }
    return false;
}

}  // namespace orlo
