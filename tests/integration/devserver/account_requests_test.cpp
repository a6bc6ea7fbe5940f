// The account service takes exactly the form requests the launcher builds, refuses the rest
// with the envelope "签名错误", and logs what it got with the secrets masked.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "account_client.h"
#include "codec/base64.h"
#include "codec/digest.h"
#include "codec/params_json.h"
#include "codec/secrets.h"
#include "platform/bytes.h"

namespace orlo::test {
namespace {

// Every correct signature in this file is computed with this key; the cases that must be refused
// either use another key or change the text after signing.
const std::string kKey(secrets::kAccountServiceKey);

// A correct login's entries, sorted with "ext", before "sign".
FormEntries LoginEntries() {
    // LoginLists gives the two lists apart. The ext list is Base64-encoded into one "ext" entry
    // before sorting, so the signature covers it, in the same order LauncherBody uses.
    AccountLists lists = LoginLists("英雄", "pw-英雄-1", "password");
    FormEntries entries = lists.signed_entries;
    entries.emplace_back("ext", ExtValue(lists.ext));
    return Sorted(entries);
}

// Takes the entries by value, so the caller's list is left unchanged. "sign" is appended after the
// sorted entries, never sorted among them; the "sign not last" case shows the service refuses it
// anywhere else.
FormEntries WithSign(FormEntries entries, const std::string& sign) {
    entries.emplace_back("sign", sign);
    return entries;
}

// The signature covers the sorted entries without "sign". Cases that alter the entries before
// calling this still carry a signature that fits them, so only the rule they break can cause the
// refusal.
std::string Signed(const FormEntries& sorted) { return FormBody(WithSign(sorted, SignatureOver(sorted, kKey))); }

// Changes every entry with that name and adds none when the name is absent. It then re-signs, so
// the body is refused for the new value alone and not for a stale signature.
std::string ReplaceEntry(FormEntries sorted, const std::string& name, const std::string& value) {
    for (auto& e : sorted) {
        if (e.first == name) e.second = value;
    }
    return Signed(sorted);
}

// Holds one refused request: a label for SCOPED_TRACE, a builder that is called afresh for each
// case, and the content type to send it with.
struct FormCase {
    const char* what;
    std::function<std::string()> body;
    std::string_view content_type = kFormType;
};

// Each case breaks exactly one rule of the request LoginEntries otherwise gets right. The first
// test checks that the unaltered request is accepted.
std::vector<FormCase> Cases() {
    return {
        {"signed with another key",
         [] { return FormBody(WithSign(LoginEntries(), SignatureOver(LoginEntries(), "another key"))); }},
        {"signed over the UTF-8 bytes rather than \"?\" for each non-ASCII character",
         [] {
             std::string text;
             // Joins the raw UTF-8 text directly. This skips SignatureOver's step that turns each
             // non-ASCII character into "?", so the digest is taken over different bytes.
             for (const auto& [n, v] : LoginEntries()) text += (text.empty() ? "" : "&") + n + "=" + v;
             return FormBody(WithSign(LoginEntries(), Md5Hex(AsBytes(text + kKey), HexCase::Lower)));
         }},
        {"signature in capitals",
         [] {
             std::string sign = SignatureOver(LoginEntries(), kKey);
             // The same digest in upper-case hex. The test expects the service to refuse it, so
             // the case of the letters matters.
             for (char& c : sign) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return FormBody(WithSign(LoginEntries(), sign));
         }},
        {"signed list not sorted (signed in the order sent)",
         [] {
             FormEntries e = LoginEntries();
             // Swapping the first two sorted entries and signing in that order gives a signature
             // that fits the body as sent but not the sorted list.
             std::swap(e[0], e[1]);
             return Signed(e);
         }},
        {"without sign", [] { return FormBody(LoginEntries()); }},
        {"sign not last",
         [] {
             FormEntries e = LoginEntries();
             // The signature is correct; only its place at the front is wrong.
             e.insert(e.begin(), {"sign", SignatureOver(LoginEntries(), kKey)});
             return FormBody(e);
         }},
        {"sign twice",
         [] {
             // Both "sign" entries carry the correct digest, so the duplication alone is what
             // breaks the request.
             FormEntries e = WithSign(LoginEntries(), SignatureOver(LoginEntries(), kKey));
             return FormBody(WithSign(e, SignatureOver(LoginEntries(), kKey)));
         }},
        {"entry twice",
         [] {
             FormEntries e = LoginEntries();
             // This is a copy, not a reference. Inserting at the front may reallocate the vector
             // and would leave a reference dangling.
             const auto first = e.front();
             e.insert(e.begin(), first);
             return Signed(e);
         }},
        {"without ext",
         [] {
             FormEntries e = LoginEntries();
             // Only "ext" is removed; the remaining entries are re-signed correctly.
             std::erase_if(e, [](const auto& x) { return x.first == "ext"; });
             return Signed(e);
         }},
        {"ext not Base64", [] { return ReplaceEntry(LoginEntries(), "ext", "not Base64!"); }},
        {"ext a JSON array", [] { return ReplaceEntry(LoginEntries(), "ext", Base64Encode(AsBytes("[\"a\"]"))); }},
        {"ext not JSON", [] { return ReplaceEntry(LoginEntries(), "ext", Base64Encode(AsBytes("event=password"))); }},
        {"escapes in lower-case hex",
         [] {
             std::string body = Signed(LoginEntries());
             // FormEncodeForTest writes upper-case hex, so this escape is present in the body.
             // Changing its case leaves the decoded bytes the same. If the escape were absent,
             // find would return npos and replace would throw std::out_of_range.
             std::size_t at = body.find("%E8");  // the first byte of "英"
             body.replace(at, 3, "%e8");
             return body;
         }},
        {"space as %20 rather than \"+\"",
         [] {
             AccountLists lists = LoginLists("英雄", "pw-英雄-1", "password");
             // A space in the first signed entry makes the body carry a "+". That "+" is then
             // rewritten as "%20"; both decode to a space, so only the spelling differs. The "+"
             // in Base64 text is escaped as "%2B", so find('+') reaches the space.
             lists.signed_entries[0].second = "英 雄";
             std::string body = BodyOf(lists);
             body.replace(body.find('+'), 1, "%20");
             return body;
         }},
        {"a character sent unescaped",
         [] {
             // "~" is outside FormEncodeForTest's unescaped set, so it is sent as "%7E". The
             // signature covers "a~b", and the 5-character replace puts the bare "~" back into the
             // body.
             std::string body = ReplaceEntry(LoginEntries(), "subject", "a~b");
             body.replace(body.find("a%7Eb"), 5, "a~b");
             return body;
         }},
        {"user name in GBK rather than UTF-8",
         [] {
             std::string body = Signed(LoginEntries());
             // 18 is the length of six 3-character escapes. The signature stays over the UTF-8
             // name, so only the bytes in the body change.
             body.replace(body.find("%E8%8B%B1%E9%9B%84"), 18, "%D3%A2%D0%DB");
             return body;
         }},
        {"entry without \"=\"", [] { return "cpgameid&" + Signed(LoginEntries()); }},
        {"empty body", [] { return std::string(); }},
        {"correct body with another content type", [] { return Signed(LoginEntries()); }, "text/plain"},
    };
}

// Every case must still get HTTP 200 with the JSON content type. Only the envelope tells a refusal
// apart.
TEST(DevServerAccountRequests, RefusesWhatTheLauncherDoesNotSendWithTheSignatureEnvelope) {
    DevServerProcess& server = SharedDevServer();
    ASSERT_TRUE(server.started());
    // The table's starting point is a request the service takes.
    AccountReply good = PostAccount(server, "/s/account/v1/login", Signed(LoginEntries()));
    // If the baseline were refused, every case below would pass for the wrong reason, so the test
    // stops here.
    ASSERT_EQ(good.msg(), "登录成功") << good.body;

    // Compared as parsed JSON, so key order and spacing in the reply do not matter.
    const auto refused = nlohmann::json::parse(R"({"code": 1, "msg": "签名错误", "data": {}})");
    for (const FormCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        AccountReply reply = PostAccount(server, "/s/account/v1/login", c.body(), c.content_type);
        // Without a reply the status and body checks would be meaningless, so the whole test
        // stops.
        ASSERT_TRUE(reply.arrived);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.content_type, "application/json; charset=utf-8");
        EXPECT_EQ(reply.json, refused) << reply.body;
    }
}

TEST(DevServerAccountRequests, TakesTheExtensionListAsTheLaunchersJsonWriterWritesIt) {
    DevServerProcess& server = SharedDevServer();
    ASSERT_TRUE(server.started());
    // The writer leaves control characters and non-ASCII text unescaped inside strings.
    const std::string ext = Utf8Base64(ParamsToJson("os=Windows\t10\r\nnote=奥\"罗\\\r\nevent=password"));
    // The body is built by hand as LauncherBody does it, but with this ext value in place of the
    // one ExtValue writes.
    FormEntries entries = LoginLists("英雄", "pw-英雄-1", "password").signed_entries;
    entries.emplace_back("ext", ext);
    entries = Sorted(entries);
    // The signature is computed over the sorted list before "sign" joins it.
    entries.emplace_back("sign", SignatureOver(entries, kKey));
    EXPECT_EQ(PostAccount(server, "/s/account/v1/login", FormBody(entries)).msg(), "登录成功");
}

// The account-unsigned scenario sets check_signature to false. A wrong digest passes there, but a
// body with no "sign" at all is still refused with the signature envelope.
TEST(DevServerAccountRequests, UnsignedScenarioTakesAWrongSignatureButNotABrokenForm) {
    DevServerProcess& server = SharedDevServer();
    ASSERT_TRUE(server.started());
    const std::string wrong = FormBody(WithSign(LoginEntries(), SignatureOver(LoginEntries(), "another key")));
    EXPECT_EQ(PostAccount(server, "/s/account-unsigned/v1/login", wrong).msg(), "登录成功");
    EXPECT_EQ(PostAccount(server, "/s/account-unsigned/v1/login", FormBody(LoginEntries())).msg(), "签名错误");
}

TEST(DevServerAccountRequests, OnlyPostIsServedAndOnlyWhereAScenarioHasAnAccountService) {
    DevServerProcess& server = SharedDevServer();
    ASSERT_TRUE(server.started());
    auto client = server.Client();
    auto get = client.Get("/s/account/v1/login");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 405);
    EXPECT_EQ(PostAccount(server, "/s/account/v1/unknown", Signed(LoginEntries())).status, 404);
    // The "log" scenario has no account section, so this path is not served either.
    EXPECT_EQ(PostAccount(server, "/s/log/v1/login", Signed(LoginEntries())).status, 404);
}

