/*
 * Tests the start of the game client: the checks that can refuse a start, the encrypted start
 * record passed as the process argument, and the enciphered env.json written into the game folder.
 * The GameStart fixture fills a profile, account, settings, server info and hand-off values. Its
 * environment callbacks record printed messages, message boxes, process starts and launcher
 * endings instead of acting. Table-driven tests call SetUp and TearDown by hand for each case, so
 * each case starts from the same values in a new folder.
 */
#include "launch/game_start.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "codec/blowfish_phrase.h"
#include "launch/env_file.h"
#include "platform/files.h"

namespace orlo {
namespace {

namespace fs = std::filesystem;

nlohmann::json ReadEnv(const fs::path& path) {
    // Returns a null JSON value if the file cannot be read or decoded. Parsing without exceptions
    // turns bad text into a discarded value, so a check against it fails instead of throwing.
    auto bytes = platform::ReadWholeFile(path, 1 << 20);
    if (!bytes) return nullptr;
    auto text = DecodeEnvFile(AsBytes(*bytes));
    if (!text) return nullptr;
    return nlohmann::json::parse(text.value(), nullptr, false);
}

// A game directory with a blank in its name, the profile, account, server and settings of one
// start, and an environment that records what the start did instead of starting anything.
class GameStart : public testing::Test {
  public:
    // updating_ is reset here as well as at its declaration, because table tests call SetUp again
    // on the same object.
    void SetUp() override {
        updating_ = false;
        std::random_device rd;
        // A new random folder each call, with a blank in the name, so a repeated SetUp never
        // reuses the last case's files.
        root_ = platform::TempDirectory() / platform::PathFromUtf8("orlo start 游戏 " + std::to_string(rd()));
        game_dir_ = root_ / "A B";
        fs::create_directories(game_dir_);
        // A one-byte Game.exe is enough: the start only checks that the client file exists as a
        // regular file.
        std::ofstream(game_dir_ / "Game.exe").put('x');

        profile_.nGMChannel = 12;
        profile_.nGMNum = 3;
        profile_.sGameAddress = "http://127.0.0.1:8600/modlist";
        profile_.sSignKey = "sign-key-of-the-operator";
        profile_.sSubject = "subject";
        profile_.sGameId = "1001";
        profile_.sAgentId = "agent";
        profile_.sPlaceId = "place";
        profile_.sPromoteId = "promote";
        account_.username = "张三";
        account_.small_user_name = "张三的小号";
        account_.user_id = "u-1";
        account_.original_user_id = "o-1";
        account_.token = "t-1";
        account_.small_id = "s-1";
        account_.login_user_id = "lu-1";
        account_.login_token = "lt-1";
        settings_.nServerID = 102;
        settings_.sResolution = "1366x768";
        settings_.nWidth = 1366;
        settings_.nHeight = 768;
        settings_.nClassicWidth = 800;
        settings_.nClassicHeight = 600;
        settings_.bFullScreen = true;
        settings_.bWaitVBlank = false;
        settings_.b3D = true;
        settings_.bNotClassicUI = true;
        info_.FResFolder = "OrloResource";
        info_.FEnabledMini = true;
        info_.FClientType = 2;
        info_.FAutoClientType = false;
        info_.FAssistantKind = 4;
        info_.FMaxClient = 3;
        server_ = {"一区 青龙", "key-of-the-server", "127.0.0.1", 7000};

        // The callbacks capture this, so they write into the fixture's lists. The lists are not
        // cleared by SetUp; tests that repeat cases clear them.
        env_.print = [this](TMessageType kind, const std::string& m) { printed.push_back({kind, m}); };
        env_.show_error = [this](const std::string& m) { boxes.push_back(m); };
        env_.start_process = [this](const fs::path& exe, std::string_view argument, const fs::path& dir) {
            started.push_back({exe, std::string(argument), dir});
            // Returns whatever process_result holds, so a test can make process creation fail by
            // assigning it first.
            return process_result;
        };
        env_.end_launcher = [this] { ++ended; };
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    bool Start(std::string game_type = "cq", std::size_t running = 0) {
        // The account is passed apart from the other inputs because the start changes it: the user
        // id is cleared when the record is handed off.
        return StartGameClient(
            {profile_, settings_, info_, server_, std::move(game_type), game_dir_, running, hand_off_, updating_},
            account_, env_);
    }
    TClientStartRecord HandedRecord() const {
        // Expects exactly one started process. Its argument is decrypted and decoded back into the
        // record the client would receive.
        EXPECT_EQ(started.size(), 1u);
        auto bytes = DecryptLaunchRecord(started.at(0).argument);
        EXPECT_TRUE(bytes);
        auto record = DecodeClientStartRecord(bytes.value());
        EXPECT_TRUE(record);
        return record.value();
    }

    struct Started {
        fs::path exe;
        std::string argument;
        fs::path dir;
    };
    fs::path root_, game_dir_;
    AExecutableStructure profile_;
    AccountState account_;
    LauncherSettings settings_;
    TServerInfo info_;
    CurrentServer server_;
    HandOffValues hand_off_;
    GameStartEnvironment env_;
    std::vector<std::pair<TMessageType, std::string>> printed;
    std::vector<std::string> boxes;
    std::vector<Started> started;
    // By default the fake start succeeds, with error code 0.
    platform::StartedProcess process_result{true, 0, 0};
    bool updating_ = false;
    int ended = 0;
};

TEST_F(GameStart, HandsTheClientItsRecordAndEnvJsonAndEndsTheLauncher) {
    // With every value filled and one client slot free out of 3, the start must launch Game.exe
    // from the game folder and end the launcher once.
    ASSERT_TRUE(Start());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].exe, game_dir_ / "Game.exe");
    EXPECT_EQ(started[0].dir, game_dir_);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(account_.user_id.empty()) << "the next start must sign in again";

