// The page control: the system's tab control, whose pages are the form's own widgets laid over
// its display area.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "platform/widgets.h"
#include "platform/win32/widget_host_win32.h"
#include "platform/win32/wide.h"

namespace orlo::platform {
namespace {

// Keeps its own copy of the tab captions in tabs_, so Tabs answers even before the window exists;
// the selection itself lives only in the system control. PageArea is what the form uses to lay its
// page widgets over the display area.
class Win32PageControl final : public win32::Win32Widget<PageControlWidget> {
  public:
    Win32PageControl(Form& form, WidgetEvents events) : Win32Widget(form, std::move(events)) {
        // No tab stop: the focus goes to the first control of the page, as in a dialog.
        CreateChild(WC_TABCONTROLW, 0);
    }

    // Rebuilds the control from nothing: every existing item is deleted and each caption is
    // inserted again, widened to UTF-16, at its index in the list. Without a window only the copy
    // is stored.
    void SetTabs(std::vector<std::string> tabs) override {
        tabs_ = std::move(tabs);
        if (!hwnd()) return;
        SendMessageW(hwnd(), TCM_DELETEALLITEMS, 0, 0);
        for (std::size_t i = 0; i < tabs_.size(); ++i) {
            std::wstring text = win32::Widen(tabs_[i]);
            TCITEMW item = {};
            item.mask = TCIF_TEXT;
            // The item points at this loop's wide string, which lives until the insert message
            // returns.
            item.pszText = text.data();
            SendMessageW(hwnd(), TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
        }
        // A non-empty list always starts on the first tab. TCM_SETCURSEL does not send
        // TCN_SELCHANGE, so this raises no on_change.
        if (!tabs_.empty()) SendMessageW(hwnd(), TCM_SETCURSEL, 0, 0);
    }
    std::vector<std::string> Tabs() const override { return tabs_; }
    // An index outside 0..size-1, or a missing window, is ignored rather than passed to the
    // control. As with SetTabs, no on_change follows.
    void SetTabIndex(int index) override {
        if (hwnd() && index >= 0 && index < static_cast<int>(tabs_.size()))
            SendMessageW(hwnd(), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    // -1 when there is no window; the control itself also answers -1 when no tab is selected.
    int TabIndex() const override {
        if (!hwnd()) return -1;
        return static_cast<int>(SendMessageW(hwnd(), TCM_GETCURSEL, 0, 0));
    }
    // TCM_ADJUSTRECT with FALSE shrinks a window rectangle to the display area. The rectangle
    // starts in the control's own coordinates and is then moved by bounds_.left and bounds_.top
    // into the parent's. If bounds are {10,20,200,100} and the display area comes back as
    // {2,24,198,98}, the result is {12,44,196,74}. A size that shrinks below zero is clamped to 0,
    // and without a window the whole bounds are returned.
    Bounds PageArea() const override {
        RECT area = {0, 0, bounds_.width, bounds_.height};
        if (hwnd()) SendMessageW(hwnd(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
        return {bounds_.left + area.left, bounds_.top + area.top, std::max<int>(area.right - area.left, 0),
                std::max<int>(area.bottom - area.top, 0)};
    }

  protected:
    // Only the reflected WM_NOTIFY is looked at, and of it only TCN_SELCHANGE, which the control
    // sends when the user picks a tab. Every other notification stays unhandled.
    LRESULT OnMessage(UINT message, WPARAM, LPARAM lparam, bool& handled) override {
        if (message != win32::kReflect + WM_NOTIFY) return 0;
        if (reinterpret_cast<NMHDR*>(lparam)->code == TCN_SELCHANGE) {
            handled = true;
            win32::Raise(events_.on_change);
        }
        return 0;
    }

  private:
    std::vector<std::string> tabs_;
};

}  // namespace

// The only way to get a page control; the form's events are moved into it.
std::unique_ptr<PageControlWidget> CreatePageControl(Form& form, WidgetEvents events) {
    return std::make_unique<Win32PageControl>(form, std::move(events));
}

}  // namespace orlo::platform
