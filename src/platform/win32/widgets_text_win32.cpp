// Labels and one-line edits.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>

#include "platform/widgets.h"
#include "platform/win32/widget_host_win32.h"
#include "platform/win32/wide.h"

namespace orlo::platform {
namespace {

using win32::Raise;

// A label drawn entirely by its own Paint on a window of a custom class. It can also report
// clicks, by capturing the mouse between press and release.
class Win32Label final : public win32::Win32Widget<LabelWidget> {
  public:
    Win32Label(Form& form, WidgetEvents events) : Win32Widget(form, std::move(events)) {
        // Style 0: the label takes no tab stop and has no border.
        CreateChild(win32::CustomClass(L"OrloLabel"), 0);
    }
    void SetAlignment(TextAlignment alignment) override {
        alignment_ = alignment;
        Invalidate();
    }
    // With no colour set the label paints the parent's backing rather than a fill, which is what
    // SeeThrough reports.
    bool SeeThrough() const override { return !color_; }

  protected:
    LRESULT OnMessage(UINT message, WPARAM, LPARAM lparam, bool& handled) override {
        LRESULT result = 0;
        // SelfPaint gets the first look at every message; when it takes one, its result is
        // returned at once and the switch below is skipped.
        if (SelfPaint(message, result, [this](HDC dc, const RECT& client) { Paint(dc, client); })) {
            handled = true;
            return result;
        }
        switch (message) {
            case WM_ENABLE:
                // Repainted because the text colour depends on the enabled state.
                Invalidate();
                break;
            // A click is a release inside after a press on the label. Not handled here, so the
            // press still reaches on_mouse_down; a drag started from it takes the capture away
            // and is no click.
            case WM_LBUTTONDOWN:
                // The capture is taken only when someone listens for clicks, so a label without
                // on_click never holds the mouse.
                if (events_.on_click) {
                    SetCapture(hwnd());
                    pressed_ = true;
                }
                break;
            case WM_LBUTTONUP:
                // The release point is in client coordinates. A release outside the client
                // rectangle ends the press without a click.
                if (pressed_) {
                    pressed_ = false;
                    ReleaseCapture();
                    RECT client;
                    GetClientRect(hwnd(), &client);
                    const POINT at = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
                    if (PtInRect(&client, at)) Raise(events_.on_click);
                }
                break;
            case WM_CAPTURECHANGED:
                // Any loss of capture cancels the press, including the one ReleaseCapture causes
                // above; pressed_ is already false by then.
                pressed_ = false;
                break;
            default:
                break;
        }
        return 0;
    }

  private:
    void Paint(HDC dc, RECT client) const {
        // A set colour gives a solid fill; otherwise the parent's backing shows through. The
        // temporary brush is freed when it leaves scope.
        if (color_) {
            win32::UniqueBrush brush(CreateSolidBrush(win32::ToColorRef(*color_)));
            FillRect(dc, &client, brush.get());
        } else {
            PaintBacking(dc);
        }
        const std::wstring text = win32::Widen(TextImpl());
        // An empty text still gets its background painted; only the font and text steps are
        // skipped.
        if (text.empty()) return;
        win32::SelectedObject font(dc, CurrentFont());
        SetBkMode(dc, TRANSPARENT);
        // A disabled label uses the system grey instead of the font's colour.
        SetTextColor(dc, IsEnabled() ? win32::ToColorRef(font_.color) : GetSysColor(COLOR_GRAYTEXT));
        // No word wrap: a line longer than the label is cut at its edge.
        UINT format = DT_NOPREFIX | DT_EXPANDTABS;
        // Center and Right map to their DrawText flags; every other alignment falls back to left.
        format |= alignment_ == TextAlignment::Center  ? DT_CENTER
                  : alignment_ == TextAlignment::Right ? DT_RIGHT
                                                       : DT_LEFT;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, format);
    }

