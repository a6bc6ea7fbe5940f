/*
 * Turns the launcher's packed skin into the live main window and ties its controls to the
 * controller. LoadFromSkinData drives the sequence: it decodes the block, and LoadSkinComponents
 * applies the root's properties to the window through TMainForm::ApplyProperty and creates each
 * nested object with AddControl. BindSkinControls then walks the created components once, sorting
 * them by class name into a TBoundControls and attaching the hooks. A PicturesAhead lives across
 * the reading so image controls can take pictures decoded on other threads. The splash window
 * takes the main window's bounds after loading and after each drag.
 */
#include "ui/main_form.h"

#include "catalogue/server_info.h"
#include "core/file_reader.h"
#include "core/trace.h"
#include "launch/system_preparation.h"
#include "platform/files.h"
#include "skin/skin_block.h"
#include "skin/skin_classes.h"
#include "skin/skin_values.h"
#include "ui/application.h"
#include "ui/main_form_status.h"
#include "ui/pictures_ahead.h"
#include "ui/skin_properties.h"
#include "ui/splash_form.h"

namespace orlo::ui {

using skin::AsBool;
using skin::AsIdent;
using skin::AsInteger;
using skin::AsText;
using skin::DecodeSkinBlock;
using skin::IsRegisteredSkinClass;
using skin::ReadComponentStream;
using skin::SkinCollectionItem;
using skin::SkinObject;
using skin::SkinProperty;
using skin::SkinReadResult;
using skin::SkinValue;
using skin::ValueTag;

namespace {

platform::FormSpec MainFormSpec(const std::string& title) {
    platform::FormSpec spec;
    spec.class_name = "TMainForm";
    spec.caption = title;
    spec.client_width = 867;
    spec.client_height = 461;
    spec.border = platform::FormBorder::None;
    spec.role = platform::FormRole::Skinned;
    spec.color = kButtonFace;
    spec.font = platform::FontSpec{};  // Tahoma, height -11
    return spec;
}

// The objects below the root, in stream order, each with the objects nested in it.
void CreateChildren(TMainForm& form, const std::vector<SkinObject>& children, std::vector<SkinControl*>& made) {
    // Depth-first: each object is added, named, given its properties, then its children, so `made`
    // holds controls in stream order with parents before their children.
    for (const SkinObject& object : children) {
        SkinControl* control = form.AddControl(object.class_name);
        // A class that cannot be made ends this level: the remaining siblings in this list are not
        // created, and the caller goes on with the parent's next sibling.
        if (!control) return;
        made.push_back(control);
        // The name goes through ApplyProperty as a "Name" string, before the other properties, so
        // FindControl can look the control up by it.
        if (!object.name.empty())
            control->ApplyProperty("Name", SkinValue{.tag = ValueTag::String, .text = object.name});
        control->ApplyProperties(object.properties);
        CreateChildren(form, object.children, made);
    }
}

// On entering the account box, a non-empty hint means the help text is showing, so hint and text
// are both cleared; with an empty hint the typed text stays.
void ClearIDHelp(TuEdit& edit) {
    if (edit.Hint().empty()) return;
    edit.SetHint(std::string());
    edit.SetText(std::string());
}

// On leaving, only an empty box gets its default help text back as the hint.
void RestoreHelp(TuEdit& edit) {
    if (edit.Text().empty()) edit.SetHint(edit.HelpTextDef());
}

}  // namespace

bool& g_Display32() {
    static bool display32 = false;
    return display32;
}

TMainForm::TMainForm(const std::string& title) : TransparentColorValue(kButtonFace) {
    platform::FormEvents events;
    // Closing the main window closes the whole application, when an application object exists.
    events.on_close = [] {
        if (auto app = g_Application()) app->CloseApplication();
    };
    // The bare window moves the way a caption would.
    events.on_mouse_down = [this](int, int) { form_->BeginDrag(false); };
    events.on_drag_end = [this] { DragEnded(); };
    form_ = platform::CreateForm(MainFormSpec(title), std::move(events));
    // TransparentColor starts true, so the button-face key is in effect before any skin is read.
    form_->SetTransparentColor(TransparentColorValue);
}

IControl* TMainForm::Component(int index) const {
    SkinControl* control = Control(index);
    return control ? &control->AsControl() : nullptr;
}

SkinControl* TMainForm::Control(int index) const {
    // An out-of-range index, negative included, gives null.
    return index >= 0 && index < ComponentCount() ? components_[static_cast<size_t>(index)].get() : nullptr;
}

SkinControl* TMainForm::FindControl(std::string_view name) const {
    for (const auto& c : components_)
        if (c->Name == name) return c.get();
    return nullptr;
}

SkinControl* TMainForm::AddControl(std::string_view class_name) {
    // Two gates: the class must be registered, and CreateSkinControl may still give null.
    if (!IsRegisteredSkinClass(class_name)) return nullptr;
    auto control = CreateSkinControl(class_name, *form_);
    if (!control) return nullptr;
    // Controls take the window's font unless the skin gives them their own.
    control->widget().SetFont(font_);
    components_.push_back(std::move(control));
    return components_.back().get();
}

bool TMainForm::ApplyProperty(std::string_view path, const SkinValue& value) {
    if (path == "Caption") {
        auto text = AsText(value);
        if (!text) return false;
        form_->SetCaption(*text);
        return true;
    }
    if (path == "ClientWidth" || path == "ClientHeight" || path == "Width" || path == "Height") {
        auto n = AsInteger(value);
        // Non-integers and sizes outside 1..16384 are refused and leave the window as it was;
        // ClientWidth and Width are treated alike, and so are the two heights.
        if (!n || *n < 1 || *n > 16384) return false;
        platform::Bounds b = form_->GetBounds();
        (path == "ClientWidth" || path == "Width" ? b.width : b.height) = static_cast<int>(*n);
        form_->SetClientSize(b.width, b.height);
        return true;
    }
    if (path == "Color") {
        auto color = ColorFromValue(value);
        if (!color) return false;
        form_->SetColor(*color);
        return true;
    }
    if (path == "TransparentColor" || path == "TransparentColorValue") {
        // Each property updates the flag or the colour, then the key is applied again; with the
        // flag false the colour is kept but no key is set, so a later true brings it back.
        if (path == "TransparentColor") {
            auto b = AsBool(value);
            if (!b) return false;
            TransparentColor = *b;
        } else {
            auto color = ColorFromValue(value);
            if (!color) return false;
            TransparentColorValue = *color;
        }
        form_->SetTransparentColor(TransparentColor ? std::optional(TransparentColorValue) : std::nullopt);
        return true;
    }
    // "Font.Name" reaches ApplyFontProperty as "Name" and changes font_, the font given to
    // controls added afterwards, not the window's own font.
    if (path.substr(0, 5) == "Font.") return ApplyFontProperty(font_, path.substr(5), value);
    if (path == "BorderStyle") {
        auto ident = AsIdent(value);
        if (!ident) return false;
        // Any other style, such as bsSingle or bsSizeable, gets a single border.
        form_->SetBorder(*ident == "bsNone"                                      ? platform::FormBorder::None
                         : *ident == "bsDialog"                                  ? platform::FormBorder::Dialog
                         : *ident == "bsToolWindow" || *ident == "bsSizeToolWin" ? platform::FormBorder::Tool
                                                                                 : platform::FormBorder::Single);
        return true;
    }
    if (path == "EmbeddedFiles") {
        // Each collection item becomes one entry; missing or wrongly typed fields give empty text
        // or false. Entries are appended, so a second EmbeddedFiles adds to the list.
        if (value.tag != ValueTag::Collection) return false;
        for (const SkinCollectionItem& item : value.items) {
            TEmbeddedFileItem file;
            for (const SkinProperty& p : item.properties) {
                if (p.path == "Path") file.Path = AsText(p.value).value_or(std::string());
                if (p.path == "FileName") file.FileName = AsText(p.value).value_or(std::string());
                if (p.path == "ZLib") file.ZLib = AsBool(p.value).value_or(false);
                if (p.path == "Replace") file.Replace = AsBool(p.value).value_or(false);
            }
            EmbeddedFiles.push_back(std::move(file));
        }
        return true;
    }
    // Placement is the desktop centre whatever the skin says; the rest changes nothing here.
    return path == "Position" || path == "Left" || path == "Top" || path == "AlphaBlend" || path == "AlphaBlendValue" ||
           path == "PixelsPerInch" || path == "TextHeight" || path == "OldCreateOrder" || path == "Visible" ||
           path == "Name" || path.substr(0, 2) == "On";
}

void TMainForm::DragEnded() {
    // The backdrop follows the window to its new place once the drag ends.
    if (Splash) Splash->FollowMainForm();
}

std::string LoadSkinComponents(TMainForm& form, ByteView stream) {
    SkinReadResult read = ReadComponentStream(stream, IsRegisteredSkinClass);
    // Made before any control and kept until return, so every picture that control creation or
    // Loaded asks for can come from its threads; its destructor waits for them.
    PicturesAhead pictures(read.root);
    // The root's properties come first, so the window's font and colour are in place before the
    // children; a refused property is simply skipped.
    for (const SkinProperty& p : read.root.properties) form.ApplyProperty(p.path, p.value);
    std::vector<SkinControl*> made;
    CreateChildren(form, read.root.children, made);
    // Loaded runs only once the whole tree exists, in creation order.
    for (SkinControl* control : made) control->Loaded();
    // An incomplete read still keeps every object it returned; only the error text tells the
    // caller.
    return read.complete ? std::string() : read.error;
}

Bytes ReadSkinBlock(const AExecutableStructure& profile) {
    // A size of zero or less, or a negative offset, means no skin; a failed read also gives empty
    // bytes.
    if (profile.nSkinSize <= 0 || profile.nSkinOffset < 0) return {};
    FileReader file(platform::ExecutablePath());
    return file.ReadAt(profile.nSkinOffset, profile.nSkinSize).value_or(Bytes());
}

TBoundControls LoadFromSkinData(TMainForm& form, ByteView block, const WindowHooks& hooks) {
    // Recorded before binding, since the TuImage branch of BindSkinControls reads it.
    g_Display32() = GetColorDepth() == 32;
    platform::Form& window = form.form();
    // Updates stay locked until loading and binding are done. The window is centred both before
    // and after, because the skin may change its size.
    window.LockUpdates(true);
    window.CenterOnScreen();
    // The window starts borderless; a BorderStyle in the skin can still change this.
    window.SetBorder(platform::FormBorder::None);
    // Any fault is the skin's: the window keeps what was made before it.
    if (auto stream = DecodeSkinBlock(block)) {
        const std::string error = LoadSkinComponents(form, *stream);
        if (!error.empty()) TraceF("skin: %s", error.c_str());
    } else if (!block.empty()) {
        TraceF("skin: %s", stream.error().c_str());
    }
    window.CenterOnScreen();
    TBoundControls controls = BindSkinControls(form, hooks);
    if (form.Splash) {
        // The backdrop takes the main window's final bounds before either is shown.
        form.Splash->form().SetBounds(window.GetBounds());
        form.Splash->AlginMainForm();
        form.Splash->UpdateForm();
    }
    window.LockUpdates(false);
    form.SkinLoaded = true;
    window.Show();
    window.Repaint();
    return controls;
}

TBoundControls BindSkinControls(TMainForm& form, const WindowHooks& hooks) {
    TBoundControls app;
    app.MainForm = &form;
    // One pass by index; a later control of the same kind replaces an earlier one in the result,
    // so with two TuWebBrowser controls the last is bound.
    for (int i = 0; i < form.ComponentCount(); ++i) {
        SkinControl* control = form.Control(i);
        const std::string kind = control->AsControl().ClassName();
        if (kind == "TuWebBrowser") {
            // The casts rest on the class name matching the control's type.
            app.WebBrowser = static_cast<TuWebBrowser*>(control);
        } else if (kind == "TuURLButton") {
            auto* button = static_cast<TuImageButton*>(control);
            // URL buttons of any other kind are left unbound.
            if (button->URLKind == ukHomePage) {
                app.sHomePage = button->URL;
                TraceF("sHomePage (%s)", app.sHomePage.c_str());
            } else if (button->URLKind == ukPayPage) {
                app.sPayPage = button->URL;
                TraceF("sPayPage (%s)", app.sPayPage.c_str());
            } else if (button->URLKind == ukContactPage) {
                app.sContactPage = button->URL;
                TraceF("sContactPage (%s)", app.sContactPage.c_str());
            }
        } else if (IsButtonThatWaits(kind)) {
            // These stay disabled until SetLoginButtonsEnabled turns them on.
            control->AsControl().SetEnabled(false);
        } else if (kind == "TuCurProgressBar" || kind == "TuAllProgressBar") {
            auto* bar = static_cast<TuProgressBar*>(control);
            (kind == "TuCurProgressBar" ? app.FTuCurProgressBar : app.FTuAllProgressBar) = bar;
            // Position 0 with range 0..0 shows an empty bar until progress is reported.
            bar->SetPosition(0);
            bar->SetRange(0, 0);
        } else if (kind == "TuInfLable") {
            auto* label = static_cast<TuLable*>(control);
            app.FTuInfLable = label;
            label->SetCaption(std::string());
        } else if (kind == "TuTreeView") {
            auto* tree = static_cast<TuTreeView*>(control);
            tree->ClearNodes();
            // The selection stays put while the client's version check runs.
            tree->OnChanging = [checking = hooks.checking_version](int) { return !(checking && checking()); };
            tree->OnChange = [] {};
            tree->OnMouseDown = [tree_mouse_down = hooks.tree_mouse_down](int x, int y) {
                if (tree_mouse_down) tree_mouse_down(x, y);
            };
            tree->OnCustomDraw = [tree](int node, bool selected) { return DrawServerNode(*tree, node, selected); };
            app.TreeView = tree;
        } else if (kind == "TuServerCombobox") {
            auto* list = static_cast<TuCombobox*>(control);
            list->SetItems({});
            list->OnChange = [changed = hooks.server_combobox_change] {
                if (changed) changed();
            };
            app.ServerCombobox = list;
        } else if (kind == "TuResolutionCombobox") {
            auto* list = static_cast<TuCombobox*>(control);
            list->SetItems({});
            list->OnChange = [list, changed = hooks.resolution_changed] {
                if (changed) changed(*list);
            };
            app.ResolutionCombobox = list;
        } else if (kind == "TuIDEdit") {
            TraceF("绑定账号输入框事件");
            auto* edit = static_cast<TuEdit*>(control);
            app.EditID = edit;
            // Unlike the password box below, the account box clears its text too, and only when
            // the help hint is showing.
            edit->OnEnter = [edit] { ClearIDHelp(*edit); };
            edit->OnExit = [edit] { RestoreHelp(*edit); };
            edit->OnChange = [] {};
        } else if (kind == "TuPWEdit") {
            TraceF("绑定密码输入框事件");
            auto* edit = static_cast<TuEdit*>(control);
            app.EditPW = edit;
            edit->OnEnter = [edit] { edit->SetHint(std::string()); };
            edit->OnExit = [edit] { RestoreHelp(*edit); };
            edit->OnChange = [] {};
        } else if (kind == "TuImage") {
            // On a 32-bit display the backdrop draws the visible pictures, alpha and all.
            auto* image = static_cast<TuImage*>(control);
            // This applies only on a 32-bit display, with a transparent window, to an image that
            // is visible. Such an image stops painting itself and is drawn by the backdrop, and
            // images already hidden are left alone.
            if (g_Display32() && form.TransparentColor && image->Visible()) {
                image->w().SetDrawnByBackdrop(true);
                image->SetVisible(false);
                image->Tag = 9999;
            }
        } else if (kind == "TuPhoneBtn") {
            auto* phone = static_cast<TuPhoneBtn*>(control);
            app.PhoneBtn = phone;
            // The countdown writes into the caption and restores it from here.
            phone->Hint = phone->Caption();
            app.PhoneBtnHint = phone->Hint;
            phone->OnMouseDown = [mouse_down = hooks.phone_button_mouse_down](int, int) {
                if (mouse_down) mouse_down();
            };
        } else if (kind == "TLoginExchange") {
            app.LoginExchange = static_cast<TLoginExchange*>(control);
            // The switch applies from the start, to the controls bound so far.
            if (hooks.login_switch_bound) hooks.login_switch_bound(app);
        }
    }
    return app;
}

std::optional<platform::TreeWidget::NodeStyle> DrawServerNode(const ITreeControl& tree, int node, bool selected) {
    platform::TreeWidget::NodeStyle style;
    style.bold = selected;
    // Nodes without a parent are groups and are drawn yellow; child nodes with data are coloured
    // by FActive.
    if (tree.NodeParent(node) < 0) {
        style.color = {0xFF, 0xFF, 0x00};
    } else if (auto* item = static_cast<TServerItem*>(tree.NodeData(node))) {
        style.color = item->FActive ? platform::Rgb{0x00, 0xFF, 0x00} : platform::Rgb{0xFF, 0x00, 0x00};
    } else {
        // A child without data gets the default look, or bold only when it is selected; nullopt
        // means default drawing.
        return selected ? std::optional(style) : std::nullopt;
    }
    return style;
}

}  // namespace orlo::ui
