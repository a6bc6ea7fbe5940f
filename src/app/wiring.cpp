/*
 * Builds the environments and hooks that connect the subsystems and windows to the controller.
 * Most callbacks capture the controller by reference and read its state when called, not when
 * built, so they see current settings and controls. These callbacks stay valid only while the
 * controller lives. The window hooks attach controls and open the controller, and clear them again
 * when the windows close.
 */
#include "app/wiring.h"

#include "account/login_switch.h"
#include "account/server_answers.h"
#include "app/client_app.h"
#include "core/resolutions.h"
#include "ui/game_dir_form.h"
#include "ui/small_account_form.h"
#include "catalogue/mod_info.h"
#include "platform/files.h"
#include "platform/system.h"

namespace orlo {

CatalogueEnvironment CatalogueEnvironmentFor(TuClientApp& app) {
    CatalogueEnvironment env = PlatformCatalogueEnvironment(app.GetTitle());
    env.profile = app.Profile();
    // Every catalogue message goes through the controller's Print, so it reaches the trace and the
    // status line.
    env.print = [&app](TMessageType kind, const std::string& message) { app.Print(kind, message); };
    env.apply_display = [&app](const ServerListDisplay& display) { app.Settings().ApplyServerListDisplay(display); };
    env.restore_settings = [&app] { app.Settings().RestoreStoredChoices(); };
    // Read at call time, so the catalogue sees the server id the reachability check last stored.
    env.selected_server_id = [&app] { return app.Settings().Values().nServerID; };
    env.set_buttons_enabled = [&app](bool enabled) { app.SetButtonsEnabled(enabled); };
    env.open_browser = [&app] {
        // Navigates only when a browser control is bound, to that control's own OpenUrl.
        if (IBrowserControl* browser = app.Controls().WebBrowser) browser->Navigate(browser->OpenUrl());
    };
    return env;
}

ReachabilityEnvironment ReachabilityEnvironmentFor(TuClientApp& app, platform::EventLoop& loop) {
    ReachabilityEnvironment env = PlatformReachabilityEnvironment(loop);
    env.print = [&app](TMessageType kind, const std::string& message) { app.Print(kind, message); };
    env.set_buttons_enabled = [&app](bool enabled) { app.SetButtonsEnabled(enabled); };
    // The selected server id goes straight into the settings values, which save_settings later
    // writes.
    env.set_selected_server_id = [&app](int id) { app.Settings().Values().nServerID = id; };
    env.checking_version = [&app] { return app.CheckVer(); };
    env.registration_answer = [&app](const TDefaultMessage& msg) {
        // The account name is read when the answer arrives, so it is the last registration
        // attempt's; with no answer nothing is shown.
        if (auto answer = RegistrationAnswer(msg, app.Account().new_account)) ShowServerAnswer(*answer);
    };
    env.password_answer = [](const TDefaultMessage& msg) {
        if (auto answer = PasswordAnswer(msg)) ShowServerAnswer(*answer);
    };
    return env;
}

LoginEnvironment LoginEnvironmentFor(TuClientApp& app) {
    LoginEnvironment env;
    // A fresh context is built for each request. The device's width and height are replaced by the
    // current settings values.
    env.context = [&app] {
        AccountRequestContext context;
        context.profile = app.Profile();
        context.server_id = app.Settings().Values().nServerID;
        context.device = app.Device();
        context.device.width = app.Settings().Values().nWidth;
        context.device.height = app.Settings().Values().nHeight;
        return context;
    };
    env.transport.post = [](const std::string& url, const std::string& body) {
        platform::HttpRequestOptions options;
        // Every account post carries kAccountRequestTimeLimit as its timeout.
        options.timeout = kAccountRequestTimeLimit;
        return platform::HttpPostForm(url, body, options);
    };
    env.transport.show_error = [](const std::string& message) {
        platform::ShowMessageBox(message, "提示", platform::MessageIcon::Error);
    };
    env.service = AccountServiceAddress(app.Profile());
    env.tick_count = [] { return platform::TickCount(); };
    // The phone button and its hint are fetched on each call, so they are null once
    // windows_closing has attached an empty record.
    env.phone_button = [&app] { return app.Controls().PhoneBtn; };
    env.phone_button_hint = [&app] { return app.Controls().PhoneBtnHint; };
    env.start_game = [&app] { app.StartGame(); };
    env.choose_sub_account = [&app](const std::vector<TSmallInfo>& list, const SubAccountChooserHandlers& handlers) {
        // When the windows have set no chooser, the call returns at once and no sub-account is
        // chosen.
        if (app.OnChooseSubAccount) app.OnChooseSubAccount(list, handlers);
    };
    return env;
}

GameStartEnvironment GameStartEnvironmentFor(TuClientApp& app) {
    GameStartEnvironment env;
    env.print = [&app](TMessageType kind, const std::string& message) { app.Print(kind, message); };
    env.show_error = [](const std::string& text) {
        platform::ShowMessageBox(text, "提示", platform::MessageIcon::Error);
    };
    // Processes are started directly by the platform function.
    env.start_process = platform::StartProcess;
    // Ending the launcher after a game start goes through CloseApplication, so the reachability
    // check is closed first.
    env.end_launcher = [&app] { app.CloseApplication(); };
    return env;
}

UpdateContext UpdateContextFor(TuClientApp& app) {
    // A snapshot taken when a download run opens; later changes to the directory or server info do
    // not reach it.
    UpdateContext context;
    context.game_type = GameType();
    context.win_url = app.ServerInfo().FModinfo.GetWinUrl();
    context.res_ver = app.ServerInfo().FModinfo.resVer;
    context.game_dir = app.GameDir().path;
    context.launcher_exe = platform::ExecutablePath();
    context.app_name = app.Profile().sAppName;
    context.gm_num = app.Profile().nGMNum;
    context.gm_channel = app.Profile().nGMChannel;
    return context;
}

std::function<UpdateControls()> UpdateControlsFor(TuClientApp& app) {
    // Returns a function rather than controls, so the download manager reads the bound controls
    // each time it asks.
    return [&app] {
        const ui::TBoundControls& c = app.Controls();
        return UpdateControls{c.FTuInfLable, c.FTuCurProgressBar, c.FTuAllProgressBar, c.TreeView};
    };
}

ui::WindowHooks WindowHooksFor(TuClientApp& app) {
    ui::WindowHooks hooks;
    // AttachControls must precede Open, because Open fills the account edits from the attached
    // record.
    hooks.main_form_created = [&app](const ui::TBoundControls& controls) {
        app.AttachControls(controls);
        app.Open();
    };
    hooks.login_switch_bound = [&app](const ui::TBoundControls& bound) {
        // Runs on the controls just bound, before or without the controller's own record.
        SetLoginPasswd(app.Account(), *bound.LoginExchange, bound.PhoneBtn);
    };
    hooks.checking_version = [&app] { return app.CheckVer(); };
    hooks.resolution_changed = [&app](const IListControl& list) {
        ResolutionComboboxChange(list, app.Settings().Values());
    };
    hooks.tree_mouse_down = [&app](int x, int y) { app.TreeMouseDown(x, y); };
    hooks.server_combobox_change = [&app] { app.ServerComboboxChange(); };
    hooks.phone_button_mouse_down = [&app] { app.PhoneLbMouseDown(); };
    hooks.max_client = [&app] { return app.MaxClient(); };
    hooks.connect_when_tree_ready = [&app] { app.ConnectWhenTreeReady(); };
    // Drops every window callback and attaches an empty record, so the controller keeps no
    // reference to windows being destroyed.
    hooks.windows_closing = [&app] {
        app.OnShowSettingsDialog = nullptr;
        app.OnChooseSubAccount = nullptr;
        app.AttachControls({});
    };
    return hooks;
}

std::unique_ptr<ui::LauncherWindows> OpenLauncherWindows(TuClientApp& app, const Bytes& skin_block) {
    auto windows = ui::CreateLauncherWindows(app.GetTitle(), skin_block, WindowHooksFor(app));
    ui::TMainForm& main = *windows->main;
    ui::TFrmSetting& settings = *windows->settings;
    // Captures the main form and settings dialog by reference; windows_closing clears this before
    // they go.
    app.OnShowSettingsDialog = [&app, &main, &settings] {
        return settings.Execute(main.form().GetBounds(), app.Settings().Values());
    };
    app.OnChooseSubAccount = ui::SubAccountChooserFor(main.form());
    // The settings dialog's reset-directory label offers the game directory choice.
    settings.OnHomePathClick = [&app, &main] {
        // A directory is used only when the player actually chose one.
        if (auto dir = ui::ChooseGameDirectory(main.form().GetBounds(), ui::uHomePath(), app.Profile().nGMChannel))
            app.UseChosenGameDirectory(*dir);
    };
    return windows;
}

}  // namespace orlo
