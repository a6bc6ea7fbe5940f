/*
 * Builds the signed, form-encoded parameter lists for account-service calls and posts them. Each
 * request builder splits its fields into a signed list and an extension list, drawn from the
 * profile, the device and the AccountState. BuildSignedParams folds the extension into a Base64
 * "ext" entry, sorts the signed list and appends a digest under "sign". FormBody turns the pairs
 * into a URL-encoded body. SendPost sends that body through the transport, decodes the reply by
 * its charset and parses the JSON envelope. It returns the envelope's data only when msg contains
 * the success text, and reports other outcomes through transport.show_error.
 */
#include "account/account_request.h"

#include <algorithm>

#include "account/secret_mask.h"
#include "codec/base64.h"
#include "codec/digest.h"
#include "codec/json_read.h"
#include "codec/secrets.h"
#include "codec/text_forms.h"
#include "core/trace.h"

namespace orlo {
namespace {

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Only ASCII A to Z are lowered, so UTF-8 multibyte sequences and every other byte pass through
// unchanged.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Gives the raw "name=value" with no escaping; it serves both as the sort key and as a piece of
// the signed string.
std::string Entry(const std::pair<std::string, std::string>& p) { return p.first + "=" + p.second; }

// The envelope's data as the launcher has always handed it on: compact, and escaping only the
// quote, the backslash and NUL; a text member is its plain text.
void WriteMinimal(std::string& out, const nlohmann::json& value);

// Only the quote, the backslash and NUL are escaped; other control characters and all non-ASCII
// bytes are copied as they are.
void WriteMinimalString(std::string& out, const std::string& s) {
    out += '"';
    for (char c : s) {
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\0') {
            out += "\\u0000";
        } else {
            out += c;
        }
    }
    out += '"';
}

// Members come out in the order nlohmann::json stores them, which for the default object type is
// sorted by key, with no spaces between tokens.
void WriteMinimal(std::string& out, const nlohmann::json& value) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [name, member] : value.items()) {
            if (!first) out += ',';
            first = false;
            WriteMinimalString(out, name);
            out += ':';
            WriteMinimal(out, member);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += ',';
            first = false;
            WriteMinimal(out, element);
        }
        out += ']';
    } else if (value.is_string()) {
        WriteMinimalString(out, value.get_ref<const std::string&>());
    } else {
        // Numbers, booleans and null use the library's own compact form, for example 1.5, true or
        // null.
        out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
}

// What the response declares; without a declaration the body is taken as UTF-8.
std::string BodyText(const platform::HttpResponse& response) {
    // The charset is compared exactly as given, so only these lowercase names trigger the
    // conversion; any other value leaves the body untouched.
    const std::string& cs = response.charset;
    if (cs == "gbk" || cs == "gb2312" || cs == "gb18030") return FromAnsiForm(response.body);
    return response.body;
}

// Output follows the order of `names`, not the order of the checks below. A name matching no check
// is dropped, so {"game_id"} yields the single pair game_id=sGameId.
ParamPairs Profiled(const AccountRequestContext& c, std::initializer_list<std::string_view> names) {
    const AExecutableStructure& p = c.profile;
    ParamPairs out;
    for (std::string_view name : names) {
        if (name == "platform") out.emplace_back("platform", p.sPlatform);
        if (name == "cpgameid") out.emplace_back("cpgameid", p.sCpGameId);
        if (name == "subject") out.emplace_back("subject", p.sSubject);
        if (name == "game_id") out.emplace_back("game_id", p.sGameId);
        if (name == "agent_id") out.emplace_back("agent_id", p.sAgentId);
        if (name == "place_id") out.emplace_back("place_id", p.sPlaceId);
        if (name == "promote_id") out.emplace_back("promote_id", p.sPromoteId);
    }
    return out;
}

void Append(ParamPairs& to, const ParamPairs& from) { to.insert(to.end(), from.begin(), from.end()); }

}  // namespace

// The prefix test uses the lowered copy, but the original value keeps its case. Every trailing
// slash is stripped, so a value ending in "//" loses both. A value without an http or https scheme
// falls back to kDefaultAccountService.
std::string AccountServiceAddress(const AExecutableStructure& profile) {
    const std::string& reserved = profile.sReserved;
    const std::string lower = Lower(reserved);
    if (StartsWith(lower, "http://") || StartsWith(lower, "https://")) {
        std::string address = reserved;
        while (!address.empty() && address.back() == '/') address.pop_back();
        return address;
    }
    return std::string(kDefaultAccountService);
}

// Always the same ten pairs in a fixed order. Model, sdk_ver and app_ver are constants, and the
// rest comes from the profile's SDK fields and the device.
ParamPairs DeviceBlock(const AccountRequestContext& c) {
    return {{"sdk_app_id", c.profile.sSdkAppId},
            {"sdk_app_key", c.profile.sSdkAppKey},
            {"sdk_channel", c.profile.sSdkChannel},
            {"width", std::to_string(c.device.width)},
            {"height", std::to_string(c.device.height)},
            {"os", c.device.os},
            {"device_id", c.device.device_id},
            {"model", "pc"},
            {"sdk_ver", "1.0.0"},
            {"app_ver", "23.7.21.0"}};
}

