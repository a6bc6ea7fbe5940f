// The operator's download server: ranges, resumable transfers, injected faults, archives
// built from the config, and the download log.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "devserver_process.h"

namespace orlo::test {
namespace {

// 100 bytes whose every slice is recognisable.
const std::string kHundred = [] {
    // Builds the letters A to Z over and over, so byte i is 'A' + i % 26. For example, byte 40 is
    // 'O' because 40 % 26 = 14. Any wrong slice therefore shows its offset in a failure message.
    std::string s;
    for (int i = 0; i < 100; ++i) s += static_cast<char>('A' + i % 26);
    return s;
}();

// Scenario "dl" holds one route for each case the tests below fetch. "dl-log" holds a single
// route, so its download log holds only the log test's requests. kHundred can be spliced straight
// into the raw JSON because it holds only capital letters. The file route reaches through ".."
// into a directory named with this process's id, the same name SetUpTestSuite gives file_dir_.
std::string Config() {
    return R"json({
  "scenarios": {
    "dl": {
      "game_servers": {"g": {}},
      "downloads": {
        "/update/hundred.bin": {"text": ")json" +
           kHundred + R"json("},
        "/update/base.txt": {"text": "{\"winURL\": \"{base}/update/\", \"port\": {port:g}}"},
        "/update/no-range.bin": {"text": ")json" +
           kHundred + R"json(", "ignore_range": true},
        "/update/empty.txt": {"text": ""},
        "/update/404": {"text": "x", "status": 404},
        "/update/500": {"text": "x", "status": 500},
        "/update/416": {"text": ")json" +
           kHundred + R"json(", "status": 416},
        "/update/error-page": {"text": "the package", "error_page_200": true},
        "/update/gen.bin": {"generated": {"size": 300000, "seed": 7}},
        "/update/drop.bin": {"generated": {"size": 300000, "seed": 7}, "drop_after": 100000},
        "/update/drop-twice.bin": {"generated": {"size": 5000, "seed": 9}, "drop_after": 10, "drop_times": 2},
        "/update/drop-log.bin": {"text": ")json" +
           kHundred + R"json(", "drop_after": 10, "drop_times": 1000000},
        "/update/slow.bin": {"generated": {"size": 20000, "seed": 1}, "bytes_per_second": 50000},
        "/update/corrupt.bin": {"generated": {"size": 300000, "seed": 7}, "corrupt": true},
        "/update/big.bin": {"generated": {"size": 100663296, "seed": 3}},
        "/update/file.bin": {"file": "../orlo-download-file-)json" +
           std::to_string(getpid()) + R"json(/payload.bin"},
        "/update/mod_duva_patch.zip20261201": {
          "zip": {"entries": {"patch-notes.txt": "patch 1.0.1\r\n", "数据/说明.txt": "中文内容 中文内容 中文内容",
                              "data/": ""}}
        },
        "/update/cp936.zip": {"zip": {"entries": {"中文名.txt": "gbk name", "plain.txt": "ascii"},
                                      "utf8_names": false}},
        "/update/hostile.zip": {"zip": {"entries": {"../evil.txt": "out", "C:/x.txt": "drive", "ok.txt": "in"},
                                        "escaping": true}}
      }
    },
    "dl-log": {"downloads": {"/p.zip1": {"text": ")json" +
           kHundred + R"json("}}}
  }
})json";
}

// Byte i is byte i % 8 of SplitMix64 output i / 8, written as the plain sequential generator.
std::string Reference(std::uint64_t seed, std::uint64_t size) {
    std::string out;
    out.reserve(size);
    // The state moves forward by the constant before each word is mixed. So the first word already
    // comes from seed plus that constant, and the seed itself never appears in the output.
    std::uint64_t state = seed;
    // Each pass makes one 64-bit word and appends its bytes low byte first, stopping mid-word once
    // size is reached. Offset k is therefore byte k % 8 of word k / 8; for example, offset 123457
    // is byte 1 of word 15432.
    while (out.size() < size) {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        for (int b = 0; b < 8 && out.size() < size; ++b) out += static_cast<char>((z >> (8 * b)) & 0xFF);
    }
    return out;
}

