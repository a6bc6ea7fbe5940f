/*
 * Tests TDownManager driving an update run on a real event loop, with the network, unzip and
 * name-repair services replaced by lambdas. The fixture makes a temporary game folder holding
 * Game.exe and points the context at it. fetch_text answers 200 with whatever version_text holds,
 * and get_streamed always answers 500, so any download a run asks for fails. Open hands the
 * manager a factory for the fake label, bars and tree. RunUntilClosed pumps the loop until the
 * manager is no longer Active. The tests check the final caption and colour, that a second Open
 * during a run reuses it, and what one timer tick paints.
 */
#include "update/down_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <random>

#include "platform/event_loop.h"
#include "platform/files.h"
#include "support/fake_label.h"
#include "support/fake_tree.h"

namespace orlo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr TColor kGreen{0, 255, 0};
constexpr TColor kYellow{255, 255, 0};
constexpr TColor kRed{255, 0, 0};

class DownManager : public ::testing::Test {
  protected:
    void SetUp() override {
        // A random suffix keeps runs that happen at the same time from sharing a folder; the name
        // also holds a space.
        dir_ = platform::TempDirectory() / ("orlo manager " + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        std::ofstream(dir_ / "Game.exe").put('x');
        context_.game_type = "cq";
        context_.win_url = "http://dl/update/";
        context_.game_dir = dir_;
        // When hold is set, the version check blocks until the test fulfils the promise, which
        // keeps the run Active for as long as the test needs.
        services_.fetch_text = [this](const std::string&) {
            if (hold) hold->wait();
            platform::HttpResponse r;
            r.transport_ok = true;
            r.status = 200;
            r.body = version_text;
            return r;
        };
        // Every streamed download reports status 500, so any run that asks for a patch ends in
        // failure.
        services_.get_streamed = [](const std::string&, const platform::HttpStreamOptions&,
                                    platform::HttpStreamSink& s) {
            platform::HttpStreamResult r;
            r.transport_ok = true;
            r.status = 500;
            s.on_start({500, 0, -1, -1});
            return r;
        };
        services_.unzip = [](const UnZipRequest&) { return true; };
        services_.repair_names = [](const fs::path&) {};
    }
    void TearDown() override {
        // The manager goes first, so nothing of its run outlives the folder that is removed next.
        manager_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void Open() {
        manager_->OpenDown(false, context_, services_, [this] {
            return UpdateControls{&label_, &current_, &overall_, &tree_};
        });
    }
    bool RunUntilClosed() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // The empty 10 ms timer gives the loop an event to wake on, so the predicate is checked
        // again even when the run posts nothing.
        const platform::TimerId poll = loop_->SetTimer(10ms, [] {});
        loop_->RunUntil([&] { return !manager_->Active() || std::chrono::steady_clock::now() > deadline; });
        loop_->KillTimer(poll);
        // True only if the run closed; false means the 10-second deadline passed first.
        return !manager_->Active();
    }

    std::unique_ptr<platform::EventLoop> loop_ = platform::CreateEventLoop();
    std::unique_ptr<TDownManager> manager_ = std::make_unique<TDownManager>(*loop_);
    fs::path dir_;
    UpdateContext context_;
    UpdateServices services_;
    std::string version_text;
    // Null lets fetch_text answer at once.
    std::shared_future<void> const* hold = nullptr;
    testing::FakeLabel label_;
    testing::FakeProgress current_, overall_;
    testing::FakeTree tree_;
};

// With an empty version_text the run finds nothing to fetch and should close straight away.
TEST_F(DownManager, ARunWithNothingToDoEndsGreenWithFullBarsAndGivesTheTreeBack) {
    Open();
    EXPECT_FALSE(tree_.Enabled()) << "the tree waits for the run";
    ASSERT_TRUE(RunUntilClosed());
    EXPECT_EQ(label_.caption, "更新完成...");
    EXPECT_EQ(label_.color, kGreen);
    EXPECT_EQ(current_.max, 1) << "a maximum of 0 is shown as 1";
    EXPECT_EQ(current_.pos, 1);
    EXPECT_EQ(overall_.pos, overall_.max);
    EXPECT_TRUE(tree_.Enabled());
    EXPECT_FALSE(manager_->Timer().Enabled());
}

TEST_F(DownManager, AFailedRunEndsRed) {
    version_text = "{\"version\":\"2\"}";  // the patch is asked for, and the server fails it
    Open();
    ASSERT_TRUE(RunUntilClosed());
    EXPECT_EQ(label_.caption, "更新失败...");
    EXPECT_EQ(label_.color, kRed);
}

// The held version check keeps the first run Active while the second Open is made.
TEST_F(DownManager, ASecondOpenWhileARunIsActiveStartsNothing) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    hold = &released;
    Open();
    TDownLoads* first = manager_->Run();
    Open();
    EXPECT_EQ(manager_->Run(), first);
    release.set_value();
    ASSERT_TRUE(RunUntilClosed());
    // The next run after the first closed checks again.
    hold = nullptr;
    Open();
    EXPECT_NE(manager_->Run(), nullptr);
    ASSERT_TRUE(RunUntilClosed());
}

// An empty run is first driven to its close, so the shared state can then be set by hand while no
// run changes it.
TEST_F(DownManager, TheTickPaintsTheCurrentStep) {
    TDownLoadFile file;
    file.FFileName = "mod_duva_patch.zip";
    file.FWorkCountMax = 3 * 1048576;
    file.FWorkCountCur = 1048576 + 524288;
    manager_->OpenDown(false, context_, services_, [this] {
        return UpdateControls{&label_, &current_, &overall_, &tree_};
    });
    ASSERT_TRUE(RunUntilClosed());
    RunShared& shared = manager_->Shared();
    shared.state = rsDownload;
    shared.current = &file;
    shared.index = 0;
    current_.calls.clear();
    manager_->OnTimerTick();
    // 1572864 / 1048576 = 1.50 MB and 3145728 / 1048576 = 3.00 MB, each printed with two decimals.
    EXPECT_EQ(label_.caption, "正在下载 mod_duva_patch.zip (1.50 MB/3.00 MB)");
    EXPECT_EQ(label_.color, kYellow);
    EXPECT_EQ(current_.calls, (std::vector<std::string>{"range 0 1", "position 1572864", "range 0 3145728"}))
        << "minimum, position, then maximum";

    // An unzip step paints plain counts instead of megabytes, and in green.
    file.FDownLoadStep = dUnZipFile;
    file.FWorkCountMax = 100;
    file.FWorkCountCur = 40;
    manager_->OnTimerTick();
    EXPECT_EQ(label_.caption, "正在解压缩 mod_duva_patch.zip (40/100)");
    EXPECT_EQ(label_.color, kGreen);
    // Shared goes back to closed with no current file before the local file is destroyed, so
    // teardown never sees a pointer to it.
    shared.current = nullptr;
    shared.state = rsClosed;
}

}  // namespace
}  // namespace orlo
