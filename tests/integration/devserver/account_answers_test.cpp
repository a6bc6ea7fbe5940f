// What the account service answers: logins by password and phone, sub-account logins, codes,
// password changes, real-name binding, QQ/WeChat polls, and the faults a scenario injects.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <thread>

#include "account_client.h"

namespace orlo::test {
namespace {

using nlohmann::json;

// One login row. event picks the mode ("password", "phone" or empty). phone_token reaches the
// request only when it is not empty, and msg is the msg field the service must answer.
struct LoginCase {
    const char* what;
    std::string account;
    std::string password;
    std::string event;
    std::string phone_token;
    const char* msg;
};

// Success is judged by msg alone. Every successful row, whether by account name or by phone
// number, must name user 1001.
TEST(DevServerAccountAnswers, LoginChecksTheAccountByPasswordOrPhoneCode) {
    DevServerProcess& server = SharedDevServer();
    ASSERT_TRUE(server.started());
    const LoginCase cases[] = {
        {"Chinese account name, right password", "英雄", "pw-英雄-1", "password", "", "登录成功"},
        {"wrong password", "英雄", "pw-英雄-2", "password", "", "密码错误"},
        {"password of another account", "英雄", "pw2", "password", "", "密码错误"},
        {"unknown account", "无名", "pw-英雄-1", "password", "", "用户不存在"},
        {"phone number and code", "13800000001", "654321", "phone", "", "登录成功"},
        {"phone number, code and the code request's token", "13800000001", "654321", "phone", "pt-9", "登录成功"},
        {"wrong code", "13800000001", "654320", "phone", "", "验证码错误"},
        {"token of another code request", "13800000001", "654321", "phone", "pt-8", "验证码已失效"},
        {"unknown phone number", "13800000009", "654321", "phone", "", "用户不存在"},
        {"account name in phone mode", "英雄", "654321", "phone", "", "用户不存在"},
        {"no login mode", "英雄", "pw-英雄-1", "", "", "登录方式错误"},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.what);
        AccountReply reply = PostAccount(server, "/s/account/v1/login",
                                         BodyOf(LoginLists(c.account, c.password, c.event, c.phone_token)));
        ASSERT_TRUE(reply.arrived);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.content_type, "application/json; charset=utf-8");
        EXPECT_EQ(reply.msg(), c.msg) << reply.body;
        // The expected code follows from msg: 0 when the row expects the success message, 1
        // otherwise.
        const bool ok = std::string(c.msg) == "登录成功";
        EXPECT_EQ(reply.json["code"], ok ? 0 : 1);
        if (ok) {
            EXPECT_EQ(reply.json["data"]["user_id"], "1001");
        }
    }
}

TEST(DevServerAccountAnswers, LoginAnswerCarriesTheAccountAndItsSubAccounts) {
    DevServerProcess& server = SharedDevServer();
    ASSERT_TRUE(server.started());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/s/account";

    // The whole data object is compared. extra_param carries the service's own base address with
    // the real port, which is why the expected JSON is spliced around base.
    AccountReply hero = PostAccount(server, "/s/account/v1/login", BodyOf(LoginLists("英雄", "pw-英雄-1", "password")));
    EXPECT_EQ(hero.json["data"], json::parse(R"({
        "user_id": "1001", "original_user_id": "1001", "token": "t-1001", "user_token": "ut-1001", "is_real": 1,
        "ext": {"username": "英雄", "extra_param": ")" +
                                             base + R"(", "user_birthday": "",
                "user_certification": "1", "uid": "1001",
                "small_list": [{"small_id": "5001", "username": "hero_a", "nickname": "甲"},
                               {"small_id": "5002", "username": "hero_b", "nickname": "乙", "small_token": "tok-b"}]}
    })"))
        << hero.body;

    // Defaults fill what the account leaves out; "ext": null answers without it.
    AccountReply plain = PostAccount(server, "/s/account/v1/login", BodyOf(LoginLists("plain", "pw2", "password")));
    // The plain account's answer has no ext key at all, and it carries login_credential, which the
    // hero answer lacks.
    EXPECT_EQ(plain.json["data"], json::parse(R"({"user_id": "1002", "original_user_id": "1002", "token": "t-1002",
        "user_token": "ut-1002", "is_real": 0, "login_credential": "cred-1"})"))
        << plain.body;
}

