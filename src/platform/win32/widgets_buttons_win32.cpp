// Image buttons, flat caption buttons, check boxes and dialog push buttons.
#include <windows.h>
#include <windowsx.h>

#include "platform/widgets.h"
#include "platform/win32/widget_host_win32.h"
#include "platform/win32/wide.h"

namespace orlo::platform {
namespace {

using win32::BufferedPaint;
using win32::GdiplusPicture;
using win32::Raise;

// A custom-drawn button: pressed while the left button is held down on it, clicked when it is
// released inside.
template <class Interface>
class Pressable : public win32::Win32Widget<Interface> {
  public:
    using win32::Win32Widget<Interface>::Win32Widget;

  protected:
    // Draws the whole client area for the subclass; it is reached through SelfPaint, so whatever
    // it paints is all the control shows.
    virtual void Paint(HDC dc, const RECT& client) = 0;
    // The default reaction to a completed click; the check box overrides it so it can toggle
    // before the event is raised.
    virtual void Clicked() { Raise(this->events_.on_click); }
    // The sunken look lasts only while the press is held and the pointer is still over the
    // control. Dragging off shows the button raised again, and a release there gives no click.
    bool PressedLook() const { return pressed_ && pressed_inside_; }
    // The button stays hot while pressed even after the pointer has left, because the capture
    // keeps the press alive.
    bool HotLook() const { return this->mouse_inside_ || pressed_; }

    LRESULT OnMessage(UINT message, WPARAM, LPARAM lparam, bool& handled) override {
        HWND h = this->hwnd();
        LRESULT result = 0;
        // Painting messages go to SelfPaint first; when it takes one, nothing below runs for that
        // message.
        if (this->SelfPaint(message, result, [this](HDC dc, const RECT& client) { Paint(dc, client); })) {
            handled = true;
            return result;
        }
        switch (message) {
            case WM_LBUTTONDOWN:
                handled = true;
                // Capture keeps mouse moves and the release coming here even after the pointer
                // leaves the control.
                SetCapture(h);
                pressed_ = pressed_inside_ = true;
                this->Invalidate();
                Raise(this->events_.on_mouse_down, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
                return 0;
            case WM_MOUSEMOVE:
                // Tracks the pointer crossing the client edge during a press. Repainting only when
                // the inside state flips avoids a redraw on every move.
                if (pressed_) {
                    RECT client;
                    GetClientRect(h, &client);
                    POINT at = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
                    bool inside = PtInRect(&client, at) != 0;
                    if (inside != pressed_inside_) {
                        pressed_inside_ = inside;
                        this->Invalidate();
                    }
                }
                if (!this->mouse_inside_) this->Invalidate();  // becomes hot
                break;
            case WM_MOUSELEAVE:
                this->Invalidate();
                break;
            case WM_LBUTTONUP: {
                handled = true;
                // A release without a press of ours is swallowed and clicks nothing. This happens
                // when the button went down on another window.
                if (!pressed_) return 0;
                // The click is decided before the state is cleared. pressed_ is already false when
                // ReleaseCapture sends WM_CAPTURECHANGED, so that message finds nothing to undo.
                const bool click = pressed_inside_;
                pressed_ = false;
                ReleaseCapture();
                this->Invalidate();
                // Raised last, after the look is reset, so a handler that opens a dialog finds the
                // button no longer pressed.
                if (click) Clicked();
                return 0;
            }
            case WM_CAPTURECHANGED:
                // Losing capture any other way cancels the press without a click.
                if (pressed_) {
                    pressed_ = false;
                    this->Invalidate();
                }
                break;
            // Enabling or disabling changes the caption colour and the image button's choice of
            // picture, so the control repaints.
            case WM_ENABLE:
                this->Invalidate();
                break;
            default:
                break;
        }
        return 0;
    }

    void DrawCaption(HDC dc, RECT area, UINT format) const {
        const std::wstring text = win32::Widen(this->TextImpl());
        // An empty caption draws nothing and leaves the device context as it was.
        if (text.empty()) return;
        win32::SelectedObject font(dc, this->CurrentFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, this->IsEnabled() ? win32::ToColorRef(this->font_.color) : GetSysColor(COLOR_GRAYTEXT));
        // DT_NOPREFIX makes an '&' in the caption print as itself instead of marking an underlined
        // letter.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format | DT_NOPREFIX);
    }

    // Set from the left-button down until its release or a loss of capture.
    bool pressed_ = false;
    // Whether the pointer was over the client area at the last move of the current press.
    bool pressed_inside_ = false;
};

class Win32ImageButton final : public Pressable<ImageButtonWidget> {
  public:
    Win32ImageButton(Form& form, WidgetEvents events) : Pressable(form, std::move(events)) {
        CreateChild(win32::CustomClass(L"OrloImageButton"), 0);
    }
    // Replaces every state's picture at once and repaints.
    void SetPictures(Pictures pictures) override {
        pictures_ = std::move(pictures);
        Invalidate();
    }
    // The backing is painted before the picture, so transparent parts of the picture show what
    // lies behind the control.
    bool SeeThrough() const override { return true; }

