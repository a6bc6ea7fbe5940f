// Headless widgets: every kind keeps its state in memory; tests act as the user through
// platform/headless_widgets.h.
#include <algorithm>
#include <map>

#include "platform/headless_widgets.h"
#include "platform/headless_windows.h"
#include "platform/widgets.h"

namespace orlo::platform {
namespace {

class HeadlessWidget;
// The single focused widget across all forms, or null. The destructor below clears it, so it never
// points at a destroyed widget.
HeadlessWidget*& FocusedWidget() {
    static HeadlessWidget* focused = nullptr;
    return focused;
}

// What every headless kind shares; the user actions reach widgets through it.
class HeadlessWidget {
  public:
    // A widget starts with the font of its form.
    HeadlessWidget(Form& form, WidgetEvents events)
        : form_(&form), events_(std::move(events)), font_(HeadlessFormFont(form.Handle())) {}
    virtual ~HeadlessWidget() {
        if (FocusedWidget() == this) FocusedWidget() = nullptr;
    }
    const WidgetEvents& events() const { return events_; }
    Form& form() const { return *form_; }
    // Each user action below checks this first, so a hidden or disabled widget ignores the user.
    bool usable() const { return visible_ && enabled_; }
    // Fires on_click when set. CheckBox and PushButton add to this.
    virtual void OnClick() {
        if (events_.on_click) events_.on_click();
    }

  protected:
    // Not owned; form() dereferences it, and PushButton ends the form's modal run through it.
    Form* form_;
    WidgetEvents events_;
    std::string name_, text_;
    Bounds bounds_;
    bool visible_ = true, enabled_ = true;
    FontSpec font_;
    std::optional<Rgb> color_;
};

// Gives every kind the common widget state as plain fields. Mixing HeadlessWidget into each kind
// is what lets Internal reach it by dynamic_cast.
template <typename Interface>
class Base : public Interface, public HeadlessWidget {
  public:
    using HeadlessWidget::HeadlessWidget;
    // The object's own address, so it is unique while the widget lives.
    WindowHandle Handle() const override { return reinterpret_cast<WindowHandle>(this); }
    void SetName(const std::string& name) override { name_ = name; }
    void SetBounds(Bounds bounds) override { bounds_ = bounds; }
    Bounds GetBounds() const override { return bounds_; }
    void SetVisible(bool visible) override { visible_ = visible; }
    bool Visible() const override { return visible_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Enabled() const override { return enabled_; }
    void SetText(const std::string& text) override { text_ = text; }
    std::string Text() const override { return text_; }
    void SetFont(const FontSpec& font) override { font_ = font; }
    FontSpec Font() const override { return font_; }
    void SetColor(std::optional<Rgb> color) override { color_ = color; }
    std::optional<Rgb> Color() const override { return color_; }
    void SetCursor(Cursor) override {}
    // Goes through HeadlessFocus, so a hidden or disabled widget refuses focus just as it would
    // from the user.
    void Focus() override { HeadlessFocus(*this); }
};

class ImageButton final : public Base<ImageButtonWidget> {
  public:
    using Base::Base;
    // Kept but never drawn.
    void SetPictures(Pictures pictures) override { pictures_ = std::move(pictures); }

  private:
    Pictures pictures_;
};

class Label final : public Base<LabelWidget> {
  public:
    using Base::Base;
    void SetAlignment(TextAlignment) override {}
};

class Image final : public Base<ImageWidget> {
  public:
    using Base::Base;
    void SetPicture(std::shared_ptr<const Picture> picture, Layout) override { picture_ = std::move(picture); }
    // None until a picture is set, and again after a null one is set.
    std::optional<std::pair<int, int>> PictureSize() const override {
        if (!picture_) return std::nullopt;
        return std::pair{picture_->Width(), picture_->Height()};
    }
    // The backdrop draws it: hidden here, and shown again when handed back.
    void SetDrawnByBackdrop(bool backdrop) override { SetVisible(!backdrop); }

