// The skinned main window on the headless backend, wired to the controller as the launcher
// makes it: reading a packed skin, the binding scan, the controls' behaviour and the backdrop,
// driven as a player would.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "app/client_app.h"
#include "codec/blowfish_phrase.h"
#include "launch/env_file.h"
#include "launch/start_record.h"
#include "platform/files.h"
#include "app/wiring.h"
#include "catalogue/server_tree.h"
#include "platform/event_loop.h"
#include "platform/headless_display.h"
#include "platform/headless_widgets.h"
#include "platform/headless_windows.h"
#include "platform/shell.h"
#include "skin/skin_block.h"
#include "skin/skin_stream.h"
#include "ui/launcher_windows.h"

namespace orlo::ui {
namespace {

using skin::SkinObject;
using skin::SkinProperty;
using skin::SkinValue;
using skin::ValueTag;
using skin::WriteComponentStream;

// A 2 x 1 PNG header is all the headless backend reads of a picture.
Bytes TinyPng(std::uint32_t width, std::uint32_t height) {
    // The header bytes stay fixed; the loop below appends the width and then the height, which are
    // the only values the headless backend takes from the picture.
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
    return b;
}

// Shorthands for skin property values: each sets the tag and only the one field that its kind of
// value uses.
SkinValue Int(std::int64_t n) { return {.tag = ValueTag::Int32, .integer = n}; }
SkinValue Str(const std::string& ascii) { return {.tag = ValueTag::String, .text = ascii}; }
SkinValue Utf8(const std::string& text) { return {.tag = ValueTag::Utf8String, .text = text}; }
SkinValue Ident(const std::string& name) { return {.tag = ValueTag::Ident, .text = name}; }
// A boolean carries its value in the tag alone, True or False, with no payload.
SkinValue Bool(bool b) { return {.tag = b ? ValueTag::True : ValueTag::False}; }
SkinValue Binary(Bytes bytes) { return {.tag = ValueTag::Binary, .binary = std::move(bytes)}; }

// Builds picture data in the standard form: one length byte, the picture class name, then the
// image file. For "TPngImage" the first byte is 9.
SkinValue StandardPicture(const std::string& kind, const Bytes& file) {
    Bytes data = {static_cast<std::uint8_t>(kind.size())};
    data.insert(data.end(), kind.begin(), kind.end());
    data.insert(data.end(), file.begin(), file.end());
    return Binary(std::move(data));
}

// Builds a node with no children; callers fill `children` on the returned copy afterwards.
SkinObject Object(const std::string& cls, const std::string& name, std::vector<SkinProperty> props = {}) {
    SkinObject o;
    o.class_name = cls;
    o.name = name;
    o.properties = std::move(props);
    return o;
}

// Puts Left, Top, Width and Height ahead of any existing properties, on a copy taken by value.
SkinObject Bounds(SkinObject o, int left, int top, int width, int height) {
    o.properties.insert(o.properties.begin(),
                        {{"Left", Int(left)}, {"Top", Int(top)}, {"Width", Int(width)}, {"Height", Int(height)}});
    return o;
}

// A skin with one of most kinds; the second information label comes last.
SkinObject DemoSkin() {
    // The form's 867 x 461 client size matches the background picture, so the backdrop test can
    // compare sizes. Font.Height -12 is the font every control is expected to start with.
    SkinObject root = Object("TuForm", "MainForm",
                             {{"Caption", Utf8("奥罗")},
                              {"ClientWidth", Int(867)},
                              {"ClientHeight", Int(461)},
                              {"TransparentColorValue", Ident("clFuchsia")},
                              {"Font.Height", Int(-12)}});
    // The order matters. Info1 comes before Info2, so the binding scan's preference for the later
    // label can be checked. The 21 children are the count that ReadsTheSkinAndBindsTheControls
    // expects from ComponentCount. The start button's picture is a bare file without the
    // class-name prefix that the background carries.
    root.children = {
        Bounds(Object("TuImage", "Background", {{"Picture.Data", StandardPicture("TPngImage", TinyPng(867, 461))}}), 0,
               0, 867, 461),
        Bounds(Object("TuInfLable", "Info1", {{"Caption", Str("x")}}), 10, 440, 300, 16),
        Bounds(Object("TuStartBtton", "StartButton", {{"Picture.Data", Binary(TinyPng(150, 52))}}), 690, 380, 150, 52),
        Object("TuRegisterButton", "RegisterButton"),
        Object("TuQQBtton", "QQButton"),
        Object("TuCloseButton", "CloseButton"),
        Object("TuConfigButton", "ConfigButton"),
        Object("TuURLButton", "HomeButton",
               {{"URL", Str("https://www.example.com/")}, {"URLKind", Ident("ukHomePage")}}),
        Object("TuURLButton", "OtherButton",
               {{"URL", Str("https://other.example.com/")}, {"URLKind", Ident("ukCustom")}}),
        Bounds(Object("TuTreeView", "Servers", {{"Color", Int(0x0022120C)}, {"Font.Color", Ident("clWhite")}}), 20, 60,
               200, 300),
        Object("TuIDEdit", "Account"),
        Object("TuPWEdit", "Password", {{"HelpText", Utf8("请输入密码!")}}),
        Object("TuResolutionCombobox", "Resolutions", {{"Ctl3D", Bool(false)}}),
        Object("TuServerCombobox", "ServerChoice"),
        Object("TuCurProgressBar", "FileProgress", {{"Style", Ident("pbsGreen")}}),
        Object("TuAllProgressBar", "AllProgress"),
        Object("TuWebBrowser", "News", {{"OpenUrl", Str("about:blank")}}),
        Object("TuPhoneBtn", "PhoneCode", {{"Caption", Utf8("获取验证码")}}),
        Object("TLoginExchange", "LoginSwitch", {{"Check", Bool(false)}}),
        Object("TuLable", "Title", {{"Caption", Utf8("服务器列表")}, {"Font.Color", Ident("clYellow")}}),
        Bounds(Object("TuInfLable", "Info2"), 10, 10, 300, 16),
    };
    return root;
}

// The test skin passes through the same two layers the launcher reads: a component stream inside
// an encoded skin block.
Bytes Pack(const SkinObject& root) { return *skin::EncodeSkinBlock(WriteComponentStream(root)); }

// Every start-up step becomes a no-op, so no settings, network, shortcut or exit work runs. The
// server check reports false and the game directory is empty. A save only appends "saved" to
// `saved`, and does nothing when `saved` is null.
ClientAppSteps QuietSteps(std::vector<std::string>* saved) {
    ClientAppSteps s;
    auto nothing = [] {};
    // A chained assignment gives all four std::function members the same empty lambda.
    s.read_settings = s.load_server_list_cache = s.load_exe_info = s.do_http = nothing;
    s.settle_game_directory = [] { return GameDirectory{}; };
    s.create_desktop_shortcut = s.end_application = nothing;
    s.check_server_info = [] { return false; };
    s.load_resolutions = nothing;
    s.save_settings = [saved] {
        if (saved) saved->push_back("saved");
    };
    return s;
}

class MainWindow : public ::testing::Test {
  protected:
    // The headless display is reset first so that display bits, modes and modal handlers set by
    // one test do not carry into the next. SetClientApp then makes the new app the controller that
    // the windows and buttons reach.
    void SetUp() override {
        platform::ResetHeadlessDisplay();
        platform::HeadlessSetModalHandler(nullptr);
        app = std::make_shared<TuClientApp>(AExecutableStructure{}, QuietSteps(&saves), *loop, [](TuClientApp&) {
            CatalogueEnvironment env;
            env.cache_file = "unused";
            return env;
        });
        SetClientApp(app);
    }
    // The windows go first, while the app they were opened against still exists. Only then is the
    // controller released.
    void TearDown() override {
        windows.reset();
        app.reset();
        ReleaseClientApp();
    }
    // The old windows are destroyed before new ones are opened and bound to the same app.
    void Open(const Bytes& block) {
        windows.reset();
        windows = OpenLauncherWindows(*app, block);
    }
    // Gives the controls that the binding scan recorded in the app.
    const TBoundControls& Bound() const { return app->Controls(); }
    template <typename Kind>
    Kind& Find(const std::string& name) {
        SkinControl* c = windows->main->FindControl(name);
        EXPECT_NE(c, nullptr) << name;
        return dynamic_cast<Kind&>(*c);
    }

