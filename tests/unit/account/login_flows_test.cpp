/*
 * Tests TLoginFlows against a FakeAccountService and a fixture that stands in for everything else
 * the flows need. The fixture's LoginEnvironment callbacks read fixture fields when they are
 * called, so a test can change server_id, now or confirmations before driving a flow. They also
 * record what the flows do in starts and offered. Each test queues the fake's answers for the
 * posts that follow, calls one entry point, and then checks the posted requests, the messages
 * shown and the resulting AccountState.
 */
#include "account/login_flows.h"

#include <gtest/gtest.h>

#include "support/fake_account_service.h"
#include "support/fake_label.h"

namespace orlo {
namespace {

using testing::DecodeForm;
using testing::ExtJson;
using testing::FakeAccountService;
using testing::Value;

class LoginFlows : public ::testing::Test {
  protected:
    // The environment is filled in completely before it is moved into TLoginFlows, which is why
    // flows is created last.
    LoginFlows() {
        LoginEnvironment env;
        // The context is rebuilt on every call, so it always carries the current value of
        // server_id.
        env.context = [this] {
            AccountRequestContext c;
            c.server_id = server_id;
            return c;
        };
        env.transport = service.Transport();
        env.service = "http://svc";
        // The tick count is read from now, so tests move time forward by adding milliseconds to
        // now.
        env.tick_count = [this] { return now; };
        env.phone_button = [this] { return &button; };
        env.phone_button_hint = [] { return std::string("获取验证码"); };
        // This records "user_id/small_id" as they stand when the game starts; flows may clear both
        // fields afterwards, as ANotRealNameLoginStartsWithTheFirstSubAccount shows.
        env.start_game = [this] { starts.push_back(state.user_id + "/" + state.small_id); };
        // The fake chooser selects the first entry, then calls confirm up to `confirmations` times
        // and stops at the first true. With the default of 0 it only makes the selection.
        env.choose_sub_account = [this](const std::vector<TSmallInfo>& list, const SubAccountChooserHandlers& h) {
            offered = list;
            if (!list.empty()) h.selected(list.front());
            for (int i = 0; i < confirmations; ++i)
                if (h.confirm()) break;
        };
        flows = std::make_unique<TLoginFlows>(state, std::move(env), *loop);
    }

    // Decodes the form body of the i-th post; at() throws if fewer than i+1 requests were posted.
    ParamPairs Sent(std::size_t i) { return DecodeForm(service.posted.at(i).body); }

