/*
 * Masks secrets for trace lines in two shapes. Parameter lists are checked by exact name. JSON
 * bodies are parsed and walked recursively, and scalar members whose name is secret get kMasked.
 */
#include "account/secret_mask.h"

#include <array>

#include "codec/json_read.h"

namespace orlo {
namespace {

constexpr std::array<std::string_view, 14> kSecretNames = {
    "password",         "repassword",  "code",     "token",      "user_token",
    "phone_token",      "small_token", "stk",      "game_token", "login_token",
    "login_credential", "id_card",     "truename", "ext",
};

void MaskMembers(nlohmann::json& value) {
    if (value.is_object()) {
        for (auto& [name, member] : value.items()) {
            // Only scalar secret members are replaced; an object or array under a secret name is
            // walked instead, so its own secret members are masked.
            if (IsSecretName(name) && !member.is_object() && !member.is_array()) {
                member = kMasked;
            } else {
                MaskMembers(member);
            }
        }
    } else if (value.is_array()) {
        for (auto& element : value) MaskMembers(element);
    }
}

}  // namespace

bool IsSecretName(std::string_view name) {
    for (std::string_view secret : kSecretNames)
        if (name == secret) return true;
    return false;
}

std::string MaskedParams(const ParamPairs& params) {
    std::string out;
    for (const auto& [name, value] : params) {
        if (!out.empty()) out += ',';
        out += name;
        out += '=';
        // An empty secret value stays empty, so the line still shows that nothing was sent.
        out += IsSecretName(name) && !value.empty() ? kMasked : std::string_view(value);
    }
    return out;
}

std::string MaskedBody(std::string_view body) {
    // Nesting is checked before parsing, so a too-deep body never reaches the parser and only its
    // length is shown.
    if (!json_read::NestingWithin(body, json_read::kMaxDepth)) return "(" + std::to_string(body.size()) + " bytes)";
    // The false argument turns parse errors into a discarded value instead of an exception.
    nlohmann::json doc = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (doc.is_discarded()) return "(" + std::to_string(body.size()) + " bytes, not JSON)";
    MaskMembers(doc);
    // With the replace handler, invalid UTF-8 in a string is replaced rather than making dump
    // throw.
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orlo
