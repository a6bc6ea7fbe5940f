/*
 * Builds every launcher window in one fixed order and hands them back in a single LauncherWindows.
 * The splash and the main window are made first and linked to each other. The main window then
 * loads its skin and binds its controls, and the hook hears of it. The dialog shells come last,
 * with the settings window made between the change-password shell and the rest.
 */
#include "ui/launcher_windows.h"

#include "platform/files.h"

namespace orlo::ui {
namespace {

struct DialogShell {
    const char* class_name;
    const char* caption;
    int width, height;
};

// The account dialogs come with the account work; their windows exist from start-up on.
constexpr DialogShell kChangePassword = {"TFRMChangePWD", "修改密码", 400, 300};
constexpr DialogShell kDialogsAfterSettings[] = {
    {"TfrmGetBackPwd", "找回密码", 400, 300},
    {"TFrmSelPath", "游戏目录选择", 400, 200},
    {"TFrmNewAccount", "注册新帐号", 400, 360},
    {"TFrmPhoneRegAccount", "手机注册", 400, 360},
};

std::unique_ptr<platform::Form> MakeShell(const DialogShell& d) {
    platform::FormSpec spec;
    spec.class_name = d.class_name;
    spec.caption = d.caption;
    spec.client_width = d.width;
    spec.client_height = d.height;
    spec.border = platform::FormBorder::Dialog;
    spec.minimize_box = false;
    return platform::CreateForm(spec, {});
}

}  // namespace

// A function-local static, so the path exists from the first call; it stays empty until
// CreateLauncherWindows records the executable's folder.
std::filesystem::path& uHomePath() {
    static std::filesystem::path path;
    return path;
}

LauncherWindows::~LauncherWindows() {
    // The hook runs in the destructor body, before any member window is destroyed.
    if (closing) closing();
}

std::unique_ptr<LauncherWindows> CreateLauncherWindows(const std::string& title,
                                                       const Bytes& skin_block,
                                                       const WindowHooks& hooks) {
    auto w = std::make_unique<LauncherWindows>();
    w->closing = hooks.windows_closing;
    w->splash = std::make_unique<TSplashForm>(title, hooks);

    w->main = std::make_unique<TMainForm>(title);
    // Both links are set before the skin is loaded: LoadFromSkinData reaches the backdrop through
    // form.Splash to give it the main window's bounds.
    w->main->Splash = w->splash.get();
    w->splash->MainForm = w->main.get();
    // FormCreate of the main window.
    uHomePath() = platform::ExecutablePath().parent_path();
    w->controls = LoadFromSkinData(*w->main, skin_block, hooks);
    if (hooks.main_form_created) hooks.main_form_created(w->controls);

    w->dialogs.push_back(MakeShell(kChangePassword));
    w->settings = std::make_unique<TFrmSetting>();
    // After this loop `dialogs` holds change-password at 0, then get-back-password 1, path choice
    // 2, new account 3, phone registration 4; the splash's list below picks 0 and 3 by position,
    // so reordering the table shifts them.
    for (const DialogShell& d : kDialogsAfterSettings) w->dialogs.push_back(MakeShell(d));
    // Raised on activation in this order: change-password, new-account, settings.
    w->splash->Dialogs = {w->dialogs[0].get(), w->dialogs[3].get(), &w->settings->form()};
    return w;
}

}  // namespace orlo::ui
