/*
 * Runs the backdrop window that sits behind the skinned main window. Its form events keep the two
 * windows aligned and raised, and closing it closes the application. UpdateForm paints the main
 * form's tagged images into the backdrop as layered pictures. A one-second timer prunes ended
 * client processes from RunningClients, shows the backdrop again when room for a client opens, and
 * calls the reconnect hook on every tick. MainForm and Dialogs are set from outside, and every
 * method checks MainForm before using it.
 */
#include "ui/splash_form.h"

#include "core/single_instance.h"
#include "launch/running_clients.h"
#include "platform/system.h"
#include "ui/application.h"
#include "ui/main_form.h"

namespace orlo::ui {
namespace {

using namespace std::chrono_literals;

// The exit code that marks a watched process as still running, which keeps it in the list.
constexpr std::uint32_t kStillActive = 259;

platform::FormSpec SplashSpec(const std::string& title) {
    platform::FormSpec spec;
    spec.class_name = std::string(kSplashClassName);
    spec.caption = title;
    spec.client_width = 714;
    spec.client_height = 344;
    spec.border = platform::FormBorder::Single;
    spec.minimize_box = true;
    spec.on_taskbar = true;
    spec.role = platform::FormRole::Backdrop;
    return spec;
}

}  // namespace

TSplashForm::TSplashForm(const std::string& title, WindowHooks hooks) : hooks_(std::move(hooks)) {
    platform::FormEvents events;
    // Closing the application's main window ends the launcher.
    events.on_close = [] {
        if (auto app = g_Application()) app->CloseApplication();
    };
    events.on_app_activate = [this] { ActivateForms(); };
    events.on_shown = [this] {
        if (MainForm) MainForm->form().Show();
        AlginMainForm();
    };
    events.on_moved = [this] { AlginMainForm(); };
    events.on_mouse_down = [this](int, int) { form_->BeginDrag(true); };
    // form_ is created before the timer because the timer's callback uses form_.
    form_ = platform::CreateForm(SplashSpec(title), std::move(events));
    timer_ = std::make_unique<TTimer>(1000ms, [this] { TimerTimer(); });
    timer_->SetEnabled(true);
}

// Members are destroyed after this body runs, so the flag stops AlginMainForm from touching the
// main window while teardown events still arrive.
TSplashForm::~TSplashForm() { destroying_ = true; }

void TSplashForm::AlginMainForm() {
    if (!MainForm || destroying_ || !MainForm->SkinLoaded) return;
    const platform::Bounds here = form_->GetBounds();
    platform::Form& main = MainForm->form();
    platform::Bounds b = main.GetBounds();
    // Only the position is copied and the main window's size is left alone. The raise below
    // happens on every call once the skin is loaded.
    if (b.left != here.left || b.top != here.top) {
        b.left = here.left;
        b.top = here.top;
        main.SetBounds(b);
    }
    main.BringToFront();
}

void TSplashForm::UpdateForm() {
    if (!g_Display32() || !MainForm) return;
    std::vector<platform::LayeredImage> images;
    for (int i = 0; i < MainForm->ComponentCount(); ++i) {
        auto* image = dynamic_cast<TuImage*>(MainForm->Control(i));
        // Only pictures tagged 9999 that have been decoded are drawn. If none qualify, an empty
        // list is still passed, which shows no pictures.
        if (!image || image->Tag != 9999 || !image->DecodedPicture()) continue;
        const platform::Bounds b = image->widget().GetBounds();
        images.push_back({b.left, b.top, image->DecodedPicture()});
    }
    form_->ShowLayeredImages(images);
}

void TSplashForm::ActivateForms() {
    AlginMainForm();
    if (MainForm && MainForm->form().Visible()) MainForm->form().BringToFront();
    // Dialogs are raised in vector order after the main window, so a later entry ends up above an
    // earlier one.
    for (platform::Form* dialog : Dialogs)
        if (dialog && dialog->Visible()) dialog->BringToFront();
}

void TSplashForm::TimerTimer() {
    std::vector<std::string>& clients = RunningClients();
    // Walking backwards lets the erase below remove an entry without skipping the one after it.
    for (size_t i = clients.size(); i-- > 0;) {
        const std::uint64_t handle = std::strtoull(clients[i].c_str(), nullptr, 10);
        auto code = platform::ProcessExitCode(handle);
        // A process whose exit code cannot be read is treated as ended, and its handle is closed
        // and dropped.
        if (code && *code == kStillActive) continue;
        platform::CloseProcessHandle(handle);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
        // Checked after each removal: if max_client returns 3 and three clients drop to two, the
        // backdrop is shown again.
        if (hooks_.max_client && static_cast<int>(clients.size()) < hooks_.max_client()) form_->Show();
    }
    if (hooks_.connect_when_tree_ready) hooks_.connect_when_tree_ready();
}

void TSplashForm::FollowMainForm() {
    if (!MainForm) return;
    // Unlike AlginMainForm, this copies the whole rectangle, size included, from the main window.
    form_->SetBounds(MainForm->form().GetBounds());
    UpdateForm();
}

}  // namespace orlo::ui