// One sub-account login row. small_id picks the sub-account; userid and token name the parent
// account the request claims.
struct SecLoginCase {
    const char* what;
    std::string small_id;
    std::string userid;
    std::string token;
    const char* msg;
    const char* data;  // JSON, or nullptr when the answer is a failure
};

TEST(DevServerAccountAnswers, SubAccountLoginNeedsTheParentAndAnswersAsConfigured) {
    DevServerProcess& server = SharedDevServer();
    ASSERT_TRUE(server.started());
    // The rows step through the checks. A missing or unknown parent fails first, then a token that
    // is not the parent's, then a sub-account that is not found. Configured entries can replace
    // the user id, add a game token or refuse outright.
    const SecLoginCase cases[] = {
        {"empty parent id (signed out)", "5001", "", "t-1001", "用户不存在", nullptr},
        {"unknown parent id", "5001", "9999", "t-1001", "用户不存在", nullptr},
        {"parent id with another token", "5001", "1001", "t-1002", "登录已失效，请重新登录", nullptr},
        {"sub-account of the list", "5001", "1001", "t-1001", "登录成功",
         R"({"ext": {"small_id": "5001"}, "token": "st-5001"})"},
        {"sub-account with its own token", "5002", "1001", "t-1001", "登录成功",
         R"({"ext": {"small_id": "5002"}, "token": "tok-b"})"},
        {"configured user id and game token", "6001", "1001", "t-1001", "登录成功",
         R"({"user_id": "6001", "game_token": "gt-6001"})"},
        {"configured answer with neither", "6002", "1001", "t-1001", "登录成功", "{}"},
        {"configured refusal", "6003", "1001", "t-1001", "小号已冻结", nullptr},
        {"unknown sub-account", "5009", "1001", "t-1001", "小号不存在", nullptr},
        {"no sub-account id", "", "1001", "t-1001", "小号不存在", nullptr},
    };
    for (const SecLoginCase& c : cases) {
        SCOPED_TRACE(c.what);
        AccountReply reply =
            PostAccount(server, "/s/account/v1/sec_login", BodyOf(SecLoginLists(c.small_id, c.userid, c.token)));
        EXPECT_EQ(reply.msg(), c.msg) << reply.body;
        // A failure row expects data to be an empty object, so failure answers must carry "data":
        // {} rather than leave the key out.
        EXPECT_EQ(reply.json["data"], c.data ? json::parse(c.data) : json::object()) << reply.body;
    }
}

