/*
 * Tests TuClientApp with fake form controls and a StepLog whose ClientAppSteps callbacks record
 * their names in order. It checks the steps run by construction and destruction, the server id
 * deferred until a server list arrives, and the one-shot startup check driven by Open. It also
 * covers Print's colouring of information labels, Open's filling of the account edit, and the
 * shared-pointer release that saves settings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/client_app.h"
#include "platform/event_loop.h"
#include "platform/files.h"

namespace orlo {
namespace {

// The default class name TuInfLable is the kind Print writes to. The starting colour {1, 2, 3}
// matches no Print colour, so any write is visible.
class FakeLabel : public ILabelControl {
  public:
    explicit FakeLabel(std::string kind = "TuInfLable") : kind_(std::move(kind)) {}
    std::string ClassName() const override { return kind_; }
    void SetCaption(const std::string& caption) override { caption_ = caption; }
    std::string Caption() const override { return caption_; }
    void SetFontColor(TColor color) override { color_ = color; }
    TColor FontColor() const override { return color_; }

  private:
    std::string kind_;
    std::string caption_;
    TColor color_{1, 2, 3};
};

// The hint starts non-empty so that Open clearing it can be seen.
class FakeEdit : public IEditControl {
  public:
    std::string ClassName() const override { return "TuIDEdit"; }
    void SetText(const std::string& text) override { text_ = text; }
    std::string Text() const override { return text_; }
    void SetHint(const std::string& hint) override { hint_ = hint; }
    std::string Hint() const override { return hint_; }

  private:
    std::string text_;
    std::string hint_ = "请输入账号";
};

// Hands out its controls by index, in the order they were pushed.
class FakeForm : public IComponentContainer {
  public:
    int ComponentCount() const override { return static_cast<int>(controls.size()); }
    IControl* Component(int index) const override { return controls[static_cast<size_t>(index)].get(); }
    std::vector<std::unique_ptr<IControl>> controls;
};

// Records the steps the object runs, in order.
struct StepLog {
    std::vector<std::string> steps;
    bool catalogue = true;

    // note turns a name into a callback that records it. check_server_info returns the catalogue
    // flag, and settle_game_directory returns a default GameDirectory.
    ClientAppSteps Steps() {
        ClientAppSteps s;
        auto note = [this](const char* name) { return [this, name] { steps.push_back(name); }; };
        s.create_server_connect_list = note("server connect list");
        s.read_settings = note("read settings");
        s.load_server_list_cache = note("server list cache");
        s.load_exe_info = note("profile");
        s.compute_device_identity = note("device identity");
        s.check_server_info = [this] {
            steps.push_back("catalogue");
            return catalogue;
        };
        s.settle_game_directory = [this] {
            steps.push_back("game directory");
            return GameDirectory{};
        };
        s.load_resolutions = note("resolutions");
        s.do_http = note("update run");
        s.create_desktop_shortcut = note("shortcut");
        s.save_settings = note("save settings");
        s.end_application = note("end");
        return s;
    }
};

class ClientApp : public ::testing::Test {
  protected:
    std::unique_ptr<platform::EventLoop> loop = platform::CreateEventLoop();
    StepLog log;
};

// Construction runs five steps; the log is cleared inside the scope, so leaving it records only
// the save. CheckVer is true and the startup timer is off until Open.
TEST_F(ClientApp, ConstructionAndDestructionRunTheirStepsInOrder) {
    {
        TuClientApp app(AExecutableStructure{}, log.Steps(), *loop);
        EXPECT_EQ(log.steps, (std::vector<std::string>{"server connect list", "read settings", "server list cache",
                                                       "profile", "device identity"}));
        EXPECT_TRUE(app.CheckVer());
        EXPECT_FALSE(app.StartupTimer().Enabled());
        log.steps.clear();
    }
    EXPECT_EQ(log.steps, std::vector<std::string>{"save settings"});
}

TEST_F(ClientApp, TheStoredServerIdWaitsForTheCatalogue) {
    AExecutableStructure profile;
    // A random title gives each run its own settings file.
    profile.sTitle = "orlo-client-app-" + std::to_string(std::random_device{}());
    const std::filesystem::path file = GetSettingsFileName(profile.sTitle);
    ASSERT_TRUE(platform::ReplaceFileContents(file, "[Client]\r\nAccount=amy\r\nSID=77\r\nResolution=3\r\n"));
    ClientAppSteps steps = log.Steps();
    // With read_settings left null, the settings come from the file written above.
    steps.read_settings = nullptr;  // the launcher's own: the file above
    {
        TuClientApp app(profile, steps, *loop);
        EXPECT_EQ(app.Settings().Values().sAccount, "amy");
        EXPECT_EQ(app.Settings().Values().nServerID, 0) << "the server id read at construction waits for the catalogue";
        // A server list arrives: its display values go in, the stored choices over them.
        ServerListDisplay display;
        display.full_screen = false;
        display.do_3d = false;
        display.classic_size = std::pair(800, 600);
        app.Settings().ApplyServerListDisplay(display);
        EXPECT_EQ(app.Settings().Values().nServerID, 77);
        EXPECT_TRUE(app.Settings().Values().bFullScreen) << "the file's (default) choice wins";
        EXPECT_FALSE(app.Settings().Values().b3D) << "the file keeps no 3D choice";
        EXPECT_EQ(app.Settings().Values().nClassicWidth, 800);
    }
    std::error_code ec;
    // Removal uses an error_code, so a missing file does not throw.
    std::filesystem::remove(file, ec);
}

TEST_F(ClientApp, StartupCheckRunsOnceFromTheOpenTimer) {
    struct Case {
        bool catalogue;
        bool mini;  // the server information's mini-client flag
        std::vector<std::string> steps;
        bool countdown;  // the one-second timer runs afterwards
    };
    // "read settings" runs again during the startup check. Without the catalogue, the update run
    // and shortcut steps are skipped.
    const std::vector<std::string> all = {"catalogue",   "game directory", "read settings",
                                          "resolutions", "update run",     "shortcut"};
    const std::vector<std::string> without_catalogue = {"catalogue", "game directory", "read settings", "resolutions"};
    const Case cases[] = {
        {true, false, all, false},
        {true, true, all, true},
        {false, true, without_catalogue, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.catalogue) + " " + std::to_string(c.mini));
        log.catalogue = c.catalogue;
        // Each case on a loop of its own, which outlives the object's timers.
        auto case_loop = platform::CreateEventLoop();
        TuClientApp app(AExecutableStructure{}, log.Steps(), *case_loop);
        // The mini flag only decides whether the phone countdown runs after the check.
        app.ServerInfo().FEnabledMini = c.mini;
        log.steps.clear();
        app.Open();
        EXPECT_TRUE(app.StartupTimer().Enabled());
        // Let the 10 ms timer fire, and give it time to fire again if it were not one-shot.
        case_loop->SetTimer(std::chrono::milliseconds(200), [&] { case_loop->Quit(); });
        case_loop->Run();
        EXPECT_EQ(log.steps, c.steps);
        // After the check has run, CheckVer is false and the timer is off again.
        EXPECT_FALSE(app.CheckVer());
        EXPECT_FALSE(app.StartupTimer().Enabled());
        EXPECT_EQ(app.LoginFlows().Timers().PhoneCountdown().Enabled(), c.countdown);
        log.steps.clear();
    }
}

// For 0, 1 and 2 TuInfLable labels and each message type, Print writes the caption and the type's
// colour to every such label. The leading TuLable stays blank.
TEST_F(ClientApp, PrintColoursAndCaptionsEveryInformationLabel) {
    struct Case {
        TMessageType kind;
        TColor color;
    };
    const Case cases[] = {{mtNormal, {0, 255, 0}}, {mtError, {255, 0, 0}}, {mtWaringin, {255, 255, 0}}};
    for (int labels = 0; labels <= 2; ++labels) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(labels) + " labels, kind " + std::to_string(c.kind));
            TuClientApp app(AExecutableStructure{}, log.Steps(), *loop);
            FakeForm form;
            form.controls.push_back(std::make_unique<FakeLabel>("TuLable"));  // an ordinary label stays as it is
            for (int i = 0; i < labels; ++i) form.controls.push_back(std::make_unique<FakeLabel>());
            ui::TBoundControls controls;
            controls.MainForm = &form;
            app.AttachControls(controls);
            app.Print(c.kind, "更新登陆器列表完成...");
            auto* plain = static_cast<FakeLabel*>(form.controls[0].get());
            EXPECT_EQ(plain->Caption(), "");
            for (int i = 1; i <= labels; ++i) {
                auto* label = static_cast<FakeLabel*>(form.controls[static_cast<size_t>(i)].get());
                EXPECT_EQ(label->Caption(), "更新登陆器列表完成...");
                EXPECT_EQ(label->FontColor(), c.color);
            }
        }
    }
}

TEST_F(ClientApp, PrintWithoutMainWindowOnlyTraces) {
    TuClientApp app(AExecutableStructure{}, log.Steps(), *loop);
    app.Print(mtError, "nothing to show it in");  // must not fail
    SUCCEED();
}

// Open writes the remembered account into the account edit, clears that edit's hint and empties
// the password edit.
TEST_F(ClientApp, OpenPutsTheRememberedAccountIntoTheAccountEdit) {
    TuClientApp app(AExecutableStructure{}, log.Steps(), *loop);
    FakeEdit account, password;
    password.SetText("stale");
    ui::TBoundControls controls;
    controls.EditID = &account;
    controls.EditPW = &password;
    app.AttachControls(controls);
    app.Settings().Values().sAccount = "张三";
    app.Open();
    EXPECT_EQ(account.Text(), "张三");
    EXPECT_EQ(account.Hint(), "");
    EXPECT_EQ(password.Text(), "");
}

// SetClientApp holds the only reference, so ReleaseClientApp destroys the app, which runs its save
// step.
TEST_F(ClientApp, ReleasingTheLastReferenceDestroysAndSaves) {
    SetClientApp(std::make_shared<TuClientApp>(AExecutableStructure{}, log.Steps(), *loop));
    ASSERT_NE(g_ClientApp(), nullptr);
    log.steps.clear();
    ReleaseClientApp();
    EXPECT_EQ(g_ClientApp(), nullptr);
    EXPECT_EQ(log.steps, std::vector<std::string>{"save settings"});
}

}  // namespace
}  // namespace orlo
