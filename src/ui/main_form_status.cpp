/*
 * Walks the main window's components by index, to put status text into the information labels and
 * to switch the buttons that depend on the game server. Buttons are recognised only by class name
 * against two fixed lists. The QQ and WeChat kinds are switched only when their constant flags are
 * on; both are false, so SetLoginButtonsEnabled always returns false.
 */
#include "ui/main_form_status.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace orlo::ui {
namespace {

// The two login switches are fixed: the QQ and WeChat buttons never take part in enabling.
constexpr bool kQQLoginEnabled = false;
constexpr bool kWeChatLoginEnabled = false;

constexpr std::string_view kAccountButtons[] = {"TuStartBtton", "TuRegisterButton", "TuGetBackPassButton",
                                                "TuChangePassButton"};
constexpr std::string_view kSocialButtons[] = {"TuQQBtton", "TuWeiXinBtton"};

bool IsOneOf(std::string_view kind, std::span<const std::string_view> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

void ShowStatus(const IComponentContainer& form, TMessageType kind, const std::string& message) {
    const TColor color = MessageColor(kind);
    for (int i = 0; i < form.ComponentCount(); ++i) {
        IControl* control = form.Component(i);
        // InheritsFrom lets derived label kinds count too; a control without the label interface
        // is skipped.
        if (!control || !control->InheritsFrom("TuInfLable")) continue;
        auto* label = dynamic_cast<ILabelControl*>(control);
        if (!label) continue;
        label->SetFontColor(color);
        label->SetCaption(message);
    }
}

bool SetLoginButtonsEnabled(const IComponentContainer& form, bool enabled) {
    bool social = false;
    for (int i = 0; i < form.ComponentCount(); ++i) {
        IControl* control = form.Component(i);
        if (!control) continue;
        const std::string kind = control->ClassName();
        if (IsOneOf(kind, kAccountButtons)) {
            control->SetEnabled(enabled);
        } else if ((kind == "TuQQBtton" && kQQLoginEnabled) || (kind == "TuWeiXinBtton" && kWeChatLoginEnabled)) {
            control->SetEnabled(enabled);
            social = true;
        }
    }
    return social;
}

// The social kinds count here whatever the flags say, so QQ and WeChat buttons are disabled at
// binding and, with the flags off, are never enabled again.
bool IsButtonThatWaits(const std::string& kind) {
    return IsOneOf(kind, kAccountButtons) || IsOneOf(kind, kSocialButtons);
}

}  // namespace orlo::ui
