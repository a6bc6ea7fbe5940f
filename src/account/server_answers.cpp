/*
 * Turns a server message into the text and icon shown to the player. Ident selects the kind of
 * answer and Recog selects the failure case. Any other Ident gives nullopt, so the caller shows
 * nothing. ShowServerAnswer puts the answer in a modal box with the shared caption.
 */
#include "account/server_answers.h"

namespace orlo {

std::optional<ServerAnswer> RegistrationAnswer(const TDefaultMessage& msg, std::string_view new_account) {
    // 504 carries no further code: its text is always the account-created message.
    if (msg.Ident == 504)
        return ServerAnswer{
            "您的帐号创建成功。\r请妥善保管您的帐号和密码，\r并且不要因任何原因把帐号和密码告诉任何其他人。"};
    if (msg.Ident != 505) return std::nullopt;
    switch (msg.Recog) {
        case -2:
            return ServerAnswer{"此帐号名被禁止使用！"};
        case 0:
            // Recog 0 names the rejected account from the caller's last registration attempt, e.g.
            // "abc" is quoted inside the message.
            return ServerAnswer{"帐号 \"" + std::string(new_account) +
                                "\" 已被其他的玩家使用了。\r请选择其它帐号名注册。"};
        case 1:
            return ServerAnswer{"验证码输入错误，请重新输入！！！"};
        default:
            // Every Recog not listed above still gets an answer, with the number appended so it
            // can be told apart.
            return ServerAnswer{"帐号创建失败，请确认帐号是否包括空格、及非法字符！Code: " + std::to_string(msg.Recog)};
    }
}

std::optional<ServerAnswer> PasswordAnswer(const TDefaultMessage& msg) {
    switch (msg.Ident) {
        case 506:
            return ServerAnswer{"密码修改成功。"};
        case 507:
            // Each branch of this inner switch returns, so 507 never falls through to 508.
            switch (msg.Recog) {
                case -2:
                    return ServerAnswer{"此帐号被锁定！"};
                case -1:
                    return ServerAnswer{"输入的原始密码不正确！"};
                case 0:
                    return ServerAnswer{"输入的帐号不存在！！！"};
                default:
                    // Any 507 Recog other than -2, -1 or 0 gives the short-new-password message.
                    return ServerAnswer{"输入的新密码长度小于四位！"};
            }
        case 508:
            return ServerAnswer{"密码找回成功。"};
        case 509: {
            // The lambda gives every 509 answer the error icon; all other answers keep the default
            // None icon.
            const auto error = [](std::string text) {
                return ServerAnswer{std::move(text), platform::MessageIcon::Error};
            };
            switch (msg.Recog) {
                case -3:
                    return error("答案输入不正确！！！");
                case -2:
                    return error("此帐号被锁定！！！\r请稍候三分钟再重新执行此操作。");
                case -1:
                    return error("问题答案不正确！！！");
                case 0:
                    return error("输入的帐号不存在！！！");
                default:
                    return error("未知错误！");
            }
        }
        default:
            return std::nullopt;
    }
}

void ShowServerAnswer(const ServerAnswer& answer) {
    platform::ShowMessageBox(answer.text, kServerAnswerCaption, answer.icon);
}

}  // namespace orlo
