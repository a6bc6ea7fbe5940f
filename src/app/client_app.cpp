#include "app/client_app.h"

#include "account/login_switch.h"
#include "app/wiring.h"
#include "catalogue/mod_info.h"
#include "launch/desktop_shortcut.h"
#include "launch/game_start.h"
#include "launch/running_clients.h"
#include "core/profile.h"
#include "core/resolutions.h"
#include "core/trace.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "ui/main_form_status.h"
#include "update/down_manager.h"
#include "update/platform_update_services.h"

namespace orlo {
namespace {

using namespace std::chrono_literals;

// ShellOpen's result is compared with this value to decide on the fallback that opens the URL
// directly.
constexpr int kShellFileNotFound = 2;

// The raw pointer mirrors the shared reference that SetClientApp hands to g_Application, so
// g_ClientApp returns the typed object without a cast.
TuClientApp*& ClientAppSlot() {
    static TuClientApp* app = nullptr;
    return app;
}

// A step the caller already supplied is kept; only empty ones get the launcher's own.
void Default(std::function<void()>& step, std::function<void()> own) {
    if (!step) step = std::move(own);
}

}  // namespace

// Example: for "\"C:\\b.exe\" \"%1\"" the first quote is at 0, the prefix up to it is dropped, and
// the text up to the next quote gives C:\b.exe. With a single quote, find returns npos and the
// rest of the command is returned.
std::string BrowserPathOf(std::string_view command) {
    const size_t open = command.find('"');
    if (open == std::string_view::npos) return {};
    command.remove_prefix(open + 1);
    return std::string(command.substr(0, command.find('"')));
}

// Calls the order-sensitive construction sequence: fill in the own steps, run the four early
// steps, then build the subsystems. Each subsystem reaches back to this object through its
// environment.
TuClientApp::TuClientApp(AExecutableStructure profile,
                         ClientAppSteps steps,
                         platform::EventLoop& loop,
                         std::function<CatalogueEnvironment(TuClientApp&)> catalogue_environment)
    : FProfile(std::move(profile)), steps_(std::move(steps)), FSettings(GetSettingsFileName(FProfile.sTitle)) {
    FAccount.extra_param = AccountServiceAddress(FProfile);
    // Must run before the steps below are called, since any of them may still be empty.
    UseOwnSteps();
    steps_.create_server_connect_list();
    steps_.read_settings();
    steps_.load_server_list_cache();
    steps_.load_exe_info();
    // The server id just read is not trusted until the catalogue arrives and restores it.
    FSettings.Values().nServerID = 0;
    FAtCheckVer = true;
    // The 10 ms timer is armed by Open, not here; StartupCheck disables it on its first tick.
    FTimer = std::make_unique<TTimer>(
        10ms, [this] { StartupCheck(); }, loop);
    FLoginFlows = std::make_unique<TLoginFlows>(FAccount, LoginEnvironmentFor(*this), loop);
    FServerInfo = std::make_unique<TServerInfo>();
    // TCatalogue is built on a reference to FServerInfo, so FServerInfo has to exist first.
    FCatalogue = std::make_unique<TCatalogue>(
        *FServerInfo, catalogue_environment ? catalogue_environment(*this) : CatalogueEnvironmentFor(*this));
    FReachability = std::make_unique<TReachability>(ReachabilityEnvironmentFor(*this, loop));
    FMonitor = std::make_unique<TDMKernelMonitor>([this](const std::string& report) { Print(mtError, report); });
    steps_.compute_device_identity();
}

void TuClientApp::UseOwnSteps() {
    ClientAppSteps& s = steps_;
    const auto nothing = [] {};
    Default(s.create_server_connect_list, nothing);
    Default(s.read_settings, [this] { FSettings.Read(); });
    Default(s.load_server_list_cache, [this] { LoadServerListCache(ServerListCacheFileName(FProfile.sTitle)); });
    Default(s.load_exe_info, [this] { TraceExeInfo(FProfile); });
    Default(s.compute_device_identity, [this] { FDevice = ReadDeviceValues(); });
    // The lambda dereferences FCatalogue only when it is called, which happens in StartupCheck
    // after construction has built it.
    if (!s.check_server_info) s.check_server_info = [this] { return FCatalogue->CheckServerInfo(); };
    if (!s.settle_game_directory) {
        s.settle_game_directory = [this] {
            return SettleGameDirectory(
                {platform::ExecutablePath(), FLauncherInfo, GameType(), FProfile.sAppName, FProfile.nGMChannel});
        };
    }
    Default(s.load_resolutions, [this] {
        // Without a bound main form there are no resolution controls to fill, so the step does
        // nothing.
        if (FControls.MainForm) LoadResolutions(*FControls.MainForm, FSettings.Values());
    });
    if (!s.open_down) {
        s.open_down = [this](bool bo360) {
            TDownManager::Instance().OpenDown(bo360, UpdateContextFor(*this), PlatformUpdateServices(FProfile.sAppName),
                                              UpdateControlsFor(*this));
        };
    }
    Default(s.do_http, [this] { DoHttp(); });
    Default(s.create_desktop_shortcut, [this] {
        const std::filesystem::path target =
            ShortcutTarget(FGameDirectory, platform::ExecutablePath(), FProfile.sAppName);
        TraceF("uHomePath (%s)", FLauncherInfo.FilePath.c_str());
        TraceF("创建快捷方式  ExeName(%s) Title(%s)", platform::PathToUtf8(target).c_str(), FProfile.sAppName.c_str());
        // Every server list asks for it today; one that says no gets none.
        if (FCreateShortCut) CreateDesktopShortcut(target, FProfile.sAppName);
    });
    Default(s.save_settings, [this] { FSettings.Save(); });
    Default(s.end_application, [] { platform::MainLoop().Quit(); });
}

// Settings are saved first, while every member is still alive. FCatalogue is reset before
// FServerInfo because it holds a reference to it.
TuClientApp::~TuClientApp() {
    steps_.save_settings();
    FReachability.reset();
    FTimer.reset();
    FLoginFlows.reset();
    FCatalogue.reset();
    FServerInfo.reset();
}

void TuClientApp::AttachControls(const ui::TBoundControls& controls) {
    FControls = controls;
    FCatalogue->BindTree(FControls.TreeView, FControls.ServerCombobox);
}

void TuClientApp::Open() {
    FTimer->SetEnabled(true);
    const std::string& account = FSettings.Values().sAccount;
    // Prefills the account edit only when an account was remembered; the hint is cleared so it
    // does not show over the text.
    if (FControls.EditID && !account.empty()) {
        FControls.EditID->SetHint(std::string());
        FControls.EditID->SetText(account);
        // Nothing has been typed in this run yet when the window opens.
        if (FControls.EditPW) FControls.EditPW->SetText(std::string());
    }
}

// Runs once: the timer is disabled right after the launcher file is read, so later ticks never
// repeat the sequence.
void TuClientApp::StartupCheck() {
    FLauncherInfo = ReadLauncherFileInfo(platform::ExecutablePath());
    FTimer->SetEnabled(false);
    const bool catalogue = steps_.check_server_info();
    FGameDirectory = steps_.settle_game_directory();
    // The settings are read a second time here, after the catalogue check and the directory step
    // have run.
    steps_.read_settings();
    steps_.load_resolutions();
    // Without a catalogue the HTTP run, shortcut, countdown and speed check are skipped, but
    // FAtCheckVer is still cleared.
    if (!catalogue) {
        FAtCheckVer = false;
        return;
    }
    steps_.do_http();
    FCreateShortCut = FServerInfo->FCreateShortCut;
    steps_.create_desktop_shortcut();
    // The phone countdown runs only when the server info enables it.
    FLoginFlows->Timers().PhoneCountdown().SetEnabled(FServerInfo->FEnabledMini);
    FMonitor->SetSpeedCheck(true);
    FAtCheckVer = false;
}

void TuClientApp::Print(TMessageType kind, const std::string& message) {
    TraceF("Print %s", message.c_str());
    if (FControls.MainForm) ui::ShowStatus(*FControls.MainForm, kind, message);
}

void TuClientApp::PrintEx(const void* /*update_item*/, const std::string& message) { Print(mtNormal, message); }

void TuClientApp::SetButtonsEnabled(bool enabled) {
    if (!FControls.MainForm) return;
    // The poll is stopped only when disabling and when SetLoginButtonsEnabled reports that the
    // buttons were changed.
    if (ui::SetLoginButtonsEnabled(*FControls.MainForm, enabled) && !enabled) FLoginFlows->Timers().StopQueryPoll();
}

void TuClientApp::ConnectServer(int node) {
    if (FControls.TreeView) FReachability->ConnectServer(*FControls.TreeView, node);
}

void TuClientApp::TreeMouseDown(int x, int y) {
    // NodeAt may give -1 for no node; ConnectServer then does nothing.
    if (FControls.TreeView) ConnectServer(FControls.TreeView->NodeAt(x, y));
}

void TuClientApp::ServerComboboxChange() {
    if (FControls.ServerCombobox) FReachability->ServerComboboxChange(*FControls.ServerCombobox);
}

void TuClientApp::ConnectWhenTreeReady() {
    // A disabled tree belongs to an update run; the connection waits for it.
    if (!FControls.TreeView || !FControls.TreeView->Enabled()) return;
    // Connects only when TakeServerTreeReady returns true for this call.
    if (FCatalogue->TakeServerTreeReady()) ConnectServer(FControls.TreeView->Selected());
}

void TuClientApp::StartGame() {
    // With no user id the login flow runs instead of the game, using the edits' text and the
    // remembered account.
    if (FAccount.user_id.empty()) {
        const std::string account = FControls.EditID ? FControls.EditID->Text() : std::string();
        const std::string password = FControls.EditPW ? FControls.EditPW->Text() : std::string();
        FLoginFlows->StartWhileSignedOut(account, password, FSettings.Values().sAccount);
        return;
    }
    const GameStartValues values{
        FProfile, FSettings.Values(), *FServerInfo, Current(), GameType(), FGameDirectory.path, RunningClients().size(),
        FHandOff};
    // The hand-off values are gathered at call time, so the current server and running-client
    // count are used.
    StartGameClient(values, FAccount, GameStartEnvironmentFor(*this));
}

void TuClientApp::UseChosenGameDirectory(const std::filesystem::path& dir) {
    FGameDirectory = RecordGameDirectory(FProfile.nGMChannel, dir);
}

void TuClientApp::PhoneLbMouseDown() {
    FLoginFlows->PhoneLbMouseDown(FControls.EditID ? FControls.EditID->Text() : std::string());
}
void TuClientApp::CloseApplication() {
    // The reachability check is closed before the end step asks the loop to quit.
    FReachability->Close();
    steps_.end_application();
}
void TuClientApp::ShowRegisterDialog() {}
void TuClientApp::ShowChangePasswordDialog() {}
void TuClientApp::ShowGetBackPasswordDialog() {}

void TuClientApp::OpenURL(const std::string& url) {
    TraceF("OpenURL %s", url.c_str());
    const std::string browser = BrowserPathOf(platform::DefaultBrowserCommand());
    // Falls back to opening the URL by itself when no browser path is found or the browser file is
    // missing.
    if (browser.empty() || platform::ShellOpen(browser, url, true) == kShellFileNotFound)
        platform::ShellOpen(url, std::string(), false);
}

void TuClientApp::ShowSettingsDialog() {
    // Settings are saved only when the dialog exists and returns true.
    if (OnShowSettingsDialog && OnShowSettingsDialog()) steps_.save_settings();
}

void TuClientApp::Repair() { steps_.open_down(false); }

void TuClientApp::ToggleResolutionList() {
    // Flips the drop-down state; nothing happens without a bound resolution list.
    if (IListControl* list = FControls.ResolutionCombobox) list->SetDroppedDown(!list->DroppedDown());
}

void TuClientApp::ShowPhoneRegisterDialog() {}

void TuClientApp::SetLoginPasswd() {
    if (FControls.LoginExchange) orlo::SetLoginPasswd(FAccount, *FControls.LoginExchange, FControls.PhoneBtn);
}
void TuClientApp::LoginQueryQQandWXUrl(int /*kind*/) {}
void TuClientApp::Start360() { steps_.open_down(true); }

TuClientApp* g_ClientApp() { return ClientAppSlot(); }

void SetClientApp(std::shared_ptr<TuClientApp> app) {
    // The raw slot is set before the shared pointer is moved away, while app still holds the
    // object.
    ClientAppSlot() = app.get();
    g_Application() = std::move(app);
}

void ReleaseClientApp() {
    // The slot is cleared before the reset destroys the object, so g_ClientApp never returns a
    // destroyed controller.
    ClientAppSlot() = nullptr;
    g_Application().reset();
}

}  // namespace orlo
