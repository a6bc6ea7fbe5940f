// Launcher values remembered between runs: what the settings file holds and the resolution
// derived from it. The application owns the one instance; it is used on the main thread only.
#pragma once
#include <string>

namespace orlo {

inline constexpr int kDefaultResolutionIndex = 8;
inline constexpr int kDefaultWidth = 1024;
inline constexpr int kDefaultHeight = 768;

struct LauncherSettings {
    std::string sAccount;  // remembered account name
    int nServerID = 0;     // selected server id, 0 = none
    int nResolutionIndex = kDefaultResolutionIndex;
    std::string sResolution;  // g_sResolution: selected entry's text, empty when none
    int nWidth = kDefaultWidth;
    int nHeight = kDefaultHeight;
    bool bFullScreen = true;
    bool bWaitVBlank = true;  // vertical sync
    bool b3D = true;          // 3-D acceleration
    bool bNotClassicUI = false;
    // The game window: the classic client's display size, which the server list and the
    // settings dialog set. nWidth/nHeight above follow the resolution list instead.
    int nClassicWidth = kDefaultWidth;
    int nClassicHeight = kDefaultHeight;
};

}  // namespace orlo
