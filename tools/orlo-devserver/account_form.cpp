/*
 * Parses and checks a URL-encoded form body the way the account service reads the launcher's
 * requests. ReadAccountForm checks the content type, splits the body on "&", decodes each entry
 * and requires that re-encoding it with FormEncode gives back the exact bytes sent. It then
 * requires a single trailing "sign", unique names in case-insensitive order, a Base64 "ext"
 * holding a JSON object, and a digest over the decoded entries plus the service key. Any failure
 * returns the form with refused set and whatever was already filled in; text that reaches a
 * message is masked through IsSecretName.
 */
#include "account_form.h"

#include <algorithm>
#include <cctype>

#include "codec/base64.h"
#include "codec/digest.h"
#include "codec/secrets.h"
#include "codec/utf8.h"

namespace orlo::devserver {
namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view kFormType = "application/x-www-form-urlencoded";

// -1 marks a non-hex character, which FormDecode treats as a malformed escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "+" becomes a space and "%XX" becomes one byte, e.g. "%E4" gives 14 * 16 + 4 = 228. A "%"
// without two characters after it makes the whole result nullopt.
std::optional<std::string> FormDecode(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
            out += ' ';
        } else if (raw[i] == '%') {
            // With "%4" at the end, i + 2 equals the size, so the escape is cut short.
            if (i + 2 >= raw.size()) return std::nullopt;
            int high = HexValue(raw[i + 1]);
            int low = HexValue(raw[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += raw[i];
        }
    }
    return out;
}

// Walks the text with utf8::Next until pos reaches the end; an empty text counts as UTF-8.
bool IsUtf8(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        if (utf8::Next(s, pos) == utf8::kInvalid) return false;
    }
    return true;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips only spaces and tabs, which is all the media type before ";" needs.
std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// The launcher's JSON writer leaves control characters inside strings as they are, which a
// strict parser refuses; escape them there (and only there) before parsing.
std::string EscapeControlsInStrings(std::string_view text) {
    std::string out;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string && !escaped && static_cast<unsigned char>(c) < 0x20) {
            static const char* const kHex = "0123456789abcdef";
            out += "\\u00";
            out += kHex[(c >> 4) & 0x0F];
            out += kHex[c & 0x0F];
            continue;
        }
        out += c;
        if (escaped) {
            escaped = false;
        } else if (in_string && c == '\\') {
            escaped = true;
        } else if (c == '"') {
            in_string = !in_string;
        }
    }
    return out;
}

// Joins names and values as "a=1&b=2" in the order given. The digest is taken over this decoded
// text, not the encoded body; masked is for messages only.
std::string JoinEntries(const Entries& entries, bool masked) {
    std::string out;
    for (const auto& [name, value] : entries) {
        if (!out.empty()) out += '&';
        out += name + "=" + (masked ? MaskedValue(name, value) : value);
    }
    return out;
}

