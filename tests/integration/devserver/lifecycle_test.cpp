// Starting, stopping, the built-in demo, and configs that must keep the server from starting.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "account_client.h"
#include "devserver_process.h"
#include "raw_client.h"

namespace orlo::test {
namespace {

TEST(DevServerLifecycle, StopsWithExitZeroOnSigtermAndSigint) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        DevServerProcess server(R"({"scenarios": {"a": {"gateway": {"urls": []}}}})");
        ASSERT_TRUE(server.started()) << server.Stderr();
        EXPECT_EQ(server.Stdout(),
                  "orlo-devserver listening on http://127.0.0.1:" + std::to_string(server.port()) + "\n");
        EXPECT_EQ(server.StopWith(sig), 0) << server.Stderr();
    }
}

TEST(DevServerLifecycle, SignalRightAfterStartStillStops) {
    DevServerProcess server(R"({"scenarios": {"a": {"gateway": {"urls": []}}}})");
    ASSERT_TRUE(server.started()) << server.Stderr();
    auto stopped = std::async(std::launch::async, [&] { return server.StopWith(SIGTERM); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(stopped.get(), 0);
}

TEST(DevServerLifecycle, StopEndsARequestInItsDelay) {
    DevServerProcess server(R"({"scenarios": {"a": {"check_signature": false,
                                "mod_lists": {"/slow": {"json": {}, "delay_ms": 60000}}}}})");
    ASSERT_TRUE(server.started()) << server.Stderr();
    auto waiting = std::async(std::launch::async, [&] {
        auto client = server.Client();
        client.set_read_timeout(30, 0);
        return client.Get("/s/a/slow");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server.StopWith(SIGTERM), 0) << server.Stderr();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    waiting.wait();
}

TEST(DevServerLifecycle, StopEndsGameServerConnectionsThatWait) {
    DevServerProcess server(R"({"scenarios": {"a": {"check_signature": false,
                                "mod_lists": {"/ports": {"json": {"s": "{port:s}", "w": "{port:w}"}}},
                                "game_servers": {"s": {"mode": "silent"}, "w": {}}}}})");
    ASSERT_TRUE(server.started()) << server.Stderr();
    auto ports = server.Client().Get("/s/a/ports");
    ASSERT_TRUE(ports);
    auto json = nlohmann::json::parse(ports->body);
    RawClient silent(json["s"].get<int>());
    RawClient waiting_for_answer(json["w"].get<int>());
    ASSERT_TRUE(silent.connected());
    ASSERT_TRUE(waiting_for_answer.connected());
    ASSERT_FALSE(waiting_for_answer.ReadFrames(1).data.empty());

    EXPECT_EQ(server.StopWithin(SIGTERM, std::chrono::seconds(10)), 0) << server.Stderr();
    EXPECT_TRUE(silent.ReadToClose().closed);
    EXPECT_TRUE(waiting_for_answer.ReadToClose().closed);
}

