/*
 * Checks that RegistrationAnswer and PasswordAnswer map an Ident/Recog pair to a message text and
 * icon, and return no value for idents outside their own kind. Off Windows it also checks that
 * ShowServerAnswer records a message box captioned for the game server, instead of waiting for a
 * click.
 */
#include "account/server_answers.h"

#include <gtest/gtest.h>

namespace orlo {
namespace {

using platform::MessageIcon;

// Builds a message from plain ints; the ident is narrowed to std::uint16_t.
TDefaultMessage Message(int ident, int recog) {
    TDefaultMessage msg;
    msg.Ident = static_cast<std::uint16_t>(ident);
    msg.Recog = recog;
    return msg;
}

TEST(ServerAnswers, EachIdentAndRecogHasItsMessage) {
    struct Case {
        int ident, recog;
        const char* text;  // nullptr: not an answer of that kind
        MessageIcon icon;
    };
    // Registration answers all use no icon, and ident 506 yields no registration answer.
    const Case registration[] = {
        {504, 7, "您的帐号创建成功。\r请妥善保管您的帐号和密码，\r并且不要因任何原因把帐号和密码告诉任何其他人。",
         MessageIcon::None},
        {505, -2, "此帐号名被禁止使用！", MessageIcon::None},
        {505, 0, "帐号 \"\" 已被其他的玩家使用了。\r请选择其它帐号名注册。", MessageIcon::None},
        {505, 1, "验证码输入错误，请重新输入！！！", MessageIcon::None},
        {505, -7, "帐号创建失败，请确认帐号是否包括空格、及非法字符！Code: -7", MessageIcon::None},
        {506, 0, nullptr, MessageIcon::None},
    };
    for (const Case& c : registration) {
        SCOPED_TRACE(testing::Message() << c.ident << "/" << c.recog);
        // An empty account name leaves the quotes in the 505/0 text empty.
        auto answer = RegistrationAnswer(Message(c.ident, c.recog), "");
        ASSERT_EQ(answer.has_value(), c.text != nullptr);
        if (!answer) continue;
        EXPECT_EQ(answer->text, c.text);
        EXPECT_EQ(answer->icon, c.icon);
    }
    // Only ident 509 carries the Error icon. Idents 505 and 510 give no password answer.
    const Case password[] = {
        {506, 3, "密码修改成功。", MessageIcon::None},
        {507, -2, "此帐号被锁定！", MessageIcon::None},
        {507, -1, "输入的原始密码不正确！", MessageIcon::None},
        {507, 0, "输入的帐号不存在！！！", MessageIcon::None},
        {507, 3, "输入的新密码长度小于四位！", MessageIcon::None},
        {508, 0, "密码找回成功。", MessageIcon::None},
        {509, -3, "答案输入不正确！！！", MessageIcon::Error},
        {509, -2, "此帐号被锁定！！！\r请稍候三分钟再重新执行此操作。", MessageIcon::Error},
        {509, -1, "问题答案不正确！！！", MessageIcon::Error},
        {509, 0, "输入的帐号不存在！！！", MessageIcon::Error},
        {509, 1, "未知错误！", MessageIcon::Error},
        {505, 1, nullptr, MessageIcon::None},
        {510, 0, nullptr, MessageIcon::None},
    };
    for (const Case& c : password) {
        SCOPED_TRACE(testing::Message() << c.ident << "/" << c.recog);
        auto answer = PasswordAnswer(Message(c.ident, c.recog));
        ASSERT_EQ(answer.has_value(), c.text != nullptr);
        if (!answer) continue;
        EXPECT_EQ(answer->text, c.text);
        EXPECT_EQ(answer->icon, c.icon);
    }
}

// The account name is placed between the quotes of the 505/0 text.
TEST(ServerAnswers, ATakenNameIsQuoted) {
    EXPECT_EQ(RegistrationAnswer(Message(505, 0), "hero")->text,
              "帐号 \"hero\" 已被其他的玩家使用了。\r请选择其它帐号名注册。");
}

#ifndef _WIN32  // a real message box waits for a click
TEST(ServerAnswers, ShownCaptionedForTheGameServer) {
    // The count is taken before showing, because earlier tests may already have recorded boxes.
    const std::size_t before = platform::RecordedMessageBoxes().size();
    ShowServerAnswer(*RegistrationAnswer(Message(505, 1), ""));
    const auto boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().caption, "提示信息");
    EXPECT_EQ(boxes.back().text, "验证码输入错误，请重新输入！！！");
}
#endif

}  // namespace
}  // namespace orlo
