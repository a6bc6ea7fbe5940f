#include "launch/game_start.h"

#include "core/trace.h"
#include "platform/system.h"

namespace orlo {

std::string ClientExecutableName(std::string_view game_type) {
    return game_type == "cq25D" ? "Tavro3D.exe" : "Game.exe";
}

bool BeginGameStart(int server_id, std::string_view game_type, const std::string& game_directory) {
    if (server_id == 0) {
        platform::ShowMessageBox("请先选择游戏区！", "提示", platform::MessageIcon::Error);
        return false;
    }
    TraceF("开始启动游戏 %s%s", game_directory.c_str(), ClientExecutableName(game_type).c_str());
    return true;
}

}  // namespace orlo