  protected:
    void Paint(HDC dc, const RECT&) override {
        PaintBacking(dc);
        const Picture* picture = pictures_.normal.get();
        // Picks by priority: disabled, then pressed, then hot. A state without its own picture
        // falls back to the normal one, and with no normal picture only the backing is drawn.
        const Picture* state = !IsEnabled()    ? pictures_.disabled.get()
                               : PressedLook() ? pictures_.down.get()
                               : HotLook()     ? pictures_.hot.get()
                                               : nullptr;
        if (state) picture = state;
        if (!picture) return;
        win32::CanvasGraphics canvas(dc);
        // Drawn at the client's top-left corner, with no size given here.
        GdiplusPicture::Of(picture)->Draw(canvas.get(), 0, 0);
    }

  private:
    Pictures pictures_;
};

class Win32FlatButton final : public Pressable<FlatButtonWidget> {
  public:
    Win32FlatButton(Form& form, WidgetEvents events) : Pressable(form, std::move(events)) {
        CreateChild(win32::CustomClass(L"OrloFlatButton"), 0);
    }
    // Only a flat button without a colour of its own lets the parent show through.
    bool SeeThrough() const override { return !color_; }

  protected:
    void Paint(HDC dc, const RECT& client) override {
        // A disabled button never looks hot.
        const bool hot = HotLook() && IsEnabled();
        if (color_) {
            // With its own colour, the hot state is that colour passed through Lighter with 20.
            win32::UniqueBrush brush(CreateSolidBrush(win32::ToColorRef(hot ? win32::Lighter(*color_, 20) : *color_)));
            FillRect(dc, &client, brush.get());
        } else {
            PaintBacking(dc);
            if (hot) {
                win32::CanvasGraphics canvas(dc);
                // Without a colour, the hot state is a translucent white wash (alpha 48 of 255)
                // over the backing.
                Gdiplus::SolidBrush light(Gdiplus::Color(48, 255, 255, 255));
                canvas.get().FillRectangle(&light, 0, 0, client.right, client.bottom);
            }
        }
        RECT area = client;
        // While pressed, the caption shifts one pixel right and one pixel down.
        if (PressedLook()) OffsetRect(&area, 1, 1);
        DrawCaption(dc, area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
};

class Win32CheckBox final : public Pressable<CheckBoxWidget> {
  public:
    Win32CheckBox(Form& form, WidgetEvents events) : Pressable(form, std::move(events)) {
        CreateChild(win32::CustomClass(L"OrloCheckBox"), WS_TABSTOP);
    }
    void SetChecked(bool checked) override {
        checked_ = checked;
        Invalidate();
    }
    bool Checked() const override { return checked_; }
    bool SeeThrough() const override { return !color_; }

  protected:
    // Side of the check square in pixels; the caption starts just after it.
    static constexpr int kBox = 13;

    // Toggles before raising, so an on_click handler that reads Checked() sees the new state.
    // SetChecked raises nothing.
    void Clicked() override {
        checked_ = !checked_;
        Invalidate();
        Raise(events_.on_click);
    }
    void Paint(HDC dc, const RECT& client) override {
        if (color_) {
            win32::UniqueBrush brush(CreateSolidBrush(win32::ToColorRef(*color_)));
            FillRect(dc, &client, brush.get());
        } else {
            PaintBacking(dc);
        }
        // The square is centred vertically. For a client area 21 high, top is (21 - 13) / 2 = 4
        // and bottom is 17.
        RECT box = {0, (client.bottom - kBox) / 2, kBox, (client.bottom - kBox) / 2 + kBox};
        UINT state = DFCS_BUTTONCHECK | (checked_ ? DFCS_CHECKED : 0) | (IsEnabled() ? 0 : DFCS_INACTIVE) |
                     (PressedLook() ? DFCS_PUSHED : 0);
        DrawFrameControl(dc, &box, DFC_BUTTON, state);
        RECT text = client;
        // The caption starts 4 pixels past the square, at x = 17, and the focus rectangle uses the
        // same area.
        text.left = kBox + 4;
        DrawCaption(dc, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        // Only the focused check box shows the rectangle. The focus messages below repaint it to
        // add or remove the rectangle.
        if (GetFocus() == hwnd()) {
            SetTextColor(dc, RGB(0, 0, 0));
            DrawFocusRect(dc, &text);
        }
    }
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override {
        switch (message) {
            // Space toggles on key up and is handled here. Every other message continues to
            // Pressable, which handles the mouse.
            case WM_KEYUP:
                if (wparam == VK_SPACE) {
                    handled = true;
                    Clicked();
                    return 0;
                }
                break;
            case WM_SETFOCUS:
            // After the repaint these messages fall through to Pressable, which leaves them
            // unhandled.
            case WM_KILLFOCUS:
                Invalidate();
                break;
            default:
                break;
        }
        return Pressable::OnMessage(message, wparam, lparam, handled);
    }

  private:
    bool checked_ = false;
};

class Win32PushButton final : public win32::Win32Widget<PushButtonWidget> {
  public:
    Win32PushButton(Form& form, WidgetEvents events) : Win32Widget(form, std::move(events)) {
        // A native button that the system draws; the mouse and Space are handled by the control
        // itself.
        CreateChild(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP);
    }
    void SetModalResult(ModalResult result) override { result_ = result; }
    void SetDefault(bool is_default) override {
        default_ = is_default;
        // Without a window only the flag is kept. Otherwise BM_SETSTYLE with TRUE redraws the
        // button with or without the default border.
        if (hwnd()) SendMessageW(hwnd(), BM_SETSTYLE, is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
    void SetCancel(bool is_cancel) override { cancel_ = is_cancel; }
    bool IsDefaultButton() const override { return default_; }
    bool IsCancelButton() const override { return cancel_; }

    // Pressed by the mouse, by Space, or by Enter/Escape in a modal form.
    void Press() override {
        // The modal form is ended before on_click is raised. With ModalResult::None, or with no
        // host end_modal, a press only raises the event.
        if (result_ != ModalResult::None && host_ && host_->end_modal) host_->end_modal(result_);
        Raise(events_.on_click);
    }

  protected:
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM, bool& handled) override {
        // The parent reflects its WM_COMMAND back as kReflect + WM_COMMAND. Only BN_CLICKED
        // counts, and everything else stays unhandled.
        if (message == win32::kReflect + WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
            handled = true;
            Press();
        }
        return 0;
    }

  private:
    ModalResult result_ = ModalResult::None;
    bool default_ = false;
    bool cancel_ = false;
};

}  // namespace

// Each factory builds a control on the given form; the caller owns the result.
std::unique_ptr<ImageButtonWidget> CreateImageButton(Form& form, WidgetEvents events) {
    return std::make_unique<Win32ImageButton>(form, std::move(events));
}

std::unique_ptr<FlatButtonWidget> CreateFlatButton(Form& form, WidgetEvents events) {
    return std::make_unique<Win32FlatButton>(form, std::move(events));
}

std::unique_ptr<CheckBoxWidget> CreateCheckBox(Form& form, WidgetEvents events) {
    return std::make_unique<Win32CheckBox>(form, std::move(events));
}

std::unique_ptr<PushButtonWidget> CreatePushButton(Form& form, WidgetEvents events) {
    return std::make_unique<Win32PushButton>(form, std::move(events));
}

}  // namespace orlo::platform
