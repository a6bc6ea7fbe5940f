// The game server the player chose last, as the hand-off to the game client reads it. The
// server id is the selected server id of the settings.
#pragma once
#include <string>

namespace orlo {

struct CurrentServer {
    std::string display_name;
    std::string key;  // the server entry's enciphered Key, ANSI
    std::string ip;
    int port = 0;
};

}  // namespace orlo
