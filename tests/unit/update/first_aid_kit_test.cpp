/*
 * Tests the first-aid kit. Put360File copies a kit embedded in the launcher executable into a zip
 * beside it. A kit run through TDownLoads fetches, extracts and starts the tool. FindAndStart360
 * searches a folder for that tool. Packed builds a launcher image with a profile and optional kit
 * lengths; the expectations show the third argument as the 32-bit kit (bytes of 0x32) and the
 * fourth as the 64-bit kit (bytes of 0x64). KitRun plays the server and the system: known URLs get
 * their texts, downloads return three bytes, and every extraction drops bin/SuperKillller.exe.
 * Each start and each shown error is recorded for the test to compare.
 */
#include "update/first_aid_kit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "../pack/launcher_fixture.h"
#include "core/profile.h"
#include "platform/files.h"
#include "update/down_loads.h"

namespace orlo {
namespace {

namespace fs = std::filesystem;
using testing::Packed;
using testing::PeKind;
using testing::SampleProfile;
using testing::TempDir;

std::string Read(const fs::path& p) { return platform::ReadWholeFile(p, 1 << 20).value_or("<none>"); }

TEST(Put360File, WritesTheEmbeddedKitOfEachWidthAndRefusesLengthsThatDoNotFit) {
    TempDir dir;
    const fs::path exe =
        dir.Write("OrloLauncher.exe", Packed(testing::FakeImage(PeKind::Pe32At256), SampleProfile(), 3, 5));
    // true asks for the 64-bit kit, written as 360compkill_64.zip in the executable's folder.
    ASSERT_TRUE(Put360File(exe, true));
    EXPECT_EQ(Read(dir.path() / "360compkill_64.zip"), std::string(5, 0x64));
    ASSERT_TRUE(Put360File(exe, false));
    EXPECT_EQ(Read(dir.path() / "360compkill_32.zip"), std::string(3, 0x32));

    // A launcher packed without kit lengths has nothing to extract, so the call fails.
    const fs::path none = dir.Write("NoKits.exe", Packed(testing::FakeImage(PeKind::Pe32At256), SampleProfile()));
    EXPECT_FALSE(Put360File(none, true));

    // A trailer whose 64-bit length reaches back over the profile block.
    Bytes damaged = Packed(testing::FakeImage(PeKind::Pe32At256), SampleProfile(), 3, 5);
    // Overwrites the 64-bit kit length stored eight bytes before the end with 100000, larger than
    // the data before it.
    StoreU32(&damaged[damaged.size() - 8], 100000);
    const fs::path bad = dir.Write("Damaged.exe", damaged);
    // Removing the earlier output first means the exists check below proves the refused call wrote
    // nothing.
    fs::remove(dir.path() / "360compkill_64.zip");
    EXPECT_FALSE(Put360File(bad, true));
    EXPECT_FALSE(fs::exists(dir.path() / "360compkill_64.zip"));
}

// A kit run on the test's thread with the tool's start and the archive's extraction played.
class KitRun : public ::testing::Test {
  protected:
    void SetUp() override {
        context_.win_url = "http://dl/update/";
        context_.launcher_exe =
            dir_.Write("OrloLauncher.exe", Packed(testing::FakeImage(PeKind::Pe32At256), SampleProfile(), 0, 4));
        services_.fetch_text = [this](const std::string& url) {
            platform::HttpResponse r;
            r.transport_ok = true;
            // Only URLs in texts answer 200; every other URL gets 404.
            r.status = texts.count(url) ? 200 : 404;
            if (texts.count(url)) r.body = texts[url];
            return r;
        };
        services_.get_streamed = [this](const std::string& url, const platform::HttpStreamOptions&,
                                        platform::HttpStreamSink& sink) {
            fetched.push_back(url);
            platform::HttpStreamResult r;
            r.transport_ok = true;
            r.status = 200;
            // Each download is a complete 3-byte body, "zip".
            sink.on_start({200, 3, -1, -1});
            sink.on_data("zip", 3);
            r.complete = true;
            return r;
        };
        services_.unzip = [this](const UnZipRequest& request) {
            extracted.push_back(request.archive.filename().string());
            // The archive holds the tool, one level down.
            fs::create_directories(request.destination / "bin");
            std::ofstream(request.destination / "bin" / "SuperKillller.exe").put('x');
            return true;
        };
        services_.repair_names = [](const fs::path&) {};
        services_.show_error = [this](const std::string& text) { errors.push_back(text); };
        // A 64-bit system makes the run use the _64 names, which the texts map and expectations
        // are written for.
        services_.is_64bit_windows = [] { return true; };
        services_.start_process = [this](const fs::path& exe, std::string_view arguments, const fs::path& dir) {
            started.push_back(exe.filename().string() + " " + std::string(arguments) + " in " +
                              dir.filename().string());
            // A failed start reports error code 5, which appears at the end of the reported
            // message.
            return platform::StartedProcess{start_ok, start_ok ? 0u : 5u, 0};
        };
    }
    void Run() {
        // Each Run starts a fresh check from rsCheck with no failure left from an earlier run.
        shared_.state = rsCheck;
        shared_.failed = false;
        TDownLoads run(false, true, context_, services_, shared_);
        // At most ten steps, so a run that never reaches rsDone ends the loop and fails the checks
        // instead of hanging.
        for (int guard = 0; guard < 10 && shared_.state != rsDone; ++guard) run.DoStep();
    }
    fs::path Dir() const { return dir_.path(); }

