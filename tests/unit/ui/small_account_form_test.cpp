// The sub-account chooser on the headless backend, driven as a player would.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/headless_widgets.h"
#include "platform/headless_windows.h"
#include "platform/windows_list.h"
#include "ui/small_account_form.h"

namespace orlo::ui {
namespace {

using platform::ModalResult;

// The first field is what the list shows and the third is the id that is reported, as the later
// expectations show. Two of the names are non-ASCII.
const std::vector<TSmallInfo> kThree = {
    {"小号一", "user_a", "1001", "tk1"},
    {"小号二", "user_b", "1002", "tk2"},
    {"third", "user_c", "1003", "tk3"},
};

class SmallAccountChooser : public ::testing::Test {
  protected:
    void TearDown() override { platform::HeadlessSetModalHandler(nullptr); }

    // The handlers record each reported smallId and count confirmations. Each confirmation returns
    // confirm_succeeds, so a test decides whether confirming closes the chooser.
    SubAccountChooserHandlers Handlers() {
        return {.selected = [this](const TSmallInfo& info) { selected.push_back(info.smallId); },
                .confirm =
                    [this] {
                        ++confirms;
                        return confirm_succeeds;
                    }};
    }
    // Shows the chooser with these entries; `act` is the player while it is open. True when a
    // confirmation closed it.
    bool Run(const std::vector<TSmallInfo>& list, const std::function<void(TFrmSmallAccount&)>& act) {
        TFrmSmallAccount chooser(Handlers());
        chooser.SelectSmaillAccount(list);
        // The handler runs act once while the chooser is modal.
        platform::HeadlessSetModalHandler([&](platform::Form&) {
            act(chooser);
            return ModalResult::None;  // whatever the act left open closes as by the close box
        });
        // Run returns what Execute returns, which is true only when a confirmation closed the
        // chooser.
        return chooser.Execute({0, 0, 800, 600});
    }