// ASSERT_* cannot be used in a function that returns a value, hence EXPECT and a null result when
// no reply came. json::parse throws if the body is not JSON.
nlohmann::json AccountLog(const DevServerProcess& server, const std::string& scenario) {
    auto res = server.Client().Get("/_account_log/" + scenario);
    EXPECT_TRUE(res);
    if (!res) return nullptr;
    EXPECT_EQ(res->status, 200);
    return nlohmann::json::parse(res->body);
}

TEST(DevServerAccountRequests, LogShowsTheDecodedRequestsWithSecretsMasked) {
    DevServerProcess& server = SharedDevServer();
    ASSERT_TRUE(server.started());
    // Clearing the scenario's log first means earlier requests to the shared server cannot shift
    // the indices checked below.
    ASSERT_TRUE(server.Client().Delete("/_account_log/account-log"));

    const AccountLists login = LoginLists("hero", "pw-hidden-7", "password");
    ASSERT_EQ(PostAccount(server, "/s/account-log/v1/login", BodyOf(login)).msg(), "登录成功");
    // The account, code and token match the phone and phone_code values of the account-log
    // scenario.
    const AccountLists phone = LoginLists("13800000002", "c0de-x9", "phone", "pt-x9");
    ASSERT_EQ(PostAccount(server, "/s/account-log/v1/login", BodyOf(phone)).msg(), "登录成功");
    // Refused: its reason must not give the password away either.
    AccountLists forged = login;
    forged.signed_entries.emplace_back("zz", "forged");
    std::string forged_body = BodyOf(forged);
    // 10 is the length of "zz=forged&". The entry was signed over but is taken out of the body, so
    // the signature no longer fits what the service decodes.
    forged_body.replace(forged_body.find("zz=forged&"), 10, "");
    ASSERT_EQ(PostAccount(server, "/s/account-log/v1/login", forged_body).msg(), "签名错误");

    nlohmann::json log = AccountLog(server, "account-log");
    // One record per request in order of arrival, the refused one included.
    ASSERT_EQ(log.size(), 3u) << log.dump(2);
    EXPECT_EQ(log[0]["path"], "/v1/login");
    EXPECT_EQ(log[0]["signed"]["username"], "hero");
    EXPECT_EQ(log[0]["signed"]["subject"], "奥罗");
    EXPECT_EQ(log[0]["signed"]["password"], "***");
    // The whole Base64 value is masked. Its decoded members are logged under "ext", with the
    // sensitive ones masked there.
    EXPECT_EQ(log[0]["signed"]["ext"], "***") << "its Base64 holds the secrets";
    EXPECT_EQ(log[0]["ext"]["event"], "password");
    EXPECT_EQ(log[0]["ext"]["device_id"], "0A1B2C3D");
    EXPECT_EQ(log[0]["msg"], "登录成功");
    EXPECT_EQ(log[0]["status"], 200);
    EXPECT_FALSE(log[0].contains("refused"));
    EXPECT_EQ(log[1]["signed"]["username"], "13800000002");
    EXPECT_EQ(log[1]["signed"]["password"], "***");
    EXPECT_EQ(log[1]["ext"]["token"], "***");
    EXPECT_EQ(log[1]["ext"]["sdk_app_key"], "***");
    EXPECT_NE(log[2]["refused"].get<std::string>().find("does not match"), std::string::npos) << log[2].dump();
    EXPECT_EQ(log[2]["msg"], "签名错误");

    // The secrets must be absent from both the log and the server's stderr. This includes the full
    // ext value, whose Base64 decodes to them.
    const std::string everything = log.dump() + server.Stderr();
    for (const std::string& secret :
         std::vector<std::string>{"pw-hidden-7", "c0de-x9", "pt-x9", "app key", ExtValue(login.ext)}) {
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(server.Stderr().find("account /v1/login: code_type= cpgameid=88 ext=*** password=***"), std::string::npos)
        << server.Stderr();

    ASSERT_TRUE(server.Client().Delete("/_account_log/account-log"));
    // A deleted log reads back as an empty array. Only a scenario that does not exist gives 404.
    EXPECT_EQ(AccountLog(server, "account-log"), nlohmann::json::array());
    auto unknown = server.Client().Get("/_account_log/nobody");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
}

}  // namespace
}  // namespace orlo::test