    std::unique_ptr<platform::EventLoop> loop = platform::CreateEventLoop();
    AccountState state;
    FakeAccountService service;
    testing::FakeLabel button{"获取验证码"};
    std::uint32_t now = 1000;
    int server_id = 7;
    std::vector<std::string> starts;
    std::vector<TSmallInfo> offered;
    int confirmations = 0;
    // Because flows is declared last, it is destroyed first, before the loop, state, service and
    // button it was given.
    std::unique_ptr<TLoginFlows> flows;
};

// Every case fails on validation and posts nothing. An empty account is reported before an empty
// password, even when both are empty. The remembered account and state.password are still
// overwritten with the entered values.
TEST_F(LoginFlows, StartChecksTheAccountAndPasswordFirst) {
    struct Case {
        const char* account;
        const char* password;
        const char* message;
    };
    const Case cases[] = {{"", "pw", "用户名不能为空！"}, {"", "", "用户名不能为空！"}, {"hero", "", "密码不能为空！"}};
    for (const Case& c : cases) {
        service.messages.clear();
        std::string remembered = "before";
        flows->StartWhileSignedOut(c.account, c.password, remembered);
        EXPECT_EQ(service.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(remembered, c.account);
        EXPECT_EQ(state.password, c.password);
    }
    EXPECT_TRUE(service.posted.empty());
}

TEST_F(LoginFlows, ARealNameLoginWithoutExtStaysSignedIn) {
    // A real-name answer with no ext stores the ids and token and leaves the user signed in
    // without starting the game.
    service.AnswerSuccess(R"({"user_id":"1001","token":"t","is_real":1})");
    std::string remembered;
    flows->StartWhileSignedOut("hero", "pw", remembered);
    ASSERT_EQ(service.posted.size(), 1u);
    EXPECT_EQ(service.posted[0].url, "http://svc/v1/login");
    EXPECT_EQ(Value(Sent(0), "username"), "hero");
    EXPECT_EQ(state.user_id, "1001");
    EXPECT_EQ(state.login_user_id, "1001");
    EXPECT_EQ(state.login_token, "t");
    EXPECT_TRUE(starts.empty());
}

// When is_real is 0, the game starts on the first sub-account even though no confirmation happens.
// Game start sees 1001/5001, and both ids are empty afterwards.
TEST_F(LoginFlows, ANotRealNameLoginStartsWithTheFirstSubAccount) {
    service.AnswerSuccess(
        R"({"user_id":"1001","is_real":0,"ext":{"username":"英雄","small_list":[{"small_id":"5001","username":"a"},{"small_id":"5002"}]}})");
    flows->LoginParam("hero", "pw");
    EXPECT_EQ(starts, std::vector<std::string>{"1001/5001"});
    EXPECT_EQ(state.username, "英雄");
    EXPECT_EQ(state.small_user_name, "a");
    EXPECT_TRUE(state.user_id.empty());
    EXPECT_TRUE(state.small_id.empty());
}

// An ext with no small_list signs out at once, without starting the game, but its extra_param and
// uid are still stored.
TEST_F(LoginFlows, ARealNameLoginWithoutSubAccountsSignsOutAtOnce) {
    service.AnswerSuccess(R"({"user_id":"1001","is_real":1,"ext":{"extra_param":"http://x","uid":"u9"}})");
    flows->LoginParam("hero", "pw");
    EXPECT_TRUE(offered.empty());
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(state.user_id.empty());
    EXPECT_EQ(state.extra_param, "http://x");
    EXPECT_EQ(state.uid, "u9");
}

// The first sub-account attempt empties user_id; the retry must still name the parent account.
TEST_F(LoginFlows, TheChooserRetriesWithTheParentAccount) {
    // Three answers are queued: the login, a failing sec_login and a succeeding one. With
    // confirmations = 2, the first confirm fails and shows its message, and the second succeeds
    // and ends the chooser loop.
    service.AnswerSuccess(
        R"({"user_id":"1001","token":"t","is_real":1,"ext":{"small_list":[{"small_id":"5001","username":"a"},{"small_id":"5002","nickname":"乙"}]}})");
    service.AnswerFailure("小号不可用");
    service.AnswerSuccess(R"({"ext":{"small_id":"9001"},"token":"st"})");
    confirmations = 2;
    flows->LoginParam("hero", "pw");
    ASSERT_EQ(offered.size(), 2u);
    // The first entry has no nickname, so its username "a" is offered in its place.
    EXPECT_EQ(offered[0].nickname, "a");
    EXPECT_EQ(offered[1].nickname, "乙");
    ASSERT_EQ(service.posted.size(), 3u);
    // Both sec_login posts, the failed one and the retry, carry small_id 5001 and the parent
    // userid 1001.
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(service.posted[i].url, "http://svc/v1/sec_login");
        EXPECT_EQ(Value(Sent(i), "small_id"), "5001");
        EXPECT_NE(ExtJson(Sent(i)).find(R"("userid":"1001")"), std::string::npos) << i;
    }
    EXPECT_EQ(service.messages, std::vector<std::string>{"小号不可用"});
    // The started user_id comes from the answer's ext small_id (9001), while the small_id stays
    // the chosen 5001.
    EXPECT_EQ(starts, std::vector<std::string>{"9001/5001"});
    EXPECT_EQ(state.token, "st");
    // The chooser closed: signed out.
    EXPECT_TRUE(state.user_id.empty());
}

TEST_F(LoginFlows, ClosingTheChooserSignsOut) {
    service.AnswerSuccess(R"({"user_id":"1001","is_real":1,"ext":{"small_list":[]}})");
    flows->LoginParam("hero", "pw");
    EXPECT_TRUE(offered.empty());
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(state.user_id.empty());
}

// Traces SecLoginParam through each answer shape. An ext small_id wins over a top-level user_id
// ("x" is ignored). An ext without an id fails and clears user_id. A top-level user_id uses
// game_token when token is empty, and keeps the old token when there is neither. Wrong JSON kinds
// fail without a message.
TEST_F(LoginFlows, SubAccountAnswersInTheirThreeShapes) {
    struct Case {
        const char* what;
        std::string data;
        bool ok;
        const char* user_id;
        const char* token;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"ext", R"({"ext":{"small_id":"9001"},"user_id":"x","token":"st"})", true, "9001", "st", {}},
        {"ext without id", R"({"ext":{},"token":"st"})", false, "", "old", {}},
        {"user id and game token", R"({"user_id":"9002","token":"","game_token":"gt"})", true, "9002", "gt", {}},
        {"user id only", R"({"user_id":"9003"})", true, "9003", "old", {}},
        {"neither", R"({"token":"st"})", false, "", "old", {"小号登录失败，错误1001！"}},
        {"wrong kinds", R"({"ext":[1],"token":{}})", false, "", "old", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.messages.clear();
        // Both fields are reset for every case because each case may overwrite them.
        state.token = "old";
        state.user_id = "1001";
        service.AnswerSuccess(c.data);
        EXPECT_EQ(flows->SecLoginParam("5001"), c.ok);
        EXPECT_EQ(state.user_id, c.user_id);
        EXPECT_EQ(state.token, c.token);
        EXPECT_EQ(service.messages, c.messages);
    }
}

// Code type 5 stores the sessionid and token, disables the code button with caption "60" and
// starts the countdown timer. The request's ext carries the type twice plus the phone number.
TEST_F(LoginFlows, ALoginCodeStartsTheCountdownOnTheCodeButton) {
    state.code_type = "old";
    service.AnswerSuccess(R"({"sessionid":"s1","token":"pt"})");
    ASSERT_TRUE(flows->PhoneCodeParam(5, "13800000000"));
    EXPECT_EQ(state.code_type, "old");  // kept when the answer has none
    EXPECT_EQ(state.phone_token, "pt");
    EXPECT_EQ(state.sessionid, "s1");
    EXPECT_FALSE(button.enabled);
    EXPECT_EQ(button.caption, "60");
    EXPECT_TRUE(flows->Timers().PhoneCountdown().Enabled());
    const ParamPairs sent = Sent(0);
    EXPECT_NE(ExtJson(sent).find(R"("type":"5","code_type":"5","phone":"13800000000")"), std::string::npos);

    std::vector<std::string> captions;
    // Advances one second per tick until the timer stops, capped at 61 ticks. Sixty-one captions
    // are collected, so the timer stops on the tick at 61 s, when the hint caption returns.
    for (int second = 1; second <= 61 && flows->Timers().PhoneCountdown().Enabled(); ++second) {
        now += 1000;
        flows->PhoneCountdownTick();
        captions.push_back(button.caption);
    }
    EXPECT_EQ(captions.front(), "59秒后");
    EXPECT_EQ(captions[58], "1秒后");
    EXPECT_EQ(captions.back(), "获取验证码");
    EXPECT_EQ(captions.size(), 61u);
    EXPECT_TRUE(button.enabled);

    // The next login sends the code type the code answer gave.
    service.AnswerSuccess(R"({"code_type":"8"})");
    // A later code answer that does carry code_type replaces the stored one.
    flows->PhoneCodeParam(5, "138");
    EXPECT_EQ(state.code_type, "8");
}

TEST_F(LoginFlows, TheCountdownSurvivesTheTickCountWrapping) {
    // Time starts 30000 ms before the 32-bit tick count wraps, and even an empty answer starts the
    // countdown.
    now = 0xFFFFFFFFu - 30000;
    service.AnswerSuccess("{}");
    flows->PhoneLbMouseDown("138");
    now += 2000;
    flows->PhoneCountdownTick();
    EXPECT_EQ(button.caption, "58秒后");
    EXPECT_FALSE(button.enabled);
    // 2000 + 59000 = 61000 ms have now passed, and now has wrapped past zero; the countdown must
    // still count 61 s and end.
    now += 59000;  // past the wrap
    flows->PhoneCountdownTick();
    EXPECT_TRUE(button.enabled);
    EXPECT_FALSE(flows->Timers().PhoneCountdown().Enabled());
}

TEST_F(LoginFlows, ARegistrationCodeLeavesTheButtonAlone) {
    // Code type 1 leaves the button untouched and stores no code_type, even when the answer has
    // one.
    service.AnswerSuccess(R"({"code_type":"9","token":"pt"})");
    EXPECT_TRUE(flows->PhoneCodeParam(1, "138"));
    EXPECT_TRUE(button.enabled);
    EXPECT_TRUE(state.code_type.empty());
    // A failed type-5 request returns false, shows the service's message and leaves the button
    // enabled.
    service.AnswerFailure("发送太频繁");
    EXPECT_FALSE(flows->PhoneCodeParam(5, "138"));
    EXPECT_TRUE(button.enabled);
    EXPECT_EQ(service.messages, std::vector<std::string>{"发送太频繁"});
}

}  // namespace
}  // namespace orlo