// One server process serves every test in the suite. Per-route state carries over from test to
// test, such as the count of transfers a drop route has broken and the download logs.
class Downloads : public ::testing::Test {
  protected:
    // The payload has to exist before the server starts, because a config that names a missing
    // file keeps the server down, as the DownloadConfig test checks. The payload is 70000 bytes
    // from seed 11, and FilesAreReadRelativeToTheConfig compares against that.
    static void SetUpTestSuite() {
        file_dir_ = std::filesystem::temp_directory_path() / ("orlo-download-file-" + std::to_string(getpid()));
        std::filesystem::create_directories(file_dir_);
        std::ofstream(file_dir_ / "payload.bin", std::ios::binary) << Reference(11, 70000);
        server_ = new DevServerProcess(Config());
    }
    // The server is deleted before the directory it reads from is removed.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        std::filesystem::remove_all(file_dir_);
    }
    // If the config failed to load, each test stops at once with the server's stderr, instead of
    // failing later on every fetch.
    void SetUp() override { ASSERT_TRUE(server_->started()) << server_->Stderr(); }

    struct Got {
        int status = 0;  // 0: the transfer broke
        std::string body;
        httplib::Headers headers;
    };
    // Keeps what arrived even when the connection breaks mid-body.
    static Got Fetch(const std::string& path, const std::string& range = "") {
        // Each fetch uses a new client, so nothing from an earlier, broken transfer carries into
        // this one.
        auto client = server_->Client();
        httplib::Headers headers;
        if (!range.empty()) headers.emplace("Range", range);
        Got got;
        // The content receiver appends each piece as it arrives and always returns true to keep
        // reading. When the connection breaks, the bytes received so far stay in got.body.
        auto res = client.Get(path, headers, [&](const char* data, std::size_t n) {
            got.body.append(data, n);
            return true;
        });
        // When a transfer breaks, httplib gives no result, so status stays 0 and headers stay
        // empty. The tests use that 0 to mean a broken transfer.
        if (res) {
            got.status = res->status;
            got.headers = res->headers;
        }
        return got;
    }
    static std::string Header(const Got& g, const char* name) {
        auto it = g.headers.find(name);
        return it == g.headers.end() ? "<none>" : it->second;
    }

    // Being inline static, these need no out-of-line definition. server_ is created in
    // SetUpTestSuite and deleted in TearDownTestSuite.
    static inline DevServerProcess* server_ = nullptr;
    static inline std::filesystem::path file_dir_;
};

// One Range header value and the answer expected for it.
struct RangeCase {
    const char* range;
    int status;
    std::size_t first, count;  // the part of the hundred bytes answered
    const char* content_range;
};

TEST_F(Downloads, RangesAnswerThePartOrRefuseAnOffsetPastTheEnd) {
    const RangeCase cases[] = {
        {"", 200, 0, 100, "<none>"},
        {"bytes=0-", 206, 0, 100, "bytes 0-99/100"},
        {"bytes=40-", 206, 40, 60, "bytes 40-99/100"},
        {"bytes=99-", 206, 99, 1, "bytes 99-99/100"},
        {"bytes=10-19", 206, 10, 10, "bytes 10-19/100"},
        {"bytes=90-500", 206, 90, 10, "bytes 90-99/100"},
        {"bytes=100-", 416, 0, 0, "bytes */100"},
        {"bytes=250-", 416, 0, 0, "bytes */100"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.range);
        Got got = Fetch("/s/dl/update/hundred.bin", c.range);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(Header(got, "Content-Range"), c.content_range);
        // A 416 has no part to compare, so its body only has to mention the status.
        if (c.status == 416) {
            EXPECT_NE(got.body.find("416"), std::string::npos) << got.body;
        } else {
            EXPECT_EQ(got.body, kHundred.substr(c.first, c.count));
            // Content-Length must equal the part's size, not 100.
            EXPECT_EQ(Header(got, "Content-Length"), std::to_string(c.count));
        }
    }
}

