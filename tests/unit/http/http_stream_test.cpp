// The streamed, ranged GET that package downloads use, against the loopback server: ranges and
// servers that ignore them, bodies cut short, stalls, aborts and redirection limits.
#include "platform/http.h"

#include "loopback_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orlo::platform {
namespace {

using namespace std::chrono_literals;
using test::HttpRequest;
using test::LoopbackServer;
using test::Reply;

// Bytes whose position shows in their value, so a shifted or repeated range cannot pass.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // The i / 251 term shifts the sequence every 251 bytes, so byte 256 (1793 & 0xFF = 1) differs
    // from byte 0 (0) even though i * 7 repeats every 256.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

constexpr std::size_t kFileSize = 300000;

// Reads the last path segment as a number: "/cut/999" gives 999, "/hops/0" gives 0.
std::size_t Tail(const HttpRequest& req) { return std::stoul(req.path.substr(req.path.rfind('/') + 1)); }

std::mutex seen_mutex;
// Written on the server's connection thread and read on the test thread, hence the mutex; a
// request with no Range header resets it, so an older value cannot satisfy a later check.
std::optional<std::string> last_range;  // the Range header of the last request to /file

std::optional<std::string> LastRange() {
    std::lock_guard lock(seen_mutex);
    return last_range;
}

// The start of "Range: bytes=<from>-", or nullopt without one.
std::optional<std::size_t> RangeFrom(const HttpRequest& req) {
    auto it = req.headers.find("range");
    if (it == req.headers.end() || it->second.rfind("bytes=", 0) != 0) return std::nullopt;
    // The prefix check at position 0 requires "bytes="; stoul then stops at the dash, so
    // "bytes=150001-" gives 150001.
    return std::stoul(it->second.substr(6));
}

const std::string kHugeLength = "3221225472";  // 3 GiB: past both 31 and 32 bits

// Content-Range values as a server might send them with a 206, and what the sink must learn.
struct RangeCase {
    const char* value;
    std::int64_t start;
    std::int64_t total;
};
// Indexed by the number after /range-header/. A -1 in start or total is the expectation when that
// part is missing or the whole value is rejected.
const RangeCase kRangeCases[] = {
    {"bytes 0-9/10", 0, 10},
    {"BYTES 0-9/10", 0, 10},
    {"bytes 5-14/*", 5, -1},
    {"bytes 4294967296-4294967305/8589934592", 4294967296LL, 8589934592LL},
    {"bytes */10", -1, 10},
    {"bytes 9-5/10", -1, -1},   // ends before it starts
    {"bytes 0-9/5", -1, -1},    // longer than the whole
    {"bytes -1-9/10", -1, -1},  // a sign is no digit
    {"bytes 0-99999999999999999999/1", -1, -1},
    {"items 0-9/10", -1, -1},
    {"bytes=0-9/10", -1, -1},
};

std::map<std::string, LoopbackServer::Handler> Routes() {
    return {
        // A file of kFileSize bytes served as a careful server does.
        {"/file",
         [](const HttpRequest& req, Reply& reply) {
             {
                 std::lock_guard lock(seen_mutex);
                 auto it = req.headers.find("range");
                 // Header names arrive lower-cased from the server, so "range" matches however the
                 // client spelled it.
                 last_range = it == req.headers.end() ? std::nullopt : std::optional<std::string>(it->second);
             }
             const std::string whole = Pattern(kFileSize);
             const auto from = RangeFrom(req);
             if (!from) return reply.Send(200, whole);
             if (*from >= kFileSize)
                 return reply.Send(416, "", {"Content-Range: bytes */" + std::to_string(kFileSize)});
             reply.Send(206, whole.substr(*from),
                        {"Content-Range: bytes " + std::to_string(*from) + "-" + std::to_string(kFileSize - 1) + "/" +
                         std::to_string(kFileSize)});
         }},
        {"/range-header/",
         [](const HttpRequest& req, Reply& reply) {
             // Content-Length and the body are always 10 bytes whatever the Content-Range says, so
             // each case completes and only the parsing of that header differs.
             reply.Raw("HTTP/1.1 206 Partial Content\r\nContent-Length: 10\r\nContent-Range: " +
                       std::string(kRangeCases[Tail(req)].value) + "\r\nConnection: close\r\n\r\n" + Pattern(10));
         }},
        {"/ignores-range", [](const HttpRequest&, Reply& reply) { reply.Send(200, Pattern(kFileSize)); }},
        {"/status/",
         [](const HttpRequest& req, Reply& reply) {
             // The path names the status, so "/status/404" answers 404 with body "error page 404".
             reply.Send(static_cast<int>(Tail(req)), "error page " + std::to_string(Tail(req)));
         }},
        // Announces 1000 bytes, sends /cut/N of them and closes.
        {"/cut/",
         [](const HttpRequest& req, Reply& reply) {
             reply.Raw("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + Pattern(Tail(req)));
         }},
        {"/huge-cut",
         [](const HttpRequest&, Reply& reply) {
             reply.Raw("HTTP/1.1 200 OK\r\nContent-Length: " + kHugeLength + "\r\nConnection: close\r\n\r\n" +
                       Pattern(1000));
         }},
        {"/huge-range",
         [](const HttpRequest&, Reply& reply) {
             // The announced range 3000000000-6221225471 spans exactly the 3221225472 bytes of
             // Content-Length, and its total also needs more than 32 bits; only 1000 bytes are
             // sent.
             reply.Raw("HTTP/1.1 206 Partial Content\r\nContent-Length: " + kHugeLength +
                       "\r\nContent-Range: bytes 3000000000-6221225471/6221225472\r\nConnection: close\r\n\r\n" +
                       Pattern(1000));
         }},
        // No length and no chunks: the body ends where the server closes.
        {"/until-close/",
         [](const HttpRequest& req, Reply& reply) {
             reply.Raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + Pattern(Tail(req)));
         }},
        {"/chunked/",
         [](const HttpRequest& req, Reply& reply) {
             const std::string body = Pattern(Tail(req));
             reply.StartChunked(200);
             // Bodies go out in 4096-byte chunks: 200000 bytes make 48 full chunks and one of
             // 3392; size 0 sends only the terminator.
             for (std::size_t at = 0; at < body.size(); at += 4096) reply.Chunk(body.substr(at, 4096));
             reply.EndChunked();
         }},
        // Ten bytes of a hundred, then silence far longer than any test waits.
        {"/stall",
         [](const HttpRequest&, Reply& reply) {
             reply.Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n" + Pattern(10));
             reply.Wait(20s);
         }},
        {"/silent", [](const HttpRequest&, Reply& reply) { reply.Wait(20s); }},
        // A long body in small pieces: bytes keep flowing, so only an abort ends it early.
        {"/trickle",
         [](const HttpRequest&, Reply& reply) {
             reply.StartChunked(200);
             // 200 chunks of 1000 bytes, 100 ms apart, take about 20 s in all, far longer than the
             // 300 ms before the abort test sets its flag.
             for (int i = 0; i < 200; ++i) {
                 reply.Wait(100ms);
                 reply.Chunk(Pattern(1000));
             }
             reply.EndChunked();
         }},
        {"/hops/",
         [](const HttpRequest& req, Reply& reply) {
             const std::size_t left = Tail(req);
             // Each hop counts down by one, so "/hops/5" takes five 302s before the 200 and
             // "/hops/6" takes six.
             if (left == 0) return reply.Send(200, "arrived");
             reply.Send(302, "moved", {"Location: /hops/" + std::to_string(left - 1)});
         }},
    };
}

// Keeps what the transfer hands over, as the download manager's file would.
struct Collector {
    std::vector<HttpStreamStart> starts;
    std::string body;
    std::size_t blocks = 0;
    // Both lambdas capture this, so a Collector must stay where it was built; a copy's sink would
    // still fill the original.
    HttpStreamSink sink{[this](const HttpStreamStart& s) {
                            starts.push_back(s);
                            return true;
                        },
                        [this](const char* data, std::size_t size) {
                            // The sink must announce the response head before any data block; a
                            // block arriving earlier throws out of the transfer.
                            if (starts.empty()) throw std::logic_error("a block before the start");
                            body.append(data, size);
                            ++blocks;
                            return true;
                        }};
};

class HttpStreamTest : public ::testing::Test {
  protected:
    // One server serves the whole suite; handlers read no per-test state except last_range, which
    // each /file request rewrites.
    static void SetUpTestSuite() { server_ = new LoopbackServer(Routes()); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // Limits short enough that a hang fails the test instead of the run.
    static HttpStreamOptions Quick() {
        HttpStreamOptions options;
        options.connect_timeout = 5s;
        options.idle_timeout = 10s;
        return options;
    }

    static HttpStreamResult Get(const std::string& path, Collector& into, HttpStreamOptions options = Quick()) {
        // The URL points at the suite's server, and into.sink receives the start and the blocks.
        return HttpGetStreamed(server_->Url(path), options, into.sink);
    }

    static LoopbackServer* server_;
};

LoopbackServer* HttpStreamTest::server_ = nullptr;

TEST_F(HttpStreamTest, RangesStartWhereAsked) {
    const std::string whole = Pattern(kFileSize);
    struct Case {
        std::int64_t from;
        std::optional<std::string> header;  // what the server must see
        int status;
    };
    const Case cases[] = {
        {-1, std::nullopt, 200}, {0, "bytes=0-", 206},  // a fresh file still asks for a range
        {1, "bytes=1-", 206},    {150001, "bytes=150001-", 206}, {kFileSize - 1, "bytes=299999-", 206},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        Collector got;
        HttpStreamOptions options = Quick();
        options.range_from = c.from;
        const HttpStreamResult r = Get("/file", got, options);
        EXPECT_EQ(LastRange(), c.header);
        ASSERT_TRUE(r.complete) << r.error;
        EXPECT_TRUE(r.transport_ok);
        EXPECT_FALSE(r.aborted);
        EXPECT_EQ(r.status, c.status);
        // For from 150001, offset 150001 gives an expected content_length and received of 149999
        // bytes and the body from byte 150001.
        const std::size_t offset = c.from < 0 ? 0 : static_cast<std::size_t>(c.from);
        ASSERT_EQ(got.starts.size(), 1u);
        EXPECT_EQ(got.starts[0].status, c.status);
        EXPECT_EQ(got.starts[0].content_length, static_cast<std::int64_t>(kFileSize - offset));
        // range_start and total_length come from Content-Range, so they are -1 on the 200 case,
        // which has none.
        EXPECT_EQ(got.starts[0].range_start, c.status == 206 ? c.from : -1);
        EXPECT_EQ(got.starts[0].total_length, c.status == 206 ? static_cast<std::int64_t>(kFileSize) : -1);
        EXPECT_EQ(r.received, static_cast<std::int64_t>(kFileSize - offset));
        EXPECT_TRUE(got.body == whole.substr(offset));
    }
}

TEST_F(HttpStreamTest, OnlyAWellFormedContentRangeNamesAStartAndALength) {
    for (std::size_t i = 0; i < std::size(kRangeCases); ++i) {
        const RangeCase& c = kRangeCases[i];
        SCOPED_TRACE(c.value);
        Collector got;
        // The route index equals the table index, so each request gets the Content-Range of case
        // i.
        const HttpStreamResult r = Get("/range-header/" + std::to_string(i), got);
        ASSERT_TRUE(r.complete) << r.error;
        ASSERT_EQ(got.starts.size(), 1u);
        EXPECT_EQ(got.starts[0].range_start, c.start);
        EXPECT_EQ(got.starts[0].total_length, c.total);
    }
}

TEST_F(HttpStreamTest, ARangeBeyondTheEndIsRefusedWithTheCompleteLength) {
    // Both the exact end (300000) and a start past it (300005) must be refused.
    for (std::int64_t from : {std::int64_t(kFileSize), std::int64_t(kFileSize) + 5}) {
        SCOPED_TRACE(from);
        Collector got;
        HttpStreamOptions options = Quick();
        options.range_from = from;
        const HttpStreamResult r = Get("/file", got, options);
        EXPECT_TRUE(r.transport_ok) << r.error;
        EXPECT_EQ(r.status, 416);
        ASSERT_EQ(got.starts.size(), 1u);  // the sink learns of the answer though there is no body
        EXPECT_EQ(got.starts[0].range_start, -1);
        EXPECT_EQ(got.starts[0].total_length, static_cast<std::int64_t>(kFileSize));
        EXPECT_EQ(r.received, 0);
    }
}

TEST_F(HttpStreamTest, AServerIgnoringTheRangeSendsTheWholeBodyAsA200) {
    Collector got;
    HttpStreamOptions options = Quick();
    options.range_from = 1000;
    const HttpStreamResult r = Get("/ignores-range", got, options);
    ASSERT_TRUE(r.complete) << r.error;
    EXPECT_EQ(r.status, 200);
    ASSERT_EQ(got.starts.size(), 1u);
    // Asked for byte 1000 on, the server sends all 300000 bytes as a 200; range_start -1 and the
    // full content_length show the body begins at byte 0.
    EXPECT_EQ(got.starts[0].range_start, -1);
    EXPECT_EQ(got.starts[0].content_length, static_cast<std::int64_t>(kFileSize));
    EXPECT_TRUE(got.body == Pattern(kFileSize));
}

TEST_F(HttpStreamTest, ErrorStatusesDeliverTheirBodies) {
    for (int status : {404, 500}) {
        SCOPED_TRACE(status);
        Collector got;
        const HttpStreamResult r = Get("/status/" + std::to_string(status), got);
        EXPECT_TRUE(r.transport_ok) << r.error;
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(got.body, "error page " + std::to_string(status));
        // An error status still counts as a complete transfer; the status field, not complete,
        // reports the failure.
        EXPECT_TRUE(r.complete);
    }
}

TEST_F(HttpStreamTest, BodiesWithoutALengthEndWhereTheServerSays) {
    for (const char* path : {"/chunked/", "/until-close/"}) {
        for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(200000)}) {
            SCOPED_TRACE(path + std::to_string(size));
#ifdef _WIN32
            // Wine's WinHTTP now and then fails an empty chunked body on a closing connection
            // (error 122); packages always come with a length.
            if (size == 0 && std::string_view(path) == "/chunked/") continue;
#endif
            Collector got;
            const HttpStreamResult r = Get(path + std::to_string(size), got);
            ASSERT_TRUE(r.complete) << r.error;
            ASSERT_EQ(got.starts.size(), 1u);
            // Neither route sends a Content-Length, so the announced length is -1 and only
            // received shows the size.
            EXPECT_EQ(got.starts[0].content_length, -1);
            EXPECT_EQ(r.received, static_cast<std::int64_t>(size));
            EXPECT_TRUE(got.body == Pattern(size));
        }
    }
}

