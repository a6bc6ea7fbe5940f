// Headless windows: state in memory, listed process-wide so the window search of a second
// start finds them as it would find real windows.
#include "platform/event_loop.h"
#include "platform/forms.h"
#include "platform/headless_windows.h"
#include "platform/widgets.h"

#include <map>
#include <mutex>
#include <type_traits>
#include <utility>

namespace orlo::platform {
namespace {

// Size of the pretend screen that Centred places forms on.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

struct FormState {
    std::string class_name;
    std::string caption;
    bool visible = false;
    bool minimized = false;
    Bounds bounds;
    FormEvents events;
    std::optional<Rgb> transparent;
    std::vector<LayeredImage> layered;
    bool locked = false;
    int z = 0;
    // Index 1 counts BeginDrag calls by caption, index 0 the others; HeadlessDragRequests reads
    // them back.
    int drags[2] = {0, 0};
    // Set by a BeginDrag not by caption and consumed by HeadlessDragBy, which then raises
    // on_drag_end once.
    bool dragging = false;
    ModalResult modal = ModalResult::None;
    // True from the start of ShowModal until EndModal accepts a result; HeadlessClose uses it to
    // turn a close into Cancel.
    bool in_modal = false;
    // Back pointer to the owning HeadlessForm, set by CreateForm; the entry is erased in that
    // form's destructor.
    Form* form = nullptr;
    FontSpec font;
    bool topmost = false;
};

// Handles are numbers never reused, so a stale handle finds nothing rather than a newer form.
struct Registry {
    std::recursive_mutex mutex;
    std::map<WindowHandle, FormState> forms;  // ordered by handle, that is by creation
    WindowHandle next = 0x10;
    // Handle last passed to BringWindowToFront, or 0; the destructor of that form resets it.
    WindowHandle front = 0;
    // Counter handed out to raise forms: each Show, BringToFront or BringWindowToFront takes the
    // next value, so the highest z is the latest raised.
    int top_z = 0;
    // Set by HeadlessSetModalHandler; when empty, ShowModal waits in the main loop instead.
    std::function<ModalResult(Form&)> modal_handler;
};

Registry& Windows() {
    static Registry registry;
    return registry;
}

// Runs f on the form's state under the lock; nothing when the form is gone.
template <typename F>
void WithForm(WindowHandle handle, F&& f) {
    auto& r = Windows();
    std::lock_guard lock(r.mutex);
    auto it = r.forms.find(handle);
    if (it != r.forms.end()) f(it->second);
}

// An event handler copied out, so it runs unlocked (it may destroy the form).
template <typename Member>
auto EventOf(WindowHandle handle, Member member) {
    // The handler type comes from the member with const and reference stripped, so this is a copy;
    // it stays empty when the handle is unknown.
    std::remove_cvref_t<decltype(FormEvents{}.*member)> handler;
    WithForm(handle, [&](FormState& s) { handler = s.events.*member; });
    return handler;
}

// Example: a 400 by 300 form gets left (1280 - 400) / 2 = 440 and top (1024 - 300) / 2 = 362.
Bounds Centred(int width, int height) {
    return {(kScreenWidth - width) / 2, (kScreenHeight - height) / 2, width, height};
}

class HeadlessForm final : public Form {
  public:
    explicit HeadlessForm(WindowHandle handle) : handle_(handle) {}
    // Erasing the state turns every later lookup of this handle, such as HeadlessClose or
    // HeadlessDragBy, into a no-op.
    ~HeadlessForm() override {
        auto& r = Windows();
        std::lock_guard lock(r.mutex);
        r.forms.erase(handle_);
        if (r.front == handle_) r.front = 0;
    }

    WindowHandle Handle() const override { return handle_; }
    void Show() override {
        bool shown = false;
        WithForm(handle_, [&](FormState& s) {
            // on_shown fires only on the hidden-to-visible change, so showing a visible form again
            // only raises its z.
            shown = !s.visible;
            s.visible = true;
            s.minimized = false;
            s.z = ++Windows().top_z;
        });
        if (shown) Raise(&FormEvents::on_shown);
    }
    void ShowNoActivate() override { Show(); }
    void Hide() override {
        WithForm(handle_, [](FormState& s) { s.visible = false; });
    }
    bool Visible() const override {
        bool visible = false;
        WithForm(handle_, [&](FormState& s) { visible = s.visible; });
        return visible;
    }
    void Minimize() override {
        WithForm(handle_, [](FormState& s) { s.minimized = true; });
    }
    std::string Caption() const override {
        std::string caption;
        WithForm(handle_, [&](FormState& s) { caption = s.caption; });
        return caption;
    }
    void SetCaption(const std::string& caption) override {
        WithForm(handle_, [&](FormState& s) { s.caption = caption; });
    }