TEST_F(Downloads, IgnoreRangeAnswersTheWholeBody) {
    // ignore_range makes the route ignore the Range header: the answer is 200 with the whole body
    // and no Content-Range.
    Got got = Fetch("/s/dl/update/no-range.bin", "bytes=40-");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, kHundred);
    EXPECT_EQ(Header(got, "Content-Range"), "<none>");
}

TEST_F(Downloads, TextsHavePlaceholdersAndMayBeEmpty) {
    Got base = Fetch("/s/dl/update/base.txt");
    EXPECT_EQ(base.status, 200);
    auto json = nlohmann::json::parse(base.body);
    EXPECT_EQ(json["winURL"], "http://127.0.0.1:" + std::to_string(server_->port()) + "/s/dl/update/");
    EXPECT_TRUE(json["port"].is_number_integer()) << base.body;

    // A text route with an empty text still answers 200, with an empty body.
    Got empty = Fetch("/s/dl/update/empty.txt");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, "");
}

TEST_F(Downloads, StatusFaultsAnswerASmallErrorPage) {
    for (int status : {404, 500, 416}) {
        SCOPED_TRACE(status);
        Got got = Fetch("/s/dl/update/" + std::to_string(status), "bytes=0-");
        EXPECT_EQ(got.status, status);
        EXPECT_NE(got.body.find("<html>"), std::string::npos) << got.body;
        EXPECT_NE(got.body.find(std::to_string(status)), std::string::npos) << got.body;
        EXPECT_EQ(Header(got, "Content-Range"), status == 416 ? "bytes */100" : "<none>");
    }
    // error_page_200 answers 200 but sends an HTML page in place of the configured text, so "the
    // package" must not appear in the body.
    Got page = Fetch("/s/dl/update/error-page");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<html>"), std::string::npos) << page.body;
    EXPECT_EQ(page.body.find("the package"), std::string::npos);
    // A path with no route is answered 404.
    EXPECT_EQ(Fetch("/s/dl/update/absent").status, 404);
}

TEST_F(Downloads, GeneratedBytesAreTheSameForEveryRequestAndRange) {
    const std::string reference = Reference(7, 300000);
    Got whole = Fetch("/s/dl/update/gen.bin");
    EXPECT_EQ(whole.status, 200);
    // EXPECT_TRUE on == instead of EXPECT_EQ keeps 300000 bytes out of the failure output.
    EXPECT_TRUE(whole.body == reference) << "the generated body differs from the reference";
    // Offsets that are not whole 8-byte words start mid-word.
    Got part = Fetch("/s/dl/update/gen.bin", "bytes=123457-150000");
    EXPECT_EQ(part.status, 206);
    // Ranges include both ends, so 123457 to 150000 is 26544 bytes.
    EXPECT_TRUE(part.body == reference.substr(123457, 150000 - 123457 + 1));
}

TEST_F(Downloads, ADroppedTransferResumesToAByteIdenticalWhole) {
    // drop_after cuts the transfer after exactly 100000 bytes. httplib reports this as a failure
    // (status 0), but Fetch keeps the bytes it received.
    Got first = Fetch("/s/dl/update/drop.bin", "bytes=0-");
    EXPECT_EQ(first.status, 0) << "the first transfer should break";
    ASSERT_EQ(first.body.size(), 100000u);
    // Resuming from the received size puts the second part right after the first, with no gap and
    // no overlap.
    Got rest = Fetch("/s/dl/update/drop.bin", "bytes=" + std::to_string(first.body.size()) + "-");
    EXPECT_EQ(rest.status, 206);
    EXPECT_EQ(Header(rest, "Content-Range"), "bytes 100000-299999/300000");
    EXPECT_TRUE(first.body + rest.body == Reference(7, 300000)) << "the resumed whole differs";

    // drop_times: that many requests break, the next one is whole.
    for (int status : {0, 0, 200}) {
        // With drop_after 10, each broken request brings 10 bytes; the third request gets all 5000
        // with 200. The drop count lives in the shared server, so no other test may fetch this
        // route.
        Got got = Fetch("/s/dl/update/drop-twice.bin");
        EXPECT_EQ(got.status, status);
        EXPECT_EQ(got.body.size(), status ? 5000u : 10u);
    }
}

