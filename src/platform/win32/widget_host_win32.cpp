/*
 * Hosts the Win32 child windows of a skinned form and the base behaviour every widget kind shares.
 * WidgetHost keeps its widgets in creation order, and that one list decides control ids, tab
 * order, where a late window is stacked, and which pictures are painted beneath a see-through
 * widget. A WidgetCore either makes its child window at once or, on a form not yet shown, records
 * what to make and builds it later in Realize. Settings given while there is no window are kept in
 * fields and pushed onto the window once it exists. Each window is subclassed so that messages
 * reach Dispatch, which lets the kind answer first and then raises the shared events. Fonts and
 * registered window classes are cached process-wide under mutexes.
 */
#include "platform/win32/widget_host_win32.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/win32/wide.h"

namespace orlo::platform::win32 {

// Appending keeps widgets_ in creation order. The returned id serves as both the control id and
// the widget's sequence, and ids count up from 1000, so the first widget gets 1000 and the next
// 1001.
int WidgetHost::Attach(WidgetCore& widget) {
    widgets_.push_back(&widget);
    return next_id_++;
}

// Called from the widget's destructor, so the host drops the pointer before the widget is gone.
void WidgetHost::Detach(WidgetCore& widget) { std::erase(widgets_, &widget); }

// Once window_ is null, CreateChild, DeferChild and Realize return without making a window.
void WidgetHost::FormDestroyed() {
    for (auto* widget : widgets_) widget->DestroyWindowNow();
    window_ = nullptr;
}

namespace {

// Bounds hold a width and height where RECT holds a right and bottom edge: {left 10, top 20, width
// 30, height 40} becomes {10, 20, 40, 60}.
RECT ToRect(const Bounds& b) { return RECT{b.left, b.top, b.left + b.width, b.top + b.height}; }

// IntersectRect reports only a non-empty overlap, so two rectangles that merely share an edge do
// not intersect.
bool Intersect(const RECT& a, const RECT& b) {
    RECT out;
    return IntersectRect(&out, &a, &b) != 0;
}

// What the backdrop draws lies under the whole skinned window; anything else lies under the
// widgets made after it, and only while it shows.
bool LiesBeneath(const WidgetCore& image, const WidgetCore& above) {
    // For example, a visible image with sequence 1003 lies beneath the widget with sequence 1005
    // but not beneath the one with 1002.
    if (&image == &above || !image.IsBackingImage()) return false;
    if (image.DrawnByBackdrop()) return true;
    return image.sequence() < above.sequence() && image.IsVisible();
}

}  // namespace

// The dc is in the widget's client coordinates, so the fill starts at 0,0 and pictures are shifted
// by the widget's position. For a widget at (50,30), an image at form position (40,20) is drawn at
// (-10,-10). Pictures are drawn in creation order, so later ones cover earlier ones.
void WidgetHost::PaintBacking(HDC dc, const WidgetCore& above) const {
    const Bounds& b = above.bounds();
    RECT area = {0, 0, b.width, b.height};
    UniqueBrush brush(CreateSolidBrush(ToColorRef(color_)));
    FillRect(dc, &area, brush.get());
    // The overlap test is done in form coordinates.
    const RECT on_form = ToRect(b);
    std::unique_ptr<CanvasGraphics> canvas;
    for (const auto* widget : widgets_) {
        if (!LiesBeneath(*widget, above)) continue;
        // A backdrop picture is drawn at its own size, which may reach past its control.
        if (!widget->DrawnByBackdrop() && !Intersect(ToRect(widget->bounds()), on_form)) continue;
        // GDI+ is started only when some picture qualifies. If it cannot start, this return comes
        // before any picture is drawn, leaving just the colour fill.
        if (!canvas) {
            if (!EnsureGdiplus()) return;
            canvas = std::make_unique<CanvasGraphics>(dc);
        }
        widget->DrawAsBacking(canvas->get(), -b.left, -b.top);
    }
}

void WidgetHost::RealizeShown() const {
    // A copy: realizing runs window procedures, which may add or remove widgets.
    const std::vector<WidgetCore*> widgets = widgets_;
    // A windowless widget reports visibility from visible_ and HiddenByKind, so backdrop-drawn
    // images stay windowless. Realize does nothing for widgets that already have a window.
    for (WidgetCore* widget : widgets)
        if (widget->IsVisible()) widget->Realize();
}

// SetWindowPos puts a window directly behind the one it is given. With A (windowed), B (put off)
// and C (windowed), realizing B places it just under C, which keeps the creation-order stacking. A
// widget not in the list, or with no later window, goes to HWND_TOP.
HWND WidgetHost::WindowAbove(const WidgetCore& widget) const {
    auto it = std::find(widgets_.begin(), widgets_.end(), &widget);
    if (it == widgets_.end()) return HWND_TOP;
    for (++it; it != widgets_.end(); ++it)
        if ((*it)->hwnd()) return (*it)->hwnd();
    return HWND_TOP;
}

void WidgetHost::InvalidateAbove(const WidgetCore& below) const {
    // A hidden form paints whole when shown: building one need not repaint its widgets.
    if (!IsWindowVisible(window_)) return;
    const RECT area = ToRect(below.bounds());
    // Only see-through widgets that have a window are redrawn. The FALSE asks for no erase, since
    // these widgets paint their own backing.
    for (const auto* widget : widgets_) {
        if (widget == &below || !widget->SeeThrough() || !widget->hwnd()) continue;
        if (Intersect(ToRect(widget->bounds()), area)) InvalidateRect(widget->hwnd(), nullptr, FALSE);
    }
}

// The result is in creation order and holds widgets whose window has WS_TABSTOP and is visible and
// enabled. A widget still waiting for its window is left out.
std::vector<WidgetCore*> WidgetHost::Focusable() const {
    std::vector<WidgetCore*> out;
    for (auto* widget : widgets_) {
        HWND h = widget->hwnd();
        if (h && (GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(h) && IsWindowEnabled(h))
            out.push_back(widget);
    }
    return out;
}

// Moves through the list with wrap-around. With 3 entries, going back from index 0 gives (0+3-1)%3
// = 2, and going forward from index 2 gives 0. If `from` is not in the list, forward lands on the
// first entry and backward on the last.
void WidgetHost::FocusNext(const WidgetCore& from, bool backwards) const {
    auto list = Focusable();
    if (list.empty()) return;
    auto it = std::find(list.begin(), list.end(), &from);
    std::size_t index = 0;
    if (it != list.end()) {
        auto at = static_cast<std::size_t>(it - list.begin());
        index = backwards ? (at + list.size() - 1) % list.size() : (at + 1) % list.size();
    } else if (backwards) {
        index = list.size() - 1;
    }
    SetFocus(list[index]->hwnd());
}

void WidgetHost::FocusFirst() const {
    auto list = Focusable();
    if (!list.empty()) SetFocus(list.front()->hwnd());
}

// Returns the first match in creation order, or nullptr if none is visible and enabled.
WidgetCore* WidgetHost::DefaultButton() const {
    for (auto* widget : widgets_)
        if (widget->IsDefaultButton() && widget->IsVisible() && widget->IsEnabled()) return widget;
    return nullptr;
}

// Found the same way as DefaultButton, using the cancel flag.
WidgetCore* WidgetHost::CancelButton() const {
    for (auto* widget : widgets_)
        if (widget->IsCancelButton() && widget->IsVisible() && widget->IsEnabled()) return widget;
    return nullptr;
}

// The cache owns every handle for the life of the process, so callers must not delete them. A
// failed creation is not cached: the call falls back to the stock DEFAULT_GUI_FONT, and the next
// call tries again.
HFONT FontFor(const FontSpec& font) {
    using Key = std::tuple<std::string, int, bool, bool, bool, bool>;
    static std::mutex mutex;
    static std::map<Key, UniqueFont> cache;
    std::lock_guard lock(mutex);
    Key key{font.face, font.height, font.bold, font.italic, font.underline, font.strike_out};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();
    // A Chinese face name asks for the Chinese character set; others take whatever fits.
    bool ascii = std::all_of(font.face.begin(), font.face.end(), [](char c) { return (c & 0x80) == 0; });
    BYTE charset = ascii ? DEFAULT_CHARSET : GB2312_CHARSET;
    auto face = Widen(font.face);
    // The face is cut to LF_FACESIZE - 1 wide characters so the terminator still fits.
    if (face.size() >= LF_FACESIZE) face.resize(LF_FACESIZE - 1);
    UniqueFont created(CreateFontW(font.height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic, font.underline,
                                   font.strike_out, charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
    HFONT handle = created.get();
    if (handle) cache.emplace(std::move(key), std::move(created));
    return handle ? handle : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Returns 0 when either the DC or the metrics cannot be obtained.
int CharHeight(HFONT font) {
    WindowDc screen(nullptr);
    if (!screen) return 0;
    SelectedObject selected(screen.get(), font);
    TEXTMETRICW metrics = {};
    if (!GetTextMetricsW(screen.get(), &metrics)) return 0;
    return metrics.tmHeight;
}

// Moves each channel toward 255 using integer division. With c = 100 and percent = 50, the result
// is 100 + 155*50/100 = 177. A percent from 0 to 100 runs from unchanged to white.
Rgb Lighter(Rgb color, int percent) {
    auto mix = [percent](std::uint8_t c) { return static_cast<std::uint8_t>(c + (255 - c) * percent / 100); };
    return Rgb{mix(color.red), mix(color.green), mix(color.blue)};
}

// RegisterClassExW runs at most once per recorded name, and a class that already exists also
// counts as registered. After any other failure the name is not recorded, so the next call tries
// again, but the name is returned either way.
const wchar_t* CustomClass(const wchar_t* name) {
    static std::mutex mutex;
    static std::set<std::wstring> registered;
    std::lock_guard lock(mutex);
    if (registered.count(name)) return name;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcW;  // the widget's subclass procedure does the work
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    if (RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) registered.insert(name);
    return name;
}

namespace {

void InitCommonControlsOnce() {
    static std::once_flag once;
    // call_once makes InitCommonControlsEx run once per process, even when widgets are created
    // from several threads.
    std::call_once(once, [] {
        INITCOMMONCONTROLSEX init = {sizeof init, ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&init);
    });
}

}  // namespace

// host_ is null on a form that is not Win32 or has no window. In that case the widget never gets a
// window and keeps a default font.
WidgetCore::WidgetCore(Form& form, WidgetEvents events) : host_(HostOf(form)), events_(std::move(events)) {
    if (host_) font_ = host_->font();
}

// alive_ is cleared first, so anyone holding the shared flag sees the widget as gone before its
// window is destroyed. The global atom is released last.
WidgetCore::~WidgetCore() {
    *alive_ = false;
    DestroyWindowNow();
    if (host_) host_->Detach(*this);
    if (name_atom_) GlobalDeleteAtom(name_atom_);
}

// The subclass and the properties are removed before the window is destroyed, so its destruction
// messages no longer reach this object.
void WidgetCore::DestroyWindowNow() {
    if (!window_) return;
    RemoveWindowSubclass(window_.get(), &WidgetCore::SubclassProc, 0);
    RemoveProperties();
    window_.reset();
}

// The window is made at zero size with WS_VISIBLE and is given its position only by a later
// SetBoundsImpl. Its control id equals its sequence.
bool WidgetCore::CreateChild(const wchar_t* window_class, DWORD style, DWORD ex_style) {
    if (!host_ || !host_->window()) return false;
    InitCommonControlsOnce();
    const int id = host_->Attach(*this);
    sequence_ = id;
    HWND h = CreateWindowExW(ex_style, window_class, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE | style, 0, 0, 0, 0,
                             host_->window(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             GetModuleHandleW(nullptr), nullptr);
    if (!h) return false;
    window_ = win32::UniqueWindow(h);
    SetWindowSubclass(h, &WidgetCore::SubclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
    // A new child goes to the bottom of its siblings; the skin wants it on top.
    SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Only the font and font colour are set here. Colour, name and disabled state are applied by
    // ApplyStateToWindow, which only the deferred path calls.
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(CurrentFont()), FALSE);
    SetPropW(h, kFontColorProperty, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(ToColorRef(font_.color))));
    return true;
}

void WidgetCore::DeferChild(const wchar_t* window_class, DWORD style, DWORD ex_style) {
    if (!host_ || !host_->window()) return;
    if (IsWindowVisible(host_->window())) {
        CreateChild(window_class, style, ex_style);
        return;
    }
    // Attaching now fixes the widget's sequence and its place in creation order at construction.
    // The class-name pointer is stored rather than copied, so it must stay valid until Realize.
    sequence_ = host_->Attach(*this);
    pending_ = PendingChild{window_class, style, ex_style};
}

void WidgetCore::Realize() {
    if (!pending_ || window_ || !host_ || !host_->window()) return;
    const PendingChild p = *pending_;
    // pending_ is cleared before CreateWindowExW, so a failed creation is not retried. A Realize
    // reached again from messages sent during creation returns at once.
    pending_.reset();
    InitCommonControlsOnce();
    // The stored bounds are used directly, with negative sizes clamped to 0.
    const bool shown = visible_ && !HiddenByKind();
    HWND h = CreateWindowExW(
        p.ex_style, p.window_class, L"", WS_CHILD | WS_CLIPSIBLINGS | (shown ? WS_VISIBLE : 0) | p.style, bounds_.left,
        bounds_.top, std::max(bounds_.width, 0), std::max(bounds_.height, 0), host_->window(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(sequence_)), GetModuleHandleW(nullptr), nullptr);
    if (!h) return;
    window_ = win32::UniqueWindow(h);
    SetWindowSubclass(h, &WidgetCore::SubclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
    // Unlike CreateChild, which puts a window on top, a late window is slipped under the nearest
    // later widget's window.
    SetWindowPos(h, host_->WindowAbove(*this), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ApplyStateToWindow();
    Realized();
}

// What the widget was told while it had no window.
void WidgetCore::ApplyStateToWindow() {
    HWND h = window_.get();
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(CurrentFont()), FALSE);
    SetPropW(h, kFontColorProperty, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(ToColorRef(font_.color))));
    if (color_)
        SetPropW(h, kColorProperty,
                 reinterpret_cast<HANDLE>(kColorSetFlag | static_cast<std::uintptr_t>(ToColorRef(*color_))));
    if (name_atom_) SetPropW(h, kNameProperty, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(name_atom_)));
    if (!enabled_) EnableWindow(h, FALSE);
}

void WidgetCore::RemoveProperties() {
    HWND h = window_.get();
    if (!h) return;
    RemovePropW(h, kNameProperty);
    RemovePropW(h, kFontColorProperty);
    RemovePropW(h, kColorProperty);
}

bool WidgetCore::IsVisible() const {
    if (!window_) return visible_ && !HiddenByKind();
    // The widget's own WS_VISIBLE bit is read rather than IsWindowVisible, so a hidden form does
    // not make its widgets report themselves hidden.
    return (GetWindowLongW(window_.get(), GWL_STYLE) & WS_VISIBLE) != 0;
}

// While windowless, the answer comes from enabled_, which SetEnabledImpl always updates.
bool WidgetCore::IsEnabled() const { return window_ ? IsWindowEnabled(window_.get()) != 0 : enabled_; }

LRESULT WidgetCore::DefaultProc(UINT message, WPARAM wparam, LPARAM lparam) {
    return DefSubclassProc(window_.get(), message, wparam, lparam);
}

void WidgetCore::PaintBacking(HDC dc) const {
    if (host_) host_->PaintBacking(dc, *this);
}

void WidgetCore::Invalidate() const {
    // Nothing to repaint on a form that is not shown; it paints whole when it is.
    if (!window_ || (host_ && !IsWindowVisible(host_->window()))) return;
    // RDW_FRAME also repaints the non-client area. RDW_ERASE sends WM_ERASEBKGND, which
    // self-painting kinds answer with 1 in SelfPaint.
    RedrawWindow(window_.get(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
}

void WidgetCore::ApplyVisibility() {
    const bool show = visible_ && !HiddenByKind();
    // A put-off window is made when it is to be seen on a form that is shown.
    if (!window_ && show && host_ && IsWindowVisible(host_->window())) Realize();
    if (!window_) return;
    // The style is read in this process; a redundant show or hide would go to the system.
    if (((GetWindowLongW(window_.get(), GWL_STYLE) & WS_VISIBLE) != 0) == show) return;
    // SW_SHOWNA shows the window without activating it.
    ShowWindow(window_.get(), show ? SW_SHOWNA : SW_HIDE);
}

void WidgetCore::SetNameImpl(const std::string& name) {
    // Global atoms are reference counted, so the old atom is released before a new one is added.
    // An empty name leaves no atom, and the property is then removed.
    if (name_atom_) GlobalDeleteAtom(name_atom_);
    name_atom_ = 0;
    auto wide = Widen(name);
    if (wide.size() > 255) wide.resize(255);  // the longest atom name
    if (!wide.empty()) name_atom_ = GlobalAddAtomW(wide.c_str());
    if (!window_) return;
    if (name_atom_)
        SetPropW(window_.get(), kNameProperty, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(name_atom_)));
    else
        RemovePropW(window_.get(), kNameProperty);
}

void WidgetCore::SetBoundsImpl(Bounds bounds) {
    // Bounds are stored even without a window, so Realize can create the window in place.
    // SWP_NOZORDER leaves the stacking alone.
    bounds_ = bounds;
    if (window_)
        SetWindowPos(window_.get(), nullptr, bounds.left, bounds.top, std::max(bounds.width, 0),
                     std::max(bounds.height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
    BoundsChanged();
    Invalidate();
}

void WidgetCore::SetVisibleImpl(bool visible) {
    visible_ = visible;
    ApplyVisibility();
}

void WidgetCore::SetEnabledImpl(bool enabled) {
    // enabled_ is what ApplyStateToWindow and IsEnabled use while there is no window.
    enabled_ = enabled;
    if (window_) EnableWindow(window_.get(), enabled);
    Invalidate();
}

void WidgetCore::SetTextImpl(const std::string& text) {
    // Without a window the text is not kept, so a realized window starts with an empty title.
    if (!window_) return;
    SetWindowTextW(window_.get(), Widen(text).c_str());
    Invalidate();
}

std::string WidgetCore::TextImpl() const {
    if (!window_) return {};
    int n = GetWindowTextLengthW(window_.get());
    if (n <= 0) return {};
    // One extra character makes room for the terminator. The string is then cut to the count
    // GetWindowTextW actually copied.
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    int m = GetWindowTextW(window_.get(), text.data(), n + 1);
    text.resize(m > 0 ? static_cast<std::size_t>(m) : 0);
    return Narrow(text);
}

void WidgetCore::SetFontImpl(const FontSpec& font) {
    // font_ is kept so that CurrentFont and a later ApplyStateToWindow use it.
    font_ = font;
    if (window_) {
        SendMessageW(window_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(CurrentFont()), FALSE);
        SetPropW(window_.get(), kFontColorProperty,
                 reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(ToColorRef(font_.color))));
    }
    FontChanged();
    Invalidate();
}

void WidgetCore::SetColorImpl(std::optional<Rgb> color) {
    color_ = color;
    if (window_) {
        // The flag sets the high byte, so black is stored as 0x01000000 and differs from an absent
        // property. Clearing the colour removes the property.
        if (color)
            SetPropW(window_.get(), kColorProperty,
                     reinterpret_cast<HANDLE>(kColorSetFlag | static_cast<std::uintptr_t>(ToColorRef(*color))));
        else
            RemovePropW(window_.get(), kColorProperty);
    }
    ColorChanged();
    Invalidate();
}

void WidgetCore::FocusImpl() {
    if (window_) SetFocus(window_.get());
}

LRESULT WidgetCore::OnMessage(UINT, WPARAM, LPARAM, bool& handled) {
    handled = false;
    return 0;
}

// OnMessage is consulted first. In the shared cases the control's own processing runs before
// Raise, so a handler that destroys the widget does so after the control has finished with the
// message.
LRESULT WidgetCore::Dispatch(UINT message, WPARAM wparam, LPARAM lparam) {
    bool handled = false;
    LRESULT result = OnMessage(message, wparam, lparam, handled);
    if (handled) return result;
    switch (message) {
        case WM_SETCURSOR:
            // The hand cursor is used only over the client area, and returning TRUE stops any
            // further cursor setting.
            if (cursor_ == Cursor::Hand && LOWORD(lparam) == HTCLIENT) {
                ::SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE:
            result = DefaultProc(message, wparam, lparam);
            // TrackMouseEvent asks for a single WM_MOUSELEAVE. The leave clears mouse_inside_, so
            // the next move raises enter once again.
            if (!mouse_inside_) {
                mouse_inside_ = true;
                TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window_.get(), 0};
                TrackMouseEvent(&track);
                Raise(events_.on_mouse_enter);
            }
            return result;
        case WM_MOUSELEAVE:
            result = DefaultProc(message, wparam, lparam);
            mouse_inside_ = false;
            Raise(events_.on_mouse_leave);
            return result;
        case WM_LBUTTONDOWN:
            // The control's own handling first (a tree selects the node under the mouse).
            result = DefaultProc(message, wparam, lparam);
            Raise(events_.on_mouse_down, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
            return result;
        case WM_SETFOCUS:
            result = DefaultProc(message, wparam, lparam);
            Raise(events_.on_focus_enter);
            return result;
        case WM_KILLFOCUS:
            result = DefaultProc(message, wparam, lparam);
            Raise(events_.on_focus_exit);
            return result;
        case WM_KEYDOWN:
            // Shift is held when the high bit of GetKeyState is set, which makes the value
            // negative. Returning 0 keeps the Tab from the control.
            if (wparam == VK_TAB && host_) {
                host_->FocusNext(*this, GetKeyState(VK_SHIFT) < 0);
                return 0;
            }
            break;
        case WM_CHAR:
            // The Tab character that follows the key-down is swallowed too, so the control never
            // receives it.
            if (wparam == '\t') return 0;
            break;
        case WM_GETDLGCODE:
            // Tab moves in creation order, which the dialog manager does not know.
            return DefaultProc(message, wparam, lparam) | DLGC_WANTTAB;
        default:
            break;
    }
    return DefaultProc(message, wparam, lparam);
}

LRESULT CALLBACK
WidgetCore::SubclassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data) {
    // data is the widget pointer passed to SetWindowSubclass.
    auto* widget = reinterpret_cast<WidgetCore*>(data);
    if (message == WM_NCDESTROY) {
        // Destroyed from outside (the process ends): nothing of ours may run any more.
        RemoveWindowSubclass(hwnd, &WidgetCore::SubclassProc, 0);
        return DefSubclassProc(hwnd, message, wparam, lparam);
    }
    // No exception leaves Dispatch through the window procedure: any exception it throws is turned
    // into a result of 0.
    try {
        return widget->Dispatch(message, wparam, lparam);
    } catch (...) {
        return 0;
    }
}

}  // namespace orlo::platform::win32
