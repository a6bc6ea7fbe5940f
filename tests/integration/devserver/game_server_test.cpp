// The game servers' login ports: the challenge, the judging of the launcher's answer, the frames
// after it, the misbehaving modes, the placeholders that tell a server list where they are, and
// the game log, all over real sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "codec/alt_base64.h"
#include "codec/blowfish_phrase.h"
#include "codec/digest.h"
#include "codec/message_coder.h"
#include "codec/secrets.h"
#include "codec/text_forms.h"
#include "devserver_process.h"
#include "raw_client.h"

namespace orlo::test {
namespace {

// Every scenario turns check_signature off, so Port can fetch /ports with a plain GET. Each /ports
// list maps names to {port:...} placeholders, which lets the tests learn the ports at run time.
// "lists" instead serves a server list with port and key placeholders. One "modes" server is
// configured for each misbehaving mode.
constexpr std::string_view kConfig = R"json({
  "scenarios": {
    "exchange": {
      "check_signature": false,
      "mod_lists": {"/ports": {"json": {"fixed": "{port:fixed}", "random": "{port:random}"}}},
      "game_servers": {"fixed": {"challenge": "Orlo-挑战-1"}, "random": {}}
    },
    "judge": {
      "check_signature": false,
      "mod_lists": {"/ports": {"json": {"j": "{port:j}"}}},
      "game_servers": {"j": {"challenge": "J-1"}}
    },
    "frames": {
      "check_signature": false,
      "mod_lists": {"/ports": {"json": {"keyed": "{port:keyed}", "default": "{port:default}"}}},
      "game_servers": {
        "keyed": {"challenge": "F-1", "pass_word": "密码-p@ss",
                  "frames": [{"ident": 505, "recog": 1},
                             {"ident": 65535, "recog": -7, "param": 2, "tag": 3, "series": 4, "rest": "tail text"}]},
        "default": {"frames": [{"ident": 505, "recog": 9}]}
      }
    },
    "modes": {
      "check_signature": false,
      "mod_lists": {"/ports": {"json": {"refuse": "{port:refuse}", "at-once": "{port:at-once}",
                                        "after": "{port:after}", "silent": "{port:silent}",
                                        "garbage": "{port:garbage}", "split": "{port:split}"}}},
      "game_servers": {
        "refuse": {"mode": "refuse"},
        "at-once": {"mode": "close_at_once"},
        "after": {"mode": "close_after_answer", "challenge": "A-1"},
        "silent": {"mode": "silent"},
        "garbage": {"mode": "garbage_first", "challenge": "G-1"},
        "split": {"mode": "split_challenge", "challenge": "S-1"}
      }
    },
    "bounds": {
      "check_signature": false,
      "mod_lists": {"/ports": {"json": {"b": "{port:b}"}}},
      "game_servers": {"b": {}}
    },
    "lists": {
      "check_signature": false,
      "server_lists": {
        "/list.json": {"json": {
          "serverData": [{"srvid": 1, "port": "{port:a}", "Key": "{key:a}"}, {"d": 2, "p": "{port:b}"}],
          "note": "a at 127.0.0.1:{port:a}, list at {base}"
        }}
      },
      "game_servers": {"a": {"challenge": "L-A", "pass_word": "钥匙-a"}, "b": {"challenge": "L-B"}}
    }
  }
})json";

// The challenge key encrypts the server's challenge, and the answer key encrypts the client's
// answer. Both are decrypted from the shared secrets with the shared phrase.
std::string ChallengeKey() { return DecryptWithSharedPhrase(secrets::kChallengeKeyText).value(); }
std::string AnswerKey() { return DecryptWithSharedPhrase(secrets::kAnswerKeyText).value(); }

// The challenge text inside "#...!", as the launcher reads it.
std::string DecodeChallenge(std::string_view frame) {
    EXPECT_TRUE(frame.starts_with('#') && frame.ends_with('!')) << frame;
    // For an empty frame, substr(1, ...) would throw out_of_range, so it returns early after the
    // failed expectation.
    if (frame.size() < 2) return {};
    // The text between '#' and '!' is decoded from the alternative Base64 and then decrypted with
    // the challenge key.
    auto plain = BlowfishDecryptString(AltBase64Decode(frame.substr(1, frame.size() - 2)), ChallengeKey());
    EXPECT_TRUE(plain) << plain.error();
    return plain ? *plain : std::string();
}

