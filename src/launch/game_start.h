// Pressing Start with a signed-in account: the checks, the hand-off in its two forms (env.json
// at the client's place and the enciphered start record on its command line), the client
// process started in the game directory, and the end of the launcher.
#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "account/account_state.h"
#include "catalogue/server_info.h"
#include "core/launcher_state.h"
#include "core/message_type.h"
#include "core/profile_record.h"
#include "launch/current_server.h"
#include "launch/game_env.h"
#include "launch/start_record.h"
#include "platform/system.h"

namespace orlo {

// "Tavro3D.exe" for the 3-D game type "cq25D", "Game.exe" otherwise.
std::string ClientExecutableName(std::string_view game_type);

// What the start reads of the rest of the launcher when Start is pressed.
struct GameStartValues {
    const AExecutableStructure& profile;
    const LauncherSettings& settings;
    const TServerInfo& server_info;
    const CurrentServer& server;
    std::string game_type;
    std::filesystem::path game_dir;
    std::size_t running_clients = 0;
    const HandOffValues& hand_off;
    // An update run is writing the client's files: starting it now would run half of them.
    bool updating = false;
};

struct GameStartEnvironment {
    std::function<void(TMessageType, const std::string&)> print;
    // A message box for the refusals, and for an env.json that could not be written.
    std::function<void(const std::string& text)> show_error;
    std::function<platform::StartedProcess(const std::filesystem::path& executable,
                                           std::string_view argument,
                                           const std::filesystem::path& working_dir)>
        start_process;
    std::function<void()> end_launcher;
};

// Everything but offset 375, which the start sets once env.json is written.
TClientStartRecord FillStartRecord(const CurrentServer& server,
                                   const TServerInfo& info,
                                   const LauncherSettings& settings);

// The start of the game for a signed-in account. True when the client process was created
// (the launcher is then ending); false when the start stopped with a message.
bool StartGameClient(const GameStartValues& values, AccountState& account, const GameStartEnvironment& env);

}  // namespace orlo
