/*
 * Builds the sub-account chooser window: a page control holding a list of sub-account nicknames
 * over a confirm button, plus a second group of controls that is created but kept hidden.
 * SelectSmaillAccount fills the list and keeps the entries in the same row order, so a row index
 * picks its record. ListBox1Click reports the picked record through the selected handler, and
 * Confirm asks the confirm handler, closing the modal loop only when it agrees.
 * SubAccountChooserFor wraps all of this in a callable that builds, fills and shows a fresh
 * chooser on the stack for each call.
 */
#include "ui/small_account_form.h"

#include "ui/settings_form.h"

namespace orlo::ui {
namespace {

// The list's row height, and the height of the confirm button strip that is taken from the bottom
// of the page.
constexpr int kRowHeight = 22;
constexpr int kButtonHeight = 32;

}  // namespace

TFrmSmallAccount::TFrmSmallAccount(SubAccountChooserHandlers handlers) : handlers_(std::move(handlers)) {
    platform::FormSpec spec;
    spec.class_name = "TFrmSmallAccount";
    spec.caption = "可用账号选择";
    spec.client_width = 180;
    spec.client_height = 160;
    spec.border = platform::FormBorder::Single;
    spec.minimize_box = false;  // the close box alone
    spec.centred = false;
    spec.topmost = true;
    // form_ must exist before any widget below, since each widget is created on it.
    form_ = platform::CreateForm(spec, {});
    platform::Form& f = *form_;

    PageControl1 = platform::CreatePageControl(f, {});
    PageControl1->SetName("PageControl1");
    PageControl1->SetBounds({0, 0, spec.client_width, spec.client_height});
    // The second page, for adding a sub-account, is hidden: it never gets a tab.
    PageControl1->SetTabs({"登录"});
    // Every later bound is relative to this page area rather than to the form's client area.
    const platform::Bounds page = PageControl1->PageArea();

    platform::WidgetEvents list_events;
    list_events.on_change = [this] { ListBox1Click(); };
    list_events.on_double_click = [this] { Confirm(); };
    list_events.on_enter_key = [this] {
        // Enter confirms only when a row is selected, while a double-click always calls Confirm.
        if (ListBox1->ItemIndex() >= 0) Confirm();
    };
    ListBox1 = platform::CreateListBox(f, std::move(list_events));
    ListBox1->SetName("ListBox1");
    // The list fills the page except for the bottom kButtonHeight pixels, which Button1 takes.
    ListBox1->SetBounds({page.left, page.top, page.width, page.height - kButtonHeight});
    ListBox1->SetItemHeight(kRowHeight);
    platform::FontSpec list_font = ListBox1->Font();
    list_font.color = platform::ToolTipTextColor();
    ListBox1->SetFont(list_font);

    Button1 = platform::CreatePushButton(f, {.on_click = [this] { Confirm(); }});
    Button1->SetName("Button1");
    Button1->SetBounds({page.left, page.top + page.height - kButtonHeight, page.width, kButtonHeight});
    Button1->SetText("确认登录游戏");
    Button1->SetFont(platform::FontSpec{.face = "微软雅黑", .height = -13, .color = {0, 0, 0}});

    Label1 = platform::CreateLabel(f, {});
    Label1->SetName("Label1");
    Label1->SetBounds({page.left + 8, page.top + 12, 60, 13});
    Label1->SetText("小号昵称 :");
    Edit1 = platform::CreateEdit(f, {});
    Edit1->SetName("Edit1");
    Edit1->SetBounds({page.left + 8, page.top + 30, page.width - 16, 21});
    Button2 = platform::CreatePushButton(f, {});
    Button2->SetName("Button2");
    Button2->SetBounds({page.left + 8, page.top + 60, 75, 25});
    Button2->SetText("添加小号");
    for (platform::Widget* w :
         {static_cast<platform::Widget*>(Label1.get()), static_cast<platform::Widget*>(Edit1.get()),
          static_cast<platform::Widget*>(Button2.get())})
        w->SetVisible(false);
}

void TFrmSmallAccount::SelectSmaillAccount(const std::vector<TSmallInfo>& list) {
    // The entries are stored in the same order as the nicknames so that ListBox1Click can index
    // entries_ by row.
    entries_ = list;
    std::vector<std::string> nicknames;
    nicknames.reserve(list.size());
    for (const TSmallInfo& entry : list) nicknames.push_back(entry.nickname);
    ListBox1->SetItems(std::move(nicknames));
    ListBox1->SetItemIndex(0);
    // The first entry is the selection before the player touches the list.
    ListBox1Click();
}

void TFrmSmallAccount::ListBox1Click() {
    const int index = ListBox1->ItemIndex();
    // This also covers an empty list, where selecting row 0 leaves no valid index, so no record is
    // reported.
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    if (handlers_.selected) handlers_.selected(entries_[static_cast<std::size_t>(index)]);
}

void TFrmSmallAccount::Confirm() {
    // A failed sign-in leaves the chooser open for another try.
    if (handlers_.confirm && handlers_.confirm()) form_->EndModal(platform::ModalResult::Ok);
}

bool TFrmSmallAccount::Execute(const platform::Bounds& owner) {
    // The form keeps its own size and is only repositioned over the owner.
    form_->SetBounds(CentredOver(owner, form_->GetBounds()));
    return form_->ShowModal() == platform::ModalResult::Ok;
}

SubAccountChooser SubAccountChooserFor(platform::Form& main_form) {
    // main_form is captured by reference, so it must outlive every call of the returned chooser.
    // The handlers are copied into each chooser, and the result of Execute is dropped.
    return [&main_form](const std::vector<TSmallInfo>& list, const SubAccountChooserHandlers& handlers) {
        TFrmSmallAccount chooser(handlers);
        chooser.SelectSmaillAccount(list);
        chooser.Execute(main_form.GetBounds());
    };
}

}  // namespace orlo::ui