TEST_F(Downloads, SlowRoutesKeepTheirRate) {
    auto start = std::chrono::steady_clock::now();
    Got got = Fetch("/s/dl/update/slow.bin");
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body.size(), 20000u);
    // 20000 bytes at 50000 per second: 0.4 s.
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
    EXPECT_LT(elapsed, std::chrono::milliseconds(5000));
}

// Both from the start and from a range beginning at 149990, only absolute offsets 150000 to 150015
// may differ. For the ranged fetch, body index i maps to clean[149990 + i], so i = 10 is offset
// 150000. The corrupted bytes are therefore tied to their place in the file, not to their place in
// the answer.
TEST_F(Downloads, CorruptFlipsBytesInTheMiddleOnly) {
    const std::string clean = Reference(7, 300000);
    for (const char* range : {"", "bytes=149990-"}) {
        SCOPED_TRACE(range);
        Got got = Fetch("/s/dl/update/corrupt.bin", range);
        // For "" *range is '\0', so first is 0.
        const std::size_t first = *range ? 149990 : 0;
        ASSERT_EQ(got.body.size(), clean.size() - first);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < got.body.size(); ++i) {
            if (got.body[i] == clean[first + i]) continue;
            ++differing;
            EXPECT_GE(first + i, 150000u);
            EXPECT_LT(first + i, 150016u);
        }
        // At least one byte must differ; without this check, a route that corrupts nothing would
        // pass.
        EXPECT_GT(differing, 0u);
    }
}

// Returns VmHWM, the peak resident size in KiB, from /proc/<pid>/status, or -1 when that line is
// not found. atol skips the spaces after the six characters of "VmHWM:" and stops at " kB".
long PeakResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
    }
    return -1;
}

TEST_F(Downloads, LargeGeneratedBodiesStreamInPieces) {
    // VmHWM is a high-water mark, so the difference measured around this fetch is how far the peak
    // rose during it.
    const long before = PeakResidentKiB(server_->pid());
    ASSERT_GT(before, 0);
    Got got = Fetch("/s/dl/update/big.bin");
    EXPECT_EQ(got.status, 200);
    ASSERT_EQ(got.body.size(), 100663296u);
    // Only the last 4096 bytes are compared. The reference still has to be generated from offset
    // 0, because the generator is sequential.
    EXPECT_TRUE(got.body.substr(got.body.size() - 4096) ==
                Reference(3, got.body.size()).substr(got.body.size() - 4096));
    // 96 MiB went out; the server's peak may grow by a small part of it only.
    EXPECT_LT(PeakResidentKiB(server_->pid()) - before, 24 * 1024);
}

TEST_F(Downloads, FilesAreReadRelativeToTheConfig) {
    // Offset 69990 gets the last 10 bytes of the 70000-byte payload from seed 11.
    Got got = Fetch("/s/dl/update/file.bin", "bytes=69990-");
    EXPECT_EQ(got.status, 206);
    EXPECT_TRUE(got.body == Reference(11, 70000).substr(69990));
}