    Bounds GetBounds() const override {
        Bounds b;
        WithForm(handle_, [&](FormState& s) { b = s.bounds; });
        return b;
    }
    void SetBounds(Bounds bounds) override {
        bool moved = false;
        WithForm(handle_, [&](FormState& s) {
            // Only a change of position counts as a move; the same place with another size raises
            // no on_moved.
            moved = s.bounds.left != bounds.left || s.bounds.top != bounds.top;
            s.bounds = bounds;
        });
        if (moved) Raise(&FormEvents::on_moved);
    }
    void SetClientSize(int width, int height) override {
        WithForm(handle_, [&](FormState& s) {
            // Changes size only, with no on_moved and no re-centring.
            s.bounds.width = width;
            s.bounds.height = height;
        });
    }
    void CenterOnScreen() override {
        Bounds b = GetBounds();
        SetBounds(Centred(b.width, b.height));
    }
    void SetBorder(FormBorder) override {}
    void SetColor(Rgb) override {}
    void SetTransparentColor(std::optional<Rgb> color) override {
        WithForm(handle_, [&](FormState& s) { s.transparent = color; });
    }
    void BringToFront() override {
        WithForm(handle_, [&](FormState& s) { s.z = ++Windows().top_z; });
    }
    void BeginDrag(bool by_caption) override {
        WithForm(handle_, [&](FormState& s) {
            ++s.drags[by_caption ? 1 : 0];
            s.dragging = !by_caption;
        });
    }
    void LockUpdates(bool locked) override {
        WithForm(handle_, [&](FormState& s) { s.locked = locked; });
    }
    void Repaint() override {}
    bool ShowLayeredImages(const std::vector<LayeredImage>& images) override {
        // One image without a picture rejects the whole list and keeps the images shown before.
        for (const LayeredImage& image : images)
            if (!image.picture) return false;
        WithForm(handle_, [&](FormState& s) { s.layered = images; });
        return true;
    }

    // With a test's handler, the handler acts as the user; without one the loop runs until a
    // result is given (EndModal, a push button, closing) that on_close_query accepts.
    ModalResult ShowModal() override {
        std::function<ModalResult(Form&)> handler;
        {
            auto& r = Windows();
            std::lock_guard lock(r.mutex);
            handler = r.modal_handler;
        }
        // Reset before Show so on_shown already sees the form as modal and a result left from an
        // earlier run is not taken.
        WithForm(handle_, [](FormState& s) {
            s.modal = ModalResult::None;
            s.in_modal = true;
        });
        Show();
        ModalResult result = ModalResult::Cancel;
        if (handler) {
            const ModalResult answer = handler(*this);
            ModalResult pressed = ModalResult::None;
            WithForm(handle_, [&](FormState& s) { pressed = s.modal; });
            // A button pressed inside the handler decided it already.
            result = pressed != ModalResult::None ? pressed : answer != ModalResult::None ? answer : result;
            // This lets on_close_query see the result; whether it agrees does not change what is
            // returned.
            if (pressed == ModalResult::None) EndModal(result);
        } else {
            MainLoop().RunUntil([this, &result] {
                ModalResult decided = ModalResult::None;
                // The form counts as decided only once EndModal has cleared in_modal; until then
                // the predicate keeps the loop running.
                WithForm(handle_, [&](FormState& s) { decided = s.in_modal ? ModalResult::None : s.modal; });
                if (decided == ModalResult::None) return false;
                result = decided;
                return true;
            });
        }
        // Cleared here too because a refused EndModal leaves in_modal set.
        WithForm(handle_, [](FormState& s) { s.in_modal = false; });
        Hide();
        return result;
    }
    // The form closes only when its close query agrees.
    void EndModal(ModalResult result) override {
        // Copied out and called without the lock; a missing query accepts every result.
        auto query = EventOf(handle_, &FormEvents::on_close_query);
        if (query && !query(result)) return;
        WithForm(handle_, [&](FormState& s) {
            s.modal = result;
            s.in_modal = false;
        });
    }

  private:
    template <typename Member>
    void Raise(Member member) const {
        auto handler = EventOf(handle_, member);
        if (handler) handler();
    }

