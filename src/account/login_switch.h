// The login switch of the main window: password or phone-code login.
#pragma once
#include "account/account_state.h"
#include "core/controls.h"

namespace orlo {

// Password login while the switch is checked; the phone-code button shows only in phone login.
void SetLoginPasswd(AccountState& state, const ICheckControl& login_exchange, ILabelControl* phone_button);

}  // namespace orlo
