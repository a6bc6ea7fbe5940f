/*
 * Starts download runs and paints them from the main thread. OpenDown disables the tree, records
 * which controls exist, builds a TDownLoads worker that shares shared_, and enables the timer.
 * Each tick reads the atomic state in shared_ and paints label and bars. rsDone fills the bars and
 * moves to rsClosed, and the tick after that colours the label, stops the timer, destroys the run
 * and enables the tree again.
 */
#include "update/down_manager.h"

#include <algorithm>
#include <limits>

#include "core/format.h"

namespace orlo {
namespace {

using namespace std::chrono_literals;

constexpr TColor kYellow{255, 255, 0};
constexpr TColor kGreen{0, 255, 0};
constexpr TColor kRed{255, 0, 0};

// Progress controls count in int; a package over 2 GiB is shown in proportion.
int Clamp(std::int64_t value) {
    // A negative value gives 0, and 3221225472 (3 GiB) gives 2147483647.
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

}  // namespace

// Built on the first call with the default event loop; its destructor closes any run still active
// at exit.
TDownManager& TDownManager::Instance() {
    static TDownManager manager;
    return manager;
}

// Members are destroyed in reverse order, so run_ (which holds a reference to shared_) goes first,
// then the timer, then shared_.
TDownManager::TDownManager(platform::EventLoop& loop)
    : FTimer(std::make_unique<TTimer>(
          30ms,
          [this] { OnTimerTick(); },
          loop)) {}

TDownManager::~TDownManager() { Close(); }

void TDownManager::Close() {
    // The timer is disabled first so that no tick paints while run_.reset() waits for the worker.
    FTimer->SetEnabled(false);
    run_.reset();
}

void TDownManager::OpenDown(bool bo360,
                            UpdateContext context,
                            UpdateServices services,
                            std::function<UpdateControls()> controls) {
    controls_ = std::move(controls);
    // With no callback every pointer is null and nothing is painted.
    const UpdateControls c = controls_ ? controls_() : UpdateControls{};
    if (c.tree) c.tree->SetEnabled(false);
    // These flags are fixed at start: a control that appears later is never painted, and one that
    // is gone at a tick comes back null.
    FLabel = c.label != nullptr;
    FCurBar = c.current_bar != nullptr;
    FMaxBar = c.overall_bar != nullptr;
    // A request during an active run still disables the tree and replaces controls_, but starts
    // nothing.
    if (run_) return;
    // The previous run left rsClosed and possibly failed set behind, so they are reset before the
    // new worker starts.
    shared_.state = rsCheck;
    shared_.current = nullptr;
    shared_.index = 0;
    shared_.failed = false;
    run_ = std::make_unique<TDownLoads>(false, bo360, std::move(context), std::move(services), shared_);
    run_->Resume();
    FTimer->SetEnabled(true);
}

void TDownManager::PaintBar(IProgressControl* bar, std::int64_t position, std::int64_t maximum) {
    // Minimum, position, then maximum, as the bars have always been set.
    bar->SetRange(0, bar->Maximum());
    bar->SetPosition(Clamp(position));
    bar->SetRange(0, Clamp(maximum));
}

void TDownManager::OnTimerTick() {
    const UpdateControls c = controls_ ? controls_() : UpdateControls{};
    ILabelControl* label = FLabel ? c.label : nullptr;
    IProgressControl* current_bar = FCurBar ? c.current_bar : nullptr;
    IProgressControl* overall_bar = FMaxBar ? c.overall_bar : nullptr;
    if (label) label->SetCaption(shared_.GetStatusText());

    switch (shared_.state.load()) {
        case rsDownload: {
            int done = 0;
            // done counts finished files. With 5 files and index 2 being extracted, the overall
            // bar shows 3/5; while index 2 is still downloading it shows 2/5.
            if (TDownLoadFile* f = shared_.current.load()) {
                done = shared_.index;
                // Each value is loaded once so that the caption and the bar show the same numbers.
                const std::int64_t cur = f->FWorkCountCur, max = f->FWorkCountMax;
                if (f->FDownLoadStep == dDownLoad) {
                    if (label) {
                        label->SetCaption(Sprintf("正在下载 %s (%.2f MB/%.2f MB)", f->FFileName.c_str(),
                                                  static_cast<double>(cur) / 1048576,
                                                  static_cast<double>(max) / 1048576));
                        label->SetFontColor(kYellow);
                    }
                } else if (f->FDownLoadStep == dUnZipFile) {
                    if (label) {
                        label->SetCaption(
                            Sprintf("正在解压缩 %s (%d/%d)", f->FFileName.c_str(), Clamp(cur), Clamp(max)));
                        label->SetFontColor(kGreen);
                    }
                    done = shared_.index + 1;
                }
                if (current_bar) PaintBar(current_bar, cur, max);
            }
            if (overall_bar && run_) PaintBar(overall_bar, done, static_cast<std::int64_t>(run_->Files().size()));
            break;
        }
        case rsDone:
            for (IProgressControl* bar : {current_bar, overall_bar}) {
                if (!bar) continue;
                // A bar with maximum 0 gets a range of 0..1, so that setting it to its maximum
                // shows it full.
                if (bar->Maximum() == 0) bar->SetRange(0, 1);
                bar->SetPosition(bar->Maximum());
            }
            // The bars stay full for one tick before the run is closed.
            shared_.state = rsClosed;
            break;
        case rsClosed:
            if (label) label->SetFontColor(shared_.failed ? kRed : kGreen);
            FTimer->SetEnabled(false);
            // Destroying the run waits for its worker.
            run_.reset();
            if (c.tree) c.tree->SetEnabled(true);
            break;
        default:
            break;
    }
}

}  // namespace orlo
