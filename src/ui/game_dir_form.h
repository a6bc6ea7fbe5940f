// TFrmGameDir, the game directory choice ("游戏目录选择"): the default directory beside the
// launcher, or a folder the player picks. Made for each request, shown modally over the window
// that asked, freed when it closes.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/widgets.h"

namespace orlo::ui {

class TFrmGameDir {
  public:
    // `default_path` is the folder the default directory is made in (the launcher's home);
    // `channel` the operator channel that names it.
    TFrmGameDir(std::filesystem::path default_path, int channel);

    platform::Form& form() const { return *form_; }

    // Centred over `owner`, modal. The chosen game directory, ending in a separator; none when
    // the dialog was closed without a choice.
    std::optional<std::filesystem::path> Execute(const platform::Bounds& owner);

    // The user's acts, as the buttons raise them.
    void BtnDefaultClick();
    void BtnCustomClick();

    std::unique_ptr<platform::PushButtonWidget> BtnDefault, BtnCustom;

  private:
    void Choose(const std::string& button, std::filesystem::path directory);

    std::filesystem::path default_path_;
    int channel_;
    std::optional<std::filesystem::path> chosen_;
    std::unique_ptr<platform::Form> form_;
};

// Default path + "GameClient" + channel, as a directory (ending in a separator).
std::filesystem::path DefaultGameDirectory(const std::filesystem::path& default_path, int channel);

// Opens a TFrmGameDir over `owner` and returns its choice.
std::optional<std::filesystem::path> ChooseGameDirectory(const platform::Bounds& owner,
                                                         const std::filesystem::path& default_path,
                                                         int channel);

}  // namespace orlo::ui