    TextAlignment alignment_ = TextAlignment::Left;
    // True only between a press that took the capture and the release or capture loss that ends
    // it.
    bool pressed_ = false;
};

// A one-line edit whose text sits in the vertical middle. The text area is the client area,
// moved down by a top margin kept as non-client area: a multi-line edit could take a
// formatting rectangle instead, but multi-line edits ignore the password character.
class Win32Edit final : public win32::Win32Widget<EditWidget> {
  public:
    Win32Edit(Form& form, WidgetEvents events) : Win32Widget(form, std::move(events)) {
        // ES_AUTOHSCROLL lets the text run past the right edge, and WS_TABSTOP puts the edit in
        // the tab order.
        CreateChild(L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP);
        // The brush has to exist before the first colour message, which hands it back to the edit.
        MakeBrush();
    }
    // Needs a window, because the character is stored only in the control. Any code point above
    // 0xFFFF, such as 0x1F600, becomes '*'.
    void SetPasswordChar(char32_t character) override {
        if (!hwnd()) return;
        // One UTF-16 unit only; anything beyond the basic plane shows as an asterisk.
        WPARAM unit = character > 0xFFFF ? L'*' : static_cast<WPARAM>(character);
        SendMessageW(hwnd(), EM_SETPASSWORDCHAR, unit, 0);
        Invalidate();
    }
    // Only stored and repainted; DrawHint reads both values whenever it runs.
    void SetHint(const std::string& hint, const FontSpec& font) override {
        hint_ = hint;
        hint_font_ = font;
        Invalidate();
    }
    std::string Hint() const override { return hint_; }
    bool Focused() const override { return hwnd() && GetFocus() == hwnd(); }

  protected:
    // The top margin depends on the character height and on the window height, so a change to
    // either must make the system ask for WM_NCCALCSIZE again.
    void FontChanged() override { Reframe(); }
    void BoundsChanged() override { Reframe(); }
    // The colour messages return brush_, so it is rebuilt whenever the colour changes.
    void ColorChanged() override { MakeBrush(); }

    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override {
        switch (message) {
            case WM_NCCALCSIZE: {
                handled = true;
                // With wparam set, lparam points to NCCALCSIZE_PARAMS and rgrc[0] is the rectangle
                // to turn into the client area; otherwise it points to a bare RECT. The default
                // procedure is not called, so only the top margin is taken away.
                RECT* r =
                    wparam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0] : reinterpret_cast<RECT*>(lparam);
                // Clamped to the bottom so the client area is never inverted. For example, a
                // 24-pixel edit with a 14-pixel font gets (24-14-6)/2 = 2 pixels of margin.
                r->top = std::min(r->bottom, r->top + TopMargin(r->bottom - r->top));
                return 0;
            }
            case WM_NCHITTEST:
                // The margin is part of the edit for the mouse.
                handled = true;
                return HTCLIENT;
            case WM_NCPAINT:
                handled = true;
                // The margin is painted first; the hint is drawn after it, because it covers the
                // margin as well.
                PaintMargin();
                DrawHint();
                return 0;
            case WM_PAINT: {
                handled = true;
                // The edit paints its text first, and the hint is then drawn over it.
                LRESULT result = DefaultProc(message, wparam, lparam);
                DrawHint();
                return result;
            }
            case WM_SETFOCUS:
            case WM_KILLFOCUS:
                Invalidate();  // the hint comes and goes with the focus
                break;
            case WM_KEYDOWN:
                // Enter is swallowed both as a key and as a character, so neither reaches the
                // edit's own handling.
                if (wparam == VK_RETURN) {
                    handled = true;
                    return 0;
                }
                break;
            case WM_CHAR:
                if (wparam == '\r' || wparam == '\n') {
                    handled = true;
                    return 0;
                }
                break;
            case win32::kReflect + WM_CTLCOLOREDIT:
            // The static variant is the one the system sends for disabled and read-only edits. The
            // returned brush paints the background, so it must outlive the call; brush_ keeps it
            // alive until MakeBrush replaces it.
            case win32::kReflect + WM_CTLCOLORSTATIC: {
                handled = true;
                HDC dc = reinterpret_cast<HDC>(wparam);
                SetTextColor(dc, IsEnabled() ? win32::ToColorRef(font_.color) : GetSysColor(COLOR_GRAYTEXT));
                SetBkColor(dc, Background());
                return reinterpret_cast<LRESULT>(brush_.get());
            }
            case win32::kReflect + WM_COMMAND:
                // EN_CHANGE is the only command passed on, as on_change; other edit notifications
                // stay unhandled.
                if (HIWORD(wparam) == EN_CHANGE) {
                    handled = true;
                    Raise(events_.on_change);
                    return 0;
                }
                break;
            default:
                break;
        }
        return 0;
    }

