/*
 * Checks that Start may go ahead, writes env.json, then starts the client with the enciphered
 * start record as its only argument and ends the launcher. FillStartRecord fills the record from
 * the server and settings. StartGameClient marks the record once env.json has not failed and
 * clears the account's user id. It then hands the process start and the ending to the
 * environment's callbacks.
 */
#include "launch/game_start.h"

#include <system_error>

#include "codec/blowfish_phrase.h"
#include "core/format.h"
#include "core/trace.h"
#include "platform/files.h"

namespace orlo {
namespace {

namespace fs = std::filesystem;

// Adds a trailing backslash when it is missing: "res" becomes "res\", an empty string stays empty,
// and "res\" is unchanged.
std::string WithBackslash(std::string folder) {
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder;
}

}  // namespace

std::string ClientExecutableName(std::string_view game_type) {
    return game_type == "cq25D" ? "Tavro3D.exe" : "Game.exe";
}

TClientStartRecord FillStartRecord(const CurrentServer& server, const TServerInfo& info, const LauncherSettings& s) {
    TClientStartRecord r;
    r.ServerName = server.display_name;
    r.ServerIP = server.ip;
    r.ServerKey = server.key;
    r.ResourceFolder = WithBackslash(info.FResFolder);
    r.Port = server.port;
    // Booleans go into the record as 0 or 1.
    r.FullScreen = s.bFullScreen ? 1 : 0;
    r.WaitVBlank = s.bWaitVBlank ? 1 : 0;
    r.Accel3D = s.b3D ? 1 : 0;
    r.EnabledMini = info.FEnabledMini ? 1 : 0;
    // The game window is the classic client's display size; the resolution goes by env.json.
    r.Width = s.nClassicWidth;
    r.Height = s.nClassicHeight;
    r.NotClassicUI = s.bNotClassicUI ? 1 : 0;
    r.ClientType = info.FClientType;
    r.AutoClientType = info.FAutoClientType ? 1 : 0;
    // Zero here; StartGameClient sets it to 9 only after env.json has not failed.
    r.Marker375 = 0;
    r.AssistantKind = info.FAssistantKind;
    return r;
}

bool StartGameClient(const GameStartValues& v, AccountState& account, const GameStartEnvironment& env) {
    // The checks stop at the first refusal, in this order: no server id, an update running, no
    // client executable, then the client count.
    if (v.settings.nServerID == 0) {
        env.show_error("请先选择游戏区！");
        return false;
    }
    if (v.updating) {
        env.show_error("正在更新游戏客户端，请等待更新完成！");
        return false;
    }
    const std::string exe_name = ClientExecutableName(v.game_type);
    const fs::path exe = v.game_dir / platform::PathFromUtf8(exe_name);
    TraceF("开始启动游戏 %s", platform::PathToUtf8(exe).c_str());
    std::error_code ec;
    if (!fs::is_regular_file(exe, ec)) {
        env.print(mtError, Sprintf("客户端文件“%s”不存在，无法启动游戏", exe_name.c_str()));
        return false;
    }
    // For example, with FMaxClient 2, two running clients are refused; with one running, the start
    // goes on.
    if (v.running_clients >= v.server_info.FMaxClient) {
        env.show_error("不可打开更多的客户端！");
        return false;
    }

    TClientStartRecord record = FillStartRecord(v.server, v.server_info, v.settings);
    const GameEnvValues env_values{v.profile, account, v.settings.sResolution, v.settings.nServerID, v.hand_off};
    // Only Failed stops here; NotCreated goes on, and the client starts without env.json.
    if (WriteGameEnv(v.game_dir, v.game_type, env_values) == EnvWrite::Failed) {
        env.show_error(Sprintf("无法写入文件“%s”", platform::PathToUtf8(GameEnvPath(v.game_dir, v.game_type)).c_str()));
        return false;
    }
    // Signed in for this one start only: the next Start asks again, whatever happens below.
    account.user_id.clear();
    record.Marker375 = 9;

    const std::string argument = EncryptLaunchRecord(EncodeClientStartRecord(record));
    TraceF("sCommandLine \"%s\" %s", platform::PathToUtf8(exe).c_str(), argument.c_str());
    const platform::StartedProcess started = env.start_process(exe, argument, v.game_dir);
    if (!started.ok) {
        env.print(mtError, "游戏启动失败.Error:" + std::to_string(started.error));
        return false;
    }
    // The process handle is not kept: the launcher ends once the client is created.
    platform::CloseProcessHandle(started.process);
    env.end_launcher();
    return true;
}

}  // namespace orlo
