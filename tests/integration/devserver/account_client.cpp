/*
 * Builds the form fields that the account tests post, and posts them to a DevServerProcess. Each
 * *Lists builder starts from the fields of one request, appends the operator identifiers through
 * WithOperator and the device fields through WithDevice, and returns two lists: signed entries and
 * ext. BodyOf hands both lists to LauncherBody to make the request body. PostAccount sends a body
 * and turns whatever comes back into an AccountReply, including a missing or non-JSON answer.
 */
#include "account_client.h"

namespace orlo::test {
namespace {

// The operator's identifiers, as a test profile would carry them.
const FormEntries kOperator = {{"cpgameid", "88"}, {"platform", "orlo"}, {"subject", "奥罗"}, {"yx_extend", ""}};

// The operator fields follow the request's own fields, and game_id "7" comes last only when asked
// for. Login leaves it out here because its ext already carries game_id.
FormEntries WithOperator(FormEntries entries, bool game_id) {
    entries.insert(entries.end(), kOperator.begin(), kOperator.end());
    if (game_id) entries.emplace_back("game_id", "7");
    return entries;
}

// The device fields always close the list, after whatever the caller put in ext.
FormEntries WithDevice(FormEntries ext) {
    const FormEntries device = {
        {"sdk_app_id", ""},   {"sdk_app_key", "app key"}, {"sdk_channel", ""},       {"width", "1920"},
        {"height", "1080"},   {"os", "Windows 10"},       {"device_id", "0A1B2C3D"}, {"model", "pc"},
        {"sdk_ver", "1.0.0"}, {"app_ver", "23.7.21.0"}};
    ext.insert(ext.end(), device.begin(), device.end());
    return ext;
}

}  // namespace

AccountReply PostAccount(const DevServerProcess& server,
                         const std::string& target,
                         const std::string& body,
                         std::string_view content_type) {
    auto client = server.Client();
    auto res = client.Post(target, body, std::string(content_type));
    AccountReply reply;
    // When the request gets no response, the reply has arrived false and every other member keeps
    // its default.
    if (!res) return reply;
    reply.arrived = true;
    reply.status = res->status;
    reply.content_type = res->get_header_value("Content-Type");
    reply.body = res->body;
    // Parsing without exceptions turns a non-JSON body such as "<html>not json</html>" into a
    // discarded value instead of throwing, so fault answers still give a reply.
    reply.json = nlohmann::json::parse(res->body, nullptr, false);
    return reply;
}

AccountLists LoginLists(const std::string& account,
                        const std::string& password,
                        const std::string& event,
                        const std::string& phone_token) {
    // The ext order is: the base fields, then token only for a non-empty phone_token, then the
    // device fields, then event only when it is not empty. The "no login mode" row relies on event
    // being left out.
    FormEntries ext = {
        {"game_id", "7"}, {"server_id", "101"}, {"agent_id", "3"}, {"place_id", "4"}, {"promote_id", "5"}};
    if (!phone_token.empty()) ext.emplace_back("token", phone_token);
    ext = WithDevice(ext);
    if (!event.empty()) ext.emplace_back("event", event);
    return {WithOperator({{"username", account}, {"password", password}, {"code_type", ""}}, false), ext};
}

AccountLists SecLoginLists(const std::string& small_id, const std::string& userid, const std::string& token) {
    return {WithOperator({{"small_id", small_id}}, true), WithDevice({{"server_id", "101"},
                                                                      {"extra_param", "http://127.0.0.1/"},
                                                                      {"token", token},
                                                                      {"user_token", "ut-1001"},
                                                                      {"birthday", ""},
                                                                      {"certification", "1"},
                                                                      {"userid", userid},
                                                                      {"username", "英雄"},
                                                                      {"xaiohao", small_id},
                                                                      {"small_user_name", "hero_a"},
                                                                      {"password", "pw-英雄-1"},
                                                                      {"agent_id", "3"},
                                                                      {"place_id", "4"},
                                                                      {"promote_id", "5"}})};
}

AccountLists PhoneCodeLists(const std::string& phone) {
    // Both type and code_type are 5. The phone may be empty, which the edit service answers as a
    // missing phone number.
    return {WithOperator({}, true), WithDevice({{"type", "5"}, {"code_type", "5"}, {"phone", phone}})};
}

AccountLists EditUserLists(const std::string& account,
                           const std::string& code,
                           const std::string& password,
                           const std::string& repassword) {
    return {WithOperator({{"username", account}}, false),
            WithDevice({{"code", code}, {"password", password}, {"repassword", repassword}})};
}

AccountLists BindNameLists(const std::string& userid, const std::string& truename, const std::string& id_card) {
    return {WithOperator({{"userid", userid}, {"truename", truename}, {"id_card", id_card}, {"small_id", ""}}, true),
            WithDevice({{"device_name", "PC"},
                        {"equipment_num", "0A1B2C3D"},
                        {"token", "t-2001"},
                        {"sessionid", "s-1"},
                        {"place_id", "4"},
                        {"promote_id", "5"},
                        {"game_name", "奥罗"},
                        {"username", "hero"}})};
}

AccountLists ThirdUrlLists(const std::string& kind) {
    FormEntries entries =
        WithOperator({{"agent_id", "3"}, {"place_id", "4"}, {"promote_id", "5"}, {"server_id", "0"}}, true);
    // An empty kind leaves third_login_type out, which the third-party service answers as a wrong
    // login mode.
    if (!kind.empty()) entries.emplace_back("third_login_type", kind);
    return {entries, WithDevice({})};
}

AccountLists ThirdResultLists(const std::string& query_key) {
    return {WithOperator({{"agent_id", "3"}, {"query_key", query_key}, {"server_id", "0"}}, true), WithDevice({})};
}

// The signed entries and ext go to LauncherBody unchanged, so every builder's field order reaches
// the body as built.
std::string BodyOf(const AccountLists& lists) { return LauncherBody(lists.signed_entries, lists.ext); }

}  // namespace orlo::test