  private:
    std::shared_ptr<const Picture> picture_;
};

class Edit final : public Base<EditWidget> {
  public:
    using Base::Base;
    void SetPasswordChar(char32_t) override {}
    void SetHint(const std::string& hint, const FontSpec&) override { hint_ = hint; }
    std::string Hint() const override { return hint_; }
    // The cast is needed because, with two base classes, the HeadlessWidget part need not share
    // `this`'s address.
    bool Focused() const override { return FocusedWidget() == static_cast<const HeadlessWidget*>(this); }

  private:
    std::string hint_;
};

class Tree final : public Base<TreeWidget> {
  public:
    using Base::Base;
    void BeginUpdate() override {}
    void EndUpdate() override {}
    // Resets the top item and the selection without firing on_change.
    void Clear() override {
        nodes_.clear();
        top_ = selected_ = -1;
    }
    int AddRoot(const std::string& text) override { return Add(-1, text); }
    // Node ids are positions in order of adding, and only Clear removes nodes. An invalid parent
    // adds nothing and gives -1.
    int AddChild(int parent, const std::string& text) override { return Valid(parent) ? Add(parent, text) : -1; }
    void ExpandAll() override {}
    int NodeCount() const override { return static_cast<int>(nodes_.size()); }
    std::string NodeText(int node) const override { return Valid(node) ? nodes_[node].text : std::string(); }
    int NodeParent(int node) const override { return Valid(node) ? nodes_[node].parent : -1; }
    // Invalid nodes are ignored and leave the top item as it was.
    void SetTopItem(int node) override {
        if (Valid(node)) top_ = node;
    }
    // With no top item set, the first node counts as the top whenever there are nodes.
    int TopItem() const override { return top_ >= 0 ? top_ : (nodes_.empty() ? -1 : 0); }
    // An invalid node clears the selection. on_change fires every time, even when the selection
    // does not change.
    void Select(int node) override {
        selected_ = Valid(node) ? node : -1;
        if (events_.on_change) events_.on_change();
    }
    int Selected() const override { return selected_; }
    // Rows of 16 pixels from the top item, every node expanded.
    int NodeAt(int x, int y) const override {
        if (x < 0 || y < 0) return -1;
        const int row = TopItem() + y / 16;
        return row >= 0 && row < NodeCount() ? row : -1;
    }
    void SetNodeStyler(std::function<std::optional<NodeStyle>(int, bool)> styler) override {
        styler_ = std::move(styler);
    }
    void SetSelectionFilter(std::function<bool(int)> allow) override { filter_ = std::move(allow); }

    // Acts as a user click: the selection filter may refuse the node, and only then is nothing
    // changed.
    bool UserSelect(int node) {
        if (!Valid(node)) return false;
        if (filter_ && !filter_(node)) return false;
        Select(node);
        return true;
    }
    // Tells the styler whether the node is the selected one.
    std::optional<NodeStyle> Style(int node) const {
        if (!styler_ || !Valid(node)) return std::nullopt;
        return styler_(node, node == selected_);
    }

  private:
    struct Node {
        int parent;
        std::string text;
    };
    bool Valid(int node) const { return node >= 0 && node < NodeCount(); }
    int Add(int parent, const std::string& text) {
        nodes_.push_back({parent, text});
        return NodeCount() - 1;
    }

    // Each node keeps its parent's id, which is -1 for a root.
    std::vector<Node> nodes_;
    int top_ = -1, selected_ = -1;
    std::function<std::optional<NodeStyle>(int, bool)> styler_;
    std::function<bool(int)> filter_;
};

class Combo final : public Base<ComboWidget> {
  public:
    using Base::Base;
    // New items clear the selection without firing on_change.
    void SetItems(std::vector<std::string> items) override {
        items_ = std::move(items);
        index_ = -1;
    }
    std::vector<std::string> Items() const override { return items_; }
    // An out-of-range index clears the selection rather than being ignored.
    void SetItemIndex(int index) override {
        index_ = index >= 0 && index < static_cast<int>(items_.size()) ? index : -1;
    }
    int ItemIndex() const override { return index_; }
    // The text is the selected item, not text_: SetText on a combo never changes what Text
    // returns, and with nothing selected Text is empty.
    std::string Text() const override { return index_ >= 0 ? items_[index_] : std::string(); }
    void SetDroppedDown(bool dropped) override { dropped_ = dropped; }
    bool DroppedDown() const override { return dropped_; }
    void SetFlat(bool) override {}
    void SetButtonPicture(std::shared_ptr<const Picture>) override {}
    void SetDropDownCount(int) override {}

