// Where the game client lives, and the launcher's copy inside it. Decided once at start-up and
// recorded in the registry per operator channel, so launchers of different channels keep
// different client folders.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orlo {

struct TGamteFileInfo {
    std::string FileName;
    std::string FilePath;  // with trailing separator
    std::string Version;
};

TGamteFileInfo ReadLauncherFileInfo(const std::filesystem::path& launcher_exe);

// The version-resource descriptions that tell a launcher copy and a backup of the client's main
// executable apart from anything else in the client folder.
inline constexpr std::string_view kLauncherDescription = "游戏登陆器";
inline constexpr std::string_view kClientBackupDescription = "game Module";

// sAppName + ".exe", cut to at most 24 characters (characters, not bytes: the name may be
// Chinese UTF-8).
std::string LauncherCopyName(std::string_view app_name);

// A name that stays inside the folder it is joined to: no separators, no drive, no "." or "..".
// Names come from the operator's profile, so they are checked before any file is made with them.
bool IsPlainFileName(std::string_view name);

// True for either client's main executable ("Game.exe", "Tavro3D.exe"), whatever the case.
bool IsClientExecutableName(std::string_view file_name);

bool IsClientInstalled(const std::filesystem::path& dir, std::string_view game_type);

// Replaces the list with the full paths of the files (not folders) matching the mask's file
// part ("*" and "?", case ignored) in the mask's folder, in the file system's order; clears it
// when the folder does not exist.
void ListFiles(std::vector<std::string>& list, const std::filesystem::path& mask);

inline constexpr std::string_view kGameDirectoryKey = "\\SOFTWARE\\TrellClient\\ExePath";

std::string GameDirectoryValueName(int channel);  // "Path12"

// String values under HKEY_LOCAL_MACHINE, traced. A read trims surrounding blanks and gives
// empty text when the key or value is missing.
std::string ReadRegistryValue(std::string_view key, std::string_view name);
bool WriteRegistryValue(std::string_view key, std::string_view name, std::string_view text);

// Directory text with the platform's trailing separator, as traces and paths built on it want it.
std::string DirectoryText(const std::filesystem::path& dir);

struct GameDirectory {
    std::filesystem::path path;
    bool launcher_inside = false;
};

struct GameDirectoryInputs {
    std::filesystem::path launcher_exe;
    TGamteFileInfo launcher;
    std::string game_type;
    std::string app_name;
    int channel = 0;
};

// Decides the game directory, keeps the launcher copy there current and restores the client's
// main executable from its "game Module" backup when it is missing.
GameDirectory SettleGameDirectory(const GameDirectoryInputs& in);

// A game directory the player chose: made when missing and recorded for the channel, so that
// later runs outside a client folder use it too.
GameDirectory RecordGameDirectory(int channel, const std::filesystem::path& dir);

// What the desktop shortcut starts: the launcher copy in the game directory, or the running
// launcher when it runs inside the client folder or no usable copy is there.
std::filesystem::path ShortcutTarget(const GameDirectory& dir,
                                     const std::filesystem::path& launcher_exe,
                                     std::string_view app_name);

}  // namespace orlo
