// The account service's answers: who may log in, with what, and what each path gives back.
// Password changes, real-name bindings and QQ/WeChat polls change what later requests get, so
// the service keeps that per scenario.
#pragma once
#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "account_config.h"
#include "account_form.h"

namespace orlo::devserver {

// The envelope's members. The launcher takes a msg containing "成功" as success.
struct AccountAnswer {
    int code = 1;
    std::string msg;
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
};

class AccountService {
  public:
    // path is one of kAccountPaths; the form has passed its checks.
    AccountAnswer Answer(const std::string& scenario,
                         const AccountConfig& config,
                         std::string_view path,
                         const AccountForm& form);

  private:
    struct State {
        std::map<std::string, std::string> passwords;  // changed ones, by account name
        std::set<std::string> bound;                   // accounts whose real name was bound
        int third_polls = 0;                           // result polls since the last address request
    };

    AccountAnswer Login(State& state, const AccountConfig& config, const AccountForm& form);
    AccountAnswer PhoneCode(const AccountConfig& config, const AccountForm& form);
    AccountAnswer EditUser(State& state, const AccountConfig& config, const AccountForm& form);
    AccountAnswer BindName(State& state, const AccountConfig& config, const AccountForm& form);
    AccountAnswer SecLogin(const AccountConfig& config, const AccountForm& form);
    AccountAnswer ThirdLoginUrl(State& state, const AccountConfig& config, const AccountForm& form);
    AccountAnswer ThirdLoginResult(State& state, const AccountConfig& config, const AccountForm& form);

    std::mutex mutex_;
    std::map<std::string, State> states_;  // by scenario
};

}  // namespace orlo::devserver