  private:
    std::vector<std::string> items_;
    int index_ = -1;
    bool dropped_ = false;
};

class Progress final : public Base<ProgressWidget> {
  public:
    using Base::Base;
    // A maximum below the minimum is raised to it, and the position is clamped again. SetRange(10,
    // 5) gives 10..10 with the position at 10.
    void SetRange(int minimum, int maximum) override {
        min_ = minimum;
        max_ = std::max(minimum, maximum);
        SetPosition(position_);
    }
    // std::clamp needs min_ <= max_, which SetRange keeps.
    void SetPosition(int position) override { position_ = std::clamp(position, min_, max_); }
    int Position() const override { return position_; }
    int Minimum() const override { return min_; }
    int Maximum() const override { return max_; }
    void SetStyle(ProgressStyle, std::optional<Rgb>, std::optional<Rgb>, std::optional<Rgb>) override {}

  private:
    int min_ = 0, max_ = 100, position_ = 0;
};

class Browser final : public Base<BrowserWidget> {
  public:
    using Base::Base;
    // Navigate only records the address; nothing is loaded.
    bool Available() const override { return true; }
    void Navigate(const std::string& url) override { location_ = url; }
    std::string Location() const override { return location_; }

  private:
    std::string location_;
};

class FlatButton final : public Base<FlatButtonWidget> {
  public:
    using Base::Base;
};

class CheckBox final : public Base<CheckBoxWidget> {
  public:
    using Base::Base;
    void SetChecked(bool checked) override { checked_ = checked; }
    bool Checked() const override { return checked_; }
    // The state toggles before on_click, so the handler sees the new state.
    void OnClick() override {
        checked_ = !checked_;
        HeadlessWidget::OnClick();
    }

  private:
    bool checked_ = false;
};

class PushButton final : public Base<PushButtonWidget> {
  public:
    using Base::Base;
    void SetModalResult(ModalResult result) override { result_ = result; }
    void SetDefault(bool) override {}
    void SetCancel(bool) override {}
    // The click handler runs first, then a set modal result ends the form's modal run.
    void OnClick() override {
        HeadlessWidget::OnClick();
        if (result_ != ModalResult::None) form().EndModal(result_);
    }

  private:
    ModalResult result_ = ModalResult::None;
};

class Bevel final : public Base<BevelWidget> {
  public:
    using Base::Base;
};

class ListBox final : public Base<ListBoxWidget> {
  public:
    using Base::Base;
    // New items clear the selection without firing on_change.
    void SetItems(std::vector<std::string> items) override {
        items_ = std::move(items);
        index_ = -1;
    }
    std::vector<std::string> Items() const override { return items_; }
    void SetItemIndex(int index) override { index_ = Valid(index) ? index : -1; }
    int ItemIndex() const override { return index_; }
    // A height below 1 becomes 1.
    void SetItemHeight(int height) override { item_height_ = std::max(height, 1); }
    int ItemHeight() const override { return item_height_; }

    // on_change fires even when the same item is chosen again.
    bool UserSelect(int index) {
        if (!Valid(index)) return false;
        index_ = index;
        if (events_.on_change) events_.on_change();
        return true;
    }

  private:
    bool Valid(int index) const { return index >= 0 && index < static_cast<int>(items_.size()); }