// A missing member gives "", a string gives its content and anything else its JSON text, e.g. 5
// gives "5" and null gives "null".
std::string MemberText(const json& object, std::string_view name) {
    auto it = object.find(name);
    if (it == object.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

}  // namespace

// Searches in order, and the first matching entry wins.
std::string AccountForm::Signed(std::string_view name) const {
    for (const auto& [n, v] : signed_entries) {
        if (n == name) return v;
    }
    return {};
}

std::string AccountForm::Ext(std::string_view name) const { return MemberText(ext, name); }

// "a b/é" becomes "a+b%2F%C3%A9"; each byte of é's two-byte UTF-8 form is escaped on its own.
std::string FormEncode(std::string_view bytes) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

bool IsSecretName(std::string_view name) {
    // "ext" carries passwords and tokens inside its Base64; its members are logged decoded.
    static const char* const kSecret[] = {"password", "repassword",       "code",        "id_card",
                                          "truename", "login_credential", "sdk_app_key", "ext"};
    for (const char* s : kSecret) {
        if (name == s) return true;
    }
    // Any name ending in "token" is secret too, such as "token" and "user_token".
    return name.ends_with("token");
}

std::string MaskedValue(std::string_view name, std::string_view value) {
    return IsSecretName(name) ? "***" : std::string(value);
}

AccountForm ReadAccountForm(std::string_view content_type, std::string_view body, bool check_signature) {
    AccountForm form;
    auto refuse = [&](std::string why) {
        form.refused = std::move(why);
        return form;
    };
    // Only the media type before ";" counts, trimmed and lower-cased, so
    // "Application/X-WWW-Form-Urlencoded; charset=UTF-8" is accepted.
    std::string media = Lower(Trim(content_type.substr(0, content_type.find(';'))));
    if (media != kFormType)
        return refuse("content type \"" + std::string(content_type) + "\" is not " + std::string(kFormType));
    if (body.empty()) return refuse("the body is empty");

    Entries entries;
    // Splits on "&" until none is left. A trailing "&" leaves an empty part with no "=", which is
    // refused, so each pass yields one entry or a refusal.
    for (std::string_view rest = body;;) {
        std::size_t amp = rest.find('&');
        std::string_view part = rest.substr(0, amp);
        std::size_t eq = part.find('=');
        const std::string number = "entry " + std::to_string(entries.size() + 1);
        if (eq == std::string_view::npos) return refuse(number + " has no \"=\"");
        std::string_view raw_name = part.substr(0, eq);
        std::string_view raw_value = part.substr(eq + 1);
        auto name = FormDecode(raw_name);
        auto value = FormDecode(raw_value);
        if (!name || !value) return refuse(number + " has a malformed \"%\" escape");
        if (name->empty()) return refuse(number + " has no name");
        if (!IsUtf8(*name) || !IsUtf8(*value)) return refuse(number + " (" + *name + ") is not UTF-8");
        // Only the launcher's own encoding is taken: anything else is a different client.
        if (FormEncode(*name) != raw_name || FormEncode(*value) != raw_value) {
            // A space sent as "%20" re-encodes to "+", and "%c3" re-encodes to "%C3", so either is
            // refused. For a secret name the message leaves out the raw and expected text, so its
            // value never appears.
            const bool secret = IsSecretName(*name);
            return refuse(number + " (" + FormEncode(*name) + ") is not form-encoded as the launcher encodes" +
                          (secret ? std::string()
                                  : ": \"" + std::string(part) + "\", expected \"" + FormEncode(*name) + "=" +
                                        FormEncode(*value) + "\""));
        }
        entries.emplace_back(std::move(*name), std::move(*value));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }

    // Kept for the log even when a later rule refuses the request.
    for (const auto& e : entries) {
        if (e.first != "sign") form.signed_entries.push_back(e);
    }
    // The loop above stored at least one entry before it could break, so back() is safe here.
    if (entries.back().first != "sign") {
        bool anywhere = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.first == "sign"; });
        return refuse(anywhere ? "\"sign\" is not the last entry" : "no \"sign\" entry");
    }
    form.sign = entries.back().second;
    entries.pop_back();
    // Once the trailing "sign" is removed, any other "sign" is a duplicate. Each name is compared
    // lower-cased with its predecessor only, which suffices for a sorted list: "Ext" after "ext"
    // is a duplicate, and "b" before "A" is out of order.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].first == "sign") return refuse("\"sign\" appears more than once");
        if (i > 0) {
            const std::string before = Lower(entries[i - 1].first);
            const std::string here = Lower(entries[i].first);
            if (before == here) return refuse("the entry \"" + entries[i].first + "\" appears more than once");
            if (before > here) {
                return refuse("the signed list is not sorted: \"" + entries[i - 1].first + "\" comes before \"" +
                              entries[i].first + "\"");
            }
        }
    }

    auto ext_it = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.first == "ext"; });
    if (ext_it == entries.end()) return refuse("no \"ext\" entry");
    auto ext_bytes = Base64Decode(ext_it->second);
    if (!ext_bytes) return refuse("\"ext\" is not Base64: " + ext_bytes.error());
    std::string ext_text(reinterpret_cast<const char*>(ext_bytes->data()), ext_bytes->size());
    // An empty extension list gives an empty text, not "{}".
    if (ext_text.empty()) ext_text = "{}";
    try {
        form.ext = json::parse(EscapeControlsInStrings(ext_text));
    } catch (const json::exception&) {
        // ext is reset so that Ext() reads nothing from a rejected payload.
        form.ext = json::object();
        return refuse("\"ext\" does not decode to JSON");
    }
    if (!form.ext.is_object()) {
        form.ext = json::object();
        return refuse("\"ext\" does not decode to a JSON object");
    }

    // The key is appended straight after the joined text with no separator, e.g. "a=1&b=2"
    // followed by the key's bytes.
    const std::string want = SignDigest(JoinEntries(entries, false) + std::string(secrets::kAccountServiceKey));
    // sign is compared exactly as sent, so a digest in different letter case is refused.
    if (check_signature && form.sign != want) {
        // The signed text holds secrets: name it masked.
        return refuse("signature \"" + form.sign + "\" does not match \"" + want + "\" over \"" +
                      JoinEntries(entries, true) + "\" and the key");
    }
    return form;
}

}  // namespace orlo::devserver
