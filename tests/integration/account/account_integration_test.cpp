// The login flows over real HTTP against orlo-devserver's account service on loopback (the
// devserver is started by the test run; its port is in a file). Natively and, for the Windows
// build, under Wine. Each test process traces to a file of its own, so a test can read what a
// whole login left in the trace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "account/login_flows.h"
#include "core/trace.h"
#include "launch/game_start.h"
#include "platform/files.h"
#include "platform/http.h"
#include "support/trace_file.h"
#include "support/devserver.h"
#include "support/fake_label.h"

namespace orlo {
namespace {

using namespace std::chrono_literals;

// Before anything traces: the trace file is chosen at the first line written.
const std::string& kTracePath = testing::TestTracePath();

class LoginAgainstDevServer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(kTracePath.empty());
        ASSERT_NE(testing::DevServer(), "http://127.0.0.1:0") << "no devserver port in " << ORLO_DEVSERVER_PORT_FILE;
        Make(testing::DevServer() + "/s/acc", kAccountRequestTimeLimit);
    }

    void Make(const std::string& service, std::chrono::milliseconds limit) {
        LoginEnvironment env;
        env.context = [] {
            AccountRequestContext c;
            c.profile.sPlatform = "pc";
            c.profile.sGameId = "1001";
            c.server_id = 7;
            c.device.os = "Microsoft Windows 10 ";
            return c;
        };
        env.transport.post = [limit](const std::string& url, const std::string& body) {
            platform::HttpRequestOptions options;
            options.timeout = limit;
            return platform::HttpPostForm(url, body, options);
        };
        env.transport.show_error = [this](const std::string& m) { messages.push_back(m); };
        env.service = service;
        env.tick_count = [this] { return now; };
        env.phone_button = [this] { return &button; };
        env.phone_button_hint = [] { return std::string("获取验证码"); };
        env.start_game = [this] {
            starts.push_back(state.user_id + "/" + state.small_id);
            StartGame();
        };
        env.choose_sub_account = [this](const std::vector<TSmallInfo>& list, const SubAccountChooserHandlers& h) {
            offered = list;
            if (!list.empty()) h.selected(list.front());
            if (h.confirm()) return;
            // The first one was refused: the player picks the second and confirms again.
            if (list.size() > 1) h.selected(list[1]);
            h.confirm();
        };
        flows = std::make_unique<TLoginFlows>(state, std::move(env), *loop);
    }

    // The hand-off as the launcher makes it, into a game directory of the test's own, with a
    // client that is never really started: its traces carry the account's tokens.
    void StartGame() {
        const std::filesystem::path game_dir = platform::TempDirectory() / ("orlo account game " + std::to_string(now));
        std::filesystem::create_directories(game_dir);
        std::ofstream(game_dir / "Game.exe").put('x');
        AExecutableStructure profile;
        LauncherSettings settings;
        settings.nServerID = 7;
        TServerInfo info;
        CurrentServer server;
        HandOffValues hand_off;
        GameStartEnvironment start;
        start.print = [](TMessageType, const std::string&) {};
        start.show_error = [](const std::string&) {};
        start.start_process = [](const std::filesystem::path&, std::string_view, const std::filesystem::path&) {
            return platform::StartedProcess{true, 0, 0};
        };
        start.end_launcher = [] {};
        StartGameClient({profile, settings, info, server, "cq", game_dir, 0, hand_off}, state, start);
        std::error_code ignored;
        std::filesystem::remove_all(game_dir, ignored);
    }

    std::unique_ptr<platform::EventLoop> loop = platform::CreateEventLoop();
    AccountState state;
    std::vector<std::string> messages, starts;
    std::vector<TSmallInfo> offered;
    std::uint32_t now = 5000;
    testing::FakeLabel button{"获取验证码"};
    std::unique_ptr<TLoginFlows> flows;
};

TEST_F(LoginAgainstDevServer, EmptyAccountOrPasswordSendsNothing) {
    const std::size_t before = testing::DevServerLog("/_account_log/acc").size();
    std::string remembered;
    flows->StartWhileSignedOut("", "pw", remembered);
    flows->StartWhileSignedOut("hero", "", remembered);
    EXPECT_EQ(messages, (std::vector<std::string>{"用户名不能为空！", "密码不能为空！"}));
    EXPECT_EQ(testing::DevServerLog("/_account_log/acc").size(), before);
}

