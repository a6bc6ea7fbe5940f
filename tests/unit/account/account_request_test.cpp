/*
 * Tests the account service request layer: form encoding, signed parameter lists whose "ext" JSON
 * and trailing "sign" are built by BuildSignedParams, the names and ext order each request builder
 * sends, and the choice of service address from the profile. SendPost is driven through a
 * FakeAccountService that answers from a script and records every message shown. The builders take
 * an AccountState plus the fixed AccountRequestContext from Context(), and tests change the state
 * between calls to switch optional members on. The last test checks that logged parameters and
 * bodies hide secret values.
 */
#include "account/account_request.h"

#include <gtest/gtest.h>

#include "account/secret_mask.h"
#include "codec/digest.h"
#include "codec/json_read.h"
#include "codec/secrets.h"
#include "support/fake_account_service.h"

namespace orlo {
namespace {

using testing::DecodeForm;
using testing::ExtJson;
using testing::FakeAccountService;
using testing::Value;

// Keeps the sent order, so the comparisons below check order as well as membership.
std::vector<std::string> Names(const ParamPairs& params) {
    std::vector<std::string> names;
    for (const auto& p : params) names.push_back(p.first);
    return names;
}

// Every profile field gets a distinct short value, so a value placed under the wrong name would
// show in a comparison.
AccountRequestContext Context() {
    AccountRequestContext c;
    c.profile.sPlatform = "pf";
    c.profile.sCpGameId = "cp";
    c.profile.sSubject = "sub";
    c.profile.sGameId = "g1";
    c.profile.sAgentId = "ag";
    c.profile.sPlaceId = "pl";
    c.profile.sPromoteId = "pr";
    c.profile.sSdkAppId = "app";
    c.profile.sSdkAppKey = "key";
    c.profile.sSdkChannel = "ch";
    c.profile.sAppName = "奥罗";
    c.device = {"Microsoft Windows 10 ", "0123456789abcdef0123456789abcdef", 1280, 720};
    return c;
}

// Only letters, digits and * - . _ pass through, a space becomes +, and every other byte is
// percent-encoded in upper-case hex. A multi-byte character yields one escape per UTF-8 byte, e.g.
// the three escapes E4 B8 AD, and ~ is escaped too.
TEST(AccountRequest, FormEncodingKeepsOnlyLettersDigitsAndFourMarks) {
    struct Case {
        const char* text;
        const char* encoded;
    };
    const Case cases[] = {
        {"aZ09*-._", "aZ09*-._"},
        {"a b", "a+b"},
        {"~!'()", "%7E%21%27%28%29"},
        {"=&+%", "%3D%26%2B%25"},
        {"中", "%E4%B8%AD"},
        {"\r\n", "%0D%0A"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormEncode(c.text), c.encoded) << c.text;
    // Both names and values are encoded, and an empty value still keeps its "=" (k=).
    EXPECT_EQ(FormBody({{"a b", "x=y"}, {"k", ""}}), "a+b=x%3Dy&k=");
}

// The sort ignores case: "Password" lands between "ext" and "username" although upper-case P is
// below every lower-case letter in ASCII. "ext" is placed by that sort, and "sign" always comes
// after it.
TEST(AccountRequest, SignedListIsSortedWithExtAndSignedLast) {
    const ParamPairs params =
        BuildSignedParams({{"username", "英雄"}, {"Password", "p w"}, {"code_type", ""}}, {{"a", "1"}, {"b", "2"}});
    EXPECT_EQ(Names(params), (std::vector<std::string>{"code_type", "ext", "Password", "username", "sign"}));
    EXPECT_EQ(ExtJson(params), R"({"a":"1","b":"2"})");
    // The digest covers the ASCII form ("?" for each non-ASCII character) and the key.
    const std::string joined = "code_type=&ext=" + Value(params, "ext") + "&Password=p w&username=英雄";
    EXPECT_EQ(Value(params, "sign"), SignDigest(joined + std::string(secrets::kAccountServiceKey)));
    EXPECT_EQ(SignDigest("英雄"), SignDigest("??"));
    // ...while the value itself travels as UTF-8.
    EXPECT_NE(FormBody(params).find("username=%E8%8B%B1%E9%9B%84"), std::string::npos);
}

// For every builder, the top-level names must come sorted with "sign" last, and the ext members
// must come in the builder's own order. The shared device block follows the members of each
// request.
TEST(AccountRequest, EachRequestSendsItsListsInTheirOrder) {
    AccountState s;
    const AccountRequestContext c = Context();
    const std::vector<std::string> device = {"sdk_app_id", "sdk_app_key", "sdk_channel", "width",   "height",
                                             "os",         "device_id",   "model",       "sdk_ver", "app_ver"};
    auto with_device = [&](std::vector<std::string> names) {
        names.insert(names.end(), device.begin(), device.end());
        return names;
    };
    auto ext_names = [](const ParamPairs& params) {
        std::vector<std::string> names;
        const nlohmann::json ext = nlohmann::json::parse(ExtJson(params));
        for (const auto& [name, value] : ext.items()) names.push_back(name);
        return names;
    };
    // nlohmann keeps object members sorted, so the order is checked on the text.
    auto ext_order = [](const ParamPairs& params, std::vector<std::string> names) {
        const std::string text = ExtJson(params);
        std::size_t at = 0;
        for (const std::string& n : names) {
            const std::size_t found = text.find("\"" + n + "\":", at);
            if (found == std::string::npos) return "missing or out of order: " + n;
            at = found;
        }
        return std::string("ok");
    };

    ParamPairs login = LoginRequest(s, c, "hero", "pw");
    EXPECT_EQ(Names(login), (std::vector<std::string>{"code_type", "cpgameid", "ext", "password", "platform", "subject",
                                                      "username", "yx_extend", "sign"}));
    auto login_ext = with_device({"game_id", "server_id", "agent_id", "place_id", "promote_id"});
    login_ext.push_back("event");
    EXPECT_EQ(ext_order(login, login_ext), "ok");
    // Same count plus same order proves there is no extra member; "token" joins only once a phone
    // token is set.
    EXPECT_EQ(ext_names(login).size(), login_ext.size());  // no token without a phone token
    EXPECT_NE(ExtJson(login).find(R"("server_id":"0")"), std::string::npos);
    EXPECT_NE(ExtJson(login).find(R"("event":"password")"), std::string::npos);
    // Phone mode with a phone token puts "token" after promote_id and before the device block, and
    // switches "event" to "phone".
    s.phone_token = "pt";
    s.login_mode = LoginMode::Phone;
    login = LoginRequest(s, c, "13800000000", "123456");
    EXPECT_EQ(ext_order(login, {"promote_id", "token", "sdk_app_id", "event"}), "ok");
    EXPECT_NE(ExtJson(login).find(R"("event":"phone")"), std::string::npos);

    EXPECT_EQ(Names(PhoneCodeRequest(s, c, 5, "138")),
              (std::vector<std::string>{"cpgameid", "ext", "game_id", "platform", "subject", "yx_extend", "sign"}));
    EXPECT_EQ(ext_order(PhoneCodeRequest(s, c, 5, "138"), with_device({"type", "code_type", "phone"})), "ok");
    EXPECT_EQ(Names(ChangePasswordRequest(s, c, "hero", "n", "n", "o")),
              (std::vector<std::string>{"cpgameid", "ext", "platform", "subject", "username", "yx_extend", "sign"}));
    EXPECT_EQ(Names(RealNameRequest(s, c, "%E5", "110", "PC", "1")),
              (std::vector<std::string>{"cpgameid", "ext", "game_id", "id_card", "platform", "small_id", "subject",
                                        "truename", "userid", "yx_extend", "sign"}));
    EXPECT_EQ(ext_order(RealNameRequest(s, c, "%E5", "110", "PC", "1"),
                        with_device({"device_name", "equipment_num", "token", "sessionid", "place_id", "promote_id",
                                     "game_name", "username"})),
              "ok");
    ParamPairs sec = SecLoginRequest(s, c, "5001");
    EXPECT_EQ(Names(sec), (std::vector<std::string>{"cpgameid", "ext", "game_id", "platform", "small_id", "subject",
                                                    "yx_extend", "sign"}));
    EXPECT_EQ(ext_order(sec, with_device({"server_id", "extra_param", "token", "birthday", "certification", "userid",
                                          "username", "xaiohao", "small_user_name", "password", "agent_id", "place_id",
                                          "promote_id"})),
              "ok");
    // "user_token" is left out while the state's user_token is empty; once set, it follows "token"
    // and comes before "birthday".
    EXPECT_EQ(ExtJson(sec).find("user_token"), std::string::npos);
    s.user_token = "ut";
    EXPECT_EQ(ext_order(SecLoginRequest(s, c, "5001"), {"token", "user_token", "birthday"}), "ok");
    EXPECT_EQ(Names(ThirdLoginUrlRequest(s, c, 1)),
              (std::vector<std::string>{"agent_id", "cpgameid", "ext", "game_id", "place_id", "platform", "promote_id",
                                        "server_id", "subject", "third_login_type", "yx_extend", "sign"}));
    EXPECT_EQ(Names(ThirdLoginResultRequest(s, c)),
              (std::vector<std::string>{"agent_id", "cpgameid", "ext", "game_id", "platform", "query_key", "server_id",
                                        "subject", "yx_extend", "sign"}));
}

// A value with a line break in it used to become a member of its own in "ext".
TEST(AccountRequest, ALineBreakInAValueCannotAddOrOverrideAnExtMember) {
    // The value keeps its raw CR LF inside its own quoted text, and "userid" still carries the
    // state's 1001.
    AccountState s;
    s.user_id = "1001";
    s.user_birthday = "2000\r\nuserid=evil";
    // The service reads ext with a minimal reader that takes raw line breaks inside texts.
    const std::string ext = ExtJson(SecLoginRequest(s, Context(), "5001"));
    EXPECT_NE(ext.find("\"birthday\":\"2000\r\nuserid=evil\""), std::string::npos) << ext;
    EXPECT_NE(ext.find("\"userid\":\"1001\""), std::string::npos);
    EXPECT_EQ(ext.find("\"userid\":\"evil\""), std::string::npos);
}

// The reserved text counts only when it is an address, and an upper-case scheme is accepted. A
// trailing slash is dropped; any other text falls back to the default service.
TEST(AccountRequest, ServiceAddressComesFromTheProfileWhenItIsOne) {
    AExecutableStructure p;
    EXPECT_EQ(AccountServiceAddress(p), kDefaultAccountService);
    p.sReserved = "reserved text";
    EXPECT_EQ(AccountServiceAddress(p), kDefaultAccountService);
    p.sReserved = "HTTP://127.0.0.1:8600/s/acc/";
    EXPECT_EQ(AccountServiceAddress(p), "HTTP://127.0.0.1:8600/s/acc");
}

TEST(SendPost, TheEnvelopeDecidesAndSaysWhy) {
    struct Case {
        const char* what;
        std::string body;
        std::string charset;
        bool ok;
        std::string data;     // when ok
        std::string message;  // empty: none shown; "(empty)": an empty one
    };
    // An object in "data" comes back re-serialized with its keys sorted (n, q, user_id) and its
    // escapes kept, while a text comes back as is. An empty charset is accepted. Success without
    // data fails with its own message. A body nested 100000 arrays deep gets the same message as
    // one that is not JSON. An empty body shows nothing, and a numeric msg is shown as its digits.
    const Case cases[] = {
        {"success with an object", R"({"msg":"登录成功","data":{"user_id":"1","n":2,"q":"a\"b/c"}})", "utf-8", true,
         R"({"n":2,"q":"a\"b/c","user_id":"1"})", ""},
        {"success with a text", R"({"msg":"成功","data":"plain"})", "", true, "plain", ""},
        {"success without data", R"({"msg":"成功"})", "utf-8", false, "", "获取令牌错误！"},
        {"taken comes first", R"({"msg":"账号已存在，登录成功"})", "utf-8", false, "",
         "登录失败，账号已存在，登录成功"},
        {"neither", R"({"msg":"密码错误"})", "utf-8", false, "", "密码错误"},
        {"no msg", R"({"data":{}})", "utf-8", false, "", "(empty)"},
        {"not JSON", "<html>busy</html>", "utf-8", false, "", "连接服务器失败."},
        {"too deep", std::string(100000, '['), "utf-8", false, "", "连接服务器失败."},
        {"empty", "", "utf-8", false, "", ""},
        {"wrong kinds", R"({"msg":5,"data":[]})", "utf-8", false, "", "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeAccountService service;
        service.Answer(c.body, c.charset);
        AccountState state;
        const PostResult r = SendPost(state, service.Transport(), "http://svc/v1/login", "登录失败", {{"a", "1"}});
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(r.data, c.data);
        }
        // Turns each case's message convention into the exact list of shown messages expected.
        const std::vector<std::string> shown = c.message.empty()        ? std::vector<std::string>{}
                                               : c.message == "(empty)" ? std::vector<std::string>{""}
                                                                        : std::vector<std::string>{c.message};
        EXPECT_EQ(service.messages, shown);
    }
}