// The extension becomes JSON, then Base64, and is signed under "ext" with the other pairs. The
// stable sort orders pairs by their lowercased "name=value", so "a=1" comes before "ab=1" because
// '=' sorts below 'b', and entries equal apart from case keep their order. The joined string,
// unencoded and followed by the service key, is digested. The resulting "sign" is appended last
// and is not itself signed.
ParamPairs BuildSignedParams(ParamPairs signed_list, const ParamPairs& extension) {
    signed_list.emplace_back("ext", Utf8Base64(PairsToJson(extension)));
    std::stable_sort(signed_list.begin(), signed_list.end(),
                     [](const auto& a, const auto& b) { return Lower(Entry(a)) < Lower(Entry(b)); });
    std::string joined;
    for (const auto& p : signed_list) {
        if (!joined.empty()) joined += '&';
        joined += Entry(p);
    }
    signed_list.emplace_back("sign", SignDigest(joined + std::string(secrets::kAccountServiceKey)));
    return signed_list;
}

// Letters, digits and * - . _ stay as they are, and a space becomes '+'. Each other byte becomes
// %XX in uppercase hex, so "a b/" gives "a+b%2F" and a three-byte UTF-8 character gives three
// escapes. The reserve covers that worst case of three times the input length.
std::string FormEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// Pairs keep their list order, so the "sign" added by BuildSignedParams stays the last field of
// the body.
std::string FormBody(const ParamPairs& params) {
    std::string body;
    for (const auto& [name, value] : params) {
        if (!body.empty()) body += '&';
        body += FormEncode(name);
        body += '=';
        body += FormEncode(value);
    }
    return body;
}

// The signed list holds the profile identity plus the credentials. Server, promotion and device
// details travel inside ext, which is signed only as a whole.
ParamPairs LoginRequest(const AccountState& s,
                        const AccountRequestContext& c,
                        const std::string& account,
                        const std::string& password) {
    ParamPairs signed_list = Profiled(c, {"platform", "cpgameid", "subject"});
    Append(signed_list,
           {{"username", account}, {"password", password}, {"code_type", s.code_type}, {"yx_extend", s.yx_extend}});
    ParamPairs ext = Profiled(c, {"game_id"});
    ext.emplace_back("server_id", std::to_string(c.server_id));
    Append(ext, Profiled(c, {"agent_id", "place_id", "promote_id"}));
    // The token is included only when a phone token is held, so a password login without one sends
    // no token key at all.
    if (!s.phone_token.empty()) ext.emplace_back("token", s.phone_token);
    Append(ext, DeviceBlock(c));
    // LoginMode::Password sends "password", and every other mode sends "phone".
    ext.emplace_back("event", s.login_mode == LoginMode::Password ? "password" : "phone");
    return BuildSignedParams(std::move(signed_list), ext);
}

ParamPairs PhoneCodeRequest(const AccountState& s,
                            const AccountRequestContext& c,
                            int code_type,
                            const std::string& phone) {
    ParamPairs signed_list = Profiled(c, {"platform", "cpgameid", "subject", "game_id"});
    signed_list.emplace_back("yx_extend", s.yx_extend);
    // The same code type is sent under both "type" and "code_type".
    ParamPairs ext = {{"type", std::to_string(code_type)}, {"code_type", std::to_string(code_type)}, {"phone", phone}};
    Append(ext, DeviceBlock(c));
    return BuildSignedParams(std::move(signed_list), ext);
}

ParamPairs ChangePasswordRequest(const AccountState& s,
                                 const AccountRequestContext& c,
                                 const std::string& account,
                                 const std::string& new_password,
                                 const std::string& confirmation,
                                 const std::string& old_password) {
    ParamPairs signed_list = Profiled(c, {"platform", "cpgameid", "subject"});
    Append(signed_list, {{"username", account}, {"yx_extend", s.yx_extend}});
    // The old password goes under the name "code".
    ParamPairs ext = {{"code", old_password}, {"password", new_password}, {"repassword", confirmation}};
    Append(ext, DeviceBlock(c));
    return BuildSignedParams(std::move(signed_list), ext);
}

ParamPairs RealNameRequest(const AccountState& s,
                           const AccountRequestContext& c,
                           const std::string& truename,
                           const std::string& id_card,
                           const std::string& device_name,
                           const std::string& equipment_num) {
    ParamPairs signed_list = Profiled(c, {"platform", "cpgameid", "subject", "game_id"});
    Append(signed_list, {{"userid", s.login_user_id},
                         {"small_id", s.small_id},
                         {"truename", truename},
                         {"id_card", id_card},
                         {"yx_extend", s.yx_extend}});
    ParamPairs ext = {
        {"device_name", device_name}, {"equipment_num", equipment_num}, {"token", s.token}, {"sessionid", s.sessionid}};
    Append(ext, Profiled(c, {"place_id", "promote_id"}));
    Append(ext, {{"game_name", c.profile.sAppName}, {"username", s.username}});
    Append(ext, DeviceBlock(c));
    return BuildSignedParams(std::move(signed_list), ext);
}

