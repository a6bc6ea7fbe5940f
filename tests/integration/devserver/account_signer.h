// Builds account-service requests the way the launcher does, written from the protocol's rules
// alone, with hooks to break each rule on purpose.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlo::test {

using FormEntries = std::vector<std::pair<std::string, std::string>>;

// Letters, digits and "*-._" as they are, space as "+", every other UTF-8 byte "%XX".
std::string FormEncodeForTest(std::string_view bytes);
// One "?" per UTF-16 code unit of every non-ASCII character.
std::string AsciiFormForTest(std::string_view utf8);
// Base64 of a flat JSON object of the members, in their order.
std::string ExtValue(const FormEntries& members);
// The entries sorted as the launcher sorts them: by lower-case name, byte order.
FormEntries Sorted(FormEntries entries);
// Lower hex MD5 over the ASCII form of "n=v&n=v..." followed by the key.
std::string SignatureOver(const FormEntries& sorted, std::string_view key);
// The entries form-encoded, "&"-joined, in the order given.
std::string FormBody(const FormEntries& entries);

// A whole correct body: signed entries plus "ext" sorted, then "sign".
std::string LauncherBody(FormEntries signed_entries, const FormEntries& ext_members);

}  // namespace orlo::test
