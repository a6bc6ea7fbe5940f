// The values of the player's sign-in, written by the login flows and read by every account
// request and by the hand-off to the game. Memory only: nothing of them is stored on disk.
#pragma once

namespace orlo {

enum class LoginMode { Password, Phone };

struct AccountState {
    LoginMode login_mode = LoginMode::Password;
};

}  // namespace orlo