    std::vector<std::string> items_;
    int index_ = -1;
    int item_height_ = 16;
};

class PageControl final : public Base<PageControlWidget> {
  public:
    using Base::Base;
    // New tabs select the first tab, or -1 when there are none, without firing on_change.
    void SetTabs(std::vector<std::string> tabs) override {
        tabs_ = std::move(tabs);
        index_ = tabs_.empty() ? -1 : 0;
    }
    std::vector<std::string> Tabs() const override { return tabs_; }
    // An invalid index is ignored here, whereas the list box clears its selection for one.
    void SetTabIndex(int index) override {
        if (Valid(index)) index_ = index;
    }
    int TabIndex() const override { return index_; }
    // What the system's tab control leaves with one row of tabs in the default font.
    Bounds PageArea() const override {
        // Bounds of {0, 0, 200, 100} give a page area of {4, 24, 192, 72}. Sides too small to fit
        // shrink to 0.
        return {bounds_.left + 4, bounds_.top + 24, std::max(bounds_.width - 8, 0), std::max(bounds_.height - 28, 0)};
    }

    bool UserSelect(int index) {
        if (!Valid(index)) return false;
        index_ = index;
        if (events_.on_change) events_.on_change();
        return true;
    }

  private:
    bool Valid(int index) const { return index >= 0 && index < static_cast<int>(tabs_.size()); }

