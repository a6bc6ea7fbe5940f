/*
 * Builds account-service request bodies the way the launcher does. LauncherBody adds the Base64
 * JSON "ext" entry to the signed entries, sorts them with Sorted, signs the sorted list with
 * SignatureOver, and appends "sign" last. FormBody then form-encodes the list in that order. The
 * digest is taken over a lossy ASCII form of the joined, unencoded text, so the escapes in the
 * body never affect it.
 */
#include "account_signer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "codec/base64.h"
#include "codec/digest.h"
#include "codec/secrets.h"
#include "platform/bytes.h"

namespace orlo::test {

std::string FormEncodeForTest(std::string_view bytes) {
    std::string out;
    char hex[4];
    for (unsigned char c : bytes) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            // hex holds "%XX" and its terminator. %02X writes upper case, so byte 0xE8 becomes
            // "%E8".
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string AsciiFormForTest(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            i += 1;
        } else if (lead >= 0xF0) {
            out += "??";  // outside the BMP: a surrogate pair
            i += 4;
        } else {
            out += '?';
            i += lead >= 0xE0 ? 3 : 2;
        }
    }
    return out;
}

std::string ExtValue(const FormEntries& members) {
    // ordered_json keeps insertion order. A repeated name overwrites the earlier value in its
    // first position.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [name, value] : members) object[name] = value;
    const std::string text = object.dump();
    return Base64Encode(AsBytes(text));
}

FormEntries Sorted(FormEntries entries) {
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // The sort is stable, so names that differ only in case, such as "Sign" and "sign", keep their
    // given order.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const auto& a, const auto& b) { return lower(a.first) < lower(b.first); });
    return entries;
}

std::string SignatureOver(const FormEntries& sorted, std::string_view key) {
    std::string text;
    for (const auto& [name, value] : sorted) text += (text.empty() ? "" : "&") + name + "=" + value;
    const std::string ascii = AsciiFormForTest(text) + std::string(key);
    return Md5Hex(AsBytes(ascii), HexCase::Lower);
}

std::string FormBody(const FormEntries& entries) {
    std::string body;
    for (const auto& [name, value] : entries) {
        body += (body.empty() ? "" : "&") + FormEncodeForTest(name) + "=" + FormEncodeForTest(value);
    }
    return body;
}

std::string LauncherBody(FormEntries signed_entries, const FormEntries& ext_members) {
    signed_entries.emplace_back("ext", ExtValue(ext_members));
    FormEntries entries = Sorted(std::move(signed_entries));
    entries.emplace_back("sign", SignatureOver(entries, secrets::kAccountServiceKey));
    return FormBody(entries);
}

}  // namespace orlo::test