TEST_F(HttpStreamTest, ABodyCutShortIsIncompleteAndKeepsWhatArrived) {
    struct Case {
        std::string path;
        std::int64_t announced;
        std::int64_t range_start;
        std::int64_t total;
        std::size_t sent;
    };
    const Case cases[] = {
        {"/cut/0", 1000, -1, -1, 0},
        {"/cut/999", 1000, -1, -1, 999},
        {"/huge-cut", 3221225472LL, -1, -1, 1000},
        {"/huge-range", 3221225472LL, 3000000000LL, 6221225472LL, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Collector got;
        const HttpStreamResult r = Get(c.path, got);
        EXPECT_TRUE(r.transport_ok) << r.error;
        // transport_ok stays true because a response head arrived; the short body shows only in
        // complete being false and error being set.
        EXPECT_FALSE(r.complete);
        EXPECT_FALSE(r.aborted);
        EXPECT_FALSE(r.error.empty());
        ASSERT_EQ(got.starts.size(), 1u);
        EXPECT_EQ(got.starts[0].content_length, c.announced);
        EXPECT_EQ(got.starts[0].range_start, c.range_start);
        EXPECT_EQ(got.starts[0].total_length, c.total);
        // received counts what actually arrived: /cut/999 gives 999 of the announced 1000, and the
        // huge cases give 1000 of 3221225472.
        EXPECT_EQ(r.received, static_cast<std::int64_t>(c.sent));
        EXPECT_TRUE(got.body == Pattern(c.sent));
    }
}

TEST_F(HttpStreamTest, ResumingAfterAnInterruptionGivesTheSameBytes) {
    const std::string whole = Pattern(kFileSize);
    // The first attempt stops taking bytes part way through, as a broken transfer would.
    std::string file;
    HttpStreamSink first{[](const HttpStreamStart&) { return true; },
                         [&](const char* data, std::size_t size) {
                             // Once 100000 bytes are kept, the next block is refused and not
                             // appended, so file holds exactly what the sink accepted.
                             if (file.size() >= 100000) return false;  // a refused block is not kept
                             file.append(data, size);
                             return true;
                         }};
    HttpStreamOptions options = Quick();
    options.range_from = 0;
    const HttpStreamResult partial = HttpGetStreamed(server_->Url("/file"), options, first);
    EXPECT_FALSE(partial.complete);
    EXPECT_TRUE(partial.aborted);
    // received must exclude the refused block, or a resume from it would skip bytes.
    ASSERT_EQ(partial.received, static_cast<std::int64_t>(file.size()));
    ASSERT_LT(file.size(), kFileSize);

    Collector rest;
    // The second request starts exactly where the kept bytes end, so file + rest.body must equal
    // the whole file.
    options.range_from = static_cast<std::int64_t>(file.size());
    const HttpStreamResult r = Get("/file", rest, options);
    ASSERT_TRUE(r.complete) << r.error;
    EXPECT_EQ(rest.starts.at(0).range_start, options.range_from);
    EXPECT_TRUE(file + rest.body == whole);
}

TEST_F(HttpStreamTest, TheReceiverCanRefuseTheBodyOrAnyBlock) {
    struct Case {
        const char* name;
        bool accept_start;
        int accept_blocks;  // blocks taken before one is refused; -1: it throws instead
    };
    const Case cases[] = {
        {"refused at the start", false, 0},
        {"refused at the first block", true, 0},
        {"refused later", true, 1},
        {"throws", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int blocks = 0;  // calls of on_data
        std::int64_t taken = 0;
        HttpStreamSink sink{[&](const HttpStreamStart&) { return c.accept_start; },
                            [&](const char*, std::size_t size) {
                                ++blocks;
                                // The throw happens on the first block before anything is counted,
                                // so taken stays 0 and the transfer reports an abort, not a crash.
                                if (c.accept_blocks < 0) throw std::runtime_error("disk full");
                                if (blocks > c.accept_blocks) return false;
                                taken += static_cast<std::int64_t>(size);
                                return true;
                            }};
        const HttpStreamResult r = HttpGetStreamed(server_->Url("/chunked/200000"), Quick(), sink);
        EXPECT_TRUE(r.transport_ok);
        EXPECT_TRUE(r.aborted);
        EXPECT_FALSE(r.complete);
        EXPECT_FALSE(r.error.empty());
        // received equals the bytes of accepted blocks only; a refused or throwing block adds
        // nothing.
        EXPECT_EQ(r.received, taken);
        // Nothing is delivered after a refusal.
        EXPECT_EQ(blocks, !c.accept_start ? 0 : std::max(c.accept_blocks, 0) + 1);
    }
}

TEST_F(HttpStreamTest, ASilentPeerFailsAfterTheIdleLimit) {
    for (const char* path : {"/stall", "/silent"}) {
        SCOPED_TRACE(path);
        Collector got;
        HttpStreamOptions options = Quick();
        // A 1 s idle limit against a 20 s server silence; both routes must fail with "no data"
        // long before the server lets go.
        options.connect_timeout = 500ms;
        options.idle_timeout = 1s;
        const auto began = std::chrono::steady_clock::now();
        const HttpStreamResult r = Get(path, got, options);
        // The server holds the connection for 20 s; ending well before that is the point.
        EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
        EXPECT_FALSE(r.complete);
        EXPECT_FALSE(r.aborted);
        EXPECT_NE(r.error.find("no data"), std::string::npos) << r.error;
        EXPECT_EQ(r.received, std::string(path) == "/stall" ? 10 : 0);
        // /stall sent a head and 10 bytes, so the transport worked; /silent sent nothing, so it
        // did not.
        EXPECT_EQ(r.transport_ok, std::string(path) == "/stall");
    }
}

TEST_F(HttpStreamTest, TheAbortFlagEndsATransferPromptly) {
    // WinHTTP's synchronous calls cannot be cut short from another thread: there a stalled
    // transfer notices the flag only at the idle limit, so only a flowing one is checked.
#ifdef _WIN32
    const char* paths[] = {"/trickle"};
#else
    const char* paths[] = {"/trickle", "/stall", "/silent"};
#endif
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        std::atomic<bool> abort{false};
        Collector got;
        HttpStreamOptions options = Quick();
        options.abort = &abort;
        std::thread setter([&] {
            // The flag is set after 300 ms, while each server still has about 20 s of response
            // left.
            std::this_thread::sleep_for(300ms);
            abort = true;
        });
        const auto began = std::chrono::steady_clock::now();
        const HttpStreamResult r = Get(path, got, options);
        // Joining before the checks makes sure the flag was set and the thread is gone even when
        // the transfer ended early for another reason.
        setter.join();
        // Ending under 10 s shows the flag, not the 10 s idle limit or the server's 20 s, ended
        // the transfer.
        EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);  // idle limit 10 s, servers 20 s
        EXPECT_TRUE(r.aborted);
        EXPECT_FALSE(r.complete);
        EXPECT_EQ(r.error, "aborted");
    }
}