// The launcher's answer frame; digit '\0' leaves the digit out.
std::string AnswerFrame(char digit, std::string_view challenge) {
    // The answer is '#', an optional digit, and then the alternative-Base64 form of the MD5 of the
    // MD5 of the challenge, encrypted with the answer key, followed by '!'. The judging test shows
    // the server rejects a single digest and the challenge key.
    std::string frame = "#";
    if (digit) frame += digit;
    return frame + AltBase64Encode(BlowfishEncryptString(TextMD5(TextMD5(challenge)), AnswerKey())) + "!";
}

// The log without its times, which no test can predict.
nlohmann::json Events(nlohmann::json log) {
    // The log is taken by value, so erasing time_ms from each event leaves the caller's copy
    // untouched.
    for (auto& e : log) e.erase("time_ms");
    return log;
}

class DevServerGame : public ::testing::Test {
  protected:
    // One server serves every test. Tests that check a scenario's log clear it first, because
    // events from earlier connections stay in it.
    static void SetUpTestSuite() { server_ = std::make_unique<DevServerProcess>(kConfig); }
    static void TearDownTestSuite() {
        // Stopping with SIGTERM must exit with status 0; otherwise stderr is shown.
        EXPECT_EQ(server_->StopWith(SIGTERM), 0) << server_->Stderr();
        server_.reset();
    }
    void SetUp() override { ASSERT_TRUE(server_->started()) << server_->Stderr(); }

    // Asks the scenario's /ports list for the named server's port. If the list cannot be fetched,
    // it returns 0 after a failed expectation. at() throws if the name is missing.
    static int Port(const std::string& scenario, const std::string& name) {
        auto client = server_->Client();
        auto res = client.Get("/s/" + scenario + "/ports");
        EXPECT_TRUE(res && res->status == 200);
        if (!res || res->status != 200) return 0;
        return nlohmann::json::parse(res->body).at(name).get<int>();
    }

    static void ClearGameLog(const std::string& scenario) {
        // Clearing the log must answer 204.
        auto res = server_->Client().Delete("/_game_log/" + scenario);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 204);
    }

    // The log once it holds at least `count` events (the server logs a close just after it
    // closes, so a client can be ahead of the log), or as it is when they do not come.
    static nlohmann::json GameLog(const std::string& scenario, std::size_t count) {
        nlohmann::json log;
        // It tries up to 500 times, 20 ms apart, which is about ten seconds. With count 0 it
        // returns after the first read.
        for (int tries = 0; tries < 500; ++tries) {
            auto res = server_->Client().Get("/_game_log/" + scenario);
            EXPECT_TRUE(res && res->status == 200);
            // With no response it returns null, which differs from any expected log.
            if (!res) return nullptr;
            log = nlohmann::json::parse(res->body);
            if (log.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Events(log);
    }

    static std::unique_ptr<DevServerProcess> server_;
};

// server_ is not inline, so it needs this out-of-line definition.
std::unique_ptr<DevServerProcess> DevServerGame::server_;

TEST_F(DevServerGame, ChallengeDecodesToTheConfiguredTextOrAFreshRandomOne) {
    // The fixed server's challenge decodes to exactly the configured text.
    RawClient fixed(Port("exchange", "fixed"));
    ASSERT_TRUE(fixed.connected());
    EXPECT_EQ(DecodeChallenge(fixed.ReadFrames(1).data), "Orlo-挑战-1");

    std::string seen[2];
    // Each connection to the random server must get 16 characters drawn from 0-9 and A-F, and two
    // connections must not get the same challenge.
    for (std::string& challenge : seen) {
        RawClient random(Port("exchange", "random"));
        ASSERT_TRUE(random.connected());
        challenge = DecodeChallenge(random.ReadFrames(1).data);
        EXPECT_EQ(challenge.size(), 16u) << challenge;
        EXPECT_EQ(challenge.find_first_not_of("0123456789ABCDEF"), std::string::npos) << challenge;
    }
    EXPECT_NE(seen[0], seen[1]) << "each connection gets its own challenge";
}

// digit is what the log must record: -1 when the frame has no digit. in_two_writes sends the frame
// in two pieces.
struct AnswerCase {
    const char* what;
    std::string frame;
    bool right;
    int digit;
    bool in_two_writes = false;
};

TEST_F(DevServerGame, AnswersAreJudgedAndLoggedWithTheirDigit) {
    const std::string t = "J-1";
    // The digit is logged even when the rest of the frame is wrong: "#5@@@!" logs 5. "#!" logs -1,
    // like an answer without a digit. Each wrong case changes one thing: the challenge, the number
    // of digests, the key, or the encoding.
    const AnswerCase cases[] = {
        {"right", AnswerFrame('3', t), true, 3},
        {"right, digit 0", AnswerFrame('0', t), true, 0},
        {"right, without a digit", AnswerFrame('\0', t), true, -1},
        {"right, in two writes", AnswerFrame('8', t), true, 8, true},
        {"to another challenge", AnswerFrame('7', "J-2"), false, 7},
        {"one digest only", "#2" + AltBase64Encode(BlowfishEncryptString(TextMD5(t), AnswerKey())) + "!", false, 2},
        {"under the challenge key",
         "#1" + AltBase64Encode(BlowfishEncryptString(TextMD5(TextMD5(t)), ChallengeKey())) + "!", false, 1},
        {"not a cipher text", "#5@@@!", false, 5},
        {"empty", "#!", false, -1},
    };
    const int port = Port("judge", "j");
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is cleared for every case, so the three events expected below belong to this
        // connection only.
        ClearGameLog("judge");
        RawClient client(port);
        ASSERT_TRUE(client.connected());
        ASSERT_EQ(DecodeChallenge(client.ReadFrames(1).data), t);
        if (c.in_two_writes) {
            // Five bytes go first, then the rest after 50 ms. The server sees a partial frame and
            // must hold it until '!' arrives.
            ASSERT_TRUE(client.Send(c.frame.substr(0, 5)));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ASSERT_TRUE(client.Send(c.frame.substr(5)));
        } else {
            ASSERT_TRUE(client.Send(c.frame));
        }
        // After the client half-closes, the server must close. "judge" has no frames configured,
        // so nothing arrives for right or wrong answers alike.
        client.ShutdownWrite();
        auto rest = client.ReadToClose();
        EXPECT_TRUE(rest.closed) << "the server closes once the client is done";
        EXPECT_EQ(rest.data, "") << "no frames configured";
        EXPECT_EQ(GameLog("judge", 3), nlohmann::json::parse(R"([
            {"server": "j", "event": "connect"},
            {"server": "j", "event": "answer", "right": )" + std::string(c.right ? "true" : "false") +
                                                             R"(, "digit": )" + std::to_string(c.digit) + R"(},
            {"server": "j", "event": "close", "by": "client"}])"));
    }
}

