// The name repair after a classic client package was extracted.
#pragma once
#include <filesystem>
#include <string_view>

namespace orlo {

// For each regular file directly in `directory` (no recursion): the launcher's own copies
// (described "游戏登陆器", or an ".exe" whose name contains `app_name`) are left alone; an
// ".exe" described "game Module" and not called "Game.exe" becomes "Game.exe" when none is
// there. A move the file system refuses leaves the file as it was.
void ModifyExeFileName(const std::filesystem::path& directory, std::string_view app_name);

}  // namespace orlo