TEST(DevServerLifecycle, GameServerOnAFixedPortTakesItOrKeepsTheServerDown) {
    int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string port = std::to_string(ntohs(addr.sin_port));
    const std::string config = R"({"scenarios": {"fixed": {"check_signature": false,
                                   "mod_lists": {"/ports": {"json": {"g": "{port:g}"}}},
                                   "game_servers": {"g": {"port": )" +
                               port + "}}}}}";
    {
        SCOPED_TRACE("port in use");
        DevServerProcess server(config);
        EXPECT_FALSE(server.started());
        EXPECT_EQ(server.ExitStatus(), 2);
        for (const std::string& part :
             {std::string("scenario \"fixed\""), std::string("game server \"g\""), "cannot bind 127.0.0.1:" + port}) {
            EXPECT_NE(server.Stderr().find(part), std::string::npos) << server.Stderr();
        }
    }
    ::close(holder);
    {
        SCOPED_TRACE("port free");
        DevServerProcess server(config);
        ASSERT_TRUE(server.started()) << server.Stderr();
        auto ports = server.Client().Get("/s/fixed/ports");
        ASSERT_TRUE(ports);
        EXPECT_EQ(ports->body, R"({"g":)" + port + "}");
        EXPECT_EQ(server.StopWith(SIGTERM), 0);
    }
}

TEST(DevServerLifecycle, DemoIsServedAtTheRootAndUnderItsName) {
    DevServerProcess server("");
    ASSERT_TRUE(server.started()) << server.Stderr();
    auto client = server.Client();
    const std::string root = "http://127.0.0.1:" + std::to_string(server.port());
    for (const std::string prefix : {"", "/s/demo"}) {
        SCOPED_TRACE(prefix);
        auto gateway = client.Get((prefix.empty() ? "/" : prefix) + SignedGatewayQuery(LauncherTimeStamp()));
        ASSERT_TRUE(gateway);
        ASSERT_EQ(gateway->status, 200);
        auto data = nlohmann::json::parse(gateway->body)["data"];
        ASSERT_EQ(data.size(), 1u);
        const std::string mod_url = data[0];
        ASSERT_EQ(mod_url.rfind(root + prefix + "/gsl/auth/mod_list_auth/", 0), 0u) << mod_url;

        std::string mod_path = mod_url.substr(root.size());
        std::string mod_name = prefix + mod_path.substr(prefix.size() + std::string("/gsl/auth/mod_list_auth").size());
        auto mod = client.Get(mod_path + SignedListQuery(mod_name, LauncherTimeStamp()));
        ASSERT_TRUE(mod);
        ASSERT_EQ(mod->status, 200);
        const std::string srvlist = nlohmann::json::parse(mod->body)["modData"][0]["srvlist"];
        ASSERT_EQ(srvlist.rfind(root + prefix + "/gsl/main/", 0), 0u) << srvlist;

        std::string list_path = srvlist.substr(root.size());
        std::string list_name = prefix + list_path.substr(prefix.size() + std::string("/gsl/main/").size());
        auto list = client.Get(list_path + SignedListQuery(list_name, LauncherTimeStamp()));
        ASSERT_TRUE(list);
        ASSERT_EQ(list->status, 200);
        auto json = nlohmann::json::parse(list->body);
        EXPECT_EQ(json["serverGroup"].size(), 3u);
        EXPECT_GE(json["serverData"].size(), 6u);
        for (const auto& entry : json["serverData"]) {
            const auto& port = entry.contains("port") ? entry["port"] : entry["p"];
            ASSERT_TRUE(port.is_number_integer()) << entry.dump();
            RawClient game(port.get<int>());
            ASSERT_TRUE(game.connected()) << entry.dump();
            std::string challenge = game.ReadFrames(1).data;
            EXPECT_TRUE(challenge.size() > 2 && challenge.starts_with('#') && challenge.ends_with('!')) << challenge;
        }
    }
    EXPECT_EQ(server.StopWith(SIGTERM), 0);
}

TEST(DevServerLifecycle, ShippedExampleConfigServes) {
    std::ifstream in(ORLO_DEVSERVER_EXAMPLE, std::ios::binary);
    std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(config.empty());
    DevServerProcess server(config);
    ASSERT_TRUE(server.started()) << server.Stderr();
    auto client = server.Client();
    for (auto [scenario, status] : {std::pair{"happy", 200}, {"gw-empty", 200}, {"list-down", 503}}) {
        SCOPED_TRACE(scenario);
        auto res = client.Get("/s/" + std::string(scenario) + SignedGatewayQuery(LauncherTimeStamp()));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, status);
    }
    auto list = client.Get("/s/game/gsl/main/s/7.json" + SignedListQuery("/s/games/7.json", LauncherTimeStamp()));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->status, 200);
    const auto servers = nlohmann::json::parse(list->body)["serverData"];
    ASSERT_EQ(servers.size(), 4u);
    for (const auto& entry : servers) {
        EXPECT_TRUE(entry["port"].is_number_integer()) << entry.dump();
    }
    for (auto [path, account, msg] : {std::tuple{"/s/account/v1/login", "英雄", "登录成功"},
                                      {"/s/account-faults/v1/login", "hero", "账号已存在"}}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(PostAccount(server, path,
                              BodyOf(LoginLists(account, account == std::string("hero") ? "pw1" : "pw2", "password")))
                      .msg(),
                  msg);
    }
    EXPECT_EQ(server.StopWith(SIGTERM), 0);
}

struct BadConfig {
    const char* what;
    const char* config;
    std::vector<const char*> message_parts;
};