    // The app holds `*loop`, and members are destroyed in reverse order, so `loop` outlives `app`.
    std::unique_ptr<platform::EventLoop> loop = platform::CreateEventLoop();
    // Collects one "saved" entry per save_settings call made through QuietSteps.
    std::vector<std::string> saves;
    std::shared_ptr<TuClientApp> app;
    std::unique_ptr<LauncherWindows> windows;
};

TEST_F(MainWindow, ReadsTheSkinAndBindsTheControls) {
    Open(Pack(DemoSkin()));
    TMainForm& main = *windows->main;
    EXPECT_TRUE(main.SkinLoaded);
    EXPECT_TRUE(main.form().Visible());
    // One component for each of the 21 children in DemoSkin.
    EXPECT_EQ(main.ComponentCount(), 21);
    EXPECT_EQ(main.form().Caption(), "奥罗");
    // The skin's clFuchsia transparent colour reaches the window as full red and blue with no
    // green.
    EXPECT_EQ(platform::HeadlessTransparentColor(main.form().Handle()), (platform::Rgb{0xFF, 0, 0xFF}));

    // The later of two information labels is the bound one; both are cleared.
    EXPECT_EQ(Bound().FTuInfLable, &Find<TuLable>("Info2"));
    // Info1 arrived with the caption "x" and has been cleared to empty.
    EXPECT_EQ(Find<TuLable>("Info1").Caption(), "");
    EXPECT_EQ(Bound().TreeView, &Find<TuTreeView>("Servers"));
    EXPECT_EQ(Bound().EditID, &Find<TuEdit>("Account"));
    EXPECT_EQ(Bound().EditPW, &Find<TuEdit>("Password"));
    EXPECT_EQ(Bound().ResolutionCombobox, &Find<TuCombobox>("Resolutions"));
    EXPECT_EQ(Bound().ServerCombobox, &Find<TuCombobox>("ServerChoice"));
    EXPECT_EQ(Bound().WebBrowser, &Find<TuWebBrowser>("News"));
    EXPECT_EQ(Bound().FTuCurProgressBar, &Find<TuProgressBar>("FileProgress"));
    // The all-files progress bar starts with a maximum of 0.
    EXPECT_EQ(Bound().FTuAllProgressBar->Maximum(), 0);
    EXPECT_EQ(Bound().sHomePage, "https://www.example.com/");
    // Only a ukHomePage URL button is in the skin, so the pay page stays empty; the ukCustom
    // button sets neither page.
    EXPECT_EQ(Bound().sPayPage, "");

    // The buttons that wait for the game server start disabled; the others do not.
    for (auto name : {"StartButton", "RegisterButton", "QQButton"})
        EXPECT_FALSE(Find<SkinControl>(name).AsControl().Enabled()) << name;
    EXPECT_TRUE(Find<SkinControl>("CloseButton").AsControl().Enabled());

    // The login switch is off: phone-code login, and the phone button shows; its caption is kept.
    EXPECT_EQ(app->Account().login_mode, LoginMode::Phone);
    EXPECT_TRUE(Find<TuPhoneBtn>("PhoneCode").Visible());
    // The phone button keeps the skin's caption in its Hint.
    EXPECT_EQ(Find<TuPhoneBtn>("PhoneCode").Hint, "获取验证码");

    // Skin positions and colours reach the widgets.
    EXPECT_EQ(Find<SkinControl>("StartButton").widget().GetBounds(), (platform::Bounds{690, 380, 150, 52}));
    // The skin's colour integer keeps red in the lowest byte: 0x0022120C becomes red 0x0C, green
    // 0x12, blue 0x22.
    EXPECT_EQ(Find<TuTreeView>("Servers").w().Color(), (platform::Rgb{0x0C, 0x12, 0x22}));
    EXPECT_EQ(Find<TuLable>("Title").FontColor(), (TColor{0xFF, 0xFF, 0}));
    // Info2 has no colour in the skin and ends up black.
    EXPECT_EQ(Find<TuLable>("Info2").w().Color(), (platform::Rgb{0, 0, 0}));
    EXPECT_EQ(Find<TuLable>("Title").w().Font().height, -12) << "controls start with the window's font";

    // Print writes to both information labels, and an error message turns them red.
    app->Print(mtError, "连接失败");
    for (auto name : {"Info1", "Info2"}) {
        EXPECT_EQ(Find<TuLable>(name).Caption(), "连接失败");
        EXPECT_EQ(Find<TuLable>(name).FontColor(), (TColor{0xFF, 0, 0}));
    }
}

// The headless display is not switched to 16 bits here, unlike OnA16BitDisplay below. On this
// display the background image is hidden on the main window, marked with Tag 9999, and drawn as a
// layered image on the splash window instead.
TEST_F(MainWindow, OnA32BitDisplayTheBackdropDrawsTheImages) {
    Open(Pack(DemoSkin()));
    auto& image = Find<TuImage>("Background");
    EXPECT_FALSE(image.Visible());
    EXPECT_EQ(image.Tag, 9999);
    auto layered = platform::HeadlessLayeredImages(windows->splash->form().Handle());
    ASSERT_EQ(layered.size(), 1u);
    // The very picture the control decoded, not a second decoding of its file.
    ASSERT_NE(image.DecodedPicture(), nullptr);
    EXPECT_EQ(layered[0].picture, image.DecodedPicture());
    EXPECT_EQ(layered[0].picture->Width(), 867);
    EXPECT_EQ(layered[0].picture->Height(), 461);
    // The splash backdrop sits exactly under the main window.
    EXPECT_EQ(windows->splash->form().GetBounds(), windows->main->form().GetBounds());
}

// Pictures are decoded on other threads while the windows are made: each image still gets its
// own, in a skin of many, whether a thread or the reader itself decoded it.
TEST(SkinPictures, EachImageGetsItsOwnPicture) {
    // The 60 images have distinct sizes, (i+1) x 2(i+1), so a picture handed to the wrong control
    // would show the wrong width. The last image holds two bytes that are no picture header at
    // all.
    SkinObject root = Object("TuForm", "MainForm");
    const int count = 60;
    for (int i = 0; i < count; ++i) {
        const auto side = static_cast<std::uint32_t>(i + 1);
        root.children.push_back(Object("TuImage", "Image" + std::to_string(i),
                                       {{"Picture.Data", StandardPicture("TPngImage", TinyPng(side, 2 * side))}}));
    }
    root.children.push_back(Object("TuImage", "NoImage", {{"Picture.Data", StandardPicture("TPngImage", {1, 2})}}));
    // The load is repeated five times so that the work can fall differently between the decoding
    // threads and the reader.
    for (int repeat = 0; repeat < 5; ++repeat) {
        TMainForm form("pictures");
        // An empty string means the load succeeded; a cut stream returns error text instead, as
        // the next test shows.
        EXPECT_EQ(LoadSkinComponents(form, WriteComponentStream(root)), "");
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            auto* image = dynamic_cast<TuImage*>(form.FindControl("Image" + std::to_string(i)));
            ASSERT_NE(image, nullptr);
            ASSERT_NE(image->DecodedPicture(), nullptr);
            EXPECT_EQ(image->DecodedPicture()->Width(), i + 1);
            // The widget reports the same size as the control, for example (5, 10) for i = 4.
            EXPECT_EQ(image->w().PictureSize(), std::pair(i + 1, 2 * (i + 1)));
        }
        auto* none = dynamic_cast<TuImage*>(form.FindControl("NoImage"));
        ASSERT_NE(none, nullptr);
        // An image whose data cannot be read as a picture gets no picture rather than a wrong one.
        EXPECT_EQ(none->DecodedPicture(), nullptr);
    }
}

// A skin cut inside its pictures keeps what was read; pictures still being decoded are let go.
TEST(SkinPictures, ACutSkinLeavesNoDecodingBehind) {
    SkinObject root = Object("TuForm", "MainForm");
    for (int i = 0; i < 40; ++i)
        root.children.push_back(Object("TuImage", "Image" + std::to_string(i),
                                       {{"Picture.Data", StandardPicture("TPngImage", TinyPng(5, 5))}}));
    Bytes stream = WriteComponentStream(root);
    // Halving the stream cuts it partway through the 40 pictures.
    stream.resize(stream.size() / 2);
    TMainForm form("pictures");
    EXPECT_NE(LoadSkinComponents(form, stream), "");
    EXPECT_GT(form.ComponentCount(), 0);
    // Some images, but not all 40, survive the cut. The form is destroyed at the end of the scope
    // while decoding may still be running.
    EXPECT_LT(form.ComponentCount(), 40);
}

TEST_F(MainWindow, OnA16BitDisplayTheImagesStayOnTheMainWindow) {
    // The bit depth has to be set before Open, because the windows are laid out as they are
    // created. SetUp's reset returns it to its default for the next test.
    platform::HeadlessDisplayState().bits = 16;
    Open(Pack(DemoSkin()));
    auto& image = Find<TuImage>("Background");
    EXPECT_TRUE(image.Visible());
    EXPECT_EQ(image.Tag, 0);
    EXPECT_TRUE(platform::HeadlessLayeredImages(windows->splash->form().Handle()).empty());
}

TEST_F(MainWindow, ABadSkinLeavesWhatWasReadBefore) {
    struct Case {
        const char* what;
        Bytes block;
        int fewest, most;  // controls kept
    };
    SkinObject unknown = DemoSkin();
    // The unknown class goes in at index 3, after Background, Info1 and StartButton, so exactly
    // those 3 controls are kept.
    unknown.children.insert(unknown.children.begin() + 3, Object("TButton", "Stranger"));
    // This stream is cut in half before it is encoded, so the skin block itself is valid but its
    // content is not.
    Bytes cut = WriteComponentStream(DemoSkin());
    cut.resize(cut.size() / 2);
    const Case cases[] = {
        {"a class outside the registered kinds", Pack(unknown), 3, 3},
        {"garbage", Bytes(4000, 0x5A), 0, 0},
        {"no skin", Bytes(), 0, 0},
        {"a stream cut in half", *skin::EncodeSkinBlock(cut), 1, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.block);
        EXPECT_GE(windows->main->ComponentCount(), c.fewest);
        EXPECT_LE(windows->main->ComponentCount(), c.most);
        // A failed skin still leaves the main window shown.
        EXPECT_TRUE(windows->main->form().Visible());
        // Print still reaches its trace without controls to write into.
        app->Print(mtNormal, "ok");
        // The windows are released inside the loop so that each case opens on a fresh set.
        windows.reset();
    }
}

TEST_F(MainWindow, ButtonsFollowTheGameServer) {
    Open(Pack(DemoSkin()));
    // Enabling follows the game server for Start and Register.
    app->SetButtonsEnabled(true);
    EXPECT_TRUE(Find<SkinControl>("StartButton").AsControl().Enabled());
    EXPECT_TRUE(Find<SkinControl>("RegisterButton").AsControl().Enabled());
    // QQ and WeChat logins are switched off for good.
    EXPECT_FALSE(Find<SkinControl>("QQButton").AsControl().Enabled());
    app->SetButtonsEnabled(false);
    EXPECT_FALSE(Find<SkinControl>("StartButton").AsControl().Enabled());
}

// Records what the skin's buttons call, and whether the calling button was enabled meanwhile.
class RecordingApplication : public IuApplication {
  public:
    std::vector<std::string> calls;
    std::function<void()> during;
    void Note(std::string call) {
        calls.push_back(std::move(call));
        if (during) during();
    }
    void StartGame() override { Note("StartGame"); }
    void CloseApplication() override { Note("CloseApplication"); }
    void ShowRegisterDialog() override { Note("ShowRegisterDialog"); }
    void ShowChangePasswordDialog() override { Note("ShowChangePasswordDialog"); }
    void ShowGetBackPasswordDialog() override { Note("ShowGetBackPasswordDialog"); }
    void OpenURL(const std::string& url) override { Note("OpenURL " + url); }
    void ShowSettingsDialog() override { Note("ShowSettingsDialog"); }
    void Repair() override { Note("Repair"); }
    void ToggleResolutionList() override { Note("ToggleResolutionList"); }
    void ShowPhoneRegisterDialog() override { Note("ShowPhoneRegisterDialog"); }
    void SetLoginPasswd() override { Note("SetLoginPasswd"); }
    void LoginQueryQQandWXUrl(int kind) override { Note("LoginQueryQQandWXUrl " + std::to_string(kind)); }
    void Start360() override { Note("Start360"); }
};

// Clicking Start must disable the button for the length of the call and enable it again
// afterwards.
TEST_F(MainWindow, ButtonsCallTheControllerAndWaitDisabledMeanwhile) {
    Open(Pack(DemoSkin()));
    auto recorder = std::make_shared<RecordingApplication>();
    // The recorder replaces the controller, so clicks land here instead of in the app.
    g_Application() = recorder;
    auto& start = Find<SkinControl>("StartButton");
    start.AsControl().SetEnabled(true);
    bool enabled_during_call = true;
    // Runs inside StartGame, capturing whether Start was enabled while the call was in progress.
    recorder->during = [&] { enabled_during_call = start.AsControl().Enabled(); };
    platform::HeadlessClick(start.widget());
    EXPECT_FALSE(enabled_during_call);
    EXPECT_TRUE(start.AsControl().Enabled());
    recorder->during = nullptr;

    platform::HeadlessClick(Find<SkinControl>("OtherButton").widget());
    platform::HeadlessClick(Find<SkinControl>("ConfigButton").widget());
    // The switch toggles its check and calls SetLoginPasswd. HomeButton is never clicked, so only
    // four calls are expected.
    platform::HeadlessClick(Find<SkinControl>("LoginSwitch").widget());
    EXPECT_TRUE(Find<TLoginExchange>("LoginSwitch").Checked());
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"StartGame", "OpenURL https://other.example.com/",
                                                         "ShowSettingsDialog", "SetLoginPasswd"}));

    // Without a controller the close button closes its own window and nothing is called.
    g_Application().reset();
    platform::HeadlessClick(Find<SkinControl>("CloseButton").widget());
    EXPECT_FALSE(windows->main->form().Visible());
    EXPECT_EQ(recorder->calls.size(), 4u);
    // Puts the fixture's app back as the controller before TearDown releases it.
    SetClientApp(app);
}