    TempDir dir_;
    UpdateContext context_;
    UpdateServices services_;
    RunShared shared_;
    std::map<std::string, std::string> texts;
    std::vector<std::string> fetched, extracted, started, errors;
    bool start_ok = true;
};

TEST_F(KitRun, ANewerKitIsFetchedThenStartedOnTheNextPressWithTheVersionReset) {
    // The server names version 3, newer than anything on disk, so the kit zip is downloaded.
    texts["http://dl/update/mod_360version_64.txt"] = "{\"version\":\"3\"}";
    Run();
    EXPECT_EQ(fetched, std::vector<std::string>{"http://dl/update/360compkill_64.zip"});
    EXPECT_EQ(extracted, std::vector<std::string>{"360compkill_64.zip"});
    EXPECT_TRUE(started.empty()) << "a kit is not started in the run that fetched it";
    // The server's text is saved with CRLF appended.
    EXPECT_EQ(Read(Dir() / "mod_360version_64.txt"), "{\"version\":\"3\"}\r\n");

    // Same version on the server: the downloaded tool starts, not the older embedded kit.
    extracted.clear();
    // The server still says 3 and the saved file matches, so nothing is fetched and the tool from
    // the first run is started.
    Run();
    EXPECT_EQ(fetched.size(), 1u);
    EXPECT_TRUE(extracted.empty()) << "the embedded kit does not overwrite the download";
    EXPECT_EQ(started, std::vector<std::string>{"SuperKillller.exe /autoapp /strict in bin"});
    // After starting, the saved version is reset to 0, so the next press compares against 0 again.
    EXPECT_EQ(Read(Dir() / "mod_360version_64.txt"), "{\"version\": 0}\r\n");
}

TEST_F(KitRun, WithoutADownloadTheEmbeddedKitFillsTheFolderAndStarts) {
    // An empty version text means no download. The 4 bytes of 0x64 embedded by SetUp are written
    // out, extracted and started instead.
    texts["http://dl/update/mod_360version_64.txt"] = "";
    Run();
    EXPECT_TRUE(fetched.empty());
    EXPECT_EQ(Read(Dir() / "360compkill_64.zip"), std::string(4, 0x64));
    EXPECT_EQ(extracted, std::vector<std::string>{"360compkill_64.zip"});
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(KitRun, AToolThatDoesNotStartIsReported) {
    // The start fails with code 5, and the run shows that code through show_error.
    start_ok = false;
    Run();
    EXPECT_EQ(errors, std::vector<std::string>{"急救箱拉起失败 5"});
}

TEST(FindAndStart360, StartsOnlyTheFirstToolFound) {
    TempDir dir;
    // Three copies at two depths; the file name differs in case from the one KitRun creates, so
    // the search ignores case.
    for (const char* sub : {"a", "b", "b/c"}) {
        fs::create_directories(dir.path() / sub);
        std::ofstream(dir.path() / sub / "superkillller.EXE").put('x');
    }
    int starts = 0;
    UpdateServices services;
    services.start_process = [&](const fs::path&, std::string_view, const fs::path&) {
        ++starts;
        return platform::StartedProcess{true, 0, 0};
    };
    EXPECT_TRUE(FindAndStart360(dir.path(), services));
    EXPECT_EQ(starts, 1);
    // A folder that does not exist gives false and starts nothing.
    EXPECT_FALSE(FindAndStart360(dir.path() / "missing", services));
}

}  // namespace
}  // namespace orlo