TEST_F(HttpStreamTest, RedirectionsAreFollowedUpToTheLimit) {
    Collector five;
    const HttpStreamResult ok = Get("/hops/5", five);
    ASSERT_TRUE(ok.complete) << ok.error;
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(five.body, "arrived");
    ASSERT_EQ(five.starts.size(), 1u);  // the redirections' own heads never reach the sink

    Collector six;
    const HttpStreamResult over = Get("/hops/6", six);
    // A sixth redirection is a transport failure: no final response is reached, so the sink hears
    // nothing.
    EXPECT_FALSE(over.transport_ok);
    EXPECT_FALSE(over.complete);
    EXPECT_NE(over.error.find("redirections"), std::string::npos) << over.error;
    EXPECT_TRUE(six.starts.empty());
    EXPECT_TRUE(six.body.empty());
}

TEST_F(HttpStreamTest, UnusableAddressesFailWithoutAResponse) {
    // ClosedPort gives a port with nothing listening, so the connect is refused.
    const std::string closed = "http://127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort()) + "/file";
    for (const std::string& url :
         {closed, std::string("ftp://127.0.0.1/file"), std::string("file:///etc/hostname"), std::string("not a url")}) {
        SCOPED_TRACE(url);
        Collector got;
        const HttpStreamResult r = HttpGetStreamed(url, Quick(), got.sink);
        EXPECT_FALSE(r.transport_ok);
        EXPECT_FALSE(r.complete);
        EXPECT_FALSE(r.error.empty());
        // None of these addresses reaches a response, so on_start is never called.
        EXPECT_TRUE(got.starts.empty());
    }
}

}  // namespace
}  // namespace orlo::platform
