// The account service's side of a signed form request: reads the body the way the launcher
// writes it and checks every rule of its construction. Written independently of the launcher's
// request builder so a fault in one is not mirrored by the other.
#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlo::devserver {

using Entries = std::vector<std::pair<std::string, std::string>>;

struct AccountForm {
    Entries signed_entries;                                         // decoded, in the order sent, without "sign"
    nlohmann::ordered_json ext = nlohmann::ordered_json::object();  // the decoded "ext" members
    std::string sign;
    // Empty when the request follows every rule; otherwise why not (secrets masked).
    std::optional<std::string> refused;

    // The value of a signed entry or of an ext member; empty when absent (as the launcher
    // treats a missing member), the JSON text when a member is not a string.
    std::string Signed(std::string_view name) const;
    std::string Ext(std::string_view name) const;
};

// Form encoding as the launcher writes it: UTF-8 bytes; letters, digits and "*-._" unchanged,
// space as "+", every other byte "%XX" in upper-case hex.
std::string FormEncode(std::string_view bytes);

// Whether a member's value must not reach a log in clear.
bool IsSecretName(std::string_view name);
// The value for a log: "***" for a secret name, else the value.
std::string MaskedValue(std::string_view name, std::string_view value);

// Reads and checks a request body; with check_signature false a wrong signature is let through
// (the other rules still hold, since the service could not read the request otherwise).
AccountForm ReadAccountForm(std::string_view content_type, std::string_view body, bool check_signature);

}  // namespace orlo::devserver
