// The download manager: one per process. It starts the runs that keep the client current
// and paints their progress from the main thread every 30 ms, so the worker never touches a
// control and a fast transfer never floods the window.
#pragma once
#include <functional>
#include <memory>

#include "core/controls.h"
#include "core/timer.h"
#include "update/down_loads.h"
#include "update/update_context.h"

namespace orlo {

// The controls a run reports on, looked up at every tick: the windows may be gone.
struct UpdateControls {
    ILabelControl* label = nullptr;
    IProgressControl* current_bar = nullptr;
    IProgressControl* overall_bar = nullptr;
    ITreeControl* tree = nullptr;
};

class TDownManager {
  public:
    static TDownManager& Instance();
    explicit TDownManager(platform::EventLoop& loop = platform::MainLoop());
    // Stops an active run and waits for its worker.
    ~TDownManager();
    TDownManager(const TDownManager&) = delete;
    TDownManager& operator=(const TDownManager&) = delete;

    // Starts a run (the first-aid kit's when bo360). While one is active the request is dropped
    // and the server tree stays disabled until that run closes.
    void OpenDown(bool bo360, UpdateContext context, UpdateServices services, std::function<UpdateControls()> controls);
    bool Active() const { return run_ != nullptr; }
    void OnTimerTick();
    // Ends an active run at once (the launcher is closing).
    void Close();

    RunShared& Shared() { return shared_; }
    TDownLoads* Run() { return run_.get(); }
    TTimer& Timer() { return *FTimer; }

  private:
    void PaintBar(IProgressControl* bar, std::int64_t position, std::int64_t maximum);

    RunShared shared_;
    std::unique_ptr<TTimer> FTimer;
    std::unique_ptr<TDownLoads> run_;
    std::function<UpdateControls()> controls_;
    bool FCurBar = false;
    bool FMaxBar = false;
    bool FLabel = false;
};

}  // namespace orlo
