// What the controller hands each subsystem of the others: the catalogue's and the reachability
// check's reports, settings and buttons, and the windows' questions to the controller.
#pragma once
#include <memory>

#include "catalogue/retrieval.h"
#include "account/login_flows.h"
#include "launch/game_start.h"
#include "launch/reachability.h"
#include "platform/bytes.h"
#include "ui/launcher_windows.h"
#include "ui/window_hooks.h"
#include "update/down_manager.h"

namespace orlo {

class TuClientApp;

CatalogueEnvironment CatalogueEnvironmentFor(TuClientApp& app);
// The reachability check's sockets run on `loop`; the server's answers show as message boxes.
ReachabilityEnvironment ReachabilityEnvironmentFor(TuClientApp& app, platform::EventLoop& loop);
// The login flows post through the platform's HTTP client with the account requests' time
// limit and show their failures as message boxes.
LoginEnvironment LoginEnvironmentFor(TuClientApp& app);
// The game start reports on the information label and in message boxes, starts the client
// through the platform and ends the launcher by the controller's own close.
GameStartEnvironment GameStartEnvironmentFor(TuClientApp& app);
// A run of the download manager takes the mod's download server, the game directory and the
// profile as they are when it starts, and reports on the information label and the bars.
UpdateContext UpdateContextFor(TuClientApp& app);
std::function<UpdateControls()> UpdateControlsFor(TuClientApp& app);
ui::WindowHooks WindowHooksFor(TuClientApp& app);

// The windows in their order, wired to the controller: it takes the skin's controls as the main
// window is made, shows the settings dialog through them, and lets go of both when they go.
std::unique_ptr<ui::LauncherWindows> OpenLauncherWindows(TuClientApp& app, const Bytes& skin_block);

}  // namespace orlo
