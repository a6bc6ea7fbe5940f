// The scenarios the devserver plays: what each route answers and which faults it injects.
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account_config.h"
#include "download_config.h"
#include "codec/message_coder.h"
#include "codec/result.h"

namespace orlo::devserver {

// Which signing rule a route's requests follow.
enum class RouteKind { Gateway, ModList, ServerList };

struct Faults {
    std::optional<int> status;        // answer with this status instead of 200
    int delay_ms = 0;                 // wait before answering
    std::optional<std::string> body;  // literal body instead of the route's own answer
    int fail_first = 0;               // the first N signed requests get 500
    bool close = false;               // drop the connection without an answer
};

struct Route {
    RouteKind kind = RouteKind::ModList;
    std::string path;  // under the scenario's prefix; "" is the prefix itself
    Faults faults;
    // Gateway: mod-list addresses, "{base}" standing for the scenario's base address.
    std::vector<std::string> urls;
    bool has_urls = false;
    // Mod and server lists: the text served ("json" values serialised, "{base}" replaced).
    std::optional<std::string> text;
    bool disguise = false;  // mod lists: look-alike characters
    bool encipher = false;  // server lists: marker + XXTEA + Base64
    std::string marker = "4meJnPyl";
};

// How a game server's login port behaves towards each connection.
enum class GameMode {
    Answer,            // challenge, read the answer, frames after a right one, stay open
    Refuse,            // the port is reserved but nothing listens: connections are refused
    CloseAtOnce,       // accept and close, nothing sent
    CloseAfterAnswer,  // challenge, read the answer, close
    Silent,            // accept and send nothing
    GarbageFirst,      // an undecodable frame before the challenge, then as Answer
    SplitChallenge,    // the challenge in two writes with a pause between, then as Answer
};

// A frame sent after a right answer: the coded header, then rest as it is.
struct GameFrame {
    TDefaultMessage header;
    std::string rest;
};

struct GameServer {
    std::string name;
    int port = 0;  // 0: any free port
    GameMode mode = GameMode::Answer;
    std::optional<std::string> challenge;  // none: random per connection
    std::string pass_word;                 // the message coder's, as UTF-8
    std::vector<GameFrame> frames;
};

struct Scenario {
    std::string name;
    bool check_signature = true;
    std::vector<Route> routes;
    std::vector<GameServer> game_servers;
    std::optional<AccountConfig> account;  // none: the account paths are not served
    std::vector<DownloadRoute> downloads;
};

using Scenarios = std::map<std::string, Scenario, std::less<>>;

// Errors name the scenario and the key, e.g. `scenario "gw": mod_lists."/a".delay_ms: ...`.
// Download routes' "file" paths are taken relative to config_dir.
Result<Scenarios> ParseScenarios(std::string_view config_text, const std::filesystem::path& config_dir = {});

}  // namespace orlo::devserver
