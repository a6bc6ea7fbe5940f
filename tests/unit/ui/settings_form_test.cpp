// The settings dialog's reset-directory label on the headless backend.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/headless_widgets.h"
#include "platform/headless_windows.h"
#include "ui/game_dir_form.h"
#include "ui/settings_form.h"

namespace orlo::ui {
namespace {

using platform::ModalResult;

class SettingsHomePathLabel : public ::testing::Test {
  protected:
    // The modal handler and debug lines are cleared, so a later test does not inherit the handler
    // installed here.
    void TearDown() override {
        platform::HeadlessSetModalHandler(nullptr);
        platform::HeadlessDebugLines().clear();
    }
    TFrmSetting dialog;
    LauncherSettings settings;
};

TEST_F(SettingsHomePathLabel, AClickReachesTheHandlerWhenOneIsSet) {
    platform::HeadlessClick(*dialog.LabHomePath);  // none set: nothing happens
    int clicks = 0;
    dialog.OnHomePathClick = [&] { ++clicks; };
    platform::HeadlessClick(*dialog.LabHomePath);
    EXPECT_EQ(clicks, 1);
    // Hovering is no click.
    platform::HeadlessMouseEnter(*dialog.LabHomePath);
    platform::HeadlessMouseLeave(*dialog.LabHomePath);
    EXPECT_EQ(clicks, 1);
}

// The handler first receives the settings form and clicks the label. The label's handler runs the
// game-directory dialog's own Execute, which calls the handler again with that form, and the
// handler presses BtnDefault. The expected result is the base path followed by GameClient and the
// number 12. The outer call then returns Cancel, so Execute gives false.
TEST_F(SettingsHomePathLabel, OffersTheGameDirectoryChoiceAndTheSettingsStayOpen) {
    std::optional<std::filesystem::path> chosen;
    TFrmGameDir* choice = nullptr;
    dialog.OnHomePathClick = [&] {
        TFrmGameDir offered(platform::PathFromUtf8("/home/orlo/"), 12);
        // choice is set only while the nested Execute runs, so the handler can tell the two forms
        // apart. It is cleared before offered goes out of scope.
        choice = &offered;
        chosen = offered.Execute(dialog.form().GetBounds());
        choice = nullptr;
    };
    bool settings_open_after = false;
    platform::HeadlessSetModalHandler([&](platform::Form& form) {
        if (choice && &form == &choice->form()) {
            EXPECT_TRUE(dialog.form().Visible());
            platform::HeadlessClick(*choice->BtnDefault);
            return ModalResult::None;
        }
        platform::HeadlessClick(*dialog.LabHomePath);
        settings_open_after = dialog.form().Visible();
        return ModalResult::Cancel;
    });
    EXPECT_FALSE(dialog.Execute({0, 0, 800, 600}, settings));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(platform::PathToUtf8(*chosen), "/home/orlo/GameClient12/");
    EXPECT_TRUE(settings_open_after);
}

}  // namespace
}  // namespace orlo::ui
#endif
