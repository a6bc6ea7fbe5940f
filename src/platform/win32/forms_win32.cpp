/*
 * Puts Win32 top-level windows behind the Form interface. Each Win32Form owns one window of a
 * class registered per name and stores itself in the window's user data. FormProc routes messages
 * into Handle, which raises FormEvents callbacks and reflects control notifications back to the
 * child that sent them. A WidgetHost made after the window holds the child controls and supplies
 * default and cancel buttons. ShowModal runs its own message loop and disables this process's
 * other visible windows until EndModal sets a result that on_close_query accepts; alive_ lets such
 * nested loops tell afterwards whether the form was destroyed meanwhile.
 */
#include <windows.h>
#include <windowsx.h>

#include "platform/forms.h"
#include "platform/event_loop.h"
#include "platform/win32/gdiplus_win32.h"
#include "platform/win32/handles.h"
#include "platform/win32/widget_host_win32.h"
#include "platform/win32/wide.h"

#include <mutex>
#include <set>

namespace orlo::platform {
namespace {

using win32::WidgetHost;

// Declared ahead so RegisterFormClass can point each class at it.
LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

constexpr WPARAM kMoveByCaption = 0xF012;  // SC_MOVE | HTCAPTION: the system's drag of a window

// The class name is registered exactly as given: another process looks windows up by it.
bool RegisterFormClass(const std::wstring& name) {
    // The set remembers names already registered and the mutex guards it; a class that already
    // exists in the process, ERROR_CLASS_ALREADY_EXISTS, is accepted as registered too.
    static std::mutex mutex;
    static std::set<std::wstring> registered;
    std::lock_guard lock(mutex);
    if (registered.count(name)) return true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &FormProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;  // each form erases with its own colour
    wc.lpszClassName = name.c_str();
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    registered.insert(name);
    return true;
}

struct Styles {
    DWORD style = 0;
    DWORD ex_style = 0;
};

// Maps a border kind to window styles. minimize_box matters only for Single, and no kind sets
// WS_THICKFRAME, so none is resizable by its frame.
Styles StylesFor(FormBorder border, bool minimize_box) {
    Styles s;
    switch (border) {
        case FormBorder::Single:
            s.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
            if (minimize_box) s.style |= WS_MINIMIZEBOX;
            break;
        case FormBorder::None:
            s.style = WS_POPUP;
            break;
        case FormBorder::Dialog:
            s.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
            s.ex_style = WS_EX_DLGMODALFRAME;
            break;
        case FormBorder::Tool:
            s.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
            s.ex_style = WS_EX_TOOLWINDOW;
            break;
    }
    s.style |= WS_CLIPCHILDREN;  // children paint themselves; erasing under them only flickers
    return s;
}

// Every style bit StylesFor can produce; SetBorder clears these before setting new ones, so
// unrelated bits such as WS_VISIBLE survive.
constexpr DWORD kBorderStyles = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_POPUP | WS_THICKFRAME;
constexpr DWORD kBorderExStyles = WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW;

// Centres on the primary screen: a 1920x1080 screen and a 400x300 window give a corner at (760,
// 390). A window larger than the screen gets negative coordinates.
POINT ScreenCentre(int width, int height) {
    return POINT{(GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2};
}

bool OfThisProcess(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid == GetCurrentProcessId();
}

// EnumWindows callback; returning TRUE keeps the enumeration going through every top-level window.
BOOL CALLBACK CollectVisibleOfThisProcess(HWND window, LPARAM param) {
    if (IsWindowVisible(window) && OfThisProcess(window))
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

std::vector<HWND> VisibleWindowsOfThisProcess() {
    std::vector<HWND> out;
    EnumWindows(&CollectVisibleOfThisProcess, reinterpret_cast<LPARAM>(&out));
    return out;
}

class Win32Form final : public Form {
  public:
    explicit Win32Form(FormEvents events) : events_(std::move(events)) {}
    // alive_ turns false first, so ShowModal or BeginDrag running further up the stack see the
    // form is gone once their nested call returns.
    ~Win32Form() override {
        *alive_ = false;
        if (host_) host_->FormDestroyed();
        // Messages sent while the window is destroyed must not reach a half-destroyed form.
        if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
    }

    // Create can fail at class registration or window creation; either way window_ stays empty and
    // the methods that check it do nothing.
    bool Create(const FormSpec& spec) {
        role_ = spec.role;
        minimize_box_ = spec.minimize_box;
        // Without a given colour the form takes the system's button-face colour.
        color_ = spec.color ? *spec.color : win32::FromColorRef(GetSysColor(COLOR_BTNFACE));
        auto class_name = win32::Widen(spec.class_name);
        if (!RegisterFormClass(class_name)) return false;
        auto [style, ex_style] = StylesFor(spec.border, spec.minimize_box);
        if (spec.on_taskbar) ex_style |= WS_EX_APPWINDOW;
        if (spec.topmost) ex_style |= WS_EX_TOPMOST;
        topmost_ = spec.topmost;

        // AdjustWindowRectEx grows the client rectangle by the frame of these styles, so spec
        // sizes are the inside area and width and height the outer size.
        RECT frame = {0, 0, spec.client_width, spec.client_height};
        AdjustWindowRectEx(&frame, style, FALSE, ex_style);
        int width = frame.right - frame.left;
        int height = frame.bottom - frame.top;
        int x = CW_USEDEFAULT;
        int y = CW_USEDEFAULT;
        if (spec.centred) {
            POINT at = ScreenCentre(width, height);
            x = at.x;
            y = at.y;
        } else if (style & WS_POPUP) {
            // CW_USEDEFAULT means nothing to a pop-up window.
            x = y = 0;
        }
        // Passing this as the creation parameter lets FormProc store it at WM_NCCREATE, so
        // messages sent inside CreateWindowExW already reach Handle while host_ is still null,
        // which Handle checks.
        window_ = win32::UniqueWindow(CreateWindowExW(ex_style, class_name.c_str(), win32::Widen(spec.caption).c_str(),
                                                      style, x, y, width, height, nullptr, nullptr,
                                                      GetModuleHandleW(nullptr), this));
        if (!window_) return false;
        host_ = std::make_shared<WidgetHost>(window_.get(), color_, spec.font);
        // The lambda captures this without ownership and sends the host's requests to end a modal
        // run to EndModal.
        host_->end_modal = [this](ModalResult result) { EndModal(result); };
        return true;
    }

    std::shared_ptr<WidgetHost> host() const { return host_; }

    WindowHandle Handle() const override { return reinterpret_cast<WindowHandle>(window_.get()); }
    void Show() override {
        if (!window_) return;
        // A backdrop is never activated when shown.
        if (role_ == FormRole::Backdrop) {
            ShowNoActivate();
            return;
        }
        // A minimised window is restored rather than just shown.
        ShowWindow(window_.get(), IsIconic(window_.get()) ? SW_RESTORE : SW_SHOW);
        RaiseTopmost();
        UpdateWindow(window_.get());
    }
    void ShowNoActivate() override {
        if (!window_) return;
        // SW_SHOWNOACTIVATE restores an iconic window without activating it; SW_SHOWNA shows it in
        // its current state.
        ShowWindow(window_.get(), IsIconic(window_.get()) ? SW_SHOWNOACTIVATE : SW_SHOWNA);
        UpdateWindow(window_.get());
    }
    void Hide() override { ShowWindow(window_.get(), SW_HIDE); }
    bool Visible() const override { return IsWindowVisible(window_.get()) != 0; }
    void Minimize() override { ShowWindow(window_.get(), SW_MINIMIZE); }
    // The buffer holds n characters plus the terminator and is cut to what GetWindowTextW actually
    // copied, which can be fewer.
    std::string Caption() const override {
        int n = GetWindowTextLengthW(window_.get());
        if (n <= 0) return {};
        std::wstring text(static_cast<size_t>(n) + 1, L'\0');
        int m = GetWindowTextW(window_.get(), text.data(), n + 1);
        text.resize(m > 0 ? static_cast<size_t>(m) : 0);
        return win32::Narrow(text);
    }
    void SetCaption(const std::string& caption) override {
        SetWindowTextW(window_.get(), win32::Widen(caption).c_str());
    }

    Bounds GetBounds() const override {
        RECT r = {};
        if (!window_ || !GetWindowRect(window_.get(), &r)) return {};
        return Bounds{r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
    void SetBounds(Bounds b) override {
        SetWindowPos(window_.get(), nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void SetClientSize(int width, int height) override {
        if (!window_) return;
        RECT frame = {0, 0, width, height};
        // The window's current styles are used, so the client area comes out at exactly width by
        // height whatever border is set.
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(window_.get(), GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(window_.get(), GWL_EXSTYLE)));
        SetWindowPos(window_.get(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void CenterOnScreen() override {
        // Centres by outer bounds; a failed GetBounds gives zero size, so the corner lands on the
        // screen's centre.
        Bounds b = GetBounds();
        POINT at = ScreenCentre(b.width, b.height);
        SetWindowPos(window_.get(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The outer size stays, as when a form's border style changes.
    void SetBorder(FormBorder border) override {
        if (!window_) return;
        auto [style, ex_style] = StylesFor(border, minimize_box_);
        HWND h = window_.get();
        auto old_style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
        auto old_ex = static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE));
        SetWindowLongW(h, GWL_STYLE, static_cast<LONG>((old_style & ~kBorderStyles) | style));
        SetWindowLongW(h, GWL_EXSTYLE, static_cast<LONG>((old_ex & ~kBorderExStyles) | ex_style));
        // SWP_FRAMECHANGED makes the system recompute the non-client area for the new styles;
        // without it the old frame stays.
        SetWindowPos(h, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void SetColor(Rgb color) override {
        color_ = color;
        if (host_) host_->SetColor(color);
        Repaint();
    }
    void SetTransparentColor(std::optional<Rgb> color) override {
        if (!window_) return;
        HWND h = window_.get();
        auto ex = static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE));
        if (color) {
            SetWindowLongW(h, GWL_EXSTYLE, static_cast<LONG>(ex | WS_EX_LAYERED));
            // LWA_COLORKEY makes pixels of exactly this colour transparent; the alpha argument is
            // ignored with this flag.
            SetLayeredWindowAttributes(h, win32::ToColorRef(*color), 0, LWA_COLORKEY);
        } else if (ex & WS_EX_LAYERED) {
            // Dropping WS_EX_LAYERED also drops any layered image set by ShowLayeredImages.
            SetWindowLongW(h, GWL_EXSTYLE, static_cast<LONG>(ex & ~WS_EX_LAYERED));
        }
        Repaint();
    }
    void BringToFront() override {
        if (!window_) return;
        // A minimised skinned window comes back with the rest of the application.
        if (IsIconic(window_.get())) ShowWindow(window_.get(), SW_SHOWNOACTIVATE);
        // HWND_TOP raises it within its own band, so a non-topmost form stays below topmost
        // windows.
        SetWindowPos(window_.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    void BeginDrag(bool by_caption) override {
        if (!window_) return;
        HWND h = window_.get();
        // Mouse capture is released first so the system can take over the drag begun by the mouse
        // press.
        ReleaseCapture();
        if (by_caption) {
            // Acts as a press on the caption; on_drag_end is not raised on this path.
            SendMessageW(h, WM_NCLBUTTONDOWN, HTCAPTION, 0);
            return;
        }
        // A copy of the flag outlives the form if a handler deletes it during the move.
        auto alive = alive_;
        // Returns when the move ends.
        SendMessageW(h, WM_SYSCOMMAND, kMoveByCaption, 0);
        if (*alive) win32::Raise(events_.on_drag_end);
    }
    void LockUpdates(bool locked) override {
        if (!window_) return;
        if (locked) {
            // Only a visible window needs stopping: turning redraw back on also sets WS_VISIBLE, so
            // doing it to a hidden window would leave it marked visible but never shown.
            if (lock_count_++ == 0 && IsWindowVisible(window_.get())) {
                SendMessageW(window_.get(), WM_SETREDRAW, FALSE, 0);
                redraw_stopped_ = true;
            }
            return;
        }
        // An unlock with no lock is ignored; only the last of nested unlocks restores redraw and
        // repaints, e.g. lock, lock, unlock leaves the count at 1 and nothing redrawn.
        if (lock_count_ == 0 || --lock_count_ > 0) return;
        if (redraw_stopped_) {
            redraw_stopped_ = false;
            SendMessageW(window_.get(), WM_SETREDRAW, TRUE, 0);
        }
        Repaint();
    }
    void Repaint() override {
        // While locked, repaints are dropped; the final unlock repaints once.
        if (!window_ || lock_count_ > 0) return;
        // Invalidates and erases the frame and every child, then paints at once instead of waiting
        // for WM_PAINT.
        RedrawWindow(window_.get(), nullptr, nullptr,
                     RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    }

    bool ShowLayeredImages(const std::vector<LayeredImage>& images) override;

    ModalResult ShowModal() override;
    void EndModal(ModalResult result) override {
        // None means the modal run goes on, so ending with it does nothing.
        if (result == ModalResult::None) return;
        modal_result_ = result;
        if (window_) PostMessageW(window_.get(), WM_NULL, 0, 0);  // wakes the modal loop
    }

    // The owner decides what closing means; without a handler the window only hides.
    void OnClose() {
        // Closing a modal form asks to end it with Cancel, which still passes on_close_query.
        if (in_modal_) {
            EndModal(ModalResult::Cancel);
            return;
        }
        if (!events_.on_close) {
            Hide();
            return;
        }
        win32::Raise(events_.on_close);
    }

    LRESULT Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  private:
    // Without a handler, or when it throws, closing is allowed.
    bool CloseQuery(ModalResult result) {
        if (!events_.on_close_query) return true;
        try {
            return events_.on_close_query(result);
        } catch (...) {
            return true;
        }
    }
    // Only messages from this form's own descendants are forwarded, offset by win32::kReflect so
    // the child can tell them from its own; others get 0.
    LRESULT Reflect(HWND child, UINT message, WPARAM wparam, LPARAM lparam) {
        if (!child || !IsChild(window_.get(), child)) return 0;
        return SendMessageW(child, win32::kReflect + message, wparam, lparam);
    }
    // Fills the whole client area with the form's colour; the brush is freed when this returns.
    void PaintBackground(HDC dc) {
        RECT r;
        GetClientRect(window_.get(), &r);
        win32::UniqueBrush brush(CreateSolidBrush(win32::ToColorRef(color_)));
        FillRect(dc, &r, brush.get());
    }

    // Another topmost window may have come above it since.
    void RaiseTopmost() {
        if (topmost_) SetWindowPos(window_.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }

    FormEvents events_;
    win32::UniqueWindow window_;
    std::shared_ptr<WidgetHost> host_;
    FormRole role_ = FormRole::Plain;
    bool minimize_box_ = true;
    bool topmost_ = false;
    Rgb color_;
    int lock_count_ = 0;
    bool redraw_stopped_ = false;
    bool in_modal_ = false;
    ModalResult modal_result_ = ModalResult::None;
    // Shared so nested loops can hold a copy and check it after the form may have been deleted.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Draws all images into one canvas the size of the window and hands it to UpdateLayeredWindow with
// per-pixel alpha. It returns false if any image fails or the window update fails, while images
// that did draw are still shown.
bool Win32Form::ShowLayeredImages(const std::vector<LayeredImage>& images) {
    if (!window_) return false;
    HWND h = window_.get();
    RECT r = {};
    if (!GetWindowRect(h, &r) || r.right <= r.left || r.bottom <= r.top) return false;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    if (!win32::EnsureGdiplus()) return false;
    win32::WindowDc screen(nullptr);
    if (!screen) return false;
    win32::DibCanvas canvas(screen.get(), width, height);
    if (!canvas) return false;
    bool ok = true;
    // A new DIB section's pages come zeroed from the system: fully transparent already.
    for (const auto& image : images) {
        // One picture that does not draw leaves the others shown.
        const auto* picture = win32::GdiplusPicture::Of(image.picture.get());
        // Blend is tried first; only when it fails is the picture drawn through GDI+ on the
        // canvas's alpha surface.
        if (picture && picture->Blend(canvas.dc(), image.left, image.top)) continue;
        bool drawn = false;
        if (auto* surface = picture ? canvas.AlphaSurface() : nullptr) {
            // Pending GDI drawing must reach the pixels before GDI+ works on them.
            GdiFlush();
            Gdiplus::Graphics graphics(surface);
            drawn = picture->Draw(graphics, image.left, image.top);
        }  // the graphics is gone, and so flushed into the pixels, before the next blend
        if (!drawn) ok = false;
    }
    GdiFlush();
    // UpdateLayeredWindow works only on a window with WS_EX_LAYERED.
    SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_LAYERED);
    POINT destination = {r.left, r.top};
    SIZE size = {width, height};
    POINT source = {0, 0};
    // Source-over with constant alpha 255 and AC_SRC_ALPHA blends by each pixel's own alpha, which
    // UpdateLayeredWindow expects premultiplied.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    if (!UpdateLayeredWindow(h, screen.get(), &destination, &size, canvas.dc(), &source, 0, &blend, ULW_ALPHA))
        ok = false;
    return ok;
}

ModalResult Win32Form::ShowModal() {
    // A second ShowModal on a form already modal returns Cancel at once.
    if (!window_ || in_modal_) return ModalResult::Cancel;
    HWND h = window_.get();
    HWND owner = GetActiveWindow();
    // The active window becomes the owner only when it is another window of this process.
    if (owner == h || (owner && !OfThisProcess(owner))) owner = nullptr;
    const LONG_PTR previous_owner = GetWindowLongPtrW(h, GWLP_HWNDPARENT);
    // GWLP_HWNDPARENT on a top-level window sets its owner, keeping the form above it; the old
    // owner is put back afterwards.
    if (owner) SetWindowLongPtrW(h, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    std::vector<HWND> disabled;
    // Only windows still enabled are disabled and remembered, so windows an outer modal disabled
    // stay disabled when this one ends.
    for (HWND other : VisibleWindowsOfThisProcess()) {
        if (other != h && IsWindowEnabled(other)) {
            EnableWindow(other, FALSE);
            disabled.push_back(other);
        }
    }
    auto alive = alive_;
    in_modal_ = true;
    modal_result_ = ModalResult::None;
    ShowWindow(h, SW_SHOW);
    RaiseTopmost();
    SetActiveWindow(h);
    if (host_) host_->FocusFirst();

    ModalResult result = ModalResult::Cancel;
    auto& loop = MainLoop();
    MSG msg;
    // The loop ends when a result is accepted, the form is destroyed, the main loop asks to quit
    // or WM_QUIT arrives.
    while (*alive) {
        if (modal_result_ != ModalResult::None) {
            // A refused close clears the result and keeps the form open; the handler may also have
            // destroyed the form, which is checked next.
            if (CloseQuery(modal_result_)) {
                result = modal_result_;
                break;
            }
            if (!*alive) break;
            modal_result_ = ModalResult::None;
        }
        if (loop.QuitRequested()) break;
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // WM_QUIT taken here is posted again with its exit code so the outer loop stops as
            // well.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));  // for the outer loop
            break;
        }
        // IsDialogMessageW gives Tab, Enter and Escape their dialog meaning, which leads to
        // DM_GETDEFID and IDCANCEL in Handle; it is skipped once the form is gone.
        if (!*alive || !IsDialogMessageW(h, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Enabled again before hiding, so activation goes back to the owner.
    for (auto it = disabled.rbegin(); it != disabled.rend(); ++it)
        if (IsWindow(*it)) EnableWindow(*it, TRUE);
    // A destroyed form's members must not be touched, so this returns before hiding.
    if (!*alive) return ModalResult::Cancel;
    ShowWindow(h, SW_HIDE);
    SetWindowLongPtrW(h, GWLP_HWNDPARENT, previous_owner);
    in_modal_ = false;
    modal_result_ = ModalResult::None;
    return result;
}

LRESULT Win32Form::Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_ERASEBKGND:
            // Returning 1 tells the system the background is erased; a backdrop paints nothing
            // here.
            if (role_ != FormRole::Backdrop) PaintBackground(reinterpret_cast<HDC>(wparam));
            return 1;
        case WM_NCHITTEST: {
            LRESULT hit = DefWindowProcW(hwnd, message, wparam, lparam);
            // The skinned window's bare area takes no hits.
            if (role_ == FormRole::Skinned && hit == HTCLIENT) return HTNOWHERE;
            return hit;
        }
        case WM_MOUSEACTIVATE:
            // Clicks do not activate a backdrop.
            if (role_ == FormRole::Backdrop) return MA_NOACTIVATE;
            break;
        case WM_WINDOWPOSCHANGING:
            // Any change to a backdrop's place in the z-order is dropped, so it stays where it was
            // put.
            if (role_ == FormRole::Backdrop) reinterpret_cast<WINDOWPOS*>(lparam)->flags |= SWP_NOZORDER;
            break;
        case WM_MOVE: {
            // Default processing runs first so on_moved sees the new position.
            LRESULT result = DefWindowProcW(hwnd, message, wparam, lparam);
            win32::Raise(events_.on_moved);
            return result;
        }
        case WM_SHOWWINDOW: {
            // The host realises its controls before the window is shown.
            if (wparam && host_) host_->RealizeShown();
            LRESULT result = DefWindowProcW(hwnd, message, wparam, lparam);
            // Shown on request, not because an owner came back.
            if (wparam && lparam == 0) win32::Raise(events_.on_shown);
            return result;
        }
        case WM_ACTIVATEAPP:
            // Raised only when the application gains activation, not when it loses it.
            if (wparam) win32::Raise(events_.on_app_activate);
            return 0;
        case WM_LBUTTONDOWN:
            win32::Raise(events_.on_mouse_down, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
            return 0;
        case WM_COMMAND:
            // A control's notification carries its window in lparam and goes back to that control;
            // menu and accelerator commands carry none.
            if (lparam) return Reflect(reinterpret_cast<HWND>(lparam), message, wparam, lparam);
            // Escape in a modal form: the dialog manager asks for IDCANCEL.
            if (LOWORD(wparam) == IDCANCEL && host_) {
                // Escape acts as a press of the host's cancel button, if it has one.
                if (auto* cancel = host_->CancelButton()) cancel->Press();
            }
            return 0;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lparam);
            return header ? Reflect(header->hwndFrom, message, wparam, lparam) : 0;
        }
        case WM_DRAWITEM: {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
            // Owner-drawn menus go to default processing, since hwndItem then holds a menu handle,
            // not a window.
            if (item && item->CtlType != ODT_MENU) return Reflect(item->hwndItem, message, wparam, lparam);
            break;
        }
        case WM_MEASUREITEM: {
            auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
            if (item && item->CtlType != ODT_MENU)
                return Reflect(GetDlgItem(hwnd, static_cast<int>(item->CtlID)), message, wparam, lparam);
            break;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORLISTBOX: {
            // A control may return a brush to colour itself; 0 falls through to the default
            // colours.
            LRESULT brush = Reflect(reinterpret_cast<HWND>(lparam), message, wparam, lparam);
            if (brush) return brush;
            break;
        }
        case DM_GETDEFID:
            // Enter in a modal form presses the default button.
            if (host_) {
                if (auto* button = host_->DefaultButton())
                    return MAKELRESULT(GetDlgCtrlID(button->hwnd()), DC_HASDEFID);
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // The form pointer comes from the creation parameter at WM_NCCREATE; after the destructor
    // clears it to 0, messages go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<Win32Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form) return DefWindowProcW(hwnd, message, wparam, lparam);
    try {
        return form->Handle(hwnd, message, wparam, lparam);
    } catch (...) {
        // Nothing may unwind into user32.
        return 0;
    }
}

}  // namespace

std::unique_ptr<Form> CreateForm(const FormSpec& spec, FormEvents events) {
    auto form = std::make_unique<Win32Form>(std::move(events));
    // Callers never check: a form without a window answers with handle 0 and ignores requests.
    form->Create(spec);
    return form;
}

void MinimizeApplication() {
    // Minimises every visible top-level window of this process not already minimised, backdrops
    // and skinned windows included.
    for (HWND window : VisibleWindowsOfThisProcess())
        if (!IsIconic(window)) ShowWindow(window, SW_MINIMIZE);
}

namespace win32 {

std::shared_ptr<WidgetHost> HostOf(Form& form) {
    // Returns null for a form not made here, and for one whose window creation failed.
    auto* win32_form = dynamic_cast<Win32Form*>(&form);
    return win32_form ? win32_form->host() : nullptr;
}

}  // namespace win32
}  // namespace orlo::platform
