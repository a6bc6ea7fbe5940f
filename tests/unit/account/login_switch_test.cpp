/*
 * Checks that SetLoginPasswd picks the login mode from the switch's checked state alone, and shows
 * the phone button only for phone login. It tries all four combinations of checked state and
 * button presence. The prior mode and the button's visibility always start opposite to the
 * expected result, so every outcome proves a write.
 */
#include <gtest/gtest.h>

#include "account/login_switch.h"

namespace orlo {
namespace {

// A minimal switch fake whose class name is TLoginExchange.
class Switch : public ICheckControl {
  public:
    std::string ClassName() const override { return "TLoginExchange"; }
    bool Checked() const override { return checked; }
    void SetChecked(bool c) override { checked = c; }
    bool checked = false;
};

// Only visibility is real in this fake; its caption and colour calls do nothing.
class PhoneButton : public ILabelControl {
  public:
    std::string ClassName() const override { return "TuPhoneBtn"; }
    void SetCaption(const std::string&) override {}
    std::string Caption() const override { return {}; }
    void SetFontColor(TColor) override {}
    TColor FontColor() const override { return {}; }
    bool Visible() const override { return visible; }
    void SetVisible(bool v) override { visible = v; }
    bool visible = true;
};

TEST(LoginSwitch, CheckedMeansPasswordLoginAndThePhoneButtonShowsOnlyForPhoneLogin) {
    for (bool checked : {true, false}) {
        for (bool with_button : {true, false}) {
            SCOPED_TRACE(std::string(checked ? "checked" : "unchecked") + (with_button ? ", button" : ", no button"));
            AccountState state;
            state.login_mode = checked ? LoginMode::Phone : LoginMode::Password;
            Switch exchange;
            exchange.checked = checked;
            PhoneButton button;
            button.visible = checked;
            // A null button must be accepted, and the mode is still set.
            SetLoginPasswd(state, exchange, with_button ? &button : nullptr);
            EXPECT_EQ(state.login_mode, checked ? LoginMode::Password : LoginMode::Phone);
            if (with_button) {
                EXPECT_EQ(button.visible, !checked);
            }
        }
    }
}

}  // namespace
}  // namespace orlo