  private:
    // (height - character height - 6) / 2, the flat look's margin.
    int TopMargin(int height) const { return std::max(0, (height - win32::CharHeight(CurrentFont()) - 6) / 2); }

    // The set colour, or the system window colour when there is none.
    COLORREF Background() const { return color_ ? win32::ToColorRef(*color_) : GetSysColor(COLOR_WINDOW); }

    // Assigning releases the previous brush through UniqueBrush.
    void MakeBrush() { brush_ = win32::UniqueBrush(CreateSolidBrush(Background())); }

    // SWP_FRAMECHANGED only recomputes the frame; the flags keep the position, size, z-order and
    // activation unchanged.
    void Reframe() {
        if (hwnd())
            SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0,
                         SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void PaintMargin() const {
        RECT window, client;
        // The margin height is measured in window coordinates: the client origin is mapped to the
        // screen and the window's top is subtracted. A window top of 100 with the client origin at
        // 104 gives a 4-pixel strip the full window width.
        if (!GetWindowRect(hwnd(), &window) || !GetClientRect(hwnd(), &client)) return;
        POINT origin = {0, 0};
        MapWindowPoints(hwnd(), nullptr, &origin, 1);
        RECT margin = {0, 0, window.right - window.left, origin.y - window.top};
        if (margin.bottom <= 0) return;
        win32::WindowDc dc(hwnd(), true);
        if (dc) FillRect(dc.get(), &margin, brush_.get());
    }

    // Grey hint over the empty, unfocused edit, drawn on the whole window.
    void DrawHint() const {
        // A hint shows only when there is one, the edit does not have the focus and the edit holds
        // no text.
        if (hint_.empty() || GetFocus() == hwnd() || GetWindowTextLengthW(hwnd()) > 0) return;
        RECT window;
        if (!GetWindowRect(hwnd(), &window)) return;
        win32::WindowDc dc(hwnd(), true);
        if (!dc) return;
        const std::wstring text = win32::Widen(hint_);
        win32::SelectedObject font(dc.get(), win32::FontFor(hint_font_));
        SIZE extent = {};
        GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
        SetBkMode(dc.get(), TRANSPARENT);
        SetTextColor(dc.get(), win32::ToColorRef(hint_font_.color));
        // Centred on the whole window height, not the client area, then raised 2 pixels. For
        // example, a 24-pixel window and 14-pixel text give y = (24-14)/2-2 = 3; x is a fixed 5.
        const int y = (window.bottom - window.top - extent.cy) / 2 - 2;
        TextOutW(dc.get(), 5, y, text.c_str(), static_cast<int>(text.size()));
    }

    std::string hint_;
    FontSpec hint_font_;
    // Owned here so the handle returned from the colour messages stays valid.
    win32::UniqueBrush brush_;
};

}  // namespace

// Factories that hide the Win32 classes behind the platform widget interfaces.
std::unique_ptr<LabelWidget> CreateLabel(Form& form, WidgetEvents events) {
    return std::make_unique<Win32Label>(form, std::move(events));
}

std::unique_ptr<EditWidget> CreateEdit(Form& form, WidgetEvents events) {
    return std::make_unique<Win32Edit>(form, std::move(events));
}

}  // namespace orlo::platform
