// What the main window shows of the launcher's state: the status text in every information
// label, and the buttons that wait for the game server.
#pragma once
#include <string>

#include "core/controls.h"
#include "core/message_type.h"

namespace orlo::ui {

// Every information label (TuInfLable or a kind derived from it) takes the text, in the
// kind's colour.
void ShowStatus(const IComponentContainer& form, TMessageType kind, const std::string& message);

// Enables or disables the start and account buttons; the QQ and WeChat buttons take part only
// while their logins are switched on. True when a QQ or WeChat button was among them.
bool SetLoginButtonsEnabled(const IComponentContainer& form, bool enabled);

// The buttons that stay disabled from binding until the game server answers.
bool IsButtonThatWaits(const std::string& kind);

}  // namespace orlo::ui