    const TClientStartRecord r = HandedRecord();
    EXPECT_EQ(r.ServerName, "一区 青龙");
    EXPECT_EQ(r.ServerIP, "127.0.0.1");
    EXPECT_EQ(r.ServerKey, "key-of-the-server");
    // The resource folder comes back with a trailing backslash added.
    EXPECT_EQ(r.ResourceFolder, "OrloResource\\");
    EXPECT_EQ(r.Port, 7000);
    EXPECT_EQ(r.FullScreen, 1);
    EXPECT_EQ(r.WaitVBlank, 0);
    EXPECT_EQ(r.Accel3D, 1);
    EXPECT_EQ(r.EnabledMini, 1);
    // The game window is the classic display size, not the resolution list's pair.
    EXPECT_EQ(r.Width, 800);
    EXPECT_EQ(r.Height, 600);
    EXPECT_EQ(r.NotClassicUI, 1);
    EXPECT_EQ(r.ClientType, 2);
    EXPECT_EQ(r.AutoClientType, 0);
    EXPECT_EQ(r.Marker375, 9);
    EXPECT_EQ(r.AssistantKind, 4);
    EXPECT_EQ(r.Extra, "");

    // The expected object below is the whole file: no member beyond these may appear when the
    // optional values are unset.
    const nlohmann::json env = ReadEnv(game_dir_ / "env.json");
    const nlohmann::json expected = {
        {"channel", 12},
        {"gm", 3},
        {"resolution", "1366x768"},
        {"serverId", 102},
        {"oper_mode", 1},
        {"modlist", "http://127.0.0.1:8600/modlist"},
        {"signkey", "sign-key-of-the-operator"},
        {"user_name", "张三"},
        {"small_user_name", "张三的小号"},
        {"user_id", "u-1"},
        {"original_user_id", "o-1"},
        {"token", "t-1"},
        {"juhe_small_id", "s-1"},
        {"ext_uid", "lu-1"},
        {"juhe_subject", "subject"},
        {"juhe_game_id", "1001"},
        {"juhe_agent_id", "agent"},
        {"juhe_place_id", "place"},
        {"juhe_game_name", "Hello"},
        {"modID", ""},
        {"subModID", ""},
        {"PCPlatform", "1"},
        {"place_id", "place"},
        {"promote_id", "promote"},
        {"ext_token", "lt-1"},
    };
    EXPECT_EQ(env, expected) << env.dump();
}

TEST_F(GameStart, RefusalsLeaveEverythingAsItWas) {
    // Each case changes one thing from the good setup and expects a refusal. The refusal is
    // reported either as a box or as one error print, never both.
    struct Case {
        const char* what;
        std::function<void(GameStart&)> arrange;
        std::size_t running;
        const char* box;
        const char* print;
    };
    const Case cases[] = {
        {"no server chosen", [](GameStart& t) { t.settings_.nServerID = 0; }, 0, "请先选择游戏区！", nullptr},
        {"client missing", [](GameStart& t) { fs::remove(t.game_dir_ / "Game.exe"); }, 0, nullptr,
         "客户端文件“Game.exe”不存在，无法启动游戏"},
        {"client is a folder",
         [](GameStart& t) {
             fs::remove(t.game_dir_ / "Game.exe");
             fs::create_directory(t.game_dir_ / "Game.exe");
         },
         0, nullptr, "客户端文件“Game.exe”不存在，无法启动游戏"},
        {"as many clients as allowed run", [](GameStart&) {}, 3, "不可打开更多的客户端！", nullptr},
        {"no client allowed", [](GameStart& t) { t.info_.FMaxClient = 0; }, 0, "不可打开更多的客户端！", nullptr},
        {"an update run is writing the client", [](GameStart& t) { t.updating_ = true; }, 0,
         "正在更新游戏客户端，请等待更新完成！", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh SetUp per case, so a change from one case never carries into the next; TearDown
        // at the end removes that case's folder.
        SetUp();
        c.arrange(*this);
        // The running count is passed per case; 3 equals FMaxClient, so that case is already at
        // the limit.
        EXPECT_FALSE(Start("cq", c.running));
        EXPECT_TRUE(started.empty());
        EXPECT_EQ(ended, 0);
        EXPECT_FALSE(fs::exists(game_dir_ / "env.json"));
        // A refused start keeps the user id, unlike a start that gets as far as the hand-off.
        EXPECT_EQ(account_.user_id, "u-1");
        EXPECT_EQ(boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        if (c.print) {
            ASSERT_EQ(printed.size(), 1u);
            EXPECT_EQ(printed[0].first, mtError);
            EXPECT_EQ(printed[0].second, c.print);
        } else {
            EXPECT_TRUE(printed.empty());
        }
        TearDown();
        boxes.clear();
        printed.clear();
    }
}

TEST_F(GameStart, AFailedProcessCreationSaysWhyAndKeepsTheLauncher) {
    // The failed start reports error code 2, and the printed message carries it after "Error:".
    process_result = {false, 2, 0};
    EXPECT_FALSE(Start());
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], std::make_pair(mtError, std::string("游戏启动失败.Error:2")));
    EXPECT_EQ(ended, 0);
    // The record and env.json were already written before process creation failed, so both the
    // cleared user id and the file remain.
    EXPECT_TRUE(account_.user_id.empty()) << "the user id goes with the hand-off, started or not";
    EXPECT_TRUE(fs::exists(game_dir_ / "env.json"));
}

TEST_F(GameStart, TheThreeDClientReadsEnvJsonBelowItsDataFolder) {
    // For cq25D the client is Tavro3D.exe, and env.json goes under Tavro3D_Data/StreamingAssets
    // instead of the game folder.
    std::ofstream(game_dir_ / "Tavro3D.exe").put('x');
    ASSERT_TRUE(Start("cq25D"));
    EXPECT_EQ(started.at(0).exe, game_dir_ / "Tavro3D.exe");
    EXPECT_FALSE(fs::exists(game_dir_ / "env.json"));
    EXPECT_EQ(ReadEnv(game_dir_ / "Tavro3D_Data" / "StreamingAssets" / "env.json").value("user_id", ""), "u-1");
}

TEST_F(GameStart, AnEnvJsonThatCannotBeMadeIsSkippedOneThatCannotBeWrittenStopsTheStart) {
    // The 3-D data folder is a file: env.json cannot be created there, the record still goes.
    std::ofstream(game_dir_ / "Tavro3D.exe").put('x');
    // A plain file takes the place of the data folder, so env.json's parent cannot be created.
    std::ofstream(game_dir_ / "Tavro3D_Data").put('x');
    EXPECT_TRUE(Start("cq25D"));
    EXPECT_EQ(started.size(), 1u);

    // env.json is there but cannot be replaced (a folder in its place): nothing is started.
    started.clear();
    ended = 0;
    // A new user id shows that a start stopped at env.json leaves the account as it was.
    account_.user_id = "u-2";
    // A folder named env.json cannot be overwritten by a file, which the code treats as a write
    // failure and reports in a box.
    fs::create_directory(game_dir_ / "env.json");
    EXPECT_FALSE(Start("cq"));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("env.json"), std::string::npos) << boxes[0];
    EXPECT_EQ(account_.user_id, "u-2");
}