TEST_F(MainWindow, EditHintsComeBackOnlyWhenTheSkinGaveOne) {
    Open(Pack(DemoSkin()));
    auto& account = Find<TuEdit>("Account");
    auto& password = Find<TuEdit>("Password");
    EXPECT_TRUE(platform::HeadlessHintShown(account.w()));
    // The skin gives the account edit no HelpText, so a preset hint is shown.
    EXPECT_EQ(account.Hint(), "用户名/邮箱/手机号");

    // The preset hint goes on entering and, never assigned, does not come back.
    platform::HeadlessFocus(account.widget());
    EXPECT_EQ(account.Hint(), "");
    platform::HeadlessFocus(password.widget());
    EXPECT_EQ(account.Hint(), "");
    EXPECT_EQ(password.Hint(), "");

    // The skin's hint is restored while the edit stays empty, not once text was typed.
    platform::HeadlessFocus(account.widget());
    EXPECT_EQ(password.Hint(), "请输入密码!");
    platform::HeadlessFocus(password.widget());
    // The typed line ending does not become part of the text.
    platform::HeadlessType(password.widget(), "secret\r\n");
    EXPECT_EQ(password.Text(), "secret");
    platform::HeadlessFocus(account.widget());
    // With text present, the hint is not restored.
    EXPECT_EQ(password.Hint(), "");
}

