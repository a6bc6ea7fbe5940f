// env.json, the game client's half of the hand-off: what the launcher knows of the operator,
// the account and the chosen server, as an enciphered JSON object at the client's own place.
#pragma once
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "account/account_state.h"
#include "core/profile_record.h"

namespace orlo {

// Hand-off values the game clients understand; nothing in this launcher assigns them, so
// they keep these starting values and their optional keys stay out of env.json.
struct HandOffValues {
    std::string game_name = "Hello";
    std::string mod_id;
    std::string sub_mod_id;
    std::string close_game_id;
    std::string base_url;
    std::array<std::string, 5> params;  // param1 .. param5
    std::string qqgame_appid, qqgame_appkey, qqgame_openid, qqgame_openkey;
};

struct GameEnvValues {
    const AExecutableStructure& profile;
    const AccountState& account;
    std::string_view resolution;  // g_sResolution as the player chose it
    int server_id = 0;
    const HandOffValues& hand_off;
};

// "1024*768" when nothing is chosen, every "*" made an "x".
std::string EnvResolution(std::string_view resolution);

// The compact JSON text: non-ASCII characters as they are, integers where the client wants them.
std::string GameEnvJson(const GameEnvValues& values);

// The same text with the values of tokens and keys masked, for the trace.
std::string MaskedGameEnvJson(std::string_view json_text);

// Where the client of that game type reads env.json: the 3-D client below its data folder,
// the classic one beside it. `game_dir` is the game directory.
std::filesystem::path GameEnvPath(const std::filesystem::path& game_dir, std::string_view game_type);

enum class EnvWrite {
    Written,
    NotCreated,  // the file could not even be created: the start goes on without it
    Failed,      // it exists but could not be written: the start must stop
};

// Writes the text as env.json ("4meJnPyl" and XXTEA under the hand-off key), replacing the
// file whole so that a client never reads half of one.
bool WriteEncipheredText(const std::filesystem::path& path, std::string_view text);

// env.json for the game type in the game directory, with its traces.
EnvWrite WriteGameEnv(const std::filesystem::path& game_dir, std::string_view game_type, const GameEnvValues& values);

}  // namespace orlo
