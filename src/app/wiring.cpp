#include "app/wiring.h"

#include "account/login_switch.h"
#include "app/client_app.h"
#include "core/resolutions.h"

namespace orlo {

CatalogueEnvironment CatalogueEnvironmentFor(TuClientApp& app) {
    CatalogueEnvironment env = PlatformCatalogueEnvironment(app.GetTitle());
    env.profile = app.Profile();
    env.print = [&app](TMessageType kind, const std::string& message) { app.Print(kind, message); };
    env.apply_display = [&app](const ServerListDisplay& display) { app.Settings().ApplyServerListDisplay(display); };
    env.restore_settings = [&app] { app.Settings().RestoreStoredChoices(); };
    env.selected_server_id = [&app] { return app.Settings().Values().nServerID; };
    env.set_buttons_enabled = [&app](bool enabled) { app.SetButtonsEnabled(enabled); };
    env.open_browser = [&app] {
        if (IBrowserControl* browser = app.Controls().WebBrowser) browser->Navigate(browser->OpenUrl());
    };
    return env;
}

ui::WindowHooks WindowHooksFor(TuClientApp& app) {
    ui::WindowHooks hooks;
    hooks.main_form_created = [&app](const ui::TBoundControls& controls) {
        app.AttachControls(controls);
        app.Open();
    };
    hooks.login_switch_bound = [&app](const ui::TBoundControls& bound) {
        SetLoginPasswd(app.Account(), *bound.LoginExchange, bound.PhoneBtn);
    };
    hooks.checking_version = [&app] { return app.CheckVer(); };
    hooks.resolution_changed = [&app](const IListControl& list) {
        ResolutionComboboxChange(list, app.Settings().Values());
    };
    hooks.max_client = [&app] { return app.MaxClient(); };
    hooks.connect_when_tree_ready = [&app] { app.ConnectWhenTreeReady(); };
    hooks.windows_closing = [&app] {
        app.OnShowSettingsDialog = nullptr;
        app.AttachControls({});
    };
    return hooks;
}

std::unique_ptr<ui::LauncherWindows> OpenLauncherWindows(TuClientApp& app, const Bytes& skin_block) {
    auto windows = ui::CreateLauncherWindows(app.GetTitle(), skin_block, WindowHooksFor(app));
    ui::TMainForm& main = *windows->main;
    ui::TFrmSetting& settings = *windows->settings;
    app.OnShowSettingsDialog = [&app, &main, &settings] {
        return settings.Execute(main.form().GetBounds(), app.Settings().Values());
    };
    return windows;
}

}  // namespace orlo