TEST_F(MainWindow, ServerTreeColoursAndGuardsItsSelection) {
    Open(Pack(DemoSkin()));
    TServerList servers;
    // Three servers in two groups give five nodes: 电信 with its two servers, then 网通 with 二区, which
    // is node 4.
    for (auto [name, group, active] :
         {std::tuple{"一区", "电信", true}, {"二区", "网通", false}, {"三区", "电信", true}}) {
        TServerItem& item = servers.Add();
        item.FDisplayName = name;
        item.FGroupName = group;
        item.FActive = active;
    }
    auto& tree = Find<TuTreeView>("Servers");
    FillServerTree(&tree, servers, 0, nullptr);
    ASSERT_EQ(tree.NodeCount(), 5);
    EXPECT_EQ(tree.NodeText(0), "电信");
    auto style = [&](int node) { return *platform::HeadlessNodeStyle(tree.w(), node); };
    // Group nodes are yellow. The selected server is green and bold, and an inactive server is red
    // and not bold.
    EXPECT_EQ(style(0).color, (platform::Rgb{0xFF, 0xFF, 0}));
    const int first = tree.Selected();
    EXPECT_EQ(style(first).color, (platform::Rgb{0, 0xFF, 0}));
    EXPECT_TRUE(style(first).bold);
    const int inactive = 4;
    EXPECT_EQ(style(inactive).color, (platform::Rgb{0xFF, 0, 0}));
    EXPECT_FALSE(style(inactive).bold);

    // While the version check runs the player cannot move the selection.
    ASSERT_TRUE(app->CheckVer());
    EXPECT_FALSE(platform::HeadlessUserSelect(tree.w(), inactive));
    app->StartupCheck();
    EXPECT_TRUE(platform::HeadlessUserSelect(tree.w(), inactive));
}