bool Have(const char* program) {
    // Asks the shell, through command -v, whether the program is on PATH. Exit status 0 means it
    // was found.
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string RunAndRead(const std::string& command, const std::filesystem::path& out) {
    // Writes stdout and stderr to out and returns that file's contents. A non-zero exit returns
    // "<failed>", so a script failure shows up as a mismatch with the expected listing.
    if (std::system((command + " > '" + out.string() + "' 2>&1").c_str()) != 0) return "<failed>";
    std::ifstream in(out, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ZipCase {
    const char* path;
    const char* names;  // what Python lists: name, "utf8" or "cp936", one entry a line
};

TEST_F(Downloads, ArchivesOpenWithOtherReaders) {
    // The test is skipped only when both readers are missing; each reader that is installed gets
    // run.
    if (!Have("python3") && !Have("unzip")) GTEST_SKIP() << "neither python3 nor unzip is installed";
    const ZipCase cases[] = {
        {"/s/dl/update/mod_duva_patch.zip20261201",
         "patch-notes.txt utf8 patch 1.0.1\r\n\n数据/说明.txt utf8 中文内容 中文内容 中文内容\ndata/ utf8 \n"},
        {"/s/dl/update/cp936.zip", "中文名.txt cp936 gbk name\nplain.txt cp936 ascii\n"},
        {"/s/dl/update/hostile.zip", "../evil.txt utf8 out\nC:/x.txt utf8 drive\nok.txt utf8 in\n"},
    };
    // Names without the UTF-8 flag are read as CP936, as a Chinese Windows reads them.
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist():\n"
        "    utf8 = bool(i.flag_bits & 0x800)\n"
        "    name = i.filename if utf8 else i.filename.encode('cp437').decode('cp936')\n"
        "    print(name, 'utf8' if utf8 else 'cp936', z.read(i).decode('utf-8'))\n";
    // The directory is named with this process's id, the same scheme used for the payload
    // directory.
    const auto dir = std::filesystem::temp_directory_path() / ("orlo-download-zip-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "list.py") << script;
    for (const ZipCase& c : cases) {
        SCOPED_TRACE(c.path);
        Got got = Fetch(c.path);
        ASSERT_EQ(got.status, 200);
        // trunc makes each case overwrite the previous archive.
        std::ofstream(dir / "a.zip", std::ios::binary | std::ios::trunc) << got.body;
        if (Have("python3")) {
            // PYTHONIOENCODING=utf-8 keeps the printing of non-ASCII names from depending on the
            // locale. Each expected line is name, flag and content, then print's newline. The
            // directory entry "data/" has empty content, so its line ends in a space.
            EXPECT_EQ(RunAndRead("PYTHONIOENCODING=utf-8 python3 '" + (dir / "list.py").string() + "' '" +
                                     (dir / "a.zip").string() + "'",
                                 dir / "out"),
                      c.names);
        }
        if (Have("unzip")) {
            // unzip -t checks every entry's CRC, and -qq silences the listing; only the exit
            // status is used.
            EXPECT_EQ(std::system(("unzip -tqq '" + (dir / "a.zip").string() + "' >/dev/null 2>&1").c_str()), 0);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST_F(Downloads, TheLogShowsRangesStatusesAndBytesSent) {
    auto client = server_->Client();
    // The log is cleared first, so "dl-log" holds exactly the three requests below.
    ASSERT_TRUE(client.Delete("/_download_log/dl-log"));
    Fetch("/s/dl-log/p.zip1");
    Fetch("/s/dl-log/p.zip1", "bytes=30-");
    Fetch("/s/dl-log/p.zip1", "bytes=100-");
    // The server counts a piece once it has gone out, which may be after the client read it.
    nlohmann::json entries;
    // Every poll must already show 3 entries; only bytes_sent may lag. The loop polls up to 100
    // times, 20 ms apart, until the whole answer (100) and the answer from 30 (70) are fully
    // counted.
    for (int i = 0; i < 100; ++i) {
        auto log = client.Get("/_download_log/dl-log");
        ASSERT_TRUE(log);
        ASSERT_EQ(log->status, 200);
        entries = nlohmann::json::parse(log->body);
        ASSERT_EQ(entries.size(), 3u) << log->body;
        if (entries[0]["bytes_sent"] == 100 && entries[1]["bytes_sent"] == 70) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A request without a Range logs range as null. The 416 entry lists no bytes_sent, so that
    // field is not compared.
    const nlohmann::json expected[] = {
        {{"path", "/s/dl-log/p.zip1"}, {"range", nullptr}, {"status", 200}, {"bytes_sent", 100}},
        {{"path", "/s/dl-log/p.zip1"}, {"range", "bytes=30-"}, {"status", 206}, {"bytes_sent", 70}},
        {{"path", "/s/dl-log/p.zip1"}, {"range", "bytes=100-"}, {"status", 416}},
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        // Only the keys listed in expected are compared, so extra fields are allowed; time_ms is
        // checked only for its type.
        for (const auto& [key, value] : expected[i].items()) EXPECT_EQ(entries[i][key], value) << key;
        EXPECT_TRUE(entries[i]["time_ms"].is_number_integer());
    }
    auto unknown = client.Get("/_download_log/nobody");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
}

TEST_F(Downloads, ABrokenTransferIsLoggedWithTheBytesItSent) {
    // drop_times 1000000 makes every request to drop-log.bin break after 10 bytes. The "dl" log
    // also holds other tests' requests, so only its last entry is checked. That entry keeps 206 as
    // its status even though the transfer broke.
    auto client = server_->Client();
    Fetch("/s/dl/update/drop-log.bin", "bytes=0-");
    auto entries = nlohmann::json::parse(client.Get("/_download_log/dl")->body);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back()["path"], "/s/dl/update/drop-log.bin");
    EXPECT_EQ(entries.back()["range"], "bytes=0-");
    EXPECT_EQ(entries.back()["status"], 206);
    EXPECT_EQ(entries.back()["bytes_sent"], 10);
}

// One bad downloads object; every string in message_parts must appear in the server's stderr.
struct BadDownloads {
    const char* what;
    const char* downloads;
    std::vector<const char*> message_parts;
};

// Each case wraps c.downloads in a config with the single scenario "s1". The server must refuse to
// start, exit with status 2, and name the scenario and the path of the bad key.
TEST(DownloadConfig, ErrorsNameScenarioAndKeyAndKeepTheServerDown) {
    const BadDownloads cases[] = {
        {"misspelt fault",
         R"({"/a": {"text": "", "drop_afer": 5}})",
         {"downloads.\"/a\"", "unknown key \"drop_afer\""}},
        {"no content", R"({"/a": {"status": 404}})", {"downloads.\"/a\"", "exactly one of"}},
        {"two contents", R"({"/a": {"text": "", "generated": {"size": 1}}})", {"downloads.\"/a\"", "exactly one of"}},
        {"path without slash", R"({"a.zip": {"text": ""}})", {"downloads.\"a.zip\"", "begin with"}},
        {"status that is no error", R"({"/a": {"text": "", "status": 200}})", {"downloads.\"/a\".status"}},
        {"drop_times alone", R"({"/a": {"text": "", "drop_times": 2}})", {"downloads.\"/a\".drop_times"}},
        {"negative drop_after", R"({"/a": {"text": "", "drop_after": -1}})", {"downloads.\"/a\".drop_after"}},
        {"zero rate", R"({"/a": {"text": "", "bytes_per_second": 0}})", {"downloads.\"/a\".bytes_per_second"}},
        {"generated without size", R"({"/a": {"generated": {"seed": 1}}})", {"downloads.\"/a\".generated", "\"size\""}},
        {"missing file", R"({"/a": {"file": "no-such-file.bin"}})", {"downloads.\"/a\".file", "no-such-file.bin"}},
        {"zip entry not text",
         R"({"/a": {"zip": {"entries": {"a.txt": 1}}}})",
         {"downloads.\"/a\".zip.entries.\"a.txt\"", "string"}},
        {"escaping entry not asked for",
         R"({"/a": {"zip": {"entries": {"../a.txt": ""}}}})",
         {"downloads.\"/a\".zip.entries.\"../a.txt\"", "\"escaping\""}},
        {"name without a CP936 form",
         R"({"/a": {"zip": {"entries": {"\u00e9\u0e01.txt": ""}, "utf8_names": false}}})",
         {"downloads.\"/a\".zip.entries", "CP936"}},
        {"placeholder naming no game server",
         R"({"/a": {"text": "{port:x}"}})",
         {"downloads.\"/a\"", "unknown game server \"x\""}},
    };
    for (const BadDownloads& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts its own process. The process is gone by the next iteration.
        DevServerProcess server(std::string(R"({"scenarios": {"s1": {"downloads": )") + c.downloads + "}}}");
        EXPECT_FALSE(server.started());
        EXPECT_EQ(server.ExitStatus(), 2);
        const std::string err = server.Stderr();
        EXPECT_NE(err.find("scenario \"s1\""), std::string::npos) << err;
        for (const char* part : c.message_parts) EXPECT_NE(err.find(part), std::string::npos) << part << "\n" << err;
    }
    // A path served both as a download and as a mod list is refused with "served twice"; the exit
    // status is not checked here.
    DevServerProcess twice(
        R"({"scenarios": {"s1": {"downloads": {"/a": {"text": ""}}, "mod_lists": {"/a": {"json": {}}}}}})");
    EXPECT_FALSE(twice.started());
    EXPECT_NE(twice.Stderr().find("served twice"), std::string::npos) << twice.Stderr();
}

struct DemoFile {
    const char* name;  // appended to the mod list's winURL
    bool package;      // with the mod list's resVer appended, and a ZIP archive
    bool served;
};

// The demo's mod lists name the download server; every name the launcher fetches from it is
// served, for each game type's own main package.
TEST(DownloadDemo, ServesWhatTheModListsName) {
    // An empty config starts the server with the demo scenarios used below.
    DevServerProcess server("");
    ASSERT_TRUE(server.started()) << server.Stderr();
    auto client = server.Client();
    const std::string root = "http://127.0.0.1:" + std::to_string(server.port());
    const std::pair<std::string, std::vector<DemoFile>> scenarios[] = {
        {"/s/demo",
         {{"mod_duva_version.txt", false, true},
          {"mod_duva_patch.zip", true, true},
          {"mod_duva.zip", true, true},
          {"Tavro3D.zip", true, false},
          {"mod_360version_64.txt", false, true},
          {"mod_360version_32.txt", false, true},
          {"360compkill_64.zip", false, true},
          {"360compkill_32.zip", false, true}}},
        {"/s/demo-3d",
         {{"mod_duva_version.txt", false, true},
          {"mod_duva_patch.zip", true, true},
          {"Tavro3D.zip", true, true},
          {"mod_duva.zip", true, false},
          {"360compkill_64.zip", false, true}}},
    };
    for (const auto& [prefix, files] : scenarios) {
        SCOPED_TRACE(prefix);
        auto mod = client.Get(prefix + "/gsl/auth/mod_list_auth/1001" +
                              SignedListQuery(prefix + "/1001", LauncherTimeStamp()));
        ASSERT_TRUE(mod);
        ASSERT_EQ(mod->status, 200);
        auto json = nlohmann::json::parse(mod->body);
        const std::string win_url = json["modData"][0]["winURL"];
        const std::string res_ver = json["resVer"];
        // rfind(x, 0) == 0 tests for a prefix: winURL must lie under this scenario's own path.
        ASSERT_EQ(win_url.rfind(root + prefix + "/", 0), 0u) << win_url;
        for (const DemoFile& f : files) {
            SCOPED_TRACE(f.name);
            // Removing root leaves a path the client can request. A package's name gets resVer
            // appended, so "mod_duva_patch.zip" is fetched as that name followed by the list's
            // resVer.
            auto res = client.Get(win_url.substr(root.size()) + f.name + (f.package ? res_ver : ""));
            ASSERT_TRUE(res);
            // A name marked as not served must answer 404, which shows each scenario serves only
            // its own game type's main package.
            ASSERT_EQ(res->status, f.served ? 200 : 404);
            if (!f.served) continue;
            // Version texts must be JSON with a string "version". Every other file must start with
            // the ZIP local file header signature.
            if (std::string(f.name).ends_with(".txt")) {
                EXPECT_TRUE(nlohmann::json::parse(res->body)["version"].is_string()) << res->body;
            } else {
                EXPECT_TRUE(res->body.starts_with("PK\x03\x04")) << f.name;
            }
        }
    }
    // The demo files are also served at /update/, outside any scenario prefix.
    auto version = client.Get("/update/mod_duva_version.txt");
    ASSERT_TRUE(version);
    EXPECT_EQ(nlohmann::json::parse(version->body), nlohmann::json::parse(R"({"version": "1.0.1"})"));
    auto kit = client.Get("/update/360compkill_64.zip");
    ASSERT_TRUE(kit);
    EXPECT_NE(kit->body.find("SuperKillller.exe"), std::string::npos);
    // After SIGTERM the server must exit with status 0.
    EXPECT_EQ(server.StopWith(SIGTERM), 0);
}

}  // namespace
}  // namespace orlo::test
