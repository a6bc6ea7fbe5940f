// What a scenario's account service knows: its accounts, the verification code it accepts,
// how it answers sub-account and QQ/WeChat logins, and the faults of each path.
#pragma once
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlo::devserver {

// The seven paths the launcher posts to, under the scenario's base.
inline constexpr std::string_view kAccountPaths[] = {
    "/v1/login",
    "/v1/phone_code",
    "/v1/edit_user",
    "/v1/bind_name",
    "/v1/sec_login",
    "/v1/get_third_login_url",
    "/v1/get_third_login_result",
};

struct Account {
    std::string name;                     // the account name a password login sends
    std::optional<std::string> password;  // none: password login is refused
    std::string phone;                    // empty: no phone login
    std::string user_id;
    std::string original_user_id;  // default: user_id
    std::string token;             // default: "t-" + user_id
    std::string user_token;        // default: "ut-" + user_id
    int is_real = 1;
    std::optional<std::string> login_credential;
    bool answer_ext = true;                                         // "ext": null answers without "ext"
    nlohmann::ordered_json ext = nlohmann::ordered_json::object();  // members over the built ones
    std::optional<nlohmann::ordered_json> small_list;               // an array of sub-account objects
};

struct PhoneCodeConfig {
    std::string code = "123456";  // what logins in phone mode and password changes must send
    std::string token = "pt-1";
    std::string sessionid = "s-1";
    std::optional<std::string> code_type;  // none: the answer has no "code_type"
};

struct ThirdLoginConfig {
    std::string query_key = "qk-1";
    std::string url = "{base}/third_login";
    std::string account;  // whose login a result poll answers; empty: the first account
    int pending = 0;      // polls answered "等待扫码" before the login
};

struct AccountFaults {
    int delay_ms = 0;
    std::optional<int> status;
    std::optional<std::string> body;             // literal body instead of the envelope
    bool no_charset = false;                     // Content-Type without a character set
    std::optional<std::string> msg;              // the envelope's msg, whatever the request earned
    std::optional<nlohmann::ordered_json> data;  // the envelope's data instead
    bool omit_data = false;                      // an envelope without "data"
};

struct AccountConfig {
    std::vector<Account> accounts;  // in config order
    PhoneCodeConfig phone_code;
    // By sub-account id: the data answered, or a failure when it has "msg".
    std::map<std::string, nlohmann::ordered_json, std::less<>> sec_login;
    ThirdLoginConfig third_login;
    std::map<std::string, AccountFaults, std::less<>> faults;  // by path
};

}  // namespace orlo::devserver
