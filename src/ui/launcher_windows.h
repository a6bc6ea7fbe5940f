// The launcher's windows, created in their fixed order at start-up: the splash (backdrop)
// window first, as the application's main window; the skinned main window, which loads its skin
// and opens the controller; then the dialogs.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "ui/main_form.h"
#include "ui/settings_form.h"
#include "ui/splash_form.h"
#include "ui/window_hooks.h"

namespace orlo::ui {

// The launcher's home directory (the executable's), recorded when the main window is made.
std::filesystem::path& uHomePath();

struct LauncherWindows {
    ~LauncherWindows();
    std::function<void()> closing;        // runs first in the destructor
    std::unique_ptr<TSplashForm> splash;  // TSplashForm_Login_OrloM2
    std::unique_ptr<TMainForm> main;
    TBoundControls controls;  // what the skin bound on the main window
    std::unique_ptr<TFrmSetting> settings;
    std::vector<std::unique_ptr<platform::Form>> dialogs;  // the account dialogs' shells
    // Shows the application's main window (the splash), which shows the rest.
    void Show() { splash->form().Show(); }
};

// `skin_block` is the packed skin as the launcher file holds it.
std::unique_ptr<LauncherWindows> CreateLauncherWindows(const std::string& title,
                                                       const Bytes& skin_block,
                                                       const WindowHooks& hooks = {});

}  // namespace orlo::ui
