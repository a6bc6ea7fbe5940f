// The values of the player's sign-in, written by the login flows and read by every account
// request and by the hand-off to the game. Memory only: nothing of them is stored on disk.
#pragma once
#include <string>

namespace orlo {

enum class LoginMode { Password, Phone };

struct AccountState {
    LoginMode login_mode = LoginMode::Password;
    // The account name of the last registration attempt, which the game server's answer about
    // a taken name quotes (FNewAccount). No registration is sent, so it stays empty.
    std::string new_account;
};

}  // namespace orlo
