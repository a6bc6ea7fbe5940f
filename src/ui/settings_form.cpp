/*
 * Builds the settings dialog's form and its controls in code and runs it modally. The constructor
 * creates the form with a close-query handler, then adds each control with its place, caption and
 * defaults, and fills the screen-size combo from the display's modes once. Execute centres the
 * form over the owner and copies the settings into the controls through LoadConfig. It sets
 * closing_ only for the length of ShowModal, so the close-query handler can pass the controls'
 * State to FormCloseQuery, together with whether OK closed the form.
 */
#include "ui/settings_form.h"

#include "platform/display.h"

namespace orlo::ui {
namespace {

// Names the new widget, places it and captions it, then hands ownership back so that creating and
// placing a control read as one expression; an empty text leaves the widget's own text as it is.
template <typename Widget>
std::unique_ptr<Widget> Place(std::unique_ptr<Widget> w,
                              const std::string& name,
                              platform::Bounds b,
                              const std::string& text = std::string()) {
    w->SetName(name);
    w->SetBounds(b);
    if (!text.empty()) w->SetText(text);
    return w;
}

}  // namespace

platform::Bounds CentredOver(const platform::Bounds& owner, const platform::Bounds& dialog) {
    // Only the dialog's width and height are used. Half of each size difference is added, and
    // integer division truncates toward zero. Example: owner {100, 50, 400, 300} and a 258 by 169
    // dialog give left 100 + 142/2 = 171 and top 50 + 131/2 = 115. A dialog larger than the owner
    // lands above or to the left of it.
    return {owner.left + (owner.width - dialog.width) / 2, owner.top + (owner.height - dialog.height) / 2, dialog.width,
            dialog.height};
}

TFrmSetting::TFrmSetting() {
    platform::FormSpec spec;
    spec.class_name = "TFrmSetting";
    spec.caption = "游戏设置";
    spec.client_width = 258;
    spec.client_height = 169;
    spec.border = platform::FormBorder::Tool;
    spec.minimize_box = false;
    spec.centred = false;
    platform::FormEvents events;
    // The handler returns true for every result and writes settings only while Execute has set
    // closing_.
    events.on_close_query = [this](platform::ModalResult result) {
        if (closing_) FormCloseQuery(State(), result == platform::ModalResult::Ok, *closing_);
        return true;
    };
    form_ = platform::CreateForm(spec, std::move(events));
    platform::Form& f = *form_;

    // Created in tab order; the labels and the line take no focus.
    chkMainI = Place(platform::CreateCheckBox(f, {}), "chkMainI", {8, 11, 97, 17}, "经典界面");
    // Shown checked and greyed so the user cannot change it; LoadConfig below never writes it
    // back.
    chkMainI->SetChecked(true);
    chkMainI->SetEnabled(false);
    chkWindow = Place(platform::CreateCheckBox(f, {}), "chkWindow", {134, 11, 97, 17}, "窗口模式");
    chkWindow->SetChecked(true);
    LabelDisplaySize = Place(platform::CreateLabel(f, {}), "LabelDisplaySize", {8, 38, 36, 13}, "分辨率");
    cbbScreenSize = Place(platform::CreateCombo(f, {}), "cbbScreenSize", {72, 34, 178, 21});
    chkVBlank = Place(platform::CreateCheckBox(f, {}), "chkVBlank", {8, 61, 97, 17}, "垂直同步");
    chkVBlank->SetChecked(true);
    chk3D = Place(platform::CreateCheckBox(f, {}), "chk3D", {8, 84, 97, 17}, "3D加速");
    chk3D->SetChecked(true);
    platform::WidgetEvents hover;
    hover.on_click = [this] { LabHomePathClick(); };
    // Entering turns the label's font blue and leaving turns it black; each copies the font as it
    // is at that moment, so the underline set after creation is kept.
    hover.on_mouse_enter = [this] {
        platform::FontSpec font = LabHomePath->Font();
        font.color = {0, 0, 0xFF};
        LabHomePath->SetFont(font);
    };
    hover.on_mouse_leave = [this] {
        platform::FontSpec font = LabHomePath->Font();
        font.color = {0, 0, 0};
        LabHomePath->SetFont(font);
    };
    LabHomePath = Place(platform::CreateLabel(f, std::move(hover)), "LabHomePath", {8, 107, 129, 13}, "重新设置vu目录");
    platform::FontSpec underlined = LabHomePath->Font();
    underlined.underline = true;
    LabHomePath->SetFont(underlined);
    Bevel1 = Place(platform::CreateBevel(f, {}), "Bevel1", {8, 128, 242, 2});
    BitBtn1 = Place(platform::CreatePushButton(f, {}), "BitBtn1", {94, 136, 75, 25}, "确定");
    BitBtn1->SetDefault(true);
    BitBtn1->SetModalResult(platform::ModalResult::Ok);
    BitBtn2 = Place(platform::CreatePushButton(f, {}), "BitBtn2", {175, 136, 75, 25}, "取消");
    BitBtn2->SetCancel(true);
    BitBtn2->SetModalResult(platform::ModalResult::Cancel);

    // FormCreate: the display's sizes, once.
    cbbScreenSize->SetItems(EnumDisplayModes(platform::DisplayModes()));
}

void TFrmSetting::LabHomePathClick() {
    if (OnHomePathClick) OnHomePathClick();
}

SettingsDialogState TFrmSetting::State() const {
    SettingsDialogState s;
    s.chkMainI = chkMainI->Checked();
    s.chkWindow = chkWindow->Checked();
    s.chkVBlank = chkVBlank->Checked();
    s.chk3D = chk3D->Checked();
    s.screen_sizes = cbbScreenSize->Items();
    s.screen_size_index = cbbScreenSize->ItemIndex();
    return s;
}

void TFrmSetting::LoadConfig(const LauncherSettings& settings) {
    // Starts from the controls' current state so the combo's item list goes along into
    // ui::LoadConfig. Only the four fields below are pushed back, so chkMainI keeps its
    // constructed state.
    SettingsDialogState s = State();
    ui::LoadConfig(s, settings);
    chkWindow->SetChecked(s.chkWindow);
    chkVBlank->SetChecked(s.chkVBlank);
    chk3D->SetChecked(s.chk3D);
    cbbScreenSize->SetItemIndex(s.screen_size_index);
}

bool TFrmSetting::Execute(const platform::Bounds& owner, LauncherSettings& settings) {
    platform::Bounds b = form_->GetBounds();
    form_->SetBounds(CentredOver(owner, b));
    LoadConfig(settings);
    // Set after LoadConfig and cleared as soon as ShowModal returns, so the pointer to the
    // caller's settings never outlives this call.
    closing_ = &settings;
    const platform::ModalResult result = form_->ShowModal();
    closing_ = nullptr;
    return result == platform::ModalResult::Ok;
}

}  // namespace orlo::ui
