// The player's choices kept between runs in a small INI file in the temporary directory,
// one file per launcher title.
#pragma once
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "core/launcher_state.h"

namespace orlo {

// The temporary directory, a separator, the title, ".ini".
std::filesystem::path GetSettingsFileName(std::string_view title);

// Reads the file into `settings`. A missing file changes nothing (false); otherwise all five
// values are set, each missing or unreadable one to its default.
bool ReadSettings(const std::filesystem::path& file, LauncherSettings& settings);

// Writes the five values to section "Client", keeping every other line of the file. Returns
// false when the file could not be replaced; callers report nothing.
bool SaveSettings(const std::filesystem::path& file, const LauncherSettings& settings);

// What a server list says of the game's display; the player's stored choices override it.
struct ServerListDisplay {
    bool full_screen = true;
    bool wait_vblank = true;
    bool do_3d = true;
    bool classic_ui = false;                          // clears the not-classic-UI flag
    std::optional<std::pair<int, int>> classic_size;  // the classic client's display, when the list fixes it
};

// The launcher's settings and the file that keeps the player's choices between runs. It
// remembers what the file held when last read or written, so the catalogue's values can be
// overridden by the stored choices without going back to the disk.
class SettingsStore {
  public:
    explicit SettingsStore(std::filesystem::path file) : file_(std::move(file)) {}

    LauncherSettings& Values() { return values_; }
    const LauncherSettings& Values() const { return values_; }
    const std::filesystem::path& File() const { return file_; }

    void Read();
    bool Save();
    // The server list's display values, then the stored choices over them.
    void ApplyServerListDisplay(const ServerListDisplay& display);
    // The stored choices over whatever changed in memory since (such as the server id that
    // start-up clears until the catalogue arrives). Nothing when the file did not exist.
    void RestoreStoredChoices();

  private:
    std::filesystem::path file_;
    LauncherSettings values_;
    std::optional<LauncherSettings> stored_;
};

// Integer as the settings file stores it: optional sign and decimal digits, or "0x" and
// hexadecimal digits; surrounding blanks are allowed. Empty optional when it is not one.
std::optional<int> ParseSettingsInteger(std::string_view text);

}  // namespace orlo