// Port 1 of the loopback: the attempt is made, its outcome does not matter here.
TEST_F(MainWindow, AClickInTheTreeOrAChoiceInTheComboboxConnectsToThatServer) {
    Open(Pack(DemoSkin()));
    TServerList servers;
    for (auto [name, id] : {std::pair{"青龙", "11"}, {"白虎", "12"}}) {
        TServerItem& item = servers.Add();
        item.FDisplayName = name;
        item.FGroupName = "一区";
        item.FHost = "127.0.0.1";
        item.FPort = 1;
        item.Fsrvid = id;
    }
    auto& tree = Find<TuTreeView>("Servers");
    auto& combo = Find<TuCombobox>("ServerChoice");
    // Both lists are filled with server id 12 as the current one, so the combobox starts at index
    // 1.
    FillServerTree(&tree, servers, 12, nullptr);
    FillServerCombobox(&combo, servers, 12);
    EXPECT_EQ(combo.Items(), (std::vector<std::string>{"青龙", "白虎"}));
    EXPECT_EQ(combo.ItemIndex(), 1);
    EXPECT_EQ(combo.ItemObject(0), servers.GetItem(0));

    // Rows of 16 pixels: the group, then its servers.
    platform::HeadlessMouseDown(tree.w(), 5, 16 + 8);
    EXPECT_EQ(app->Current().display_name, "青龙");
    EXPECT_EQ(app->Settings().Values().nServerID, 11);
    EXPECT_EQ(Find<TuLable>("Info1").Caption(), "正在连接服务器");
    // Below the last row there is no node: nothing happens.
    platform::HeadlessMouseDown(tree.w(), 5, 16 * 10);
    EXPECT_EQ(app->Current().display_name, "青龙");

    // The combobox waits for the start-up check.
    platform::HeadlessUserSelect(combo.w(), 1);
    EXPECT_EQ(app->Current().display_name, "青龙");
    app->StartupCheck();
    platform::HeadlessUserSelect(combo.w(), 1);
    EXPECT_EQ(app->Current().display_name, "白虎");
    EXPECT_EQ(app->Settings().Values().nServerID, 12);
}