// The name is signed with "?" for each Chinese character and sent as UTF-8; the service checks
// both. Not real-name verified: the game starts at once with the first sub-account.
TEST_F(LoginAgainstDevServer, AChineseAccountNameSignsInAndTheGameStarts) {
    std::string remembered;
    flows->StartWhileSignedOut("英雄", "pw-英雄-2", remembered);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(starts, std::vector<std::string>{"1002/7001"});
    EXPECT_TRUE(state.user_id.empty());
    EXPECT_EQ(remembered, "英雄");
}

TEST_F(LoginAgainstDevServer, TheChooserRetriesAfterARefusedSubAccountAndSignsOutWhenItCloses) {
    const std::size_t before = testing::DevServerLog("/_account_log/acc").size();
    flows->LoginParam("hero", "pw-hero-1");
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].nickname, "甲");
    EXPECT_EQ(offered[1].nickname, "hero_b");
    EXPECT_EQ(messages, std::vector<std::string>{"小号已冻结"});
    EXPECT_EQ(starts, std::vector<std::string>{"5002/5002"});
    EXPECT_TRUE(state.user_id.empty());  // the chooser closed

    // Both sub-account logins named the parent account.
    const nlohmann::json log = testing::DevServerLog("/_account_log/acc");
    std::vector<std::string> userids;
    for (std::size_t i = before; i < log.size(); ++i)
        if (log[i]["path"] == "/v1/sec_login") userids.push_back(log[i]["ext"].value("userid", "(none)"));
    EXPECT_EQ(userids, (std::vector<std::string>{"1001", "1001"}));
}

TEST_F(LoginAgainstDevServer, APhoneLoginWithItsCodeAndTheCountdown) {
    ASSERT_TRUE(flows->PhoneCodeParam(5, "13800000000"));
    EXPECT_EQ(state.code_type, "5");
    EXPECT_EQ(state.phone_token, "pt-9");
    EXPECT_TRUE(flows->Timers().PhoneCountdown().Enabled());
    EXPECT_EQ(button.caption, "60");
    EXPECT_FALSE(button.enabled);
    // 61 seconds of the countdown's clock, one tick a second.
    std::vector<std::string> captions;
    for (int second = 0; second < 61; ++second) {
        now += 1000;
        flows->PhoneCountdownTick();
        captions.push_back(button.caption);
    }
    EXPECT_EQ(captions.front(), "59秒后");
    EXPECT_EQ(captions[59], "0秒后");
    EXPECT_EQ(captions.back(), "获取验证码");
    EXPECT_TRUE(button.enabled);
    EXPECT_FALSE(flows->Timers().PhoneCountdown().Enabled());

    state.login_mode = LoginMode::Phone;
    flows->LoginParam("13800000000", "654321");
    EXPECT_TRUE(std::find(messages.begin(), messages.end(), "登录失败") == messages.end());
    EXPECT_EQ(offered.size(), 2u);
}

TEST_F(LoginAgainstDevServer, TransportFailuresSayWhy) {
    Make("http://127.0.0.1:1", kAccountRequestTimeLimit);
    flows->LoginParam("hero", "pw-hero-1");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("登录失败, 原因:", 0), 0u) << messages[0];
}

// The window is released once the time limit has passed (a short one here; the launcher's own is
// kAccountRequestTimeLimit).
TEST_F(LoginAgainstDevServer, AServiceThatNeverAnswersIsGivenUpOn) {
    Make(testing::DevServer() + "/s/acc-slow", 1500ms);
    flows->LoginParam("hero", "pw-hero-1");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(", 原因:timed out"), std::string::npos) << messages[0];
}

TEST_F(LoginAgainstDevServer, AWholeLoginLeavesNoSecretInTheTrace) {
    ASSERT_TRUE(flows->PhoneCodeParam(5, "13800000000"));
    flows->LoginParam("hero", "pw-hero-1");
    std::string remembered;
    flows->StartWhileSignedOut("英雄", "pw-英雄-2", remembered);
    std::ifstream in(platform::PathFromUtf8(kTracePath), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string trace = text.str();
    EXPECT_NE(trace.find("开始启动游戏 "), std::string::npos);
    EXPECT_NE(trace.find("原始内容 {"), std::string::npos);
    EXPECT_NE(trace.find("登录游戏 hero ***"), std::string::npos);
    for (const char* secret : {"pw-hero-1", "pw-英雄-2", "654321", "pt-9", "t-1001", "ut-1001", "st-5002", "t-1002"})
        EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace orlo