// Splits "#header rest!" frames and decodes each header with the coder.
struct Frame {
    TDefaultMessage header;
    std::string rest;
};
// Splits the text at each '!'. Each frame must be '#', then 44 header characters, then any rest,
// so 45 is the shortest frame. A rest that held '!' would be split there. A short frame stops the
// loop, and the last expectation also fails whenever bytes remain after the last '!'.
std::vector<Frame> DecodeFrames(std::string_view text, const TMessageCoder& coder) {
    std::vector<Frame> out;
    for (std::size_t bang; (bang = text.find('!')) != std::string_view::npos; text.remove_prefix(bang + 1)) {
        std::string_view frame = text.substr(0, bang);
        EXPECT_TRUE(frame.starts_with('#')) << frame;
        EXPECT_GE(frame.size(), 45u) << frame;
        if (frame.size() < 45) break;
        out.push_back({coder.DecodeMessage(frame.substr(1, 44)), std::string(frame.substr(45))});
    }
    EXPECT_EQ(text, "") << "nothing after the last frame";
    return out;
}

TEST_F(DevServerGame, FramesFollowARightAnswerCodedWithThePassWord) {
    {
        SCOPED_TRACE("own pass-word");
        // The keyed server codes its frames with its pass_word. AnsiForm converts that pass-word
        // into the form the coder is given here. The second frame checks that ident 65535 and the
        // negative recog -7 arrive intact.
        RawClient client(Port("frames", "keyed"));
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.Send(AnswerFrame('1', DecodeChallenge(client.ReadFrames(1).data))));
        // The two frames follow the right answer and arrive together.
        std::string text = client.ReadFrames(2).data;
        TMessageCoder coder;
        coder.SetPassWord(AnsiForm("密码-p@ss"));
        auto frames = DecodeFrames(text, coder);
        ASSERT_EQ(frames.size(), 2u) << text;
        EXPECT_EQ(frames[0].header.Ident, 505);
        EXPECT_EQ(frames[0].header.Recog, 1);
        EXPECT_EQ(frames[0].rest, "");
        EXPECT_EQ(frames[1].header.Ident, 65535);
        EXPECT_EQ(frames[1].header.Recog, -7);
        EXPECT_EQ(frames[1].header.Param, 2);
        EXPECT_EQ(frames[1].header.Tag, 3);
        EXPECT_EQ(frames[1].header.Series, 4);
        EXPECT_EQ(frames[1].rest, "tail text");
        // Decoding the first header with a default coder must not give 505, which shows the
        // configured pass-word, not the built-in one, coded it.
        EXPECT_NE(TMessageCoder().DecodeMessage(text.substr(1, 44)).Ident, 505) << "the built-in pass-word was used";
    }
    {
        SCOPED_TRACE("built-in pass-word");
        // A server without a pass_word codes with the built-in one, so a default coder decodes its
        // frame.
        RawClient client(Port("frames", "default"));
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.Send(AnswerFrame('1', DecodeChallenge(client.ReadFrames(1).data))));
        auto frames = DecodeFrames(client.ReadFrames(1).data, TMessageCoder());
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].header.Ident, 505);
        EXPECT_EQ(frames[0].header.Recog, 9);
    }
}

