// The game directory choice: on the headless backend driven as a player would, and on both
// backends through a real modal run.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/event_loop.h"
#include "platform/files.h"
#include "platform/windows_list.h"
#include "ui/game_dir_form.h"
#ifndef _WIN32
#include "platform/headless_widgets.h"
#include "platform/headless_windows.h"
#endif

namespace orlo::ui {
namespace {

using platform::ModalResult;
using namespace std::chrono_literals;
using platform::PathFromUtf8;
using platform::PathToUtf8;

// The default button's choice ends a real modal run (a Win32 window under Wine), in the
// system's own path form.
TEST(GameDirModalRun, TheDefaultChoiceEndsItWithTheDirectory) {
    // The path holds CJK characters and a blank so the directory goes through the system path form
    // intact.
    platform::EventLoop& loop = platform::MainLoop();
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    const std::string home =
        platform::PathToUtf8(std::filesystem::temp_directory_path() / platform::PathFromUtf8("orlo 目录"));
    TFrmGameDir dialog(platform::PathFromUtf8(home), 12);
    bool done = false;
    // The posted task runs inside the modal run that Execute starts, while the dialog is shown,
    // and clicks the default button.
    loop.Post([&] {
        done = true;
        EXPECT_TRUE(dialog.form().Visible());
        dialog.BtnDefaultClick();
    });
    // If the click never ends the run, the deadline cancels it after ten seconds, and the ASSERT
    // below then fails instead of the test hanging.
    const platform::TimerId deadline = loop.SetTimer(10s, [&] {
        done = true;
        dialog.form().EndModal(ModalResult::Cancel);
    });
    const std::optional<std::filesystem::path> chosen = dialog.Execute({0, 0, 800, 600});
    // This waits until one of the two callbacks has set done; the timer is then killed so it
    // cannot fire once the dialog is gone.
    loop.RunUntil([&] { return done; });
    loop.KillTimer(deadline);
    ASSERT_TRUE(chosen);
    // The default joins the home path, "GameClient" and the channel 12, and ends with a separator.
    EXPECT_EQ(platform::PathToUtf8(*chosen), home + sep + "GameClient12" + sep);
    EXPECT_FALSE(dialog.form().Visible());
}

#ifndef _WIN32
const char kBrowserTitle[] = "请选择下载客户端的目录";

// Runs on the headless backend, where a modal run calls a handler set by the test; SetUp and
// TearDown clear the recorded folder answers, browser titles and debug lines.
class GameDirChoice : public ::testing::Test {
  protected:
    void SetUp() override { Forget(); }
    void TearDown() override {
        platform::HeadlessSetModalHandler(nullptr);
        Forget();
    }
    static void Forget() {
        platform::HeadlessFolderAnswers().clear();
        platform::HeadlessFolderBrowserTitles().clear();
        platform::HeadlessDebugLines().clear();
    }
    // Shows the dialog; `act` is the player while it is open, and whatever it leaves open closes
    // as by the close box. The choice, as UTF-8 text.
    static std::optional<std::string> Run(TFrmGameDir& dialog, const std::function<void(TFrmGameDir&)>& act) {
        // The handler returns None, so the dialog ends only through what act does or by being
        // closed.
        platform::HeadlessSetModalHandler([&](platform::Form&) {
            act(dialog);
            return ModalResult::None;
        });
        std::optional<std::filesystem::path> chosen = dialog.Execute({0, 0, 800, 600});
        if (!chosen) return std::nullopt;
        return PathToUtf8(*chosen);
    }
    static void Default(TFrmGameDir& d) { platform::HeadlessClick(*d.BtnDefault); }
    static void Custom(TFrmGameDir& d) { platform::HeadlessClick(*d.BtnCustom); }
};

TEST_F(GameDirChoice, LayoutIsTheDialogsOwn) {
    TFrmGameDir dialog(PathFromUtf8("/orlo/"), 12);
    platform::Form& form = dialog.form();
    EXPECT_EQ(form.Caption(), "游戏目录选择");
    // Exactly one top-level window of this class is open while the dialog object lives.
    EXPECT_EQ(platform::TopLevelWindowsOfClass("TFrmGameDir"), std::vector{form.Handle()});
    EXPECT_EQ(dialog.BtnDefault->Text(), "直接启动游戏");
    EXPECT_EQ(dialog.BtnCustom->Text(), "自定义游戏目录");
    // Both inside the client area, side by side.
    const platform::Bounds area = form.GetBounds();
    const platform::Bounds left = dialog.BtnDefault->GetBounds(), right = dialog.BtnCustom->GetBounds();
    for (const platform::Bounds& b : {left, right}) {
        EXPECT_GE(b.left, 0);
        EXPECT_GE(b.top, 0);
        EXPECT_LE(b.left + b.width, area.width);
        EXPECT_LE(b.top + b.height, area.height);
    }
    // The default button's right edge must not pass the custom button's left edge.
    EXPECT_LE(left.left + left.width, right.left);
}

TEST_F(GameDirChoice, EachButtonSetsItsDirectoryClosesAndTellsTheDebugger) {
    struct Case {
        const char* name;
        const char* default_path;
        int channel;
        std::optional<std::string> folder;  // what the folder browser answers
        void (*act)(TFrmGameDir&);
        const char* directory;
        const char* line;
        int browsers;  // folder browsers opened
    };
    // The default joins the path, adding a separator only when it is missing, and appends
    // "GameClient" and the channel. A custom choice opens one folder browser and adds a trailing
    // separator only if the answer lacks one. Each choice writes one debug line: the button text,
    // a blank, then the directory.
    const Case cases[] = {
        {"default", "/home/orlo/", 12, std::nullopt, Default, "/home/orlo/GameClient12/",
         "直接启动游戏 /home/orlo/GameClient12/", 0},
        {"default, path without a separator", "/home/orlo", 0, std::nullopt, Default, "/home/orlo/GameClient0/",
         "直接启动游戏 /home/orlo/GameClient0/", 0},
        {"default, Chinese path with a blank", "/下载 目录/", 7, std::nullopt, Default, "/下载 目录/GameClient7/",
         "直接启动游戏 /下载 目录/GameClient7/", 0},
        {"custom", "/home/orlo/", 12, "/data/游戏", Custom, "/data/游戏/", "自定义游戏目录 /data/游戏/", 1},
        {"custom, folder ending in a separator", "/home/orlo/", 12, "/data/x/", Custom, "/data/x/",
         "自定义游戏目录 /data/x/", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        if (c.folder) platform::HeadlessFolderAnswers().push_back(PathFromUtf8(*c.folder));
        TFrmGameDir dialog(PathFromUtf8(c.default_path), c.channel);
        EXPECT_EQ(Run(dialog, c.act), c.directory);
        EXPECT_FALSE(dialog.form().Visible());
        EXPECT_EQ(platform::HeadlessDebugLines(), std::vector<std::string>{c.line});
        EXPECT_EQ(platform::HeadlessFolderBrowserTitles(), std::vector<std::string>(c.browsers, kBrowserTitle));
    }
}

TEST_F(GameDirChoice, ACancelledFolderBrowserLeavesTheDialogOpen) {
    // The player acts from the modal run's own loop here: a dialog that ended on the cancel
    // would give its result before the second click.
    platform::EventLoop& loop = platform::MainLoop();
    // The first browser answer is a cancel and the second names a folder.
    platform::HeadlessFolderAnswers() = {std::nullopt, PathFromUtf8("/games/second")};
    TFrmGameDir dialog(PathFromUtf8("/home/orlo/"), 3);
    bool second_click = false;
    // After the first click is cancelled, the second click is posted from within the modal loop,
    // which shows the dialog stayed open.
    loop.Post([&] {
        Custom(dialog);
        EXPECT_TRUE(platform::HeadlessDebugLines().empty());
        loop.Post([&] {
            second_click = true;
            Custom(dialog);
        });
    });
    const platform::TimerId deadline = loop.SetTimer(5s, [&] {
        second_click = true;
        dialog.form().EndModal(ModalResult::Cancel);
    });
    const std::optional<std::filesystem::path> chosen = dialog.Execute({0, 0, 800, 600});
    loop.RunUntil([&] { return second_click; });  // nothing of this test runs after it
    loop.KillTimer(deadline);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(PathToUtf8(*chosen), "/games/second/");
    EXPECT_EQ(platform::HeadlessFolderBrowserTitles(), (std::vector<std::string>{kBrowserTitle, kBrowserTitle}));
    EXPECT_EQ(platform::HeadlessDebugLines(), std::vector<std::string>{"自定义游戏目录 /games/second/"});

    // Cancelled, then the default after all.
    Forget();
    // The same dialog is run again after Forget, and its cancelled browser is followed by the
    // default button.
    EXPECT_EQ(Run(dialog,
                  [](TFrmGameDir& d) {
                      Custom(d);
                      Default(d);
                  }),
              "/home/orlo/GameClient3/");
}

TEST_F(GameDirChoice, ClosingWithoutAChoiceGivesNothing) {
    TFrmGameDir dialog(PathFromUtf8("/home/orlo/"), 3);
    const std::function<void(TFrmGameDir&)> closes[] = {
        [](TFrmGameDir& d) { platform::HeadlessClose(d.form().Handle()); },
        [](TFrmGameDir& d) {
            Custom(d);  // the browser is cancelled
            platform::HeadlessClose(d.form().Handle());
        },
    };
    // An earlier choice of the same dialog is not given again.
    EXPECT_EQ(Run(dialog, Default), "/home/orlo/GameClient3/");
    for (const auto& close : closes) {
        Forget();
        EXPECT_EQ(Run(dialog, close), std::nullopt);
        EXPECT_TRUE(platform::HeadlessDebugLines().empty());
    }
}

TEST_F(GameDirChoice, EachRequestMakesOneCentredOverItsOwnerAndFreesIt) {
    platform::Bounds shown_at;
    platform::Bounds size;
    platform::HeadlessSetModalHandler([&](platform::Form& form) {
        shown_at = form.GetBounds();
        EXPECT_EQ(platform::TopLevelWindowsOfClass("TFrmGameDir"), std::vector{form.Handle()});
        return ModalResult::None;
    });
    // The owner is 501 wide and 400 high at (101, 50). The handler returns None, so no directory
    // is given, and afterwards no window of the class remains.
    EXPECT_EQ(ChooseGameDirectory({101, 50, 501, 400}, PathFromUtf8("/home/orlo/"), 1), std::nullopt);
    EXPECT_EQ(shown_at.left, 101 + (501 - shown_at.width) / 2);
    EXPECT_EQ(shown_at.top, 50 + (400 - shown_at.height) / 2);
    EXPECT_TRUE(platform::TopLevelWindowsOfClass("TFrmGameDir").empty());
}

#endif

}  // namespace
}  // namespace orlo::ui