    std::vector<std::string> tabs_;
    int index_ = -1;
};

// Cross-casts to the shared base. The result is null for a widget not made in this file, and every
// action below then does nothing.
HeadlessWidget* Internal(const Widget& widget) { return dynamic_cast<HeadlessWidget*>(const_cast<Widget*>(&widget)); }

// Builds the kind from the form and its event handlers; each Create function below is a thin
// wrapper over this.
template <typename Kind>
std::unique_ptr<Kind> Make(Form& form, WidgetEvents events) {
    return std::make_unique<Kind>(form, std::move(events));
}

}  // namespace

std::unique_ptr<ImageButtonWidget> CreateImageButton(Form& f, WidgetEvents e) { return Make<ImageButton>(f, e); }
std::unique_ptr<LabelWidget> CreateLabel(Form& f, WidgetEvents e) { return Make<Label>(f, e); }
std::unique_ptr<ImageWidget> CreateImage(Form& f, WidgetEvents e) { return Make<Image>(f, e); }
std::unique_ptr<EditWidget> CreateEdit(Form& f, WidgetEvents e) { return Make<Edit>(f, e); }
std::unique_ptr<TreeWidget> CreateTree(Form& f, WidgetEvents e) { return Make<Tree>(f, e); }
std::unique_ptr<ComboWidget> CreateCombo(Form& f, WidgetEvents e) { return Make<Combo>(f, e); }
std::unique_ptr<ProgressWidget> CreateProgress(Form& f, WidgetEvents e) { return Make<Progress>(f, e); }
std::unique_ptr<BrowserWidget> CreateBrowser(Form& f, WidgetEvents e) { return Make<Browser>(f, e); }
std::unique_ptr<FlatButtonWidget> CreateFlatButton(Form& f, WidgetEvents e) { return Make<FlatButton>(f, e); }
std::unique_ptr<CheckBoxWidget> CreateCheckBox(Form& f, WidgetEvents e) { return Make<CheckBox>(f, e); }
std::unique_ptr<PushButtonWidget> CreatePushButton(Form& f, WidgetEvents e) { return Make<PushButton>(f, e); }
std::unique_ptr<BevelWidget> CreateBevel(Form& f, WidgetEvents e) { return Make<Bevel>(f, e); }
std::unique_ptr<ListBoxWidget> CreateListBox(Form& f, WidgetEvents e) { return Make<ListBox>(f, e); }
std::unique_ptr<PageControlWidget> CreatePageControl(Form& f, WidgetEvents e) { return Make<PageControl>(f, e); }

// Black, since nothing is drawn.
Rgb ToolTipTextColor() { return Rgb{0, 0, 0}; }

// Ignored when the widget is hidden or disabled.
void HeadlessClick(Widget& widget) {
    if (auto* w = Internal(widget); w && w->usable()) w->OnClick();
}

// Passes the point through unchanged; only a usable widget with a handler hears it.
void HeadlessMouseDown(Widget& widget, int x, int y) {
    auto* w = Internal(widget);
    if (w && w->usable() && w->events().on_mouse_down) w->events().on_mouse_down(x, y);
}

void HeadlessMouseEnter(Widget& widget) {
    auto* w = Internal(widget);
    if (w && w->usable() && w->events().on_mouse_enter) w->events().on_mouse_enter();
}

void HeadlessMouseLeave(Widget& widget) {
    auto* w = Internal(widget);
    if (w && w->usable() && w->events().on_mouse_leave) w->events().on_mouse_leave();
}

// Refocusing the focused widget fires nothing. The previous widget's on_focus_exit runs while no
// widget holds focus, and only then is focus given to the new widget and its on_focus_enter fired.
void HeadlessFocus(Widget& widget) {
    auto* w = Internal(widget);
    if (!w || !w->usable() || FocusedWidget() == w) return;
    if (HeadlessWidget* old = FocusedWidget(); old && old->events().on_focus_exit) {
        FocusedWidget() = nullptr;
        old->events().on_focus_exit();
    }
    FocusedWidget() = w;
    if (w->events().on_focus_enter) w->events().on_focus_enter();
}

// Replaces the whole text rather than appending to it, and drops line breaks: "ab\r\nc" becomes
// "abc". on_change fires even if the text is unchanged.
void HeadlessType(Widget& edit, const std::string& text) {
    auto* w = Internal(edit);
    if (!w || !w->usable()) return;
    std::string typed = text;
    std::erase_if(typed, [](char c) { return c == '\r' || c == '\n'; });
    edit.SetText(typed);
    if (w->events().on_change) w->events().on_change();
}

// Chooses by kind. A tree applies its filter. A combo fires on_change even for an invalid index,
// then reports whether the index took. Any other kind returns false.
bool HeadlessUserSelect(Widget& list, int index) {
    auto* w = Internal(list);
    if (!w || !w->usable()) return false;
    if (auto* tree = dynamic_cast<Tree*>(&list)) return tree->UserSelect(index);
    if (auto* combo = dynamic_cast<Combo*>(&list)) {
        combo->SetItemIndex(index);
        if (w->events().on_change) w->events().on_change();
        return combo->ItemIndex() == index;
    }
    if (auto* box = dynamic_cast<ListBox*>(&list)) return box->UserSelect(index);
    if (auto* pages = dynamic_cast<PageControl*>(&list)) return pages->UserSelect(index);
    return false;
}

// Only list boxes react to a double click.
void HeadlessDoubleClick(Widget& widget) {
    auto* w = Internal(widget);
    if (!w || !w->usable() || !dynamic_cast<ListBox*>(&widget)) return;
    if (w->events().on_double_click) w->events().on_double_click();
}

// Focuses the widget first, which can fire focus events. Enter then reaches only list boxes.
void HeadlessKey(Widget& widget, HeadlessKeyCode key) {
    auto* w = Internal(widget);
    if (!w || !w->usable()) return;
    HeadlessFocus(widget);
    if (key == HeadlessKeyCode::Enter && dynamic_cast<ListBox*>(&widget) && w->events().on_enter_key)
        w->events().on_enter_key();
}

// None for a tree not made here, or when no styler is set.
std::optional<TreeWidget::NodeStyle> HeadlessNodeStyle(TreeWidget& tree, int node) {
    auto* t = dynamic_cast<Tree*>(&tree);
    return t ? t->Style(node) : std::nullopt;
}

// The hint shows only while the edit is unfocused and empty and has a non-empty hint.
bool HeadlessHintShown(const EditWidget& edit) {
    return !edit.Focused() && edit.Text().empty() && !edit.Hint().empty();
}

// The last address passed to Navigate, or empty before any.
std::string HeadlessLastNavigation(const BrowserWidget& browser) { return browser.Location(); }

}  // namespace orlo::platform