TEST_F(DevServerGame, WrongAnswerGetsNoFramesAndTheConnectionStaysUntilTheClientGoes) {
    RawClient client(Port("frames", "keyed"));
    ASSERT_TRUE(client.connected());
    // Appending "x" makes the answer wrong. After the half-close the server must close without
    // having sent any frame.
    ASSERT_TRUE(client.Send(AnswerFrame('1', DecodeChallenge(client.ReadFrames(1).data) + "x")));
    client.ShutdownWrite();
    auto rest = client.ReadToClose();
    EXPECT_TRUE(rest.closed);
    EXPECT_EQ(rest.data, "");
}

// A refuse server holds its port without accepting, so connecting gets ECONNREFUSED.
TEST_F(DevServerGame, RefuseReservesThePortWithoutAccepting) {
    const int port = Port("modes", "refuse");
    RawClient client(port);
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(client.connect_errno(), ECONNREFUSED);

    int other = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding the same loopback port from this process must fail, which shows the port stays
    // reserved.
    EXPECT_NE(::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << "no one else can take the port";
    ::close(other);
    // Count 0 reads the log once without waiting; a refused connection logs nothing.
    EXPECT_EQ(GameLog("modes", 0), nlohmann::json::array());
}

TEST_F(DevServerGame, CloseAtOnceAndSilentSendNothing) {
    {
        SCOPED_TRACE("close_at_once");
        ClearGameLog("modes");
        // close_at_once sends no challenge, closes at once, and logs the close as made by the
        // server.
        RawClient client(Port("modes", "at-once"));
        ASSERT_TRUE(client.connected());
        auto read = client.ReadToClose();
        EXPECT_TRUE(read.closed);
        EXPECT_EQ(read.data, "");
        EXPECT_EQ(GameLog("modes", 2), nlohmann::json::parse(R"([{"server": "at-once", "event": "connect"},
                                                                 {"server": "at-once", "event": "close", "by": "server"}])"));
    }
    {
        SCOPED_TRACE("silent");
        ClearGameLog("modes");
        // silent sends nothing and waits; the close comes only after the client half-closes, so it
        // is logged as made by the client.
        RawClient client(Port("modes", "silent"));
        ASSERT_TRUE(client.connected());
        client.ShutdownWrite();
        auto read = client.ReadToClose();
        EXPECT_TRUE(read.closed);
        EXPECT_EQ(read.data, "");
        EXPECT_EQ(GameLog("modes", 2), nlohmann::json::parse(R"([{"server": "silent", "event": "connect"},
                                                                 {"server": "silent", "event": "close", "by": "client"}])"));
    }
}

TEST_F(DevServerGame, CloseAfterAnswerHangsUpOnceTheAnswerIsIn) {
    ClearGameLog("modes");
    // close_after_answer logs the right answer with its digit 4 and then closes without sending
    // any frames.
    RawClient client(Port("modes", "after"));
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.Send(AnswerFrame('4', DecodeChallenge(client.ReadFrames(1).data))));
    auto read = client.ReadToClose();
    EXPECT_TRUE(read.closed);
    EXPECT_EQ(read.data, "");
    EXPECT_EQ(GameLog("modes", 3), nlohmann::json::parse(R"([{"server": "after", "event": "connect"},
        {"server": "after", "event": "answer", "right": true, "digit": 4},
        {"server": "after", "event": "close", "by": "server"}])"));
}

