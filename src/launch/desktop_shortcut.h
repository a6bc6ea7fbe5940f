// The desktop shortcut to the launcher that start-up places once for the player.
#pragma once
#include <filesystem>
#include <string_view>

namespace orlo {

// Saves "<name>.lnk" on the desktop pointing at the target, started in the target's folder.
// A shortcut of that name that is already there is left as it is, wherever it points: the
// player may have changed it.
void CreateDesktopShortcut(const std::filesystem::path& target, std::string_view name);

}  // namespace orlo
