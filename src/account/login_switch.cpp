/*
 * Sets the account's login mode from the switch's checked state and shows the phone-code button
 * only in phone mode.
 */
#include "account/login_switch.h"

namespace orlo {

void SetLoginPasswd(AccountState& state, const ICheckControl& login_exchange, ILabelControl* phone_button) {
    state.login_mode = login_exchange.Checked() ? LoginMode::Password : LoginMode::Phone;
    if (phone_button) phone_button->SetVisible(state.login_mode == LoginMode::Phone);
}

}  // namespace orlo
