// Posts account requests to a devserver scenario with the lists the launcher builds for them.
#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "account_signer.h"
#include "devserver_process.h"

namespace orlo::test {

inline constexpr std::string_view kFormType = "application/x-www-form-urlencoded";

struct AccountReply {
    bool arrived = false;  // a response came (whatever its status)
    int status = 0;
    std::string content_type;
    std::string body;
    nlohmann::json json;  // the parsed body; discarded when it is not JSON
    std::string msg() const { return json.is_object() ? json.value("msg", std::string()) : std::string(); }
};

AccountReply PostAccount(const DevServerProcess& server,
                         const std::string& target,
                         const std::string& body,
                         std::string_view content_type = kFormType);

// The lists of a request (signed, and ext before the device block, which is added here).
struct AccountLists {
    FormEntries signed_entries;
    FormEntries ext;
};
AccountLists LoginLists(const std::string& account,
                        const std::string& password,
                        const std::string& event,
                        const std::string& phone_token = "");
AccountLists SecLoginLists(const std::string& small_id, const std::string& userid, const std::string& token);
AccountLists PhoneCodeLists(const std::string& phone);
AccountLists EditUserLists(const std::string& account,
                           const std::string& code,
                           const std::string& password,
                           const std::string& repassword);
AccountLists BindNameLists(const std::string& userid, const std::string& truename, const std::string& id_card);
AccountLists ThirdUrlLists(const std::string& kind);
AccountLists ThirdResultLists(const std::string& query_key);

std::string BodyOf(const AccountLists& lists);

}  // namespace orlo::test
