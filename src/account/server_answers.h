// What the game login server says about new accounts (504, 505) and about password changes and
// recoveries (506 to 509): the message the player sees for each. What the answers do to the
// account dialogs comes with the dialogs.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "codec/message_coder.h"
#include "platform/system.h"

namespace orlo {

inline constexpr std::string_view kServerAnswerCaption = "提示信息";

struct ServerAnswer {
    std::string text;
    platform::MessageIcon icon = platform::MessageIcon::None;
};

// 504 and 505; `new_account` is the account name of the last registration attempt.
std::optional<ServerAnswer> RegistrationAnswer(const TDefaultMessage& msg, std::string_view new_account);
// 506 to 509.
std::optional<ServerAnswer> PasswordAnswer(const TDefaultMessage& msg);

// Shows the answer in a modal message box captioned kServerAnswerCaption.
void ShowServerAnswer(const ServerAnswer& answer);

}  // namespace orlo