TEST_F(DevServerGame, GarbageFrameComesBeforeTheChallenge) {
    ClearGameLog("modes");
    RawClient client(Port("modes", "garbage"));
    ASSERT_TRUE(client.connected());
    // ReadFrames(2) collects the garbage frame and the challenge, so the text after the fixed
    // garbage frame is the challenge frame.
    std::string text = client.ReadFrames(2).data;
    const std::string garbage = "#@@not-a-challenge@@!";
    ASSERT_TRUE(text.starts_with(garbage)) << text;
    EXPECT_EQ(DecodeChallenge(text.substr(garbage.size())), "G-1");
    ASSERT_TRUE(client.Send(AnswerFrame('2', "G-1")));
    client.ShutdownWrite();
    EXPECT_TRUE(client.ReadToClose().closed);
    // Event 1 is the answer: the garbage frame before the challenge does not change how the answer
    // is judged.
    EXPECT_EQ(GameLog("modes", 3)[1], nlohmann::json::parse(R"({"server": "garbage", "event": "answer", "right": true,
                                                                "digit": 2})"));
}

TEST_F(DevServerGame, SplitChallengeComesInTwoReads) {
    RawClient client(Port("modes", "split"));
    ASSERT_TRUE(client.connected());
    // ReadOnce returns the first read only. It must hold part of the frame and no '!', and joined
    // with the next read it must decode to the challenge.
    auto first = client.ReadOnce();
    ASSERT_FALSE(first.data.empty());
    EXPECT_EQ(first.data.find('!'), std::string::npos) << "the first piece is not a whole frame: " << first.data;
    auto second = client.ReadFrames(1);
    EXPECT_EQ(DecodeChallenge(first.data + second.data), "S-1");
}

TEST_F(DevServerGame, AnswerWithoutItsEndIsCutOffAtItsBound) {
    ClearGameLog("bounds");
    const int port = Port("bounds", "b");
    {
        // 1 MiB with no '!' goes past the server's bound on an answer. The server then hangs up
        // and logs only connect and close, with no answer event.
        RawClient client(port);
        ASSERT_TRUE(client.connected());
        ASSERT_FALSE(client.ReadFrames(1).data.empty());
        // The server stops reading at its bound, so the send may fail part-way; either is fine.
        client.Send(std::string(1 << 20, 'x'));
        auto read = client.ReadToClose();
        EXPECT_TRUE(read.closed) << "the server hangs up instead of waiting for a \"!\"";
    }
    EXPECT_EQ(GameLog("bounds", 2), nlohmann::json::parse(R"([{"server": "b", "event": "connect"},
                                                             {"server": "b", "event": "close", "by": "server"}])"));
    // A new connection afterwards still gets a 16-character random challenge.
    RawClient next(port);
    ASSERT_TRUE(next.connected());
    EXPECT_EQ(DecodeChallenge(next.ReadFrames(1).data).size(), 16u) << "the port still serves";
}

TEST_F(DevServerGame, PlaceholdersInAServedListBecomePortsAndKeys) {
    auto client = server_->Client();
    // In the served list, {port:a} and {port:b} become integer ports and {key:a} becomes a's
    // pass_word encrypted with the shared phrase. The second entry has b's port under "p", so
    // placeholders are replaced under any key.
    auto res = client.Get("/s/lists/list.json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    auto list = nlohmann::json::parse(res->body);
    const auto& a = list["serverData"][0];
    const auto& b = list["serverData"][1];
    ASSERT_TRUE(a["port"].is_number_integer()) << res->body;
    ASSERT_TRUE(b["p"].is_number_integer()) << res->body;

    // Each port must lead to the named server, which the challenge it sends identifies.
    for (auto [port, challenge] : {std::pair{a["port"].get<int>(), "L-A"}, {b["p"].get<int>(), "L-B"}}) {
        RawClient game(port);
        ASSERT_TRUE(game.connected());
        EXPECT_EQ(DecodeChallenge(game.ReadFrames(1).data), challenge) << "the port is the named server's";
    }
    auto key = DecryptWithSharedPhrase(a["Key"].get<std::string>());
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(*key, "钥匙-a");
    // Inside a string, {port:a} becomes the port's digits and {base} becomes the scenario's root
    // URL.
    EXPECT_EQ(list["note"], "a at 127.0.0.1:" + std::to_string(a["port"].get<int>()) +
                                ", list at http://127.0.0.1:" + std::to_string(server_->port()) + "/s/lists");
}

TEST_F(DevServerGame, GameLogOfAnUnknownScenarioIsNotFound) {
    auto client = server_->Client();
    // Reading and clearing the log of an unknown scenario must both answer 404.
    for (auto* method : {"GET", "DELETE"}) {
        SCOPED_TRACE(method);
        auto res = std::string(method) == "GET" ? client.Get("/_game_log/nobody") : client.Delete("/_game_log/nobody");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404);
    }
}

}  // namespace
}  // namespace orlo::test