TEST_F(GameStart, EnvJsonKeysThatDependOnTheirValues) {
    // present lists members that must have exactly these values; absent lists members that must
    // not appear at all.
    struct Case {
        const char* what;
        std::function<void(GameStart&)> arrange;
        nlohmann::json present;           // members that must be there with these values
        std::vector<std::string> absent;  // members that must not be there
    };
    const Case cases[] = {
        {"defaults",
         [](GameStart&) {},
         nlohmann::json::object(),
         {"sdkAppid", "sdkAppkey", "sdkChannel", "CloseGameID", "baseUrl", "param1", "param5", "IsTTQQ", "qqgame_appid",
          "yx_extend"}},
        {"no resolution chosen",
         [](GameStart& t) { t.settings_.sResolution.clear(); },
         {{"resolution", "1024x768"}},
         {}},
        {"resolution with stars",
         [](GameStart& t) { t.settings_.sResolution = "800*600"; },
         {{"resolution", "800x600"}},
         {}},
        {"the service's uid replaces the login id",
         [](GameStart& t) { t.account_.uid = "uid-9"; },
         {{"ext_uid", "uid-9"}},
         {}},
        {"operator SDK values",
         [](GameStart& t) {
             t.profile_.sSdkAppId = "app";
             t.profile_.sSdkAppKey = "key";
             t.profile_.sSdkChannel = "ch";
         },
         {{"sdkAppid", "app"}, {"sdkAppkey", "key"}, {"sdkChannel", "ch"}},
         {}},
        {"hand-off values",
         [](GameStart& t) {
             t.hand_off_.close_game_id = "c";
             t.hand_off_.base_url = "http://b";
             // params[1] appears as "param2", so the JSON names count from 1. param1 stays absent
             // because params[0] is empty.
             t.hand_off_.params[1] = "p2";
             t.account_.yx_extend = "yx";
         },
         {{"CloseGameID", "c"}, {"baseUrl", "http://b"}, {"param2", "p2"}, {"yx_extend", "yx"}},
         {"param1"}},
        {"three QQ-game values are not enough",
         [](GameStart& t) {
             t.hand_off_.qqgame_appid = "a";
             t.hand_off_.qqgame_appkey = "b";
             t.hand_off_.qqgame_openid = "c";
         },
         nlohmann::json::object(),
         {"IsTTQQ", "qqgame_appid"}},
        {"all four QQ-game values",
         [](GameStart& t) {
             t.hand_off_.qqgame_appid = "a";
             t.hand_off_.qqgame_appkey = "b";
             t.hand_off_.qqgame_openid = "c";
             t.hand_off_.qqgame_openkey = "d";
         },
         {{"IsTTQQ", 1}, {"loadCancleClose", 1}, {"pc_close_secoend_tips", 1}, {"qqgame_openkey", "d"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.arrange(*this);
        ASSERT_TRUE(Start());
        const nlohmann::json env = ReadEnv(game_dir_ / "env.json");
        // env.value falls back to a null JSON value, so a missing member never equals an expected
        // one.
        for (const auto& [key, value] : c.present.items()) EXPECT_EQ(env.value(key, nlohmann::json()), value) << key;
        for (const auto& key : c.absent) EXPECT_FALSE(env.contains(key)) << key;
        TearDown();
        started.clear();
    }
}

TEST(WriteEncipheredText, FileIsTheMarkerAndWholeWordsWithTheLength) {
    // The same temp file is rewritten for each case and removed at the end.
    const fs::path path = platform::TempDirectory() / "orlo enciphered text test.json";
    for (const auto& [text, size] : std::vector<std::pair<std::string, std::size_t>>{
             {"{\"a\":1}", 8 + 12}, {"12345", 8 + 12}, {"12345678", 8 + 12}, {"123456789", 8 + 16}}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(WriteEncipheredText(path, text));
        auto bytes = platform::ReadWholeFile(path, 1024);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), size);
        EXPECT_EQ(bytes->substr(0, 8), "4meJnPyl");
        // The file must decode back to exactly the text that was written.
        EXPECT_EQ(DecodeEnvFile(AsBytes(*bytes)).value(), text);
    }
    fs::remove(path);
}

TEST(MaskedGameEnvJson, TokensAndKeysNeverReachTheTrace) {
    const std::string shown = MaskedGameEnvJson(
        R"({"user_name":"张三","token":"t-1","ext_token":"lt-1","signkey":"sk","sdkAppkey":"ak","qqgame_openkey":"ok","qqgame_appkey":"qk","user_id":"u-1"})");
    for (const char* secret : {"t-1", "lt-1", "sk", "ak", "ok", "qk"})
        EXPECT_EQ(shown.find(std::string("\"") + secret + "\""), std::string::npos) << secret << " in " << shown;
    EXPECT_NE(shown.find("张三"), std::string::npos);
    EXPECT_NE(shown.find("u-1"), std::string::npos);
    // Text that is not JSON is replaced entirely by its byte count; "not json t-1" is 12 bytes, so
    // the secret inside it never appears.
    EXPECT_EQ(MaskedGameEnvJson("not json t-1"), "(12 bytes)");
}

}  // namespace
}  // namespace orlo
