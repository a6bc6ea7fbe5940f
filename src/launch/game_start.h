// The start of the game once the player is signed in: the checks before the hand-off. The
// hand-off itself (env.json, the start record, the client process) follows them.
#pragma once
#include <string>
#include <string_view>

namespace orlo {

// "Tavro3D.exe" for the 3-D game type "cq25D", "Game.exe" otherwise.
std::string ClientExecutableName(std::string_view game_type);

// Refuses without a chosen server ("请先选择游戏区！"); otherwise traces the start and says
// whether the hand-off may go on.
bool BeginGameStart(int server_id, std::string_view game_type, const std::string& game_directory);

}  // namespace orlo
