/*
 * Implements the skin component kinds. Each constructor creates its platform widget wired to
 * SkinControl's event forwarders. The skin reader then feeds properties through ApplyProperty: a
 * kind handles its own paths and passes the rest to SkinControl::ApplyProperty, which covers the
 * shared ones and finally accepts a fixed list of inert ones. Button clicks look up the controller
 * through g_Application and do nothing without one, except the close button, which then hides the
 * form. Loaded applies what depends on the whole object, such as auto-size and the progress style,
 * and CreateSkinControl maps a class name to its kind.
 */
#include "ui/skin_controls.h"

#include <map>

#include "skin/skin_picture.h"
#include "skin/skin_values.h"
#include "ui/application.h"
#include "ui/pictures_ahead.h"
#include "ui/skin_properties.h"

namespace orlo::ui {

using skin::AsBool;
using skin::AsIdent;
using skin::AsInteger;
using skin::AsText;
using skin::SkinValue;
using skin::StandardPictureImage;
using skin::ValueTag;

namespace {

// substr clamps to the string's length, so a string shorter than the prefix simply compares
// unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Properties every kind accepts and that change nothing on screen.
bool IsInertProperty(std::string_view path) {
    // Exact paths accepted with no effect; the prefixes checked below cover the rest.
    static constexpr std::string_view kInert[] = {
        "HelpContext",
        "HelpKeyword",
        "HelpType",
        "AlignWithMargins",
        "CustomHint",
        "ParentCustomHint",
        "TabOrder",
        "TabStop",
        "ParentFont",
        "ParentColor",
        "ShowHint",
        "ParentShowHint",
        "Anchors",
        "Align",
        "DoubleBuffered",
        "ParentDoubleBuffered",
        "BevelInner",
        "BevelKind",
        "BevelOuter",
        "Style",
        "Ctl3D",
        "ParentCtl3D",
        "BiDiMode",
        "ParentBiDiMode",
        "DragCursor",
        "DragKind",
        "DragMode",
        "ImeMode",
        "ImeName",
        "Constraints.MinWidth",
        "Constraints.MinHeight",
        "Constraints.MaxWidth",
        "Constraints.MaxHeight",
        "ExplicitLeft",
        "ExplicitTop",
        "ExplicitWidth",
        "ExplicitHeight",
    };
    // Any Margins.* path and any path starting with On, such as event handler names, are accepted
    // whole.
    if (StartsWith(path, "Margins.") || StartsWith(path, "On")) return true;
    for (std::string_view p : kInert)
        if (p == path) return true;
    return false;
}

// Calls the controller when there is one; the button is disabled for the duration, so a second
// click cannot start the same call again, and enabled again however the call ends.
template <typename Call>
void CallDisabled(IControl& button, Call&& call) {
    // Without a controller this returns before touching the button.
    std::shared_ptr<IuApplication> app = g_Application();
    if (!app) return;
    button.SetEnabled(false);
    try {
        call(*app);
    } catch (...) {
        // The controller reports its own failures; the button must come back regardless.
    }
    // Reached both on normal return and after a swallowed exception, so the button is always
    // re-enabled.
    button.SetEnabled(true);
}

template <typename Call>
void CallApp(Call&& call) {
    // Unlike CallDisabled, this neither disables the button nor catches exceptions, so a throw
    // leaves through the widget's event.
    if (std::shared_ptr<IuApplication> app = g_Application()) call(*app);
}

std::optional<std::string> TextOf(const SkinValue& v) { return AsText(v); }

void SetFontColorOf(platform::Widget& widget, TColor color) {
    // Read, modify, write: only the colour of the current font changes.
    platform::FontSpec font = widget.Font();
    font.color = ToRgb(color);
    widget.SetFont(font);
}

bool IsGeometry(std::string_view path) {
    return path == "Left" || path == "Top" || path == "Width" || path == "Height";
}

bool ApplyGeometry(platform::Bounds& b, std::string_view path, const SkinValue& value) {
    auto n = AsInteger(value);
    // Anything that is not an integer, or lies outside ±100000, is rejected before the cast to
    // int, and the bounds are then left untouched.
    if (!n || *n < -100000 || *n > 100000) return false;
    const int v = static_cast<int>(*n);
    if (path == "Left") b.left = v;
    if (path == "Top") b.top = v;
    if (path == "Width") b.width = v;
    if (path == "Height") b.height = v;
    return true;
}

}  // namespace

// Field-by-field copies between the two colour types; no channel is scaled.
TColor ToTColor(platform::Rgb rgb) { return {rgb.red, rgb.green, rgb.blue}; }
platform::Rgb ToRgb(TColor color) { return {color.red, color.green, color.blue}; }

platform::WidgetEvents SkinControl::Events() {
    platform::WidgetEvents e;
    // Every handler captures this; the widget built from these events is owned by the same object.
    e.on_click = [this] { Click(); };
    // The kind's own MouseDown, such as the drag started by labels and images, runs before the
    // main window's OnMouseDown.
    e.on_mouse_down = [this](int x, int y) {
        MouseDown();
        if (OnMouseDown) OnMouseDown(x, y);
    };
    e.on_focus_enter = [this] {
        if (OnEnter) OnEnter();
    };
    e.on_focus_exit = [this] {
        if (OnExit) OnExit();
    };
    e.on_change = [this] {
        if (OnChange) OnChange();
    };
    return e;
}

void SkinControl::ApplyProperties(const std::vector<skin::SkinProperty>& properties) {
    // Bounds are read lazily at the first geometry path, and every later Left, Top, Width or
    // Height edits the same copy. Example: Left 10 then Width 80 give one SetBounds carrying both.
    // An invalid geometry value is skipped silently here, and the results of non-geometry paths
    // are discarded too.
    std::optional<platform::Bounds> bounds;
    for (const skin::SkinProperty& p : properties) {
        if (!IsGeometry(p.path)) {
            // Virtual, so each kind's override sees every non-geometry path first.
            ApplyProperty(p.path, p.value);
            continue;
        }
        if (!bounds) bounds = widget().GetBounds();
        ApplyGeometry(*bounds, p.path, p.value);
    }
    if (bounds) widget().SetBounds(*bounds);
}

bool SkinControl::ApplyProperty(std::string_view path, const SkinValue& value) {
    platform::Widget& w = widget();
    if (path == "Name") {
        auto name = TextOf(value);
        if (!name) return false;
        Name = *name;
        w.SetName(Name);
        return true;
    }
    // Applied alone, the geometry path costs its own SetBounds.
    if (IsGeometry(path)) {
        platform::Bounds b = w.GetBounds();
        if (!ApplyGeometry(b, path, value)) return false;
        w.SetBounds(b);
        return true;
    }
    if (path == "Tag") {
        auto n = AsInteger(value);
        if (!n) return false;
        Tag = static_cast<int>(*n);
        return true;
    }
    if (path == "Visible" || path == "Enabled") {
        auto b = AsBool(value);
        if (!b) return false;
        path == "Visible" ? w.SetVisible(*b) : w.SetEnabled(*b);
        return true;
    }
    if (path == "Hint") {
        auto hint = TextOf(value);
        if (!hint) return false;
        Hint = *hint;
        return true;
    }
    if (path == "Cursor") {
        auto ident = AsIdent(value);
        // Only crHandPoint gives the hand cursor; any other identifier resets to the default, and
        // an integer is accepted but changes nothing.
        if (ident) w.SetCursor(*ident == "crHandPoint" ? platform::Cursor::Hand : platform::Cursor::Default);
        return ident || AsInteger(value);
    }
    if (StartsWith(path, "Font.")) {
        platform::FontSpec font = w.Font();
        // substr(5) strips "Font.", so "Font.Color" reaches ApplyFontProperty as "Color".
        if (!ApplyFontProperty(font, path.substr(5), value)) return false;
        w.SetFont(font);
        return true;
    }
    if (path == "Color") {
        // Both identifiers and integers are accepted; ColorFromValue turns either into the colour.
        if (value.tag != ValueTag::Ident && !AsInteger(value)) return false;
        w.SetColor(ColorFromValue(value));
        return true;
    }
    // Any other path is accepted only when it is inert, so the reader skips the rest.
    return IsInertProperty(path);
}

// ---- image buttons ----

TuImageButton::TuImageButton(platform::Form& form, std::string class_name)
    : SkinKind(form, std::move(class_name), {"TuImageButton"}) {
    widget_ = platform::CreateImageButton(form, Events());
}

bool TuImageButton::ApplyProperty(std::string_view path, const SkinValue& value) {
    // Maps each picture path to the member of Pictures it fills.
    static const std::map<std::string_view, decltype(&platform::ImageButtonWidget::Pictures::normal)> kPictures = {
        {"Picture.Data", &platform::ImageButtonWidget::Pictures::normal},
        {"PictureHot.Data", &platform::ImageButtonWidget::Pictures::hot},
        {"PictureDown.Data", &platform::ImageButtonWidget::Pictures::down},
        {"PictureDisabled.Data", &platform::ImageButtonWidget::Pictures::disabled},
    };
    if (auto it = kPictures.find(path); it != kPictures.end()) {
        if (value.tag != ValueTag::Binary) return false;
        // Only the named face is replaced, but all four are handed to the widget each time.
        pictures_.*(it->second) = platform::DecodePicture(value.binary);
        w().SetPictures(pictures_);
        return true;
    }
    // URL and URLKind count only for TuURLButton. On other buttons they fall to the shared
    // handler, which rejects them.
    if (class_name_ == "TuURLButton" && path == "URL") {
        auto url = TextOf(value);
        if (!url) return false;
        URL = *url;
        return true;
    }
    if (class_name_ == "TuURLButton" && path == "URLKind") {
        static const std::map<std::string_view, TuURLKind> kKinds = {{"ukCustom", ukCustom},
                                                                     {"ukHomePage", ukHomePage},
                                                                     {"ukPayPage", ukPayPage},
                                                                     {"ukContactPage", ukContactPage}};
        auto ident = AsIdent(value);
        // A value that is not an identifier, or one not in the table, is rejected and URLKind is
        // left unchanged.
        auto it = ident ? kKinds.find(*ident) : kKinds.end();
        if (it == kKinds.end()) return false;
        URLKind = it->second;
        return true;
    }
    return SkinControl::ApplyProperty(path, value);
}

void TuImageButton::Click() {
    // Chosen by class name, so each spelling must match the one in CreateSkinControl's table. A
    // plain TuImageButton reacts to no click.
    const std::string& k = class_name_;
    if (k == "TuURLButton") {
        // These five calls go through CallDisabled, so the button stays disabled until the
        // controller's call returns. The dialog and toggle calls further down use CallApp and
        // leave it enabled.
        CallDisabled(*this, [this](IuApplication& app) { app.OpenURL(URL); });
    } else if (k == "TuStartBtton") {
        CallDisabled(*this, [](IuApplication& app) { app.StartGame(); });
    } else if (k == "TuQQBtton") {
        CallDisabled(*this, [](IuApplication& app) { app.LoginQueryQQandWXUrl(2); });
    } else if (k == "TuWeiXinBtton") {
        CallDisabled(*this, [](IuApplication& app) { app.LoginQueryQQandWXUrl(1); });
    } else if (k == "Tu360Btton") {
        CallDisabled(*this, [](IuApplication& app) { app.Start360(); });
    } else if (k == "TuCloseButton") {
        // With a controller the whole application closes; without one only this form is hidden.
        if (std::shared_ptr<IuApplication> app = g_Application()) {
            app->CloseApplication();
        } else {
            form_.Hide();
        }
    } else if (k == "TuMinimizeButton") {
        platform::MinimizeApplication();
    } else if (k == "TuConfigButton") {
        CallApp([](IuApplication& app) { app.ShowSettingsDialog(); });
    } else if (k == "TuRegisterButton") {
        CallApp([](IuApplication& app) { app.ShowRegisterDialog(); });
    } else if (k == "TuChangePassButton") {
        CallApp([](IuApplication& app) { app.ShowChangePasswordDialog(); });
    } else if (k == "TuGetBackPassButton") {
        CallApp([](IuApplication& app) { app.ShowGetBackPasswordDialog(); });
    } else if (k == "TuRepairButton") {
        CallApp([](IuApplication& app) { app.Repair(); });
    } else if (k == "TuResolutionButton") {
        CallApp([](IuApplication& app) { app.ToggleResolutionList(); });
    } else if (k == "TuPhoneRepairButton") {
        CallApp([](IuApplication& app) { app.ShowPhoneRegisterDialog(); });
    }
}

// ---- the login switch ----

TLoginExchange::TLoginExchange(platform::Form& form) : SkinKind(form, "TLoginExchange", {"TCheckImageButton"}) {
    widget_ = platform::CreateImageButton(form, Events());
    // A default size until the skin's geometry properties replace it.
    widget_->SetBounds({0, 0, 150, 35});
}

bool TLoginExchange::ApplyProperty(std::string_view path, const SkinValue& value) {
    if (path == "Picture.Data" || path == "PictureDisabled.Data") {
        if (value.tag != ValueTag::Binary) return false;
        (path == "Picture.Data" ? picture_ : picture_disabled_) = platform::DecodePicture(value.binary);
        ShowState();
        return true;
    }
    if (path == "Check") {
        auto b = AsBool(value);
        if (!b) return false;
        SetChecked(*b);
        return true;
    }
    return SkinControl::ApplyProperty(path, value);
}

void TLoginExchange::SetChecked(bool checked) {
    check_ = checked;
    ShowState();
}

// Checked shows the picture, unchecked the "disabled" one: the switch's two faces.
void TLoginExchange::ShowState() {
    // Checked prefers picture_ and falls back to picture_disabled_; unchecked does the reverse.
    // With neither set the face is null.
    const auto& face =
        check_ ? (picture_ ? picture_ : picture_disabled_) : (picture_disabled_ ? picture_disabled_ : picture_);
    // The same face goes to all four states, so hovering or pressing shows no change.
    w().SetPictures({face, face, face, face});
}

void TLoginExchange::Click() {
    // Flipped before the controller is told, so Checked() already returns the new state.
    SetChecked(!check_);
    CallApp([](IuApplication& app) { app.SetLoginPasswd(); });
}

// ---- labels ----

TuLable::TuLable(platform::Form& form, std::string class_name) : SkinKind(form, std::move(class_name), {}) {
    widget_ = platform::CreateLabel(form, Events());
    // TuInfLable starts with a black background; TuLable keeps the widget's default.
    if (class_name_ == "TuInfLable") widget_->SetColor(platform::Rgb{0, 0, 0});
}

bool TuLable::ApplyProperty(std::string_view path, const SkinValue& value) {
    if (path == "Caption") {
        auto text = TextOf(value);
        if (!text) return false;
        SetCaption(*text);
        return true;
    }
    if (path == "Alignment") {
        auto ident = AsIdent(value);
        if (!ident) return false;
        // Any identifier other than taCenter or taRightJustify gives left alignment.
        w().SetAlignment(*ident == "taCenter"         ? platform::TextAlignment::Center
                         : *ident == "taRightJustify" ? platform::TextAlignment::Right
                                                      : platform::TextAlignment::Left);
        return true;
    }
    if (path == "Transparent") {
        auto b = AsBool(value);
        if (!b) return false;
        // The information label is always opaque.
        if (*b && class_name_ == "TuLable") w().SetColor(std::nullopt);
        return true;
    }
    // AutoSize, WordWrap and Layout are accepted with no effect.
    return path == "AutoSize" || path == "WordWrap" || path == "Layout" || SkinControl::ApplyProperty(path, value);
}

void TuLable::SetFontColor(TColor color) { SetFontColorOf(w(), color); }
TColor TuLable::FontColor() const { return ToTColor(w().Font().color); }

// ---- image ----

TuImage::TuImage(platform::Form& form) : SkinKind(form, "TuImage", {}) {
    widget_ = platform::CreateImage(form, Events());
}

bool TuImage::ApplyProperty(std::string_view path, const SkinValue& value) {
    if (path == "Picture.Data") {
        if (value.tag != ValueTag::Binary) return false;
        // Rejected unless StandardPictureImage can get an image out of the binary. picture_ keeps
        // the decoded result that DecodedPicture shares.
        auto image = StandardPictureImage(value.binary);
        if (!image) return false;
        picture_ = PicturesAhead::Decode(value, *image);
        w().SetPicture(picture_, layout_);
        return true;
    }
    if (path == "Stretch" || path == "Proportional" || path == "Center" || path == "AutoSize") {
        auto b = AsBool(value);
        if (!b) return false;
        if (path == "Stretch") layout_.stretch = *b;
        if (path == "Proportional") layout_.proportional = *b;
        if (path == "Center") layout_.center = *b;
        if (path == "AutoSize") auto_size_ = *b;
        // Each layout flag re-applies the picture once one exists, so the flags work whether they
        // come before or after Picture.Data.
        if (picture_) w().SetPicture(picture_, layout_);
        return true;
    }
    return path == "Transparent" || path == "IncrementalDisplay" || SkinControl::ApplyProperty(path, value);
}

void TuImage::Loaded() {
    // Runs after every property is read, so the picture is known. The widget takes the picture's
    // size but keeps its left and top; without a picture size nothing changes.
    if (!auto_size_) return;
    if (auto size = w().PictureSize()) {
        platform::Bounds b = w().GetBounds();
        b.width = size->first;
        b.height = size->second;
        w().SetBounds(b);
    }
}

// ---- edits ----

TuEdit::TuEdit(platform::Form& form, std::string class_name) : SkinKind(form, std::move(class_name), {"TuEdit"}) {
    // Defaults for the hint font until HelpTextFont.* properties change them.
    FHelpTextFont.face = "宋体";
    FHelpTextFont.height = -12;  // 9 points
    FHelpTextFont.color = {0xC0, 0xC0, 0xC0};
    widget_ = platform::CreateEdit(form, Events());
    // The preset goes straight into the shown hint: there is nothing to restore until a skin
    // or the controller assigns one.
    if (class_name_ == "TuIDEdit") {
        // The preset goes into FHelpText, not FHelpTextDef, so the first SetHint still becomes the
        // default.
        FHelpText = "用户名/邮箱/手机号";
    } else {
        // Any class other than TuIDEdit, which the factory limits to TuPWEdit, gets the password
        // mask.
        FHelpText = "请输入密码";
        widget_->SetPasswordChar(U'*');
    }
    ShowHint();
}

bool TuEdit::ApplyProperty(std::string_view path, const SkinValue& value) {
    if (path == "Text") {
        auto text = TextOf(value);
        if (!text) return false;
        SetText(*text);
        return true;
    }
    if (path == "HelpText") {
        auto text = TextOf(value);
        if (!text) return false;
        SetHint(*text);
        return true;
    }
    if (StartsWith(path, "HelpTextFont.")) {
        // substr(13) strips "HelpTextFont.", so "HelpTextFont.Color" arrives as "Color"; the hint
        // is shown again in the new font.
        if (!ApplyFontProperty(FHelpTextFont, path.substr(13), value)) return false;
        ShowHint();
        return true;
    }
    return path == "AutoSize" || path == "MaxLength" || path == "BorderStyle" || path == "ReadOnly" ||
           SkinControl::ApplyProperty(path, value);
}

void TuEdit::SetHint(const std::string& hint) {
    // Only the first hint given is kept as the default. An empty first hint leaves it empty, so
    // the next non-empty one takes that place.
    if (FHelpTextDef.empty()) FHelpTextDef = hint;
    FHelpText = hint;
    if (Text().empty() && hint.empty()) SetText(std::string());
    ShowHint();
}

void TuEdit::ShowHint() { w().SetHint(FHelpText, FHelpTextFont); }

// ---- server tree ----

TuTreeView::TuTreeView(platform::Form& form) : SkinKind(form, "TuTreeView", {}) {
    widget_ = platform::CreateTree(form, Events());
    // With no OnChanging handler every move of the selection is allowed.
    widget_->SetSelectionFilter([this](int node) { return !OnChanging || OnChanging(node); });
    widget_->SetNodeStyler(
        [this](int node, bool selected) { return OnCustomDraw ? OnCustomDraw(node, selected) : std::nullopt; });
}

bool TuTreeView::ApplyProperty(std::string_view path, const SkinValue& value) {
    // These paths are accepted with no effect.
    return path == "ReadOnly" || path == "ShowLines" || path == "ShowRoot" || path == "HideSelection" ||
           path == "BorderStyle" || path == "RowSelect" || path == "Indent" || SkinControl::ApplyProperty(path, value);
}

void TuTreeView::ClearNodes() {
    // Both are cleared so that data indices stay aligned with the widget's node ids.
    w().Clear();
    data_.clear();
}

int TuTreeView::AddRoot(const std::string& text) {
    const int node = w().AddRoot(text);
    // data_ is indexed by node id; a root's slot is null. A negative id leaves data_ alone.
    if (node >= 0) data_.resize(static_cast<size_t>(node) + 1, nullptr);
    return node;
}

int TuTreeView::AddChild(int parent, const std::string& text, void* data) {
    const int node = w().AddChild(parent, text);
    if (node < 0) return node;
    // max keeps data_ from shrinking. Example: node 5 with a size of 3 gives a size of 6, with
    // slots 3 and 4 null and slot 5 holding data.
    data_.resize(std::max(data_.size(), static_cast<size_t>(node) + 1), nullptr);
    data_[static_cast<size_t>(node)] = data;
    return node;
}

void* TuTreeView::NodeData(int node) const {
    // A negative or out-of-range node gives null.
    return node >= 0 && static_cast<size_t>(node) < data_.size() ? data_[static_cast<size_t>(node)] : nullptr;
}

// ---- combo boxes ----

TuCombobox::TuCombobox(platform::Form& form, std::string class_name) : SkinKind(form, std::move(class_name), {}) {
    widget_ = platform::CreateCombo(form, Events());
}

bool TuCombobox::ApplyProperty(std::string_view path, const SkinValue& value) {
    if (path == "Items.Strings") {
        if (value.tag != ValueTag::List) return false;
        std::vector<std::string> items;
        // Items that TextOf cannot read are left out, so the items after them move up an index.
        for (const SkinValue& item : value.list)
            if (auto text = TextOf(item)) items.push_back(*text);
        // SetItems also drops every object, so ItemObject returns null until SetItemObjects runs.
        SetItems(std::move(items));
        return true;
    }
    if (path == "ItemIndex") {
        auto n = AsInteger(value);
        if (!n) return false;
        SetItemIndex(static_cast<int>(*n));
        return true;
    }
    if (path == "DropDownCount") {
        auto n = AsInteger(value);
        // Counts outside 1 to 100 are rejected.
        if (!n || *n < 1 || *n > 100) return false;
        w().SetDropDownCount(static_cast<int>(*n));
        return true;
    }
    if (class_name_ == "TuResolutionCombobox" && path == "Ctl3D") {
        auto b = AsBool(value);
        if (!b) return false;
        // Ctl3D is inverted into flat only for the resolution combobox; for others it reaches the
        // shared inert list and is accepted with no effect.
        w().SetFlat(!*b);
        return true;
    }
    if (class_name_ == "TuResolutionCombobox" && path == "ButtonPicture.Data") {
        if (value.tag != ValueTag::Binary) return false;
        auto image = StandardPictureImage(value.binary);
        // Rejected when no image can be got out of the binary.
        if (!image) return false;
        w().SetButtonPicture(platform::DecodePicture(*image));
        return true;
    }
    return path == "Text" || path == "Sorted" || path == "ItemHeight" || SkinControl::ApplyProperty(path, value);
}

void TuCombobox::SetItems(std::vector<std::string> items) {
    objects_.clear();
    w().SetItems(std::move(items));
}

void TuCombobox::SetItemObjects(std::vector<std::string> items, std::vector<void*> objects) {
    // Objects are padded with null, or cut, to the items' length, so every item index has exactly
    // one object slot.
    objects.resize(items.size(), nullptr);
    w().SetItems(std::move(items));
    objects_ = std::move(objects);
}

void* TuCombobox::ItemObject(int index) const {
    return index >= 0 && static_cast<size_t>(index) < objects_.size() ? objects_[static_cast<size_t>(index)] : nullptr;
}

std::string TuCombobox::SelectedText() const {
    const int i = ItemIndex();
    // The items are copied; an index of -1 or one past the end gives an empty string.
    const auto items = Items();
    return i >= 0 && static_cast<size_t>(i) < items.size() ? items[static_cast<size_t>(i)] : std::string();
}

// ---- progress bars ----

TuProgressBar::TuProgressBar(platform::Form& form, std::string class_name) : SkinKind(form, std::move(class_name), {}) {
    widget_ = platform::CreateProgress(form, Events());
}

bool TuProgressBar::ApplyProperty(std::string_view path, const SkinValue& value) {
    if (path == "Style") {
        // Style is taken here, before the shared handler would accept it as inert; it is only
        // stored until Loaded.
        static const std::map<std::string_view, platform::ProgressStyle> kStyles = {
            {"pbsBlue", platform::ProgressStyle::Blue},
            {"pbsRed", platform::ProgressStyle::Red},
            {"pbsGreen", platform::ProgressStyle::Green},
            {"pbsColor", platform::ProgressStyle::Color},
            {"pbsCustom", platform::ProgressStyle::Custom}};
        auto ident = AsIdent(value);
        auto it = ident ? kStyles.find(*ident) : kStyles.end();
        if (it == kStyles.end()) return false;
        style_ = it->second;
        return true;
    }
    if (path == "Color" || path == "BackgroundColor" || path == "BorderColor") {
        if (value.tag != ValueTag::Ident && !AsInteger(value)) return false;
        (path == "Color" ? bar_ : path == "BackgroundColor" ? background_ : border_) = ColorFromValue(value);
        return true;
    }
    if (path == "Min" || path == "Max" || path == "Position") {
        auto n = AsInteger(value);
        if (!n) return false;
        const int v = static_cast<int>(*n);
        if (path == "Position") SetPosition(v);
        // Min and Max each keep the other bound as the widget holds it now, so the two can arrive
        // in either order.
        if (path == "Min") SetRange(v, Maximum());
        if (path == "Max") SetRange(Minimum(), v);
        return true;
    }
    // Transparent and any Colors* path are accepted with no effect.
    return path == "Transparent" || StartsWith(path, "Colors") || SkinControl::ApplyProperty(path, value);
}

// Style and colours reach the widget once, after reading; colours the skin never set stay nullopt.
void TuProgressBar::Loaded() { w().SetStyle(style_, bar_, background_, border_); }

// ---- browser ----

TuWebBrowser::TuWebBrowser(platform::Form& form) : SkinKind(form, "TuWebBrowser", {}) {
    widget_ = platform::CreateBrowser(form, Events());
}

bool TuWebBrowser::ApplyProperty(std::string_view path, const SkinValue& value) {
    if (path == "OpenUrl") {
        auto url = TextOf(value);
        if (!url) return false;
        // Only stored: nothing navigates here. The main window reads it through OpenUrl().
        open_url_ = *url;
        return true;
    }
    return StartsWith(path, "ControlData") || path == "Silent" || path == "Offline" ||
           SkinControl::ApplyProperty(path, value);
}

// ---- phone button ----

TuPhoneBtn::TuPhoneBtn(platform::Form& form) : SkinKind(form, "TuPhoneBtn", {}) {
    widget_ = platform::CreateFlatButton(form, Events());
}

bool TuPhoneBtn::ApplyProperty(std::string_view path, const SkinValue& value) {
    if (path == "Caption") {
        auto text = TextOf(value);
        if (!text) return false;
        SetCaption(*text);
        return true;
    }
    // Flat, AutoSize and Transparent are accepted with no effect.
    return path == "Flat" || path == "AutoSize" || path == "Transparent" || SkinControl::ApplyProperty(path, value);
}

void TuPhoneBtn::SetFontColor(TColor color) { SetFontColorOf(w(), color); }
TColor TuPhoneBtn::FontColor() const { return ToTColor(w().Font().color); }

// ---- the factory ----

std::unique_ptr<SkinControl> CreateSkinControl(std::string_view class_name, platform::Form& form) {
    // These names must match the class names TuImageButton::Click compares against.
    static constexpr std::string_view kImageButtons[] = {
        "TuImageButton",  "TuURLButton",         "TuStartBtton",       "TuMinimizeButton",    "TuCloseButton",
        "TuConfigButton", "TuRegisterButton",    "TuChangePassButton", "TuGetBackPassButton", "TuResolutionButton",
        "TuRepairButton", "TuPhoneRepairButton", "TuQQBtton",          "TuWeiXinBtton",       "Tu360Btton",
    };
    // The class name is copied once into a string for the kinds that keep it.
    const std::string name(class_name);
    for (std::string_view b : kImageButtons)
        if (b == class_name) return std::make_unique<TuImageButton>(form, name);
    if (class_name == "TLoginExchange") return std::make_unique<TLoginExchange>(form);
    if (class_name == "TuLable" || class_name == "TuInfLable") return std::make_unique<TuLable>(form, name);
    if (class_name == "TuImage") return std::make_unique<TuImage>(form);
    if (class_name == "TuIDEdit" || class_name == "TuPWEdit") return std::make_unique<TuEdit>(form, name);
    if (class_name == "TuTreeView") return std::make_unique<TuTreeView>(form);
    if (class_name == "TuServerCombobox" || class_name == "TuResolutionCombobox")
        return std::make_unique<TuCombobox>(form, name);
    if (class_name == "TuCurProgressBar" || class_name == "TuAllProgressBar")
        return std::make_unique<TuProgressBar>(form, name);
    if (class_name == "TuWebBrowser") return std::make_unique<TuWebBrowser>(form);
    if (class_name == "TuPhoneBtn") return std::make_unique<TuPhoneBtn>(form);
    // Any class name not matched above gives null.
    return nullptr;
}

}  // namespace orlo::ui