TEST(DevServerAccountAnswers, CodeRequestThenPasswordChangeAndRealNameBinding) {
    DevServerProcess& server = SharedDevServer();
    ASSERT_TRUE(server.started());
    AccountReply configured = PostAccount(server, "/s/account/v1/phone_code", BodyOf(PhoneCodeLists("13800000001")));
    EXPECT_EQ(configured.msg(), "发送成功");
    // The configured code request returns code_type 5 and token pt-9. pt-9 is the token the phone
    // login rows above accept, and pt-8 is answered as expired.
    EXPECT_EQ(configured.json["data"], json::parse(R"({"code_type": "5", "sessionid": "s-9", "token": "pt-9"})"));

    const std::string edit = "/s/account-edit/v1/";
    // The account-edit scenario configures no code answer, so the defaults come back: session s-1,
    // token pt-1 and no code_type.
    AccountReply defaults = PostAccount(server, edit + "phone_code", BodyOf(PhoneCodeLists("13800000001")));
    EXPECT_EQ(defaults.json["data"], json::parse(R"({"sessionid": "s-1", "token": "pt-1"})")) << defaults.body;
    EXPECT_EQ(PostAccount(server, edit + "phone_code", BodyOf(PhoneCodeLists(""))).msg(), "手机号不能为空");

    // The order matters. The successful change must come before the two logins, so the old
    // password is refused and the new one accepted afterwards.
    const struct {
        const char* what;
        std::string path;
        std::string body;
        const char* msg;
    } steps[] = {
        {"change with a wrong code", "edit_user", BodyOf(EditUserLists("hero", "000000", "new-pw", "new-pw")),
         "验证码错误"},
        {"change with a mistyped repeat", "edit_user", BodyOf(EditUserLists("hero", "123456", "new-pw", "new-pv")),
         "两次输入的密码不一致"},
        {"change of an unknown account", "edit_user", BodyOf(EditUserLists("nobody", "123456", "new-pw", "new-pw")),
         "用户不存在"},
        {"change", "edit_user", BodyOf(EditUserLists("hero", "123456", "new-pw", "new-pw")), "修改成功"},
        {"login with the old password", "login", BodyOf(LoginLists("hero", "old-pw", "password")), "密码错误"},
        {"login with the new password", "login", BodyOf(LoginLists("hero", "new-pw", "password")), "登录成功"},
        {"binding with a short identity number", "bind_name",
         BodyOf(BindNameLists("2001", "%E5%BC%A0%E4%B8%89", "1234")), "身份证号码错误"},
        {"binding without a name", "bind_name", BodyOf(BindNameLists("2001", "", "11010119900307002X")),
         "实名信息不完整"},
        {"binding for nobody", "bind_name", BodyOf(BindNameLists("", "%E5%BC%A0%E4%B8%89", "11010119900307002X")),
         "用户不存在"},
        {"binding", "bind_name", BodyOf(BindNameLists("2001", "%E5%BC%A0%E4%B8%89", "11010119900307002X")), "认证成功"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(PostAccount(server, edit + step.path, step.body).msg(), step.msg);
    }
}

// Polls on query key qk-7 answer pending twice and then success. A new address request sets the
// count back, so pending comes again.
TEST(DevServerAccountAnswers, QqAndWeChatLoginAnswersAfterThePendingPolls) {
    DevServerProcess& server = SharedDevServer();
    ASSERT_TRUE(server.started());
    const std::string third = "/s/account-third/v1/";
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/s/account-third";
    EXPECT_EQ(PostAccount(server, third + "get_third_login_url", BodyOf(ThirdUrlLists(""))).msg(), "登录方式错误");
    AccountReply url = PostAccount(server, third + "get_third_login_url", BodyOf(ThirdUrlLists("weixin")));
    EXPECT_EQ(url.json["data"], json({{"query_key", "qk-7"}, {"third_login_url", base + "/third_login"}})) << url.body;

    EXPECT_EQ(PostAccount(server, third + "get_third_login_result", BodyOf(ThirdResultLists("qk-1"))).msg(),
              "二维码已失效");
    // After the two pending polls, success repeats on every later poll rather than being answered
    // only once.
    for (const char* msg : {"等待扫码", "等待扫码", "登录成功", "登录成功"}) {
        AccountReply poll = PostAccount(server, third + "get_third_login_result", BodyOf(ThirdResultLists("qk-7")));
        ASSERT_EQ(poll.msg(), msg) << poll.body;
        if (poll.msg() == "登录成功") {
            EXPECT_EQ(poll.json["data"]["user_id"], "3001");
            EXPECT_EQ(poll.json["data"]["is_real"], 0);
        }
    }
    // A new address request starts the wait again.
    PostAccount(server, third + "get_third_login_url", BodyOf(ThirdUrlLists("qq")));
    EXPECT_EQ(PostAccount(server, third + "get_third_login_result", BodyOf(ThirdResultLists("qk-7"))).msg(),
              "等待扫码");
}

// Each path of the faults scenario is set to misbehave in one way: a literal body, a content type
// without charset, a fixed msg, a status, data left out, or data of another type. The body is
// compared byte for byte.
TEST(DevServerAccountFaults, EachPathMisbehavesAsConfigured) {
    DevServerProcess& server = SharedDevServer();
    ASSERT_TRUE(server.started());
    const std::string faults = "/s/account-faults/v1/";
    const struct {
        const char* what;
        std::string path;
        std::string body;
        int status;
        const char* content_type;
        const char* answer;  // the whole body
    } cases[] = {
        {"literal body", "login", BodyOf(LoginLists("hero", "pw1", "password")), 200, "application/json; charset=utf-8",
         "<html>not json</html>"},
        {"no character set", "phone_code", BodyOf(PhoneCodeLists("1")), 200, "application/json",
         R"({"code":0,"msg":"发送成功","data":{"sessionid":"s-1","token":"pt-1"}})"},
        {"fixed msg", "edit_user", BodyOf(EditUserLists("hero", "123456", "a", "a")), 200,
         "application/json; charset=utf-8", R"({"code":0,"msg":"账号已存在","data":{}})"},
        {"status", "sec_login", BodyOf(SecLoginLists("1", "4001", "t-4001")), 502, "application/json; charset=utf-8",
         ""},
        {"without data", "get_third_login_url", BodyOf(ThirdUrlLists("qq")), 200, "application/json; charset=utf-8",
         R"({"code":0,"msg":"获取成功"})"},
        {"other data", "get_third_login_result", BodyOf(ThirdResultLists("qk-1")), 200,
         "application/json; charset=utf-8", R"({"code":0,"msg":"登录成功","data":"plain text"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AccountReply reply = PostAccount(server, faults + c.path, c.body);
        ASSERT_TRUE(reply.arrived);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.content_type, c.content_type);
        EXPECT_EQ(reply.body, c.answer);
    }
    // A request the service refuses is still refused on a path with a fault.
    EXPECT_EQ(PostAccount(server, faults + "login", "sign=x").msg(), "签名错误");

    // bind_name is delayed by at least 600 ms on this path, but its answer is otherwise normal.
    auto start = std::chrono::steady_clock::now();
    AccountReply slow =
        PostAccount(server, faults + "bind_name", BodyOf(BindNameLists("4001", "x", "11010119900307002X")));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
    EXPECT_EQ(slow.msg(), "认证成功");
}

TEST(DevServerAccountFaults, StopEndsAnAnswerInItsDelay) {
    // A server of its own, whose login answers only after 60 s. Stopping it cannot disturb the
    // shared server.
    DevServerProcess server(R"({"scenarios": {"a": {"account": {"accounts": {"hero": {"password": "p", "user_id": "1"}},
                                "faults": {"/v1/login": {"delay_ms": 60000}}}}}})");
    ASSERT_TRUE(server.started()) << server.Stderr();
    // The request runs on another thread, so the test can stop the server while the request waits
    // in its delay.
    auto waiting = std::async(std::launch::async, [&] {
        return PostAccount(server, "/s/a/v1/login", BodyOf(LoginLists("hero", "p", "password")));
    });
    // Stop once the request is in its delay: the log shows it then.
    for (int i = 0; i < 500; ++i) {
        auto log = server.Client().Get("/_account_log/a");
        if (log && log->body != "[]") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The server must exit with 0 within 10 s of SIGTERM, long before the 60 s delay would end.
    EXPECT_EQ(server.StopWithin(SIGTERM, std::chrono::seconds(10)), 0) << server.Stderr();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    AccountReply reply = waiting.get();
    // The reply may not arrive at all or may carry another msg; the only requirement is that it is
    // not a success.
    EXPECT_NE(reply.msg(), "登录成功") << "the delayed answer must not be sent as if nothing happened";
}

TEST(DevServerAccountAnswers, DemoAccountAtTheRoot) {
    // With an empty configuration the demo account answers both at the root and under /s/demo.
    DevServerProcess server("");
    ASSERT_TRUE(server.started()) << server.Stderr();
    for (const std::string prefix : {"", "/s/demo"}) {
        SCOPED_TRACE(prefix);
        AccountReply reply =
            PostAccount(server, prefix + "/v1/login", BodyOf(LoginLists("orlo", "orlo123", "password")));
        EXPECT_EQ(reply.msg(), "登录成功") << reply.body;
        EXPECT_EQ(reply.json["data"]["ext"]["small_list"].size(), 2u);
        AccountReply chinese =
            PostAccount(server, prefix + "/v1/login", BodyOf(LoginLists("玩家", "orlo123", "password")));
        EXPECT_EQ(chinese.msg(), "登录成功") << chinese.body;
    }
    EXPECT_EQ(server.StopWith(SIGTERM), 0);
}

}  // namespace
}  // namespace orlo::test