    WindowHandle handle_;
};

}  // namespace

// Takes the next handle under the lock and fills its state before creating the form, which starts
// hidden until Show; the back pointer lets the free Headless functions reach the Form.
std::unique_ptr<Form> CreateForm(const FormSpec& spec, FormEvents events) {
    auto& r = Windows();
    std::lock_guard lock(r.mutex);
    WindowHandle handle = r.next++;
    FormState& state = r.forms[handle];
    state.class_name = spec.class_name;
    state.caption = spec.caption;
    state.events = std::move(events);
    state.font = spec.font;
    state.topmost = spec.topmost;
    // Without centring the form sits at the top-left corner, 0,0.
    state.bounds = spec.centred ? Centred(spec.client_width, spec.client_height)
                                : Bounds{0, 0, spec.client_width, spec.client_height};
    auto form = std::make_unique<HeadlessForm>(handle);
    state.form = form.get();
    return form;
}

// Hidden forms keep their minimized flag as it was.
void MinimizeApplication() {
    auto& r = Windows();
    std::lock_guard lock(r.mutex);
    for (auto& [handle, state] : r.forms)
        if (state.visible) state.minimized = true;
}

// The map is ordered by handle, so matches come back oldest first; hidden forms match too.
std::vector<WindowHandle> TopLevelWindowsOfClass(std::string_view class_name) {
    auto& r = Windows();
    std::lock_guard lock(r.mutex);
    std::vector<WindowHandle> found;
    for (const auto& [handle, state] : r.forms)
        if (state.class_name == class_name) found.push_back(handle);
    return found;
}

// Unlike Form::Show this raises no on_shown; it also records the form as front, which
// Form::BringToFront does not. Unknown handles are ignored.
void BringWindowToFront(WindowHandle window) {
    auto& r = Windows();
    std::lock_guard lock(r.mutex);
    auto it = r.forms.find(window);
    if (it == r.forms.end()) return;
    it->second.visible = true;
    it->second.minimized = false;
    it->second.z = ++r.top_z;
    r.front = window;
}

WindowHandle HeadlessFrontWindow() {
    auto& r = Windows();
    std::lock_guard lock(r.mutex);
    return r.front;
}

bool HeadlessMinimized(WindowHandle window) {
    bool minimized = false;
    WithForm(window, [&](FormState& s) { minimized = s.minimized; });
    return minimized;
}

int HeadlessZOrder(WindowHandle window) {
    int z = 0;
    WithForm(window, [&](FormState& s) { z = s.z; });
    return z;
}

std::optional<Rgb> HeadlessTransparentColor(WindowHandle window) {
    std::optional<Rgb> color;
    WithForm(window, [&](FormState& s) { color = s.transparent; });
    return color;
}

std::vector<LayeredImage> HeadlessLayeredImages(WindowHandle window) {
    std::vector<LayeredImage> images;
    WithForm(window, [&](FormState& s) { images = s.layered; });
    return images;
}

bool HeadlessUpdatesLocked(WindowHandle window) {
    bool locked = false;
    WithForm(window, [&](FormState& s) { locked = s.locked; });
    return locked;
}

int HeadlessDragRequests(WindowHandle window, bool by_caption) {
    int n = 0;
    WithForm(window, [&](FormState& s) { n = s.drags[by_caption ? 1 : 0]; });
    return n;
}

// Moves through the form's own SetBounds, so on_moved fires when dx or dy is not 0. Example:
// BeginDrag(false) then HeadlessDragBy(5, 0) raises on_moved and on_drag_end; a second
// HeadlessDragBy(5, 0) raises only on_moved, since the exchange has consumed the flag.
void HeadlessDragBy(WindowHandle window, int dx, int dy) {
    Form* form = nullptr;
    bool dragging = false;
    WithForm(window, [&](FormState& s) {
        form = s.form;
        dragging = std::exchange(s.dragging, false);
    });
    // No form means the handle is unknown.
    if (!form) return;
    Bounds b = form->GetBounds();
    b.left += dx;
    b.top += dy;
    form->SetBounds(b);
    if (dragging) {
        auto end = EventOf(window, &FormEvents::on_drag_end);
        if (end) end();
    }
}

void HeadlessMouseDownOnForm(WindowHandle window, int x, int y) {
    auto handler = EventOf(window, &FormEvents::on_mouse_down);
    if (handler) handler(x, y);
}

void HeadlessActivateApp(WindowHandle window) {
    auto handler = EventOf(window, &FormEvents::on_app_activate);
    if (handler) handler();
}

bool HeadlessTopmost(WindowHandle window) {
    bool topmost = false;
    WithForm(window, [&](FormState& s) { topmost = s.topmost; });
    return topmost;
}

FontSpec HeadlessFormFont(WindowHandle window) {
    FontSpec font;
    WithForm(window, [&](FormState& s) { font = s.font; });
    return font;
}

void HeadlessSetModalHandler(std::function<ModalResult(Form&)> handler) {
    auto& r = Windows();
    std::lock_guard lock(r.mutex);
    r.modal_handler = std::move(handler);
}

// A modal form ends with Cancel, a form without on_close is only hidden, and otherwise on_close
// decides what happens.
void HeadlessClose(WindowHandle window) {
    std::function<void()> on_close;
    Form* modal = nullptr;
    {
        auto& r = Windows();
        std::lock_guard lock(r.mutex);
        auto it = r.forms.find(window);
        if (it == r.forms.end()) return;
        if (it->second.in_modal) {
            modal = it->second.form;
        } else if (!it->second.events.on_close) {
            it->second.visible = false;
            return;
        } else {
            // Called unlocked and from a copy: the handler may destroy the form.
            on_close = it->second.events.on_close;
        }
    }
    // Closing a modal form is its Cancel.
    if (modal) {
        // EndModal still asks on_close_query, so the close may be refused and the modal run goes
        // on.
        modal->EndModal(ModalResult::Cancel);
        return;
    }
    on_close();
}

}  // namespace orlo::platform