// A list that arrives while an update run holds the tree disabled is connected once the run
// gives the tree back.
TEST_F(MainWindow, TheBackdropConnectsTheFilledTreeOnceItIsEnabled) {
    Open(Pack(DemoSkin()));
    TServerItem& item = app->ServerInfo().FServerList.Add();
    item.FDisplayName = "青龙";
    item.FGroupName = "一区";
    item.FHost = "127.0.0.1";
    item.FPort = 1;
    item.Fsrvid = "11";
    auto& tree = Find<TuTreeView>("Servers");
    // A disabled tree stands for one held by an update run, so ConnectWhenTreeReady must not
    // connect yet.
    tree.SetEnabled(false);
    app->Catalogue().FillServerTree();
    app->ConnectWhenTreeReady();
    EXPECT_EQ(app->Current().display_name, "") << "no connection while the tree is held";
    tree.SetEnabled(true);
    app->ConnectWhenTreeReady();
    EXPECT_EQ(app->Current().display_name, "青龙");
    EXPECT_EQ(Find<TuLable>("Info1").Caption(), "正在连接服务器");
}

TEST_F(MainWindow, FillingTheTreeOpensTheSkinsWebPage) {
    Open(Pack(DemoSkin()));
    auto& browser = Find<TuWebBrowser>("News");
    EXPECT_EQ(platform::HeadlessLastNavigation(browser.w()), "");
    TServerList servers;
    // The open_browser hook comes from the app's catalogue environment. Even an empty list makes
    // the browser go to the skin's OpenUrl.
    FillServerTree(Bound().TreeView, servers, 0, nullptr, CatalogueEnvironmentFor(*app).open_browser);
    EXPECT_EQ(platform::HeadlessLastNavigation(browser.w()), "about:blank");
}

