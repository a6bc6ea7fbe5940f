// The launcher process, from entry to exit.
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/client_app.h"
#include "app/wiring.h"
#include "core/profile.h"
#include "core/relocation.h"
#include "core/single_instance.h"
#include "core/trace.h"
#include "launch/running_clients.h"
#include "launch/system_preparation.h"
#include "platform/event_loop.h"
#include "platform/files.h"
#include "platform/launcher_main.h"
#include "platform/system.h"
#include "ui/launcher_windows.h"
#include "update/down_manager.h"

namespace orlo {
namespace {

// The RAR library travels as a resource and lives in a temporary file while the launcher runs.
class UnrarLibraryFile {
  public:
    bool Write() {
        auto bytes = platform::ExecutableResource("UNRAR");
        if (!bytes) return false;
        auto file = platform::NewTempFile("tmp");
        if (!file) return false;
        path_ = *file;
        return platform::ReplaceFileContents(path_, AsString(*bytes));
    }
    ~UnrarLibraryFile() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove(path_, ec);
    }

  private:
    std::filesystem::path path_;
};

}  // namespace

int RunLauncher() {
    platform::EventLoop& loop = platform::MainLoop();

    TDownManager::Instance();
    UnrarLibraryFile unrar;
    if (!unrar.Write()) {
        platform::ShowMessageBox("启动登陆器失败，登陆器已损坏。Code(RARDLL)", "提示", platform::MessageIcon::Error);
        loop.Quit();
    }

    TraceF("程序启动 %s", platform::LocalDateTimeText().c_str());
    // The one reading of the profile: everything after takes it from here.
    AExecutableStructure profile;
    if (!ReadProfile(profile)) loop.Quit();

    const std::string mutex_name = InstanceMutexName(profile.sTitle);
    if (platform::NamedMutexExists(mutex_name)) {
        ActivateRunningInstance();
        return 0;
    }
    if (RelocateFromSystemDrive()) loop.Quit();

    ForceTrueColor();
    SetClientApp(std::make_shared<TuClientApp>(profile));
    RunningClients().clear();
    platform::CreateNamedMutex(mutex_name);
    UseExecutableDirectory();

    {
        TuClientApp& app = *g_ClientApp();
        auto windows = OpenLauncherWindows(app, ui::ReadSkinBlock(app.Profile()));
        // An end asked for during start-up happens at the first turn, with no window shown.
        if (!loop.QuitRequested()) windows->Show();
        loop.Run();
        // A run still at work ends before the windows and the controller it reports to go.
        TDownManager::Instance().Close();
    }
    ReleaseClientApp();
    RunningClients().clear();
    return 0;
}

}  // namespace orlo
