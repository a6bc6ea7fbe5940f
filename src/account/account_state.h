// The values of the player's sign-in, written by the login flows and read by every account
// request and by the hand-off to the game. Memory only: nothing of them is stored on disk.
#pragma once
#include <string>

namespace orlo {

enum class LoginMode { Password, Phone };

struct AccountState {
    std::string username;
    std::string password;
    std::string user_id;  // empty: the player must sign in before the game starts
    std::string original_user_id;
    std::string token;
    std::string user_token;
    std::string login_user_id;
    std::string login_token;
    std::string login_credential;
    std::string credential_account;
    std::string uid;
    std::string extra_param;  // a service address until a login says otherwise
    std::string user_birthday;
    std::string user_certification = "0";
    std::string small_id;
    std::string small_user_name;
    std::string code_type;
    std::string sessionid;
    std::string phone_token;
    std::string query_key;
    std::string yx_extend;  // never written
    LoginMode login_mode = LoginMode::Password;
    // The account name of the last registration attempt, which the game server's answer about
    // a taken name quotes (FNewAccount). No registration is sent, so it stays empty.
    std::string new_account;
};

}  // namespace orlo