// The transport error text, or "HTTP " plus the status, follows the caller's failure text and the
// reason marker. With an empty failure text, only the marker and reason remain.
TEST(SendPost, TransportFailuresAndPendingCredentials) {
    FakeAccountService service;
    AccountState state;
    platform::HttpResponse timed_out;
    timed_out.error = "timed out after 15000 ms";
    service.answers.push_back(timed_out);
    platform::HttpResponse status;
    status.transport_ok = true;
    status.status = 500;
    service.answers.push_back(status);
    EXPECT_FALSE(SendPost(state, service.Transport(), "u", "登录失败", {}).ok);
    EXPECT_FALSE(SendPost(state, service.Transport(), "u", "", {}).ok);
    EXPECT_EQ(service.messages,
              (std::vector<std::string>{"登录失败, 原因:timed out after 15000 ms", ", 原因:HTTP 500"}));

    // A pending login credential swallows the next failure message once.
    service.messages.clear();
    // The first failure is swallowed and clears both credential fields, so the second failure is
    // shown normally.
    state.login_credential = "cred";
    state.credential_account = "hero";
    service.AnswerFailure("失败");
    service.AnswerFailure("失败");
    SendPost(state, service.Transport(), "u", "登录失败", {});
    EXPECT_TRUE(service.messages.empty());
    EXPECT_TRUE(state.login_credential.empty() && state.credential_account.empty());
    SendPost(state, service.Transport(), "u", "登录失败", {});
    EXPECT_EQ(service.messages, std::vector<std::string>{"失败"});
    // Without a failure text (the QQ and WeChat polls) nothing is shown.
    service.AnswerFailure("失败");
    SendPost(state, service.Transport(), "u", "", {});
    EXPECT_EQ(service.messages.size(), 1u);
}

// Parameter masking hides the password and ext values but leaves an empty value empty. Body
// masking hides top-level and nested tokens, including those inside arrays, and keeps other
// members. A body that is not JSON is reduced to its byte count.
TEST(SecretMask, ValuesOfSecretsNeverShow) {
    const std::string params = MaskedParams({{"username", "hero"}, {"password", "pw1"}, {"ext", "eyJ9"}, {"code", ""}});
    EXPECT_EQ(params, "username=hero,password=***,ext=***,code=");
    const std::string body =
        MaskedBody(R"({"msg":"成功","data":{"user_id":"1","token":"t-1","ext":{"small_list":[{"small_token":"s"}]}}})");
    EXPECT_EQ(body.find("t-1"), std::string::npos);
    EXPECT_EQ(body.find("\"s\""), std::string::npos);
    EXPECT_NE(body.find("\"user_id\":\"1\""), std::string::npos);
    EXPECT_EQ(MaskedBody("token=abc"), "(9 bytes, not JSON)");
}

}  // namespace
}  // namespace orlo
