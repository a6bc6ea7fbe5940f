/*
 * Tests the update run in two parts. First come the version rule and the reading of the version
 * text. Then whole TDownLoads runs go against in-memory services: FakeServer answers streamed
 * downloads, the texts map answers plain fetches, and extraction, name repair and error reporting
 * are only recorded. The Update fixture gives each test a new temporary game directory, and
 * RunSteps drives the run step by step until it reports rsDone. The expectations check which
 * packages were queued, requested and extracted, what was written to disk, and the shared failure
 * flag and status text.
 */
#include "update/down_loads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codec/digest.h"
#include "launch/env_file.h"
#include "platform/files.h"
#include "update/version_rule.h"

namespace orlo {
namespace {

namespace fs = std::filesystem;

// The rows pin the rule's result case by case. They cover empty text on either side, parts
// compared as numbers (1.9 before 1.10), extra parts, and parts that are empty or no number.
TEST(CheckVersionNeedUpate, FollowsTheRuleAndItsExamples) {
    struct Case {
        const char* local;
        const char* remote;
        bool need;
    };
    const Case cases[] = {
        {"", "1.0", true},         {"", "", true},          {"1.0", "", false},
        {"2.0", "1.5", true},      {"1.2.3", "1.2", false}, {"1.2.3", "1.2.3.1", true},
        {"1.2.3", "1.2.3", false}, {"1.9", "1.10", true},   {"1.10", "1.9", false},
        {"1.x", "1.1", true},      {"1..2", "1..3", true},  {"3", "2.9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.local) + " vs " + c.remote);
        EXPECT_EQ(CheckVersionNeedUpate(c.local, c.remote), c.need);
    }
}

// A numeric version comes back as text. An object without the member gives an empty string, while
// text that is no JSON object gives nullopt, so a caller can tell an absent version from an
// unreadable text.
TEST(VersionOf, ReadsTextOrNumberAndRefusesWhatIsNoObject) {
    EXPECT_EQ(VersionOf(R"({"version":"1.2.3"})"), "1.2.3");
    EXPECT_EQ(VersionOf(R"({"version":12})"), "12");
    EXPECT_EQ(VersionOf(R"({"other":1})"), "");
    EXPECT_EQ(VersionOf("not json"), std::nullopt);
    EXPECT_EQ(VersionOf("[1,2]"), std::nullopt);
}

// A download server played in memory: each URL answers with its body, honouring ranges, with
// faults per URL. The transfers run on the test's thread through the run's steps.
struct FakeServer {
    struct Route {
        std::string body;
        int status = 200;             // for a non-ranged answer
        bool ignore_range = false;    // a 200 with the whole body to a range request
        std::int64_t cut_after = -1;  // the first answer stops after this many bytes
    };
    // Routes are keyed by the full URL, including any suffix.
    std::map<std::string, Route> routes;
    std::vector<std::string> requests;  // "url range_from"

    // An unknown URL gets a 404 with no body. A route whose status is not 200 sends that status
    // without a body. A range at or past the end gets 416, and a range inside the body gets 206
    // with the rest. The body goes out in 7-byte pieces, so the sink sees several writes, and a
    // false return from the sink aborts the answer.
    platform::HttpStreamResult Get(const std::string& url,
                                   const platform::HttpStreamOptions& options,
                                   platform::HttpStreamSink& sink) {
        requests.push_back(url + " " + std::to_string(options.range_from));
        platform::HttpStreamResult result;
        auto it = routes.find(url);
        if (it == routes.end()) {
            result.transport_ok = true;
            result.status = 404;
            platform::HttpStreamStart start{404, 9, -1, -1};
            sink.on_start(start);
            return result;
        }
        Route& route = it->second;
        result.transport_ok = true;
        platform::HttpStreamStart start;
        std::string_view body = route.body;
        if (route.status != 200) {
            start.status = route.status;
        } else if (options.range_from > 0 && !route.ignore_range) {
            if (options.range_from >= static_cast<std::int64_t>(body.size())) {
                start.status = 416;
                start.total_length = static_cast<std::int64_t>(body.size());
            } else {
                start.status = 206;
                start.range_start = options.range_from;
                start.total_length = static_cast<std::int64_t>(body.size());
                body.remove_prefix(static_cast<std::size_t>(options.range_from));
            }
        } else {
            start.status = 200;
        }
        result.status = start.status;
        start.content_length = static_cast<std::int64_t>(body.size());
        // A body is sent only when the sink accepts the start and the status is 200 or 206.
        if (!sink.on_start(start) || (start.status != 200 && start.status != 206)) return result;
        std::size_t send = body.size();
        if (route.cut_after >= 0) {
            send = std::min(send, static_cast<std::size_t>(route.cut_after));
            // The cut is cleared here, so only the first answer is cut and a retry gets the whole
            // body.
            route.cut_after = -1;
        }
        for (std::size_t at = 0; at < send; at += 7) {
            const std::size_t n = std::min<std::size_t>(7, send - at);
            if (!sink.on_data(body.data() + at, n)) {
                result.aborted = true;
                return result;
            }
            result.received += static_cast<std::int64_t>(n);
        }
        // For example, with a 36-byte body cut after 10, the pieces are 7 and 3, and the answer
        // reports an incomplete transfer.
        result.complete = send == body.size();
        if (!result.complete) result.error = "connection closed";
        return result;
    }
};

class Update : public ::testing::Test {
  protected:
    // Some tests call TearDown and SetUp again for each case, so this resets every record and
    // makes a new directory.
    void SetUp() override {
        server = FakeServer{};
        texts.clear();
        unzipped.clear();
        errors.clear();
        repairs = 0;
        unzip_fails = false;
        shared_.state = rsCheck;
        shared_.failed = false;
        shared_.current = nullptr;
        // The random suffix keeps runs from sharing a directory.
        dir_ = platform::TempDirectory() / ("orlo update " + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        context_.game_type = "cq";
        context_.win_url = "http://dl/update/";
        context_.res_ver = "20261201";
        context_.game_dir = dir_;
        context_.launcher_exe = dir_ / "OrloLauncher.exe";
        context_.gm_num = 1001;
        context_.gm_channel = 7;
        // Known URLs answer 200 with their text and all others answer 404.
        services_.fetch_text = [this](const std::string& url) {
            platform::HttpResponse r;
            auto it = texts.find(url);
            r.transport_ok = true;
            r.status = it == texts.end() ? 404 : 200;
            if (it != texts.end()) r.body = it->second;
            return r;
        };
        services_.get_streamed = [this](const std::string& url, const platform::HttpStreamOptions& o,
                                        platform::HttpStreamSink& s) { return server.Get(url, o, s); };
        // The archive name is recorded with " all" when everything is to be extracted. Progress
        // 100 is reported, and the call fails while unzip_fails is set.
        services_.unzip = [this](const UnZipRequest& request) {
            unzipped.push_back(request.archive.filename().string() + (request.extract_all ? " all" : ""));
            if (request.progress) request.progress(100);
            return !unzip_fails;
        };
        services_.repair_names = [this](const fs::path&) { ++repairs; };
        services_.show_error = [this](const std::string& text) { errors.push_back(text); };
        services_.is_64bit_windows = [] { return true; };
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The presence of Game.exe marks the classic client as installed.
    void Client() { std::ofstream(dir_ / "Game.exe").put('x'); }
    void LocalVersion(const std::string& text) { std::ofstream(dir_ / "mod_duva_version.txt") << text; }
    std::string Read(const fs::path& p) { return platform::ReadWholeFile(p, 1 << 20).value_or("<none>"); }

    // A whole run on the test's thread, step by step as the worker would.
    std::vector<std::string> RunSteps() {
        // The guard stops after 10 steps, so a run that never reaches rsDone ends instead of
        // looping forever. queued keeps the first non-empty file list the run shows.
        TDownLoads run(false, false, context_, services_, shared_);
        std::vector<std::string> queued;
        for (int guard = 0; guard < 10 && shared_.state != rsDone; ++guard) {
            run.DoStep();
            if (queued.empty())
                for (const auto& f : run.Files()) queued.push_back(f->FFileName);
        }
        return queued;
    }

    fs::path dir_;
    UpdateContext context_;
    UpdateServices services_;
    RunShared shared_;
    FakeServer server;
    std::map<std::string, std::string> texts;
    std::vector<std::string> unzipped, errors;
    int repairs = 0;
    bool unzip_fails = false;
};

// Without Game.exe the main package is queued before the patch. Each URL is win_url, then the
// name, then res_ver. Each extracted package gets one name repair, and the version text is stored
// with "\r\n" appended.
TEST_F(Update, AFreshInstallationTakesTheMainPackageThenThePatchAndKeepsTheVersion) {
    texts["http://dl/update/mod_duva_version.txt"] = "{\"version\":\"1.0.1\"}";
    server.routes["http://dl/update/mod_duva.zip20261201"] = {"main package"};
    server.routes["http://dl/update/mod_duva_patch.zip20261201"] = {"patch"};
    EXPECT_EQ(RunSteps(), (std::vector<std::string>{"mod_duva.zip", "mod_duva_patch.zip"}));
    EXPECT_EQ(unzipped, (std::vector<std::string>{"mod_duva.zip", "mod_duva_patch.zip"}));
    EXPECT_EQ(repairs, 2);
    EXPECT_EQ(Read(dir_ / "mod_duva.zip"), "main package");
    EXPECT_EQ(Read(dir_ / "mod_duva_version.txt"), "{\"version\":\"1.0.1\"}\r\n");
    EXPECT_FALSE(shared_.failed);
    EXPECT_EQ(shared_.GetStatusText(), "更新完成...");
}

// When the server text is empty or no JSON, the local copy stays byte for byte. In every other
// case the server text is stored with "\r\n". A missing version member queues the patch only when
// there is no local copy.
TEST_F(Update, WhatTheVersionCheckQueues) {
    struct Case {
        const char* what;
        const char* local;   // nullptr: no local copy
        const char* remote;  // the server's text
        std::vector<std::string> queued;
        const char* local_after;  // nullptr: none
    };
    const Case cases[] = {
        {"older local",
         "{\"version\":\"2.0\"}",
         "{\"version\":\"1.5\"}",
         {"mod_duva_patch.zip"},
         "{\"version\":\"1.5\"}\r\n"},
        {"same version", "{\"version\":\"1.5\"}", "{\"version\":\"1.5\"}", {}, "{\"version\":\"1.5\"}\r\n"},
        {"empty server text", "{\"version\":\"1.0\"}", "", {}, "{\"version\":\"1.0\"}"},
        {"no version member, no copy", nullptr, "{\"other\":1}", {"mod_duva_patch.zip"}, "{\"other\":1}\r\n"},
        {"no version member, a copy", "{\"version\":\"1.0\"}", "{\"other\":1}", {}, "{\"other\":1}\r\n"},
        {"a damaged local copy counts as none",
         "{\"vers",
         "{\"version\":\"1.0\"}",
         {"mod_duva_patch.zip"},
         "{\"version\":\"1.0\"}\r\n"},
        {"a server text that is no JSON changes nothing",
         "{\"version\":\"1.0\"}",
         "<html>",
         {},
         "{\"version\":\"1.0\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new directory with empty records.
        TearDown();
        SetUp();
        Client();
        if (c.local) LocalVersion(c.local);
        texts["http://dl/update/mod_duva_version.txt"] = c.remote;
        server.routes["http://dl/update/mod_duva_patch.zip20261201"] = {"patch"};
        EXPECT_EQ(RunSteps(), c.queued);
        EXPECT_EQ(Read(dir_ / "mod_duva_version.txt"), c.local_after ? c.local_after : "<none>");
        EXPECT_EQ(shared_.state, rsDone);
    }
}

// The first answer stops after 10 bytes, so the retry asks from byte 10. When the server ignores
// the range and sends all 36 bytes with a 200, the file must still equal the body, so the run
// starts the file over rather than appending.
TEST_F(Update, ACutTransferResumesFromWhatIsOnDiskAndARangeIgnoringServerStartsOver) {
    Client();
    LocalVersion("{\"version\":\"1\"}");
    texts["http://dl/update/mod_duva_version.txt"] = "{\"version\":\"2\"}";
    const std::string patch = "0123456789abcdefghijklmnopqrstuvwxyz";
    const std::string url = "http://dl/update/mod_duva_patch.zip20261201";
    struct Case {
        const char* what;
        bool ignore_range;
        std::vector<std::string> requests;
    };
    const Case cases[] = {
        {"ranges honoured", false, {url + " 0", url + " 10"}},
        {"ranges ignored", true, {url + " 0", url + " 10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.requests.clear();
        unzipped.clear();
        // Resetting the state and rewriting the old version makes the next run check and fetch
        // again.
        shared_.state = rsCheck;
        fs::remove(dir_ / "mod_duva_version.txt");
        LocalVersion("{\"version\":\"1\"}");
        server.routes[url] = {patch, 200, c.ignore_range, 10};
        RunSteps();
        EXPECT_EQ(server.requests, c.requests);
        EXPECT_EQ(Read(dir_ / "mod_duva_patch.zip"), patch) << "byte-identical after the second attempt";
        EXPECT_EQ(unzipped, std::vector<std::string>{"mod_duva_patch.zip"});
        EXPECT_FALSE(shared_.failed);
    }
}

// A 500 answer fails the run. The version file keeps its old text without "\r\n", and nothing is
// extracted.
TEST_F(Update, AFailedPatchIsNoSuccessAndIsFetchedAgainNextTime) {
    Client();
    LocalVersion("{\"version\":\"1\"}");
    texts["http://dl/update/mod_duva_version.txt"] = "{\"version\":\"2\"}";
    server.routes["http://dl/update/mod_duva_patch.zip20261201"] = {"<html>not found</html>", 500};
    EXPECT_EQ(RunSteps(), std::vector<std::string>{"mod_duva_patch.zip"});
    EXPECT_TRUE(shared_.failed);
    EXPECT_EQ(shared_.GetStatusText(), "更新失败...");
    EXPECT_EQ(Read(dir_ / "mod_duva_version.txt"), "{\"version\":\"1\"}") << "the patch is not taken for installed";
    // The package file may exist, but it must not hold the error page.
    EXPECT_FALSE(fs::exists(dir_ / "mod_duva_patch.zip") &&
                 Read(dir_ / "mod_duva_patch.zip").find("html") != std::string::npos)
        << "an error page is never written into a package";
    EXPECT_TRUE(unzipped.empty());
}

// With no version file, the patch is queued. Every extraction fails, no version text is stored,
// and the run is marked failed.
TEST_F(Update, AnExtractionThatKeepsFailingLeavesThePackageUnfinished) {
    Client();
    texts["http://dl/update/mod_duva_version.txt"] = "{\"version\":\"2\"}";
    server.routes["http://dl/update/mod_duva_patch.zip20261201"] = {"patch"};
    unzip_fails = true;
    RunSteps();
    EXPECT_EQ(unzipped.size(), 2u) << "one transfer and two extractions fill the budget of two";
    EXPECT_TRUE(shared_.failed);
    EXPECT_FALSE(fs::exists(dir_ / "mod_duva_version.txt"));
}

// The version text may promise a size and a SHA-256 digest for each package, and the digest of
// "patch" with size 5 matches. A wrong digest or size causes one more request, then no extraction
// and a failed run.
TEST_F(Update, APackageIsCheckedAgainstWhatTheVersionFilePromises) {
    Sha256 digest;
    digest.Update(AsBytes("patch"));
    const std::string right = digest.HexDigest();
    struct Case {
        const char* what;
        std::string promise;
        std::size_t requests;
        bool failed;
    };
    const Case cases[] = {
        {"the promised package", "\"size\":5,\"sha256\":\"" + right + "\"", 1, false},
        {"another digest: fetched again, then given up", "\"size\":5,\"sha256\":\"" + std::string(64, '0') + "\"", 2,
         true},
        {"another size", "\"size\":6", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Client();
        texts["http://dl/update/mod_duva_version.txt"] =
            "{\"version\":\"2\",\"files\":{\"mod_duva_patch.zip\":{" + c.promise + "}}}";
        server.routes["http://dl/update/mod_duva_patch.zip20261201"] = {"patch"};
        RunSteps();
        EXPECT_EQ(server.requests.size(), c.requests);
        EXPECT_EQ(unzipped.empty(), c.failed) << "nothing is extracted from a package unlike its promise";
        EXPECT_EQ(shared_.failed, c.failed);
    }
}

// An absent env.json is not created. An existing one is rewritten, and its decoded content carries
// the context's gm_num and gm_channel.
TEST_F(Update, TheFinishRefreshesAnExistingEnvJsonOnly) {
    Client();
    texts["http://dl/update/mod_duva_version.txt"] = "";
    RunSteps();
    EXPECT_FALSE(fs::exists(dir_ / "env.json"));

    std::ofstream(dir_ / "env.json").put('x');
    shared_.state = rsCheck;
    RunSteps();
    const auto bytes = platform::ReadWholeFile(dir_ / "env.json", 1024);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(DecodeEnvFile(AsBytes(*bytes)).value(), "{\"channel\":7,\"gm\":1001,\"oper_mode\":1}");

    // The 3-D client's folder is made even when there is nothing to refresh.
    context_.game_type = "cq25D";
    std::ofstream(dir_ / "Tavro3D.exe").put('x');
    shared_.state = rsCheck;
    RunSteps();
    EXPECT_TRUE(fs::is_directory(dir_ / "Tavro3D_Data" / "StreamingAssets"));
}

// For cq25D without Tavro3D.exe, only Tavro3D.zip is queued. It is extracted whole, and no name
// repair is run.
TEST_F(Update, TheThreeDClientPackageIsExtractedWholeWithoutNameRepair) {
    context_.game_type = "cq25D";
    texts["http://dl/update/mod_duva_version.txt"] = "";
    server.routes["http://dl/update/Tavro3D.zip20261201"] = {"3d"};
    EXPECT_EQ(RunSteps(), std::vector<std::string>{"Tavro3D.zip"});
    EXPECT_EQ(unzipped, std::vector<std::string>{"Tavro3D.zip all"});
    EXPECT_EQ(repairs, 0);
}

}  // namespace
}  // namespace orlo