TEST_F(MainWindow, DraggingMovesBothWindowsTogether) {
    Open(Pack(DemoSkin()));
    platform::Form& main = windows->main->form();
    platform::Form& splash = windows->splash->form();

    // A label starts the system move of the main window; the backdrop follows when it ends.
    platform::HeadlessMouseDown(Find<TuLable>("Title").widget(), 3, 3);
    EXPECT_EQ(platform::HeadlessDragRequests(main.Handle(), false), 1);
    platform::HeadlessDragBy(main.Handle(), 40, -25);
    EXPECT_EQ(splash.GetBounds(), main.GetBounds());

    // Moving the backdrop moves the main window onto it.
    platform::Bounds b = splash.GetBounds();
    b.left += 100;
    // The move also works the other way: moving the splash carries the main window to the same
    // left and top.
    splash.SetBounds(b);
    EXPECT_EQ(main.GetBounds().left, b.left);
    EXPECT_EQ(main.GetBounds().top, b.top);
}

TEST_F(MainWindow, ActivationRaisesTheMainWindowThenTheVisibleDialogs) {
    Open(Pack(DemoSkin()));
    windows->settings->form().Show();
    // Activating through the splash stacks the main window above it and the visible settings
    // dialog above the main window.
    platform::HeadlessActivateApp(windows->splash->form().Handle());
    const int main_z = platform::HeadlessZOrder(windows->main->form().Handle());
    EXPECT_GT(main_z, platform::HeadlessZOrder(windows->splash->form().Handle()));
    EXPECT_GT(platform::HeadlessZOrder(windows->settings->form().Handle()), main_z);
}

TEST_F(MainWindow, SettingsDialogOkStoresAndSavesCancelChangesNothing) {
    // The 16-bit mode is listed too. Items sort by size, and the dialog opens on 1024x768 at index
    // 1.
    platform::HeadlessDisplayState().modes = {{1024, 768, 32, 60}, {1280, 1024, 32, 60}, {800, 600, 16, 60}};
    Open(Pack(DemoSkin()));
    TFrmSetting& dialog = *windows->settings;
    EXPECT_EQ(dialog.cbbScreenSize->Items(), (std::vector<std::string>{"800x600", "1024x768", "1280x1024"}));
    LauncherSettings& settings = app->Settings().Values();
    // Full screen is set on, so the window check box starts cleared.
    settings.bFullScreen = true;

    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        const LauncherSettings before = settings;
        saves.clear();
        // The handler runs inside ShowSettingsDialog while the dialog is modal. It acts as the
        // player and returns None, so the OK or Cancel button clicked decides the outcome.
        platform::HeadlessSetModalHandler([&](platform::Form& form) {
            // Centred over the main window.
            const platform::Bounds m = windows->main->form().GetBounds();
            // Centred: left = main left + (main width − dialog width) / 2.
            EXPECT_EQ(form.GetBounds().left, m.left + (m.width - form.GetBounds().width) / 2);
            EXPECT_FALSE(dialog.chkWindow->Checked());
            EXPECT_EQ(dialog.cbbScreenSize->ItemIndex(), 1);
            platform::HeadlessClick(*dialog.chkWindow);
            platform::HeadlessClick(*dialog.chkVBlank);
            platform::HeadlessClick(*dialog.chk3D);
            platform::HeadlessUserSelect(*dialog.cbbScreenSize, 2);
            platform::HeadlessClick(ok ? *dialog.BitBtn1 : *dialog.BitBtn2);
            return platform::ModalResult::None;
        });
        app->ShowSettingsDialog();
        // Cancel is checked first and must leave the settings unchanged, with nothing saved.
        if (!ok) {
            EXPECT_EQ(settings.bFullScreen, before.bFullScreen);
            EXPECT_EQ(settings.nClassicWidth, before.nClassicWidth);
            EXPECT_TRUE(saves.empty());
            continue;
        }
        EXPECT_FALSE(settings.bFullScreen);
        EXPECT_FALSE(settings.bWaitVBlank);
        EXPECT_FALSE(settings.b3D);
        // Index 2 of the sorted list is 1280x1024.
        EXPECT_EQ(settings.nClassicWidth, 1280);
        EXPECT_EQ(settings.nClassicHeight, 1024);
        EXPECT_EQ(saves.size(), 1u);
    }
}

TEST_F(MainWindow, TheResetDirectoryLabelOffersTheGameDirectoryChoice) {
    Open(Pack(DemoSkin()));
    TFrmSetting& dialog = *windows->settings;
    std::vector<std::string> shown;
    // The same handler serves both modals. Only the settings form clicks the label, which opens
    // the directory choice; the handler then cancels it.
    platform::HeadlessSetModalHandler([&](platform::Form& form) {
        shown.push_back(form.Caption());
        // The settings dialog's label opens the choice; closing that leaves the directory alone.
        if (&form == &dialog.form()) platform::HeadlessClick(*dialog.LabHomePath);
        return platform::ModalResult::Cancel;
    });
    app->ShowSettingsDialog();
    platform::HeadlessSetModalHandler(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"游戏设置", "游戏目录选择"}));
    // Cancelling the choice leaves the game directory unset.
    EXPECT_TRUE(app->GameDir().path.empty());
}

TEST_F(MainWindow, SettingsLabelHoverTurnsBlue) {
    Open(Pack(DemoSkin()));
    auto& label = *windows->settings->LabHomePath;
    platform::HeadlessMouseEnter(label);
    EXPECT_EQ(label.Font().color, (platform::Rgb{0, 0, 0xFF}));
    platform::HeadlessMouseLeave(label);
    EXPECT_EQ(label.Font().color, (platform::Rgb{0, 0, 0}));
}

