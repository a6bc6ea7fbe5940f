// The test game clients started as the launcher starts a game: quoted executable path in a
// game directory with a blank in its name, the enciphered start record as the one argument,
// env.json at the client's own place. What each wrote back must be what was handed over.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "codec/blowfish_phrase.h"
#include "launch/env_file.h"
#include "launch/start_record.h"
#include "platform/files.h"

namespace orlo {
namespace {

namespace fs = std::filesystem;

// The build hands us host paths; the Wine process sees the host's root as drive Z:.
fs::path HostPath(const char* path) {
    std::string text = path;
    if (!text.empty() && text[0] == '/') text = "Z:" + text;
    return fs::path(text);
}

// Runs the program as the launcher does and waits for it to end; returns its exit code, or
// -1 when it could not be started.
long RunClient(const fs::path& exe, const std::string& argument, const fs::path& working_dir) {
    std::wstring command_line = L"\"" + exe.wstring() + L"\" " + fs::path(argument).wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, working_dir.wstring().c_str(),
                        &startup, &process)) {
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

nlohmann::json ReadJson(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return nlohmann::json::parse(text, nullptr, false);
}

struct ClientCase {
    const char* name;
    const char* exe;
    const char* kind;
    fs::path env_place;    // relative to the game directory
    bool start_elsewhere;  // working directory the game directory's parent, not the game directory
};

void PrintTo(const ClientCase& c, std::ostream* out) { *out << c.name; }

class GameClient : public testing::TestWithParam<ClientCase> {
  protected:
    void SetUp() override {
        // One folder per test, so ctest may run them side by side.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', ' ');
        root_ = platform::TempDirectory() / ("orlo game client " + name);
        fs::remove_all(root_);
        game_dir_ = root_ / "A B";
        fs::create_directories(game_dir_);
        exe_ = game_dir_ / GetParam().kind;
        fs::copy_file(HostPath(GetParam().exe), exe_, fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path root_;
    fs::path game_dir_;
    fs::path exe_;
};

TEST_P(GameClient, ReportsTheRecordAndEnvJsonItWasHanded) {
    const ClientCase& c = GetParam();
    TClientStartRecord record;
    record.ServerName = "一区 青龙";
    record.ServerIP = "127.0.0.1";
    record.ServerKey = "key-of-the-server";
    record.ResourceFolder = "OrloResource\\";
    record.Port = 7000;
    record.FullScreen = 1;
    record.Width = 1366;
    record.Height = 720;
    record.ClientType = 2;
    record.AutoClientType = 1;
    record.AssistantKind = 3;
    const std::string argument = EncryptLaunchRecord(EncodeClientStartRecord(record));

    const nlohmann::json env = {
        {"channel", 7},     {"gm", 2}, {"resolution", "1366x720"}, {"user_name", "张三"}, {"juhe_game_name", "Hello"},
        {"PCPlatform", "1"}};
    WriteFile(game_dir_ / c.env_place, EncodeEnvFile(env.dump()));
    // A decoy where the other kind (or a client reading from its working directory) would look.
    const nlohmann::json decoy = {{"decoy", true}};
    if (c.env_place != fs::path("env.json")) WriteFile(game_dir_ / "env.json", EncodeEnvFile(decoy.dump()));
    WriteFile(root_ / c.env_place, EncodeEnvFile(decoy.dump()));

    const fs::path working_dir = c.start_elsewhere ? root_ : game_dir_;
    ASSERT_EQ(RunClient(exe_, argument, working_dir), 0);

    nlohmann::json got = ReadJson(game_dir_ / "game-received.json");
    ASSERT_TRUE(got.is_object()) << "no readable game-received.json";
    EXPECT_EQ(got["kind"], c.kind);
    EXPECT_EQ(got["argc"], 2);
    EXPECT_EQ(got["raw_argument"], argument);
    const nlohmann::json& r = got["record"];
    EXPECT_FALSE(r.contains("error")) << r.dump();
    EXPECT_EQ(r["ServerName"], record.ServerName);
    EXPECT_EQ(r["ServerIP"], record.ServerIP);
    EXPECT_EQ(r["ServerKey"], record.ServerKey);
    EXPECT_EQ(r["ResourceFolder"], record.ResourceFolder);
    EXPECT_EQ(r["Port"], record.Port);
    EXPECT_EQ(r["FullScreen"], record.FullScreen);
    EXPECT_EQ(r["Width"], record.Width);
    EXPECT_EQ(r["Height"], record.Height);
    EXPECT_EQ(r["ClientType"], record.ClientType);
    EXPECT_EQ(r["AutoClientType"], record.AutoClientType);
    EXPECT_EQ(r["AssistantKind"], record.AssistantKind);
    EXPECT_EQ(r["Marker375"], 9);
    EXPECT_EQ(got["env"], env);
    EXPECT_EQ(platform::PathFromUtf8(got["exe_dir"].get<std::string>()), game_dir_);
    EXPECT_EQ(platform::PathFromUtf8(got["cwd"].get<std::string>()), working_dir);
}

TEST_P(GameClient, NamesWhatItCouldNotDecode) {
    ASSERT_EQ(RunClient(exe_, "not-a-start-record", GetParam().start_elsewhere ? root_ : game_dir_), 0);
    nlohmann::json got = ReadJson(game_dir_ / "game-received.json");
    ASSERT_TRUE(got.is_object()) << "no readable game-received.json";
    EXPECT_EQ(got["raw_argument"], "not-a-start-record");
    EXPECT_TRUE(got["record"].contains("error")) << got["record"].dump();
    EXPECT_TRUE(got["env"].contains("error")) << got["env"].dump();
    EXPECT_EQ(platform::PathFromUtf8(got["env_path"].get<std::string>()), game_dir_ / GetParam().env_place);
}

const fs::path kStreamingAssets = fs::path("Tavro3D_Data") / "StreamingAssets" / "env.json";

INSTANTIATE_TEST_SUITE_P(
    Kinds,
    GameClient,
    testing::Values(ClientCase{"classic", ORLO_TEST_GAME_CLIENT_CLASSIC, "Game.exe", "env.json", false},
                    ClientCase{"3d", ORLO_TEST_GAME_CLIENT_3D, "Tavro3D.exe", kStreamingAssets, false},
                    ClientCase{"classic_elsewhere", ORLO_TEST_GAME_CLIENT_CLASSIC, "Game.exe", "env.json", true},
                    ClientCase{"3d_elsewhere", ORLO_TEST_GAME_CLIENT_3D, "Tavro3D.exe", kStreamingAssets, true}),
    [](const testing::TestParamInfo<ClientCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orlo