ParamPairs SecLoginRequest(const AccountState& s, const AccountRequestContext& c, const std::string& small_id) {
    ParamPairs signed_list = Profiled(c, {"platform", "cpgameid", "subject", "game_id"});
    Append(signed_list, {{"small_id", small_id}, {"yx_extend", s.yx_extend}});
    // The small id is signed here and also repeated in ext under "xaiohao". user_token is added
    // only when it is non-empty.
    ParamPairs ext = {{"server_id", std::to_string(c.server_id)}, {"extra_param", s.extra_param}, {"token", s.token}};
    if (!s.user_token.empty()) ext.emplace_back("user_token", s.user_token);
    Append(ext, {{"birthday", s.user_birthday},
                 {"certification", s.user_certification},
                 {"userid", s.user_id},
                 {"username", s.username},
                 {"xaiohao", small_id},
                 {"small_user_name", s.small_user_name},
                 {"password", s.password}});
    Append(ext, Profiled(c, {"agent_id", "place_id", "promote_id"}));
    Append(ext, DeviceBlock(c));
    return BuildSignedParams(std::move(signed_list), ext);
}

ParamPairs ThirdLoginUrlRequest(const AccountState& s, const AccountRequestContext& c, int third_login_type) {
    ParamPairs signed_list =
        Profiled(c, {"platform", "cpgameid", "subject", "game_id", "agent_id", "place_id", "promote_id"});
    Append(signed_list, {{"server_id", std::to_string(c.server_id)},
                         {"third_login_type", std::to_string(third_login_type)},
                         {"yx_extend", s.yx_extend}});
    // There are no request-specific extension fields, so ext carries the device block alone.
    return BuildSignedParams(std::move(signed_list), DeviceBlock(c));
}

ParamPairs ThirdLoginResultRequest(const AccountState& s, const AccountRequestContext& c) {
    ParamPairs signed_list = Profiled(c, {"platform", "cpgameid", "subject", "game_id", "agent_id"});
    Append(signed_list,
           {{"server_id", std::to_string(c.server_id)}, {"query_key", s.query_key}, {"yx_extend", s.yx_extend}});
    return BuildSignedParams(std::move(signed_list), DeviceBlock(c));
}

PostResult SendPost(AccountState& state,
                    const AccountTransport& transport,
                    const std::string& url,
                    const std::string& failure_text,
                    const ParamPairs& params) {
    TraceF("发送: %s", MaskedParams(params).c_str());
    const platform::HttpResponse response = transport.post(url, FormBody(params));
    // If the transport succeeded and the body was within its size limit, the reason is the status,
    // for example "HTTP 500". Otherwise it is the transport's error text, or "no response" when
    // that text is empty. An empty PostResult means failure.
    if (!response.ok()) {
        std::string reason = response.error;
        if (response.transport_ok && !response.body_too_large) reason = "HTTP " + std::to_string(response.status);
        if (reason.empty()) reason = "no response";
        transport.show_error(failure_text + ", 原因:" + reason);
        return {};
    }
    const std::string body = BodyText(response);
    TraceF("返回: %s", MaskedBody(body).c_str());
    // An empty body fails quietly, with no error shown.
    if (body.empty()) return {};
    std::optional<nlohmann::json> envelope;
    // Depth is checked before parsing, so text nested deeper than kMaxDepth is never handed to the
    // parser. Parsing runs with exceptions off, and invalid JSON comes back discarded and leaves
    // envelope empty.
    if (json_read::NestingWithin(body, json_read::kMaxDepth)) {
        nlohmann::json doc = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
        if (!doc.is_discarded()) envelope = std::move(doc);
    }
    if (!envelope) {
        transport.show_error("连接服务器失败.");
        return {};
    }
    // msg is read only from an object envelope, so an array or a scalar reply falls through every
    // check with an empty msg.
    const std::string msg = envelope->is_object() ? json_read::Text(*envelope, "msg") : std::string();
    // This check runs before the success test, so a message containing both "存在" and "成功" counts
    // as a failure.
    if (msg.find("存在") != std::string::npos) {
        transport.show_error("登录失败，" + msg);
        return {};
    }
    if (msg.find("成功") != std::string::npos) {
        const nlohmann::json* data = json_read::Find(*envelope, "data");
        if (!data) {
            transport.show_error("获取令牌错误！");
            return {};
        }
        PostResult result{true, {}};
        // String data is returned as its plain text without quotes; any other value is
        // re-serialized compactly, so {"a":1} comes back as {"a":1}.
        if (data->is_string()) {
            result.data = data->get<std::string>();
        } else {
            WriteMinimal(result.data, *data);
        }
        return result;
    }
    // Without failure_text nothing is shown or cleared. Otherwise, stored credentials are silently
    // dropped if any are held, and msg is shown only when none were.
    if (!failure_text.empty()) {
        if (!state.login_credential.empty() || !state.credential_account.empty()) {
            state.login_credential.clear();
            state.credential_account.clear();
        } else {
            transport.show_error(msg);
        }
    }
    return {};
}

}  // namespace orlo