    std::vector<std::string> selected;
    int confirms = 0;
    bool confirm_succeeds = false;
};

TEST_F(SmallAccountChooser, LayoutIsTheDialogsOwn) {
    TFrmSmallAccount chooser(Handlers());
    platform::Form& form = chooser.form();
    EXPECT_EQ(form.Caption(), "可用账号选择");
    EXPECT_EQ(platform::TopLevelWindowsOfClass("TFrmSmallAccount"), std::vector{form.Handle()});
    EXPECT_EQ(form.GetBounds().width, 180);
    EXPECT_EQ(form.GetBounds().height, 160);
    EXPECT_TRUE(platform::HeadlessTopmost(form.Handle()));

    EXPECT_EQ(chooser.PageControl1->GetBounds(), (platform::Bounds{0, 0, 180, 160}));
    EXPECT_EQ(chooser.PageControl1->Tabs(), std::vector<std::string>{"登录"});
    const platform::Bounds page = chooser.PageControl1->PageArea();
    const platform::Bounds list = chooser.ListBox1->GetBounds();
    const platform::Bounds button = chooser.Button1->GetBounds();
    // The list fills the page apart from a 32 pixel strip at the bottom, and the button fills that
    // strip.
    EXPECT_EQ(list, (platform::Bounds{page.left, page.top, page.width, page.height - 32}));
    EXPECT_EQ(button, (platform::Bounds{page.left, list.top + list.height, page.width, 32}));

    EXPECT_EQ(chooser.ListBox1->ItemHeight(), 22);
    EXPECT_EQ(chooser.ListBox1->Font().color, platform::ToolTipTextColor());
    EXPECT_EQ(chooser.Button1->Text(), "确认登录游戏");
    const platform::FontSpec font = chooser.Button1->Font();
    EXPECT_EQ(font.face, "微软雅黑");
    EXPECT_EQ(font.height, -13);
    EXPECT_EQ(font.color, (platform::Rgb{0, 0, 0}));

    // The page for adding a sub-account exists but never shows.
    EXPECT_EQ(chooser.Label1->Text(), "小号昵称 :");
    EXPECT_EQ(chooser.Button2->Text(), "添加小号");
    EXPECT_FALSE(chooser.Label1->Visible());
    EXPECT_FALSE(chooser.Edit1->Visible());
    EXPECT_FALSE(chooser.Button2->Visible());
}

// Filling the list selects row 0 and reports its id, 1001, once, without confirming.
TEST_F(SmallAccountChooser, OpensWithTheFirstEntrySelectedAndReportedOnce) {
    TFrmSmallAccount chooser(Handlers());
    chooser.SelectSmaillAccount(kThree);
    EXPECT_EQ(chooser.ListBox1->Items(), (std::vector<std::string>{"小号一", "小号二", "third"}));
    EXPECT_EQ(chooser.ListBox1->ItemIndex(), 0);
    EXPECT_EQ(selected, std::vector<std::string>{"1001"});
    EXPECT_EQ(confirms, 0);
}

TEST_F(SmallAccountChooser, AClickOnARowReportsThatEntry) {
    Run(kThree, [](TFrmSmallAccount& c) {
        // After the initial 1001, choosing row 2 and then row 1 adds 1003 and 1002 in that order.
        platform::HeadlessUserSelect(*c.ListBox1, 2);
        platform::HeadlessUserSelect(*c.ListBox1, 1);
    });
    EXPECT_EQ(selected, (std::vector<std::string>{"1001", "1003", "1002"}));
}

// There are three ways to confirm, each tried with a failing and a succeeding confirm. confirms is
// reset for every run, and each way must call confirm exactly once. Execute gives true only when
// that call succeeded.
TEST_F(SmallAccountChooser, EachConfirmationClosesOnlyWhenItSucceeds) {
    struct Way {
        const char* name;
        std::function<void(TFrmSmallAccount&)> act;
    };
    const Way ways[] = {
        {"button", [](TFrmSmallAccount& c) { platform::HeadlessClick(*c.Button1); }},
        {"double click", [](TFrmSmallAccount& c) { platform::HeadlessDoubleClick(*c.ListBox1); }},
        {"Enter", [](TFrmSmallAccount& c) { platform::HeadlessKey(*c.ListBox1, platform::HeadlessKeyCode::Enter); }},
    };
    for (const Way& way : ways) {
        for (bool succeeds : {false, true}) {
            SCOPED_TRACE(std::string(way.name) + (succeeds ? ", succeeding" : ", failing"));
            confirms = 0;
            confirm_succeeds = succeeds;
            EXPECT_EQ(Run(kThree, way.act), succeeds);
            EXPECT_EQ(confirms, 1);
        }
    }
}

// The first click fails and the form stays visible. Then confirm_succeeds is flipped, and the
// second click closes the chooser, which makes two calls in all.
TEST_F(SmallAccountChooser, AFailedConfirmationLeavesItOpenForAnotherTry) {
    confirm_succeeds = false;
    const bool closed_by_confirmation = Run(kThree, [this](TFrmSmallAccount& c) {
        platform::HeadlessClick(*c.Button1);
        EXPECT_TRUE(c.form().Visible());
        confirm_succeeds = true;
        platform::HeadlessClick(*c.Button1);
    });
    EXPECT_TRUE(closed_by_confirmation);
    EXPECT_EQ(confirms, 2);
}

// With no rows the index is -1 and Enter does not call confirm. The button and the double click
// still do, once each, and no id is ever reported.
TEST_F(SmallAccountChooser, WithAnEmptyListOnlyEnterDoesNothing) {
    confirm_succeeds = false;
    Run({}, [](TFrmSmallAccount& c) {
        EXPECT_EQ(c.ListBox1->ItemIndex(), -1);
        platform::HeadlessKey(*c.ListBox1, platform::HeadlessKeyCode::Enter);
    });
    EXPECT_EQ(confirms, 0);
    EXPECT_TRUE(selected.empty());

    Run({}, [](TFrmSmallAccount& c) {
        platform::HeadlessClick(*c.Button1);
        platform::HeadlessDoubleClick(*c.ListBox1);
    });
    EXPECT_EQ(confirms, 2);
    EXPECT_TRUE(selected.empty());
}

// Closing by the close box gives false and never calls confirm, even though confirm would succeed.
TEST_F(SmallAccountChooser, TheCloseBoxClosesWithoutConfirming) {
    confirm_succeeds = true;
    EXPECT_FALSE(Run(kThree, [](TFrmSmallAccount& c) { platform::HeadlessClose(c.form().Handle()); }));
    EXPECT_EQ(confirms, 0);
}

// left is main.left + (main.width - 180) / 2 and top is main.top + (main.height - 160) / 2. For
// example 100 + 321 / 2 = 260 and 50 + 240 / 2 = 170. In the second case 10 + (-79) / 2 = -29 and
// 10 + (-61) / 2 = -20.
TEST_F(SmallAccountChooser, EachOpeningMakesOneCentredOverTheMainWindowAndFreesIt) {
    struct Case {
        platform::Bounds main;
        int left, top;
    };
    // Halves truncate toward zero, also where the main window is the smaller one.
    const Case cases[] = {
        {{100, 50, 501, 400}, 260, 170},
        {{10, 10, 101, 99}, -29, -20},
    };
    auto main_form =
        platform::CreateForm({.class_name = "TOrloChooserOwner", .client_width = 1, .client_height = 1}, {});
    // One chooser function serves both openings. Each call shows a new chooser that is gone once
    // the call returns, and each opening reports 1001 once.
    SubAccountChooser choose = SubAccountChooserFor(*main_form);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        main_form->SetBounds(c.main);
        platform::Bounds shown_at;
        platform::HeadlessSetModalHandler([&](platform::Form& form) {
            shown_at = form.GetBounds();
            // While it is shown, exactly one chooser window exists.
            EXPECT_EQ(platform::TopLevelWindowsOfClass("TFrmSmallAccount"), std::vector{form.Handle()});
            return ModalResult::None;
        });
        choose(kThree, Handlers());
        EXPECT_EQ(shown_at, (platform::Bounds{c.left, c.top, 180, 160}));
        EXPECT_TRUE(platform::TopLevelWindowsOfClass("TFrmSmallAccount").empty());
    }
    EXPECT_EQ(selected, (std::vector<std::string>{"1001", "1001"}));
}

}  // namespace
}  // namespace orlo::ui
#endif
