#include "account_service.h"

namespace orlo::devserver {
namespace {

using json = nlohmann::ordered_json;

AccountAnswer Failure(std::string msg) { return AccountAnswer{1, std::move(msg), json::object()}; }

AccountAnswer Success(std::string msg, json data) { return AccountAnswer{0, std::move(msg), std::move(data)}; }

const Account* FindBy(const AccountConfig& config, std::string_view value, std::string Account::*member) {
    if (value.empty()) return nullptr;
    for (const Account& a : config.accounts) {
        if (a.*member == value) return &a;
    }
    return nullptr;
}

// What a login (password, phone, or QQ/WeChat) gives the launcher for an account.
json LoginData(const Account& a, bool bound) {
    const int is_real = bound && a.is_real == 0 ? 1 : a.is_real;
    json data = {{"user_id", a.user_id},
                 {"original_user_id", a.original_user_id},
                 {"token", a.token},
                 {"user_token", a.user_token},
                 {"is_real", is_real}};
    if (a.login_credential) data["login_credential"] = *a.login_credential;
    if (a.answer_ext) {
        json ext = {{"username", a.name},
                    {"extra_param", "{base}"},
                    {"user_birthday", ""},
                    {"user_certification", is_real != 0 ? "1" : "0"},
                    {"uid", a.user_id}};
        if (a.small_list) ext["small_list"] = *a.small_list;
        for (const auto& [key, value] : a.ext.items()) ext[key] = value;
        data["ext"] = std::move(ext);
    }
    return data;
}

std::string MemberText(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

}  // namespace

AccountAnswer AccountService::Answer(const std::string& scenario,
                                     const AccountConfig& config,
                                     std::string_view path,
                                     const AccountForm& form) {
    std::lock_guard lock(mutex_);
    State& state = states_[scenario];
    if (path == "/v1/login") return Login(state, config, form);
    if (path == "/v1/phone_code") return PhoneCode(config, form);
    if (path == "/v1/edit_user") return EditUser(state, config, form);
    if (path == "/v1/bind_name") return BindName(state, config, form);
    if (path == "/v1/sec_login") return SecLogin(config, form);
    if (path == "/v1/get_third_login_url") return ThirdLoginUrl(state, config, form);
    if (path == "/v1/get_third_login_result") return ThirdLoginResult(state, config, form);
    return Failure("接口不存在");
}

AccountAnswer AccountService::Login(State& state, const AccountConfig& config, const AccountForm& form) {
    const std::string event = form.Ext("event");
    const std::string username = form.Signed("username");
    const std::string password = form.Signed("password");
    const Account* account = nullptr;
    if (event == "password") {
        account = FindBy(config, username, &Account::name);
        if (!account) return Failure("用户不存在");
        auto changed = state.passwords.find(account->name);
        const std::optional<std::string> want =
            changed != state.passwords.end() ? std::optional(changed->second) : account->password;
        if (!want || password != *want) return Failure("密码错误");
    } else if (event == "phone") {
        // The phone number comes as the user name and the text-message code as the password.
        account = FindBy(config, username, &Account::phone);
        if (!account) return Failure("用户不存在");
        if (password != config.phone_code.code) return Failure("验证码错误");
        // The code request's token travels back when the launcher has one.
        const bool has_token = form.ext.contains("token");
        if (has_token && form.Ext("token") != config.phone_code.token) return Failure("验证码已失效");
    } else {
        return Failure("登录方式错误");
    }
    return Success("登录成功", LoginData(*account, state.bound.contains(account->name)));
}

AccountAnswer AccountService::PhoneCode(const AccountConfig& config, const AccountForm& form) {
    if (form.Ext("phone").empty()) return Failure("手机号不能为空");
    json data = json::object();
    if (config.phone_code.code_type) data["code_type"] = *config.phone_code.code_type;
    data["sessionid"] = config.phone_code.sessionid;
    data["token"] = config.phone_code.token;
    return Success("发送成功", std::move(data));
}

AccountAnswer AccountService::EditUser(State& state, const AccountConfig& config, const AccountForm& form) {
    const std::string username = form.Signed("username");
    const Account* account = FindBy(config, username, &Account::name);
    if (!account) account = FindBy(config, username, &Account::phone);
    if (!account) return Failure("用户不存在");
    if (form.Ext("code") != config.phone_code.code) return Failure("验证码错误");
    const std::string password = form.Ext("password");
    if (password.empty()) return Failure("密码不能为空");
    if (password != form.Ext("repassword")) return Failure("两次输入的密码不一致");
    state.passwords[account->name] = password;
    return Success("修改成功", json::object());
}

AccountAnswer AccountService::BindName(State& state, const AccountConfig& config, const AccountForm& form) {
    const Account* account = FindBy(config, form.Signed("userid"), &Account::user_id);
    if (!account) return Failure("用户不存在");
    const std::string id_card = form.Signed("id_card");
    if (form.Signed("truename").empty() || id_card.empty()) return Failure("实名信息不完整");
    if (id_card.size() != 15 && id_card.size() != 18) return Failure("身份证号码错误");
    state.bound.insert(account->name);
    return Success("认证成功", json::object());
}

AccountAnswer AccountService::SecLogin(const AccountConfig& config, const AccountForm& form) {
    // The parent account is named by its user id; the launcher empties it when signed out.
    const Account* parent = FindBy(config, form.Ext("userid"), &Account::user_id);
    if (!parent) return Failure("用户不存在");
    if (form.Ext("token") != parent->token) return Failure("登录已失效，请重新登录");
    const std::string small_id = form.Signed("small_id");
    if (small_id.empty()) return Failure("小号不存在");
    if (auto it = config.sec_login.find(small_id); it != config.sec_login.end()) {
        if (it->second.contains("msg")) return Failure(it->second.at("msg").get<std::string>());
        return Success("登录成功", it->second);
    }
    if (parent->small_list) {
        for (const json& small : *parent->small_list) {
            if (MemberText(small, "small_id") != small_id) continue;
            std::string token = MemberText(small, "small_token");
            if (token.empty()) token = "st-" + small_id;
            return Success("登录成功", json{{"ext", {{"small_id", small_id}}}, {"token", token}});
        }
    }
    return Failure("小号不存在");
}

AccountAnswer AccountService::ThirdLoginUrl(State& state, const AccountConfig& config, const AccountForm& form) {
    const std::string kind = form.Signed("third_login_type");
    if (kind != "weixin" && kind != "qq") return Failure("登录方式错误");
    state.third_polls = 0;
    return Success("获取成功",
                   json{{"query_key", config.third_login.query_key}, {"third_login_url", config.third_login.url}});
}

AccountAnswer AccountService::ThirdLoginResult(State& state, const AccountConfig& config, const AccountForm& form) {
    if (form.Signed("query_key") != config.third_login.query_key) return Failure("二维码已失效");
    // Neither marker: the launcher polls on silently until the player confirms.
    if (++state.third_polls <= config.third_login.pending) return Failure("等待扫码");
    const Account* account = config.third_login.account.empty()
                                 ? (config.accounts.empty() ? nullptr : &config.accounts.front())
                                 : FindBy(config, config.third_login.account, &Account::name);
    if (!account) return Failure("用户不存在");
    return Success("登录成功", LoginData(*account, state.bound.contains(account->name)));
}

}  // namespace orlo::devserver
