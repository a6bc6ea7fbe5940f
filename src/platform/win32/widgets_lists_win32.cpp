// The server tree, the owner-drawn drop-down list and the owner-drawn list box.
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "platform/widgets.h"
#include "platform/win32/widget_host_win32.h"
#include "platform/win32/wide.h"

namespace orlo::platform {
namespace {

using win32::Raise;

// Node ids are positions in items_, parents_ and texts_, handed out from 0 in insertion order.
// Each tree item keeps its id in lParam so that handles from the control can be mapped back.
class Win32Tree final : public win32::Win32Widget<TreeWidget> {
  public:
    Win32Tree(Form& form, WidgetEvents events) : Win32Widget(form, std::move(events)) {
        // Read-only, selection shown when unfocused, buttons on nodes with children but no lines
        // at the root, and no border.
        CreateChild(WC_TREEVIEWW, TVS_SHOWSELALWAYS | TVS_HASBUTTONS | WS_TABSTOP);
        // Applies the initial text and background colours now that the window exists.
        FontChanged();
        ColorChanged();
    }

    // Calls nest. Only the outermost BeginUpdate stops redrawing, and only its matching EndUpdate
    // turns it back on. The counter rises even when there is no window.
    void BeginUpdate() override {
        // Redraw is only switched off on a window marked visible: switching it back on marks it so.
        if (update_count_++ == 0 && hwnd() && (GetWindowLongW(hwnd(), GWL_STYLE) & WS_VISIBLE)) {
            SendMessageW(hwnd(), WM_SETREDRAW, FALSE, 0);
            redraw_stopped_ = true;
        }
    }
    void EndUpdate() override {
        // An EndUpdate with the counter already at 0 is ignored; inner calls only decrement.
        if (update_count_ == 0 || --update_count_ > 0) return;
        if (redraw_stopped_) {
            redraw_stopped_ = false;
            SendMessageW(hwnd(), WM_SETREDRAW, TRUE, 0);
        }
        // Repaints once after the batch, whether or not redrawing was stopped.
        Invalidate();
    }
    void Clear() override {
        if (hwnd()) {
            // Deleting the root removes every item. The selection vanishing sends TVN_SELCHANGED,
            // and clearing_ keeps that from reaching on_change.
            clearing_ = true;
            SendMessageW(hwnd(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
            clearing_ = false;
        }
        // After a clear, ids start again at 0, so ids kept from before may now name new nodes.
        items_.clear();
        parents_.clear();
        texts_.clear();
    }
    int AddRoot(const std::string& text) override { return Insert(-1, text); }
    // An unknown parent adds nothing and returns -1.
    int AddChild(int parent, const std::string& text) override { return Valid(parent) ? Insert(parent, text) : -1; }
    void ExpandAll() override {
        // A parent's id is always lower than its children's, so parents are expanded before their
        // children.
        for (HTREEITEM item : items_) SendMessageW(hwnd(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    }
    int NodeCount() const override { return static_cast<int>(items_.size()); }
    // Out-of-range ids give an empty string here and -1 for the parent below, as a root does.
    std::string NodeText(int node) const override { return Valid(node) ? texts_[Index(node)] : std::string(); }
    int NodeParent(int node) const override { return Valid(node) ? parents_[Index(node)] : -1; }
    void SetTopItem(int node) override {
        // TVGN_FIRSTVISIBLE scrolls the node to the top row without changing the selection.
        if (Valid(node)) SendMessageW(hwnd(), TVM_SELECTITEM, TVGN_FIRSTVISIBLE, Item(node));
    }
    // The handle is mapped back to an id; the result is -1 when there is no such item.
    int TopItem() const override { return Next(TVGN_FIRSTVISIBLE); }
    void Select(int node) override {
        if (!hwnd()) return;
        // An invalid id sends a null item, which clears the selection.
        SendMessageW(hwnd(), TVM_SELECTITEM, TVGN_CARET, Valid(node) ? Item(node) : 0);
    }
    int Selected() const override { return Next(TVGN_CARET); }
    // x and y are client coordinates; a point over no item gives -1.
    int NodeAt(int x, int y) const override {
        if (!hwnd()) return -1;
        TVHITTESTINFO hit = {};
        hit.pt = POINT{x, y};
        auto item = reinterpret_cast<HTREEITEM>(SendMessageW(hwnd(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        return NodeOf(item);
    }
    void SetNodeStyler(std::function<std::optional<NodeStyle>(int node, bool selected)> styler) override {
        styler_ = std::move(styler);
        Invalidate();
    }
    // The filter vetoes only the user's own moves; see TVN_SELCHANGINGW below.
    void SetSelectionFilter(std::function<bool(int node)> allow) override { filter_ = std::move(allow); }

  protected:
    void FontChanged() override {
        // Only the text colour is sent here.
        if (hwnd()) SendMessageW(hwnd(), TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(win32::ToColorRef(font_.color)));
    }
    void ColorChanged() override {
        if (hwnd())
            SendMessageW(hwnd(), TVM_SETBKCOLOR, 0,
                         color_ ? static_cast<LPARAM>(win32::ToColorRef(*color_)) : static_cast<LPARAM>(-1));
    }

    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override {
        if (message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) {
            // Any button acts on the node under the mouse, as the left one does.
            handled = true;
            // The tree's own handling runs first. Then on_mouse_down is raised with the client
            // position, and the default result is returned.
            const LRESULT result = DefaultProc(message, wparam, lparam);
            Raise(events_.on_mouse_down, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
            return result;
        }
        // Apart from those two buttons, only reflected notifications are looked at; everything
        // else stays unhandled.
        if (message != win32::kReflect + WM_NOTIFY) return 0;
        auto* header = reinterpret_cast<NMHDR*>(lparam);
        switch (header->code) {
            case NM_CUSTOMDRAW:
                handled = true;
                return CustomDraw(*reinterpret_cast<NMTVCUSTOMDRAW*>(lparam));
            case TVN_SELCHANGINGW: {
                handled = true;
                auto* change = reinterpret_cast<NMTREEVIEWW*>(lparam);
                // Only the user's moves are asked about; the program selects what it likes.
                if (!filter_ || (change->action != TVC_BYMOUSE && change->action != TVC_BYKEYBOARD)) return FALSE;
                // If the filter throws, allow stays true, so a failing filter blocks nothing. The
                // node passed in is -1 when the handle is not one of ours. Returning TRUE cancels
                // the change.
                bool allow = true;
                try {
                    allow = filter_(NodeOf(change->itemNew.hItem));
                } catch (...) {
                }
                return allow ? FALSE : TRUE;
            }
            case TVN_SELCHANGEDW:
                handled = true;
                // The event carries no node; a handler reads Selected().
                if (!clearing_) Raise(events_.on_change);
                return 0;
            default:
                return 0;
        }
    }

  private:
    // With no styler, every stage draws the default way. Pre-paint asks for a notification per
    // item, and each item's style comes from the styler with its id and selected state.
    LRESULT CustomDraw(NMTVCUSTOMDRAW& draw) {
        if (!styler_) return CDRF_DODEFAULT;
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
        const int node = NodeOf(reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec));
        const bool selected = (draw.nmcd.uItemState & CDIS_SELECTED) != 0;
        std::optional<NodeStyle> style;
        try {
            style = styler_(node, selected);
        } catch (...) {
        }
        // A styler that throws or returns nothing leaves the item drawn the default way.
        if (!style) return CDRF_DODEFAULT;
        draw.clrText = win32::ToColorRef(style->color);
        // On a coloured tree the system's light selection would swallow the node's own colour:
        // the selection is the tree's colour lifted a little instead.
        if (selected && color_) {
            // Moves each channel a quarter of the way towards 255. For example, 100 becomes 100 +
            // 155 / 4 = 138, and 255 stays 255.
            auto lift = [](std::uint8_t c) { return static_cast<std::uint8_t>(c + (255 - c) / 4); };
            draw.clrTextBk = win32::ToColorRef(Rgb{lift(color_->red), lift(color_->green), lift(color_->blue)});
        }
        // Bold nodes get the tree's font with bold set, and CDRF_NEWFONT tells the tree that a new
        // font was selected.
        if (!style->bold) return CDRF_DODEFAULT;
        FontSpec bold = font_;
        bold.bold = true;
        SelectObject(draw.nmcd.hdc, win32::FontFor(bold));
        return CDRF_NEWFONT;
    }

    int Insert(int parent, const std::string& text) {
        if (!hwnd()) return -1;
        // The next index becomes the id, but it is claimed only if the insert succeeds, so ids
        // stay dense from 0.
        const int id = static_cast<int>(items_.size());
        std::wstring wide = win32::Widen(text);
        TVINSERTSTRUCTW insert = {};
        // Negative parents go to the root; AddChild has already checked every other parent.
        insert.hParent = parent < 0 ? TVI_ROOT : items_[Index(parent)];
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        // wide lives until the send returns, so the text pointer stays valid while the tree copies
        // the text.
        insert.item.pszText = wide.data();
        insert.item.lParam = id;
        auto item =
            reinterpret_cast<HTREEITEM>(SendMessageW(hwnd(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
        // A failed insert records nothing and returns -1.
        if (!item) return -1;
        items_.push_back(item);
        parents_.push_back(parent);
        texts_.push_back(text);
        return id;
    }

    // Guards every lookup by id; Index and Item do no checking of their own.
    bool Valid(int node) const { return node >= 0 && node < NodeCount(); }
    static std::size_t Index(int node) { return static_cast<std::size_t>(node); }
    LPARAM Item(int node) const { return reinterpret_cast<LPARAM>(items_[Index(node)]); }

    int NodeOf(HTREEITEM item) const {
        // A null handle, or no window, gives -1.
        if (!item || !hwnd()) return -1;
        TVITEMW query = {};
        query.mask = TVIF_PARAM | TVIF_HANDLE;
        query.hItem = item;
        if (!SendMessageW(hwnd(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query))) return -1;
        const auto node = static_cast<int>(query.lParam);
        // The handle must still be the one stored under that id. A handle from before a Clear,
        // whose lParam names a reused index, maps to -1.
        return Valid(node) && items_[Index(node)] == item ? node : -1;
    }
    // which is a TVGN_ code; the handle it yields is mapped to an id, or -1.
    int Next(UINT which) const {
        if (!hwnd()) return -1;
        return NodeOf(reinterpret_cast<HTREEITEM>(SendMessageW(hwnd(), TVM_GETNEXTITEM, which, 0)));
    }

    // items_, parents_ and texts_ run in parallel, indexed by node id.
    std::vector<HTREEITEM> items_;
    // -1 marks a root.
    std::vector<int> parents_;
    std::vector<std::string> texts_;
    // Either of these functions may be empty, which turns off custom drawing or filtering.
    std::function<std::optional<NodeStyle>(int, bool)> styler_;
    std::function<bool(int)> filter_;
    // Nesting depth of BeginUpdate calls.
    int update_count_ = 0;
    // True only when BeginUpdate actually sent WM_SETREDRAW with FALSE.
    bool redraw_stopped_ = false;
    // Set only during Clear's delete, to mute on_change.
    bool clearing_ = false;
};

// Owner-drawn drop-down list. The window's height includes the dropped list; the bounds give
// the closed box.
class Win32Combo final : public win32::Win32Widget<ComboWidget> {
  public:
    Win32Combo(Form& form, WidgetEvents events) : Win32Widget(form, std::move(events)) {
        // A drop-down list has no editable text. Variable owner-draw lets the field and the rows
        // have different heights, which Resize sets.
        CreateChild(L"COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP);
    }

    void SetItems(std::vector<std::string> items) override {
        // The strings are kept here for drawing and for Items(); CBS_HASSTRINGS gives the control
        // its own copies too.
        items_ = std::move(items);
        if (!hwnd()) return;
        SendMessageW(hwnd(), CB_RESETCONTENT, 0, 0);
        for (const auto& item : items_)
            SendMessageW(hwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(win32::Widen(item).c_str()));
        // Each newly added row needs its height set, so Resize runs after the items are in.
        Resize();
    }
    std::vector<std::string> Items() const override { return items_; }
    void SetItemIndex(int index) override {
        if (!hwnd()) return;
        // Any index out of range, -1 included, clears the selection.
        const bool inside = index >= 0 && index < static_cast<int>(items_.size());
        SendMessageW(hwnd(), CB_SETCURSEL, inside ? static_cast<WPARAM>(index) : static_cast<WPARAM>(-1), 0);
    }
    int ItemIndex() const override {
        if (!hwnd()) return -1;
        auto index = static_cast<int>(SendMessageW(hwnd(), CB_GETCURSEL, 0, 0));
        // CB_ERR means no selection and is reported as -1.
        return index == CB_ERR ? -1 : index;
    }
    void SetDroppedDown(bool dropped) override {
        if (hwnd()) SendMessageW(hwnd(), CB_SHOWDROPDOWN, dropped, 0);
    }
    bool DroppedDown() const override { return hwnd() && SendMessageW(hwnd(), CB_GETDROPPEDSTATE, 0, 0) != 0; }
    void SetFlat(bool flat) override {
        flat_ = flat;
        Invalidate();
    }
    void SetButtonPicture(std::shared_ptr<const Picture> picture) override {
        button_ = std::move(picture);
        Invalidate();
    }
    void SetDropDownCount(int count) override {
        // A count below 1 becomes 1.
        drop_down_count_ = std::max(count, 1);
        Resize();
    }

  protected:
    // Both the bounds and the font feed the heights, so either change recomputes them.
    void BoundsChanged() override { Resize(); }
    void FontChanged() override { Resize(); }

    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override {
        switch (message) {
            case win32::kReflect + WM_MEASUREITEM: {
                handled = true;
                auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
                measure->itemHeight =
                    static_cast<UINT>(measure->itemID == static_cast<UINT>(-1) ? FieldHeight() : ItemHeight());
                return TRUE;
            }
            case win32::kReflect + WM_DRAWITEM:
                handled = true;
                DrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
                return TRUE;
            case win32::kReflect + WM_COMMAND:
                // Only CBN_SELCHANGE raises on_change; SetItemIndex uses CB_SETCURSEL, which does
                // not send it.
                if (HIWORD(wparam) == CBN_SELCHANGE) {
                    handled = true;
                    Raise(events_.on_change);
                }
                return 0;
            case WM_PAINT:
                // In the flat look, the default painting runs first and the frame and picture are
                // drawn over it. Otherwise WM_PAINT stays unhandled.
                if (flat_) {
                    handled = true;
                    LRESULT result = DefaultProc(message, wparam, lparam);
                    PaintFlat();
                    return result;
                }
                return 0;
            default:
                return 0;
        }
    }

  private:
    // One line of the current font plus 2, never less than 1.
    int ItemHeight() const { return std::max(win32::CharHeight(CurrentFont()) + 2, 1); }
    // The closed box's height less the combo box's own frame.
    int FieldHeight() const { return std::max(bounds_.height - 6, 1); }

    void Resize() {
        if (!hwnd()) return;
        // Index -1 addresses the selection field.
        SendMessageW(hwnd(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), FieldHeight());
        for (std::size_t i = 0; i < items_.size(); ++i) SendMessageW(hwnd(), CB_SETITEMHEIGHT, i, ItemHeight());
        // The drop-down shows one row per item, up to drop_down_count_, and at least one row. For
        // example, 3 items with a count of 8, a box 21 high and rows 15 high give 3 rows and a
        // window 21 + 3 * 15 + 2 = 68 high.
        const int rows = std::min(drop_down_count_, std::max(static_cast<int>(items_.size()), 1));
        // Only the size changes; position and z-order are kept.
        SetWindowPos(hwnd(), nullptr, 0, 0, std::max(bounds_.width, 0),
                     std::max(bounds_.height, 0) + rows * ItemHeight() + 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void DrawItem(const DRAWITEMSTRUCT& item) const {
        HDC dc = item.hDC;
        RECT area = item.rcItem;
        const bool selected = (item.itemState & ODS_SELECTED) != 0;
        const bool disabled = (item.itemState & ODS_DISABLED) != 0;
        // Selected rows take the highlight colour; otherwise the control's own colour is used, or
        // the system window colour.
        COLORREF back = selected ? GetSysColor(COLOR_HIGHLIGHT)
                        : color_ ? win32::ToColorRef(*color_)
                                 : GetSysColor(COLOR_WINDOW);
        win32::UniqueBrush brush(CreateSolidBrush(back));
        FillRect(dc, &area, brush.get());
        // The field with no selection (itemID -1), or an index past items_, gets only the
        // background.
        if (item.itemID == static_cast<UINT>(-1) || item.itemID >= items_.size()) return;
        const std::wstring text = win32::Widen(items_[item.itemID]);
        win32::SelectedObject font(dc, CurrentFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, disabled   ? GetSysColor(COLOR_GRAYTEXT)
                         : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                    : win32::ToColorRef(font_.color));
        RECT text_area = area;
        text_area.left += 2;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &text_area,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        // The focus rectangle is skipped when the system hides keyboard cues.
        if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) DrawFocusRect(dc, &area);
    }

    // The flat look: a one-pixel frame and the skin's picture over the drop button.
    void PaintFlat() const {
        RECT client;
        // Without a client rectangle or a device context, nothing is drawn.
        if (!GetClientRect(hwnd(), &client)) return;
        win32::WindowDc dc(hwnd());
        if (!dc) return;
        win32::UniqueBrush frame(CreateSolidBrush(RGB(0x7F, 0x9D, 0xB9)));
        FrameRect(dc.get(), &client, frame.get());
        // With no picture, only the frame is drawn.
        if (!button_) return;
        win32::CanvasGraphics canvas(dc.get());
        // The picture fills a 17-pixel strip at the right edge, inset one pixel at top and bottom,
        // over the drop button.
        win32::GdiplusPicture::Of(button_.get())
            ->Draw(canvas.get(), client.right - 18, client.top + 1, 17, client.bottom - client.top - 2);
    }

    std::vector<std::string> items_;
    std::shared_ptr<const Picture> button_;
    // The most rows the dropped list shows at once.
    int drop_down_count_ = 8;
    bool flat_ = false;
};

// Owner-drawn rows of one height, drawn as the system draws a plain list box's rows, so that
// the row height and the item colour are ours.
class Win32ListBox final : public win32::Win32Widget<ListBoxWidget> {
  public:
    Win32ListBox(Form& form, WidgetEvents events) : Win32Widget(form, std::move(events)) {
        // LBS_NOINTEGRALHEIGHT keeps the given height even when it is not a whole number of rows.
        CreateChild(L"LISTBOX",
                    LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP,
                    WS_EX_CLIENTEDGE);
        // The measure message comes while the window is made, before it is ours to answer.
        SetItemHeight(item_height_);
    }

    void SetItems(std::vector<std::string> items) override {
        // The fixed row height covers new rows, so unlike the combo no resize follows.
        // LB_RESETCONTENT also drops the selection.
        items_ = std::move(items);
        if (!hwnd()) return;
        SendMessageW(hwnd(), LB_RESETCONTENT, 0, 0);
        for (const auto& item : items_)
            SendMessageW(hwnd(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(win32::Widen(item).c_str()));
    }
    std::vector<std::string> Items() const override { return items_; }
    void SetItemIndex(int index) override {
        if (!hwnd()) return;
        // Any index out of range, -1 included, clears the selection.
        const bool inside = index >= 0 && index < static_cast<int>(items_.size());
        SendMessageW(hwnd(), LB_SETCURSEL, inside ? static_cast<WPARAM>(index) : static_cast<WPARAM>(-1), 0);
    }
    int ItemIndex() const override {
        if (!hwnd()) return -1;
        auto index = static_cast<int>(SendMessageW(hwnd(), LB_GETCURSEL, 0, 0));
        return index == LB_ERR ? -1 : index;
    }
    void SetItemHeight(int height) override {
        // For example, 300 is stored as 255 and 0 as 1.
        item_height_ = std::clamp(height, 1, 255);  // the list box keeps a row's height in a byte
        // With fixed-height rows, index 0 sets the height for every row.
        if (hwnd()) SendMessageW(hwnd(), LB_SETITEMHEIGHT, 0, item_height_);
        Invalidate();
    }
    int ItemHeight() const override { return item_height_; }

  protected:
    void ColorChanged() override {
        // The old brush is released first; with no colour, brush_ stays empty.
        brush_.reset();
        if (color_) brush_ = win32::UniqueBrush(CreateSolidBrush(win32::ToColorRef(*color_)));
    }

    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override {
        switch (message) {
            case win32::kReflect + WM_MEASUREITEM:
                handled = true;
                reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->itemHeight = static_cast<UINT>(item_height_);
                return TRUE;
            case win32::kReflect + WM_DRAWITEM:
                handled = true;
                DrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
                return TRUE;
            case win32::kReflect + WM_CTLCOLORLISTBOX:
                handled = true;
                // The brush must outlive this return, so it is kept as a member until the next
                // colour change.
                return reinterpret_cast<LRESULT>(brush_.get());  // none: the system's
            case win32::kReflect + WM_COMMAND:
                // Every reflected command is marked handled; only a selection change and a double
                // click raise events.
                handled = true;
                if (HIWORD(wparam) == LBN_SELCHANGE) Raise(events_.on_change);
                if (HIWORD(wparam) == LBN_DBLCLK) Raise(events_.on_double_click);
                return 0;
            case WM_GETDLGCODE: {
                // In a modal form the dialog manager would take Enter for the default button.
                handled = true;
                const auto* msg = reinterpret_cast<const MSG*>(lparam);
                // Tab is also claimed from the dialog manager, so it reaches the list box instead
                // of moving focus.
                LRESULT code = DefaultProc(message, wparam, lparam) | DLGC_WANTTAB;
                if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
                return code;
            }
            case WM_KEYDOWN:
                // Other keys stay unhandled, so the list box keeps its own arrow-key navigation.
                if (wparam != VK_RETURN) return 0;
                handled = true;
                Raise(events_.on_enter_key);
                return 0;
            case WM_CHAR:
                handled = wparam == '\r';  // its key was Enter, already reported
                return 0;
            default:
                return 0;
        }
    }

  private:
    void DrawItem(const DRAWITEMSTRUCT& item) const {
        HDC dc = item.hDC;
        RECT area = item.rcItem;
        const bool selected = (item.itemState & ODS_SELECTED) != 0;
        const COLORREF back = selected ? GetSysColor(COLOR_HIGHLIGHT)
                              : color_ ? win32::ToColorRef(*color_)
                                       : GetSysColor(COLOR_WINDOW);
        win32::UniqueBrush brush(CreateSolidBrush(back));
        FillRect(dc, &area, brush.get());
        // itemID is unsigned, so the -1 sent for an empty list with focus fails this test, and
        // only the background and focus rectangle are drawn.
        if (item.itemID < items_.size()) {
            const std::wstring text = win32::Widen(items_[item.itemID]);
            win32::SelectedObject font(dc, CurrentFont());
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, (item.itemState & ODS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT)
                             : selected                      ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                             : win32::ToColorRef(font_.color));
            RECT text_area = area;
            text_area.left += 2;
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &text_area,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) DrawFocusRect(dc, &area);
    }

    std::vector<std::string> items_;
    // The starting height, sent to the control by the constructor.
    int item_height_ = 16;
    // Empty when the control has no colour of its own, so the system colours apply.
    win32::UniqueBrush brush_;
};

}  // namespace

// The system's tooltip text colour, as an Rgb value.
Rgb ToolTipTextColor() { return win32::FromColorRef(GetSysColor(COLOR_INFOTEXT)); }

std::unique_ptr<ListBoxWidget> CreateListBox(Form& form, WidgetEvents events) {
    return std::make_unique<Win32ListBox>(form, std::move(events));
}

std::unique_ptr<TreeWidget> CreateTree(Form& form, WidgetEvents events) {
    return std::make_unique<Win32Tree>(form, std::move(events));
}

std::unique_ptr<ComboWidget> CreateCombo(Form& form, WidgetEvents events) {
    return std::make_unique<Win32Combo>(form, std::move(events));
}

}  // namespace orlo::platform
