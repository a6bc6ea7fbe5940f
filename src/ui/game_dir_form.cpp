/*
 * A small modal dialog offering two ways to pick the game client directory. One button takes a
 * default: the default path plus "GameClient" and the channel number. The other browses for a
 * folder. Either button hands its path to Choose, which records it and closes the form with Ok.
 * Execute reads that recorded path once ShowModal returns. Each path returned ends in a separator.
 * ChooseGameDirectory builds a new dialog for each call.
 */
#include "ui/game_dir_form.h"

#include <string>

#include "platform/dialogs.h"
#include "platform/files.h"
#include "ui/settings_form.h"

namespace orlo::ui {
namespace {

constexpr int kClientWidth = 260;
constexpr int kClientHeight = 72;
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 32;

// Every other step appends file names to the game directory as text.
std::filesystem::path AsDirectory(std::filesystem::path dir) {
    // An empty path stays empty. Otherwise a separator is added unless the path already ends in
    // the preferred one or '/'. For example, "D:\Games" with channel 3 ends up as
    // "D:\Games\GameClient3\".
    if (!dir.empty() && !dir.native().ends_with(std::filesystem::path::preferred_separator) &&
        !dir.native().ends_with('/'))
        dir += std::filesystem::path::preferred_separator;
    return dir;
}

}  // namespace

std::filesystem::path DefaultGameDirectory(const std::filesystem::path& default_path, int channel) {
    std::filesystem::path dir = AsDirectory(default_path);
    dir += platform::PathFromUtf8("GameClient" + std::to_string(channel));
    return AsDirectory(std::move(dir));
}

TFrmGameDir::TFrmGameDir(std::filesystem::path default_path, int channel)
    : default_path_(std::move(default_path)), channel_(channel) {
    platform::FormSpec spec;
    spec.class_name = "TFrmGameDir";
    spec.caption = "游戏目录选择";
    spec.client_width = kClientWidth;
    spec.client_height = kClientHeight;
    spec.border = platform::FormBorder::Dialog;
    spec.minimize_box = false;
    spec.centred = false;
    form_ = platform::CreateForm(spec, {});
    platform::Form& f = *form_;

    // (260 - 220) / 3 = 13 and (72 - 32) / 2 = 20. The buttons start at x 13 and 136, leaving 14
    // pixels on the right.
    const int gap = (kClientWidth - 2 * kButtonWidth) / 3;
    const int top = (kClientHeight - kButtonHeight) / 2;
    BtnDefault = platform::CreatePushButton(f, {.on_click = [this] { BtnDefaultClick(); }});
    BtnDefault->SetName("BtnDefault");
    BtnDefault->SetBounds({gap, top, kButtonWidth, kButtonHeight});
    BtnDefault->SetText("直接启动游戏");
    BtnDefault->SetDefault(true);
    BtnCustom = platform::CreatePushButton(f, {.on_click = [this] { BtnCustomClick(); }});
    BtnCustom->SetName("BtnCustom");
    BtnCustom->SetBounds({2 * gap + kButtonWidth, top, kButtonWidth, kButtonHeight});
    BtnCustom->SetText("自定义游戏目录");
}

void TFrmGameDir::BtnDefaultClick() { Choose(BtnDefault->Text(), DefaultGameDirectory(default_path_, channel_)); }

void TFrmGameDir::BtnCustomClick() {
    // A cancelled browser leaves the choice open.
    std::optional<std::filesystem::path> folder = platform::BrowseForFolder("请选择下载客户端的目录");
    if (!folder) return;
    Choose(BtnCustom->Text(), AsDirectory(std::move(*folder)));
}

// The button caption is logged only as a debug trace. Ending the modal loop with Ok is what makes
// Execute return chosen_.
void TFrmGameDir::Choose(const std::string& button, std::filesystem::path directory) {
    platform::DebugOutput(button + " " + platform::PathToUtf8(directory));
    chosen_ = std::move(directory);
    form_->EndModal(platform::ModalResult::Ok);
}

std::optional<std::filesystem::path> TFrmGameDir::Execute(const platform::Bounds& owner) {
    // Cleared first, so only a Choose made during this showing can produce a result.
    chosen_.reset();
    // The form's own centring is off in its spec, so it is placed over the owner's bounds here on
    // every call.
    form_->SetBounds(CentredOver(owner, form_->GetBounds()));
    if (form_->ShowModal() != platform::ModalResult::Ok) return std::nullopt;
    return chosen_;
}

std::optional<std::filesystem::path> ChooseGameDirectory(const platform::Bounds& owner,
                                                         const std::filesystem::path& default_path,
                                                         int channel) {
    TFrmGameDir dialog(default_path, channel);
    return dialog.Execute(owner);
}

}  // namespace orlo::ui
