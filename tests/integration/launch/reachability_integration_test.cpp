// The reachability check with the platform's socket against orlo-devserver's game-server ports
// on loopback (the devserver is started by the test run; its port is in a file). The same
// tests run natively and, for the Windows build, under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "account/server_answers.h"
#include "launch/reachability.h"
#include "platform/http.h"
#include "support/devserver.h"
#include "support/fake_tree.h"

namespace orlo {
namespace {

using namespace std::chrono_literals;

// name=value lines the scenario serves with its game servers' ports and keys filled in.
std::map<std::string, std::string> GameServers() {
    std::map<std::string, std::string> values;
    std::istringstream lines(testing::DevServerGet("/s/game/ports"));
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

nlohmann::json GameLog() { return testing::DevServerLog("/_game_log/game"); }

// What the devserver logged for one server since the log had `from` entries.
std::vector<nlohmann::json> EventsOf(const std::string& server, std::size_t from) {
    std::vector<nlohmann::json> events;
    nlohmann::json log = GameLog();
    for (std::size_t i = from; i < log.size(); ++i)
        if (log[i].value("server", "") == server) events.push_back(log[i]);
    return events;
}

class ReachabilityAgainstDevServer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(testing::DevServer(), "http://127.0.0.1:0") << "no devserver port in " << ORLO_DEVSERVER_PORT_FILE;
        servers_ = GameServers();
        ASSERT_FALSE(servers_.empty());
        log_mark_ = GameLog().size();
        ReachabilityEnvironment env = PlatformReachabilityEnvironment(*loop);
        env.print = [this](TMessageType kind, const std::string& m) {
            prints.push_back((kind == mtError ? "red: " : kind == mtNormal ? "green: " : "yellow: ") + m);
        };
        env.set_buttons_enabled = [this](bool enabled) { buttons = enabled; };
        env.set_selected_server_id = [](int) {};
        env.registration_answer = [this](const TDefaultMessage& msg) {
            if (auto answer = RegistrationAnswer(msg, "")) answers.push_back(*answer);
        };
        env.coder = &coder;
        check = std::make_unique<TReachability>(std::move(env));
        group = tree.AddRoot("一区");
    }

    int Node(const std::string& name) {
        TServerItem& item = list.Add();
        item.FDisplayName = name;
        item.FHost = "127.0.0.1";
        item.FPort = std::stoi(servers_.at(name));
        item.Fsrvid = "1";
        if (servers_.count(name + ".key")) item.FKey = servers_.at(name + ".key");
        return tree.AddChild(group, name, &item);
    }

    // Turns the loop until `done` holds; false when it did not within the limit.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // Keeps the loop turning, so the deadline is looked at even when nothing arrives.
        const platform::TimerId tick = loop->SetTimer(10ms, [] {});
        loop->RunUntil([&] { return done() || std::chrono::steady_clock::now() > deadline; });
        loop->KillTimer(tick);
        return done();
    }
    bool Printed(const std::string& line) const {
        return std::find(prints.begin(), prints.end(), line) != prints.end();
    }
    bool Answered(const std::string& server) {
        for (const auto& e : EventsOf(server, log_mark_))
            if (e.value("event", "") == "answer") return true;
        return false;
    }
    int Count(const std::string& server, const std::string& event) {
        int n = 0;
        for (const auto& e : EventsOf(server, log_mark_)) n += e.value("event", "") == event;
        return n;
    }
    nlohmann::json AnswerOf(const std::string& server) {
        for (const auto& e : EventsOf(server, log_mark_))
            if (e.value("event", "") == "answer") return e;
        return {};
    }

    std::unique_ptr<platform::EventLoop> loop = platform::CreateEventLoop();
    TMessageCoder coder;
    TServerList list;
    testing::FakeTree tree;
    int group = -1;
    std::unique_ptr<TReachability> check;
    std::vector<std::string> prints;
    bool buttons = false;
    std::vector<ServerAnswer> answers;

  private:
    std::map<std::string, std::string> servers_;
    std::size_t log_mark_ = 0;
};

TEST_F(ReachabilityAgainstDevServer, ConnectingEnablesTheButtonsAndAnswersTheChallenge) {
    check->ConnectServer(tree, Node("good"));
    EXPECT_FALSE(buttons);
    ASSERT_TRUE(RunUntil([&] { return buttons; }));
    EXPECT_TRUE(Printed("green: 服务器状态良好"));
    ASSERT_TRUE(RunUntil([&] { return Answered("good"); }));
    EXPECT_EQ(AnswerOf("good")["right"], true);
    EXPECT_EQ(AnswerOf("good")["digit"], 0);
}

TEST_F(ReachabilityAgainstDevServer, ARefusedPortCannotBeConnected) {
    check->ConnectServer(tree, Node("refused"));
    ASSERT_TRUE(RunUntil([&] { return Printed("red: 无法连接服务器"); }));
    EXPECT_FALSE(buttons);
    EXPECT_FALSE(check->Connected());
}

TEST_F(ReachabilityAgainstDevServer, AServerThatClosesAfterConnectingIsReportedDisconnected) {
    check->ConnectServer(tree, Node("closing"));
    ASSERT_TRUE(RunUntil([&] { return Printed("red: 服务器连接断开"); }));
    EXPECT_FALSE(buttons);
    EXPECT_TRUE(check->NeedTokenID());
}

TEST_F(ReachabilityAgainstDevServer, AClickOnTheConnectedServerDoesNotReconnect) {
    const int node = Node("good");
    check->ConnectServer(tree, node);
    ASSERT_TRUE(RunUntil([&] { return Answered("good"); }));
    buttons = false;
    check->ConnectServer(tree, node);
    EXPECT_TRUE(buttons);
    // Nothing more reaches the server: give a new connection time to show up in its log.
    RunUntil([] { return false; }, 300ms);
    EXPECT_EQ(Count("good", "connect"), 1);
    EXPECT_EQ(std::count(prints.begin(), prints.end(), "yellow: 正在连接服务器"), 1);
}

TEST_F(ReachabilityAgainstDevServer, ASecondServerOnTheSameHostConnects) {
    check->ConnectServer(tree, Node("good"));
    ASSERT_TRUE(RunUntil([&] { return Answered("good"); }));
    check->ConnectServer(tree, Node("good2"));
    ASSERT_TRUE(RunUntil([&] { return Answered("good2") && buttons; }));
    EXPECT_EQ(AnswerOf("good2")["right"], true);
    EXPECT_EQ(AnswerOf("good2")["digit"], 1);
    EXPECT_EQ(check->Current().port, list.GetItem(1)->FPort);
}

TEST_F(ReachabilityAgainstDevServer, AChallengeInPiecesOrAfterGarbageIsAnswered) {
    for (const char* name : {"split", "garbage"}) {
        SCOPED_TRACE(name);
        check->ConnectServer(tree, Node(name));
        ASSERT_TRUE(RunUntil([&] { return Answered(name); }));
        EXPECT_EQ(AnswerOf(name)["right"], true);
    }
}

TEST_F(ReachabilityAgainstDevServer, TheServersAnswerAboutANewAccountIsShown) {
    check->ConnectServer(tree, Node("told"));
    ASSERT_TRUE(RunUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0].text, "验证码输入错误，请重新输入！！！");
    EXPECT_EQ(kServerAnswerCaption, "提示信息");
    EXPECT_EQ(coder.PassWord(), "told-pass-word");
}

}  // namespace
}  // namespace orlo
