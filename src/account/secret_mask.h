// Trace lines about account requests carry what was sent and received; the values of secrets
// (passwords, codes, tokens, identity numbers) are replaced by "***" so the trace file never
// holds them. Names stay, so a line still shows what was there.
#pragma once
#include <string>
#include <string_view>

#include "codec/params_json.h"

namespace orlo {

inline constexpr std::string_view kMasked = "***";

bool IsSecretName(std::string_view name);
// "name=value" entries joined by commas, secrets (and the packed "ext") masked.
std::string MaskedParams(const ParamPairs& params);
// A JSON body with the values of secret members masked at any depth; a body that is not JSON is
// not shown, only its length.
std::string MaskedBody(std::string_view body);

}  // namespace orlo