// Start pressed with a signed-in account: a script standing in for Game.exe is started in the
// game directory with the record as its one argument, env.json lies beside it, and the
// launcher ends.
TEST_F(MainWindow, StartWithASignedInAccountStartsTheClientAndEndsTheLauncher) {
    const std::filesystem::path game_dir =
        platform::TempDirectory() / ("orlo headless game " + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(game_dir);
    const std::filesystem::path client = game_dir / "Game.exe";
    {
        std::ofstream script(client);
        // The script writes its argument count, its first argument and its working directory to a
        // temporary file, then renames it, so the poll below never reads a half-written file.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" \"$(pwd)\" > received.tmp && mv received.tmp received.txt\n";
    }
    // Makes the script executable for its owner.
    std::filesystem::permissions(client, std::filesystem::perms::owner_all);
    int ended = 0;
    ClientAppSteps steps = QuietSteps(nullptr);
    steps.settle_game_directory = [&] { return GameDirectory{game_dir, true}; };
    steps.end_application = [&] { ++ended; };
    // A fresh app replaces the fixture's so that the game directory and end hook can be set. No
    // windows are open yet at this point.
    app = std::make_shared<TuClientApp>(AExecutableStructure{}, steps, *loop, [](TuClientApp&) {
        CatalogueEnvironment env;
        env.cache_file = "unused";
        return env;
    });
    SetClientApp(app);
    Open(Pack(DemoSkin()));
    // StartupCheck runs before the click.
    app->StartupCheck();
    app->Account().user_id = "u-1";
    app->Account().token = "t-1";
    app->Settings().Values().nServerID = 101;
    auto& start = Find<SkinControl>("StartButton");
    start.AsControl().SetEnabled(true);
    platform::HeadlessClick(start.widget());

    const std::filesystem::path received = game_dir / "received.txt";
    // Polls for up to 500 × 10 ms, that is 5 seconds, for the launched script to finish.
    for (int i = 0; i < 500 && !std::filesystem::exists(received); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(received);
    std::string count, argument, cwd;
    std::getline(in, count);
    std::getline(in, argument);
    std::getline(in, cwd);
    EXPECT_EQ(count, "1");
    auto record = DecryptLaunchRecord(argument);
    ASSERT_TRUE(record) << argument;
    EXPECT_EQ(record.value().size(), kClientStartRecordSize);
    EXPECT_EQ(std::filesystem::path(cwd), game_dir);
    auto env = platform::ReadWholeFile(game_dir / "env.json", 1 << 16);
    ASSERT_TRUE(env);
    EXPECT_NE(DecodeEnvFile(AsBytes(*env)).value().find("\"token\":\"t-1\""), std::string::npos);
    // The launcher ended once, the signed-in user was cleared, and Start is enabled again.
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(app->Account().user_id.empty());
    EXPECT_TRUE(start.AsControl().Enabled());
    std::error_code ignored;
    std::filesystem::remove_all(game_dir, ignored);
}

TEST(OpenUrl, UsesTheRegisteredBrowserAndFallsBackToTheShell) {
    struct Case {
        const char* command;
        int browser_result;
        std::vector<std::string> opened;  // file|parameters|verb
    };
    // The quoted path in the command is opened with the URL as its only parameter, and the rest of
    // the command line is dropped. A result of 2 adds a default shell open, a result of 5 does
    // not, and an unquoted or empty command goes straight to the default open.
    const Case cases[] = {
        {"\"C:\\Browser\\b.exe\" -- \"%1\"", 0, {"C:\\Browser\\b.exe|http://x/|open"}},
        {"\"C:\\Gone\\b.exe\" \"%1\"", 2, {"C:\\Gone\\b.exe|http://x/|open", "http://x/||default"}},
        {"\"C:\\Denied\\b.exe\" \"%1\"", 5, {"C:\\Denied\\b.exe|http://x/|open"}},
        {"C:\\NoQuotes\\b.exe %1", 0, {"http://x/||default"}},
        {"", 0, {"http://x/||default"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        platform::HeadlessBrowserCommand() = c.command;
        platform::HeadlessShellResultForVerbOpen() = c.browser_result;
        platform::HeadlessShellCalls().clear();
        TuClientApp(AExecutableStructure{}, QuietSteps(nullptr)).OpenURL("http://x/");
        std::vector<std::string> opened;
        for (const auto& call : platform::HeadlessShellCalls())
            opened.push_back(call.file + "|" + call.parameters + "|" + (call.verb_open ? "open" : "default"));
        EXPECT_EQ(opened, c.opened);
    }
    // The headless browser settings are global and would otherwise carry into later tests.
    platform::HeadlessBrowserCommand().clear();
    platform::HeadlessShellResultForVerbOpen() = 0;
}

}  // namespace
}  // namespace orlo::ui
#endif  // The Windows build checks the real windows under Wine (tests/e2e).
