/*
 * Moves values between the launcher's stored settings and the settings dialog's state. The display
 * modes become "WxH" size choices, LoadConfig copies the settings into the dialog, and
 * FormCloseQuery copies them back only on OK. LoadConfig looks the stored size up in screen_sizes,
 * so that list must be filled first.
 */
#include "ui/settings_dialog_logic.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

namespace orlo::ui {
namespace {

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// A whole positive decimal number, nothing before or after it.
std::optional<int> PositiveNumber(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "1024" gives 1024; "", "12a", "-5", "0" or a number past int range give none.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

}  // namespace

std::vector<std::string> EnumDisplayModes(const std::vector<platform::DisplayMode>& modes) {
    // The system lists each size once per colour depth and refresh rate.
    std::vector<std::pair<int, int>> sizes;
    for (const auto& m : modes) {
        // Widths of 640 or less are dropped, so 640x480 is never offered.
        if (m.width <= 640) continue;
        std::pair size{m.width, m.height};
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
    }
    // Pairs sort by width and then height, so 800x600 comes before 1024x768, which comes before
    // 1280x720.
    std::sort(sizes.begin(), sizes.end());
    std::vector<std::string> texts;
    for (const auto& [w, h] : sizes) texts.push_back(SizeText(w, h));
    // When no mode is left, two fixed sizes are offered.
    if (texts.empty()) texts = {"800x600", "1024x768"};
    return texts;
}

void LoadConfig(SettingsDialogState& dialog, const LauncherSettings& settings) {
    // The dialog's window box is the inverse of full screen.
    dialog.chkWindow = !settings.bFullScreen;
    dialog.chkVBlank = settings.bWaitVBlank;
    dialog.chk3D = settings.b3D;

    const auto& list = dialog.screen_sizes;
    auto index_of = [&](const std::string& text) -> int {
        auto it = std::find(list.begin(), list.end(), text);
        return it == list.end() ? -1 : static_cast<int>(it - list.begin());
    };
    int index = index_of(SizeText(settings.nClassicWidth, settings.nClassicHeight));
    // A stored size not in the list falls back to 1024x768, or else the first entry; an empty list
    // leaves -1.
    if (index < 0 && !list.empty()) {
        index = index_of("1024x768");
        if (index < 0) index = 0;
    }
    dialog.screen_size_index = index;
}

void FormCloseQuery(const SettingsDialogState& dialog, bool ok, LauncherSettings& settings) {
    if (!ok) return;
    settings.bNotClassicUI = !dialog.chkMainI;
    settings.bFullScreen = !dialog.chkWindow;
    settings.bWaitVBlank = dialog.chkVBlank;
    settings.b3D = dialog.chk3D;

    const int index = dialog.screen_size_index;
    // With no valid selection the old size stays, though the check boxes above are already saved.
    if (index < 0 || index >= static_cast<int>(dialog.screen_sizes.size())) return;
    std::string_view text = dialog.screen_sizes[static_cast<std::size_t>(index)];
    auto x = text.find('x');
    if (x == std::string_view::npos) return;
    // Width and height change together or not at all: half a size is worse than the old one.
    auto width = PositiveNumber(text.substr(0, x));
    auto height = PositiveNumber(text.substr(x + 1));
    if (!width || !height) return;
    settings.nClassicWidth = *width;
    settings.nClassicHeight = *height;
}

}  // namespace orlo::ui
