// TuClientApp: the launcher's controller. One per process, made at start-up and destroyed at
// the end (which saves the settings). It holds the profile start-up read, the settings, the
// catalogue, the reachability check, the account flows' timers and the controls the skin bound,
// and forwards each behaviour to the subsystem that owns it. Print, the channel every subsystem
// uses to tell the player something, ends here.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "account/account_state.h"
#include "account/login_flows.h"
#include "app/kernel_monitor.h"
#include "catalogue/retrieval.h"
#include "catalogue/server_info.h"
#include "core/message_type.h"
#include "core/profile_record.h"
#include "core/settings.h"
#include "core/timer.h"
#include "launch/game_directory.h"
#include "launch/game_env.h"
#include "launch/reachability.h"
#include "ui/application.h"
#include "ui/bound_controls.h"

namespace orlo {

// The steps construction, StartupCheck and destruction run, in their order. An empty step runs
// the launcher's own; tests put recorders in their place.
struct ClientAppSteps {
    std::function<void()> create_server_connect_list;
    std::function<void()> read_settings;
    std::function<void()> load_server_list_cache;
    std::function<void()> load_exe_info;
    std::function<void()> compute_device_identity;
    std::function<bool()> check_server_info;
    std::function<GameDirectory()> settle_game_directory;
    std::function<void()> load_resolutions;
    std::function<void()> do_http;
    // Starts a run of the download manager (the first-aid kit's when true).
    std::function<void(bool bo360)> open_down;
    std::function<void()> create_desktop_shortcut;
    std::function<void()> save_settings;
    std::function<void()> end_application;
};

class TuClientApp : public IuApplication {
  public:
    // `catalogue_environment` replaces the launcher's own wiring of the catalogue (tests).
    explicit TuClientApp(AExecutableStructure profile,
                         ClientAppSteps steps = {},
                         platform::EventLoop& loop = platform::MainLoop(),
                         std::function<CatalogueEnvironment(TuClientApp&)> catalogue_environment = nullptr);
    ~TuClientApp() override;
    TuClientApp(const TuClientApp&) = delete;
    TuClientApp& operator=(const TuClientApp&) = delete;

    // The skin's controls, handed over once the main window has read and bound them; an empty
    // record when the windows go.
    void AttachControls(const ui::TBoundControls& controls);
    const ui::TBoundControls& Controls() const { return FControls; }
    // Called by the main window once its skin is loaded: arms the one-shot start-up timer and
    // puts the remembered account into the account edit.
    void Open();
    // The one-shot start-up sequence (handler of FTimer).
    void StartupCheck();

    const std::string& GetTitle() const { return FProfile.sTitle; }
    const AExecutableStructure& Profile() const { return FProfile; }
    SettingsStore& Settings() { return FSettings; }
    AccountState& Account() { return FAccount; }
    // os and device id, read once at construction; width and height follow the settings.
    const DeviceValues& Device() const { return FDevice; }

    void Print(TMessageType kind, const std::string& message);
    void PrintEx(const void* update_item, const std::string& message);
    void SetButtonsEnabled(bool enabled);
    // Starts the reachability check of the server of that tree node (-1: none, nothing happens).
    void ConnectServer(int node);
    // The server tree's mouse-down: the node under the point, if any, is connected.
    void TreeMouseDown(int x, int y);
    // The server tree's change handler: the mouse-down does the work.
    void TreeChangeNode() {}
    void ServerComboboxChange();
    // The phone-code button's mouse-down: a login code for the number in the account edit.
    void PhoneLbMouseDown();
    TLoginFlows& LoginFlows() { return *FLoginFlows; }
    // The server chosen last, for the hand-off to the game.
    const CurrentServer& Current() const { return FReachability->Current(); }
    TReachability& Reachability() { return *FReachability; }
    // The backdrop's watch: once the tree is filled and enabled, connect to its selected server.
    void ConnectWhenTreeReady();

    bool CheckVer() const { return FAtCheckVer; }
    TServerInfo& ServerInfo() { return *FServerInfo; }
    TCatalogue& Catalogue() { return *FCatalogue; }
    int MaxClient() const { return FServerInfo->FMaxClient; }
    TTimer& StartupTimer() { return *FTimer; }
    // The game directory StartupCheck settled; empty before.
    const GameDirectory& GameDir() const { return FGameDirectory; }
    void DoHttp() { steps_.open_down(false); }
    // The player chose another game directory: it serves this run and is recorded for the next.
    void UseChosenGameDirectory(const std::filesystem::path& dir);

    // The settings dialog belongs to the windows; they set this when they exist. True on OK.
    std::function<bool()> OnShowSettingsDialog;
    // So does the sub-account chooser.
    SubAccountChooser OnChooseSubAccount;

    // IuApplication
    void StartGame() override;
    void CloseApplication() override;
    void ShowRegisterDialog() override;
    void ShowChangePasswordDialog() override;
    void ShowGetBackPasswordDialog() override;
    void OpenURL(const std::string& url) override;
    void ShowSettingsDialog() override;
    void Repair() override;
    void ToggleResolutionList() override;
    void ShowPhoneRegisterDialog() override;
    void SetLoginPasswd() override;
    void LoginQueryQQandWXUrl(int kind) override;
    void Start360() override;

  private:
    void UseOwnSteps();

    AExecutableStructure FProfile;
    ClientAppSteps steps_;
    SettingsStore FSettings;
    AccountState FAccount;
    DeviceValues FDevice;
    ui::TBoundControls FControls;
    TGamteFileInfo FLauncherInfo;
    GameDirectory FGameDirectory;  // g_sVovPath, settled by StartupCheck
    bool FCreateShortCut = true;
    HandOffValues FHandOff;
    bool FAtCheckVer = false;
    std::unique_ptr<TTimer> FTimer;
    std::unique_ptr<TLoginFlows> FLoginFlows;
    std::unique_ptr<TServerInfo> FServerInfo;
    std::unique_ptr<TCatalogue> FCatalogue;
    std::unique_ptr<TReachability> FReachability;
    std::unique_ptr<TDMKernelMonitor> FMonitor;
};

// The process's controller. The shared reference is the one the skin controls hold; releasing
// it at the end of the process destroys the object.
TuClientApp* g_ClientApp();
void SetClientApp(std::shared_ptr<TuClientApp> app);
// Drops the process's reference; the object is destroyed (and saves the settings) here.
void ReleaseClientApp();

// The default browser's executable in a shell command line: the text between the first two
// double quotes; empty when the command has no quotes.
std::string BrowserPathOf(std::string_view command);

}  // namespace orlo