TEST(DevServerLifecycle, ConfigErrorsNameScenarioAndKeyAndKeepTheServerDown) {
    const BadConfig cases[] = {
        {"not JSON", "{scenarios", {"not JSON"}},
        {"no scenarios", R"({"scenarios": {}})", {"empty"}},
        {"misspelt fault",
         R"({"scenarios": {"s1": {"mod_lists": {"/a": {"json": {}, "delay": 5}}}}})",
         {"scenario \"s1\"", "\"/a\"", "unknown key \"delay\""}},
        {"negative count",
         R"({"scenarios": {"s1": {"mod_lists": {"/a": {"json": {}, "fail_first": -1}}}}})",
         {"scenario \"s1\"", "fail_first"}},
        {"status out of range",
         R"({"scenarios": {"s1": {"gateway": {"status": 1000}}}})",
         {"scenario \"s1\"", "gateway", "status"}},
        {"gateway with urls and body",
         R"({"scenarios": {"s1": {"gateway": {"urls": [], "body": ""}}}})",
         {"scenario \"s1\"", "\"urls\" and \"body\""}},
        {"urls not strings", R"({"scenarios": {"s1": {"gateway": {"urls": [1]}}}})", {"scenario \"s1\"", "urls"}},
        {"list path without slash",
         R"({"scenarios": {"s1": {"server_lists": {"a.json": {"json": {}}}}}})",
         {"scenario \"s1\"", "\"a.json\"", "begin with"}},
        {"marker without encipher",
         R"({"scenarios": {"s1": {"server_lists": {"/a": {"json": {}, "marker": "XXXXXXXX"}}}}})",
         {"scenario \"s1\"", "marker"}},
        {"disguise on a server list",
         R"({"scenarios": {"s1": {"server_lists": {"/a": {"json": {}, "disguise": true}}}}})",
         {"scenario \"s1\"", "unknown key \"disguise\""}},
        {"route with nothing to answer",
         R"({"scenarios": {"s1": {"mod_lists": {"/a": {"delay_ms": 5}}}}})",
         {"scenario \"s1\"", "needs"}},
        {"same path twice",
         R"({"scenarios": {"s1": {"mod_lists": {"/a": {"json": {}}}, "server_lists": {"/a": {"json": {}}}}}})",
         {"scenario \"s1\"", "twice"}},
        {"name with a slash", R"({"scenarios": {"a/b": {"gateway": {"urls": []}}}})", {"scenario \"a/b\""}},
        {"flag not Boolean",
         R"({"scenarios": {"s1": {"check_signature": "no", "gateway": {"urls": []}}}})",
         {"scenario \"s1\"", "check_signature"}},
        {"placeholder naming no game server",
         R"({"scenarios": {"s1": {"game_servers": {"a": {}},
                                  "server_lists": {"/a": {"json": {"port": "{port:b}"}}}}}})",
         {"scenario \"s1\"", "server_lists.\"/a\"", "unknown game server \"b\""}},
        {"key placeholder in a gateway address naming no game server",
         R"({"scenarios": {"s1": {"gateway": {"urls": ["{base}/{key:x}"]}}}})",
         {"scenario \"s1\": gateway", "unknown game server \"x\""}},
        {"unknown game server mode",
         R"({"scenarios": {"s1": {"game_servers": {"a": {"mode": "answr"}}}}})",
         {"scenario \"s1\"", "game_servers.\"a\".mode", "\"answr\""}},
        {"misspelt game server key",
         R"({"scenarios": {"s1": {"game_servers": {"a": {"pasword": "x"}}}}})",
         {"scenario \"s1\"", "game_servers.\"a\"", "unknown key \"pasword\""}},
        {"game server port out of range",
         R"({"scenarios": {"s1": {"game_servers": {"a": {"port": 70000}}}}})",
         {"scenario \"s1\"", "port"}},
        {"frame without ident",
         R"({"scenarios": {"s1": {"game_servers": {"a": {"frames": [{"recog": 1}]}}}}})",
         {"scenario \"s1\"", "frames[0]", "\"ident\""}},
        {"frame ident out of range",
         R"({"scenarios": {"s1": {"game_servers": {"a": {"frames": [{"ident": 65536}]}}}}})",
         {"scenario \"s1\"", "frames[0].ident"}},
        {"misspelt account key",
         R"({"scenarios": {"s1": {"account": {"accounts": {"a": {"user_id": "1", "pasword": "x"}}}}}})",
         {"scenario \"s1\": account.accounts.\"a\"", "unknown key \"pasword\""}},
        {"account without user id",
         R"({"scenarios": {"s1": {"account": {"accounts": {"a": {"password": "x"}}}}}})",
         {"scenario \"s1\": account.accounts.\"a\"", "\"user_id\""}},
        {"fault on a path the service does not have",
         R"({"scenarios": {"s1": {"account": {"faults": {"/v1/logon": {"delay_ms": 5}}}}}})",
         {"scenario \"s1\": account.faults", "\"/v1/logon\""}},
        {"QQ/WeChat login of an unknown account",
         R"({"scenarios": {"s1": {"account": {"third_login": {"account": "nobody"}}}}})",
         {"scenario \"s1\": account.third_login.account"}},
        {"sub-account answer that is not an object",
         R"({"scenarios": {"s1": {"account": {"sec_login": {"5001": "ok"}}}}})",
         {"scenario \"s1\": account.sec_login.\"5001\""}},
        {"game server name with a brace",
         R"({"scenarios": {"s1": {"game_servers": {"a}": {}}}}})",
         {"scenario \"s1\"", "game_servers"}},
    };
    for (const BadConfig& c : cases) {
        SCOPED_TRACE(c.what);
        DevServerProcess server(c.config);
        EXPECT_FALSE(server.started());
        EXPECT_EQ(server.ExitStatus(), 2);
        std::string err = server.Stderr();
        for (const char* part : c.message_parts) EXPECT_NE(err.find(part), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace orlo::test
