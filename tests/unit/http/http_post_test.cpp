// Form POSTs, the character set a response declares, and the time limit every request runs
// under, against the loopback server.
#include "platform/http.h"

#include "loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace orlo::platform {
namespace {

using namespace std::chrono_literals;

using test::HttpRequest;
using test::LoopbackServer;
using test::Reply;

// What the server last saw at /form.
std::mutex seen_mutex;
// The /form handler writes this on the server's side while the tests read it, so both go through
// seen_mutex; LastForm returns a copy so the lock is not held while a test inspects it.
HttpRequest last_form;

HttpRequest LastForm() {
    std::lock_guard lock(seen_mutex);
    return last_form;
}

// The request names the Content-Type it wants back; without X-Answer-Type the answer has none.
void AnswerTyped(const HttpRequest& req, Reply& reply) {
    // Header names are looked up in lower case, as the server's request record holds them.
    auto it = req.headers.find("x-answer-type");
    if (it == req.headers.end()) {
        reply.Send(200, "untyped");
    } else {
        reply.Send(200, "typed", {"Content-Type: " + it->second});
    }
}

// Routes ending in a slash take a number from the rest of the path. The prefix lengths 8, 15 and 7
// skip /status/, /redirect-with/ and /sized/, so /status/404 answers 404 and /sized/1025 sends
// 1025 bytes of x.
std::map<std::string, LoopbackServer::Handler> Routes() {
    return {
        {"/form",
         [](const HttpRequest& req, Reply& reply) {
             {
                 std::lock_guard lock(seen_mutex);
                 last_form = req;
             }
             reply.Send(200, "received", {"Content-Type: text/plain; charset=UTF-8"});
         }},
        {"/typed", AnswerTyped},
        {"/status/", [](const HttpRequest& req, Reply& reply) { reply.Send(std::stoi(req.path.substr(8)), "status"); }},
        {"/redirect-with/",
         [](const HttpRequest& req, Reply& reply) {
             // Every redirect points at /form, so the tests can see which method and body the
             // followed request used.
             reply.Send(std::stoi(req.path.substr(15)), "moved", {"Location: /form"});
         }},
        {"/sized/", [](const HttpRequest& req,
                       Reply& reply) { reply.Send(200, std::string(std::stoul(req.path.substr(7)), 'x')); }},
        // Takes the request and says nothing for far longer than any limit the tests set.
        {"/silent",
         [](const HttpRequest&, Reply& reply) {
             reply.Wait(10s);
             reply.Send(200, "late");
         }},
    };
}

class HttpPostFormTest : public ::testing::Test {
  protected:
    // One server serves the whole suite; it is created before the first test and deleted after the
    // last.
    static void SetUpTestSuite() { server_ = new LoopbackServer(Routes()); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    static HttpRequestOptions Quick() {
        HttpRequestOptions options;
        options.timeout = 10s;  // a hang fails the test instead of the run
        return options;
    }

    static LoopbackServer* server_;
};

LoopbackServer* HttpPostFormTest::server_ = nullptr;

TEST_F(HttpPostFormTest, SendsTheBodyBytesExactlyAsAForm) {
    // The cases are an empty body, an encoded form, 13 raw bytes given with an explicit length
    // because of the embedded NUL, and 2 MiB of f.
    const std::string bodies[] = {
        "", "account=player%201&password=%E4%B8%AD%E6%96%87&sign=ab12",
        // Already encoded means "sent as is", whatever the bytes: a NUL must not end it early.
        std::string("a=\0b\xFF\xFE\r\n\r\nc=d", 13),
        std::string(std::size_t(2) << 20, 'f'),  // long enough for libcurl to ask to continue first
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body.size());
        HttpResponse r = HttpPostForm(server_->Url("/form"), body, Quick());
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.body, "received");
        const HttpRequest seen = LastForm();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.body.size(), body.size());
        EXPECT_TRUE(seen.body == body);  // not EXPECT_EQ: a failure would print megabytes
        // A header's value is read only when the header is present, so a missing one shows as
        // (none) instead of throwing from at().
        EXPECT_EQ(seen.headers.count("content-type") ? seen.headers.at("content-type") : "(none)",
                  "application/x-www-form-urlencoded");
        EXPECT_EQ(seen.headers.count("content-length") ? seen.headers.at("content-length") : "(none)",
                  std::to_string(body.size()));
        // No Expect header may be sent, even for the 2 MiB body; the streamed text is evaluated
        // only on failure, when the header exists and at() cannot throw.
        EXPECT_FALSE(seen.Has("expect")) << seen.headers.at("expect");
    }
}

// A GET and a POST with the same options are compared header by header. The POST may differ only
// by adding content-length and content-type, and the caller's user agent and extra headers reach
// it.
TEST_F(HttpPostFormTest, AddsOnlyTheFormHeadersToWhatAGetSends) {
    HttpRequestOptions options = Quick();
    options.user_agent = "OrloTest/1.0";
    options.headers = {{"Pragma", "no-cache"}, {"X-Extra", "1"}};

    ASSERT_TRUE(HttpGet(server_->Url("/form"), options).ok());
    const HttpRequest get = LastForm();
    ASSERT_TRUE(HttpPostForm(server_->Url("/form"), "k=v", options).ok());
    const HttpRequest post = LastForm();

    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(post.headers.at("user-agent"), "OrloTest/1.0");
    EXPECT_EQ(post.headers.at("pragma"), "no-cache");
    EXPECT_EQ(post.headers.at("x-extra"), "1");
    std::set<std::string> added;
    for (const auto& [name, value] : post.headers) {
        auto in_get = get.headers.find(name);
        if (in_get == get.headers.end() || in_get->second != value) added.insert(name);
    }
    EXPECT_EQ(added, (std::set<std::string>{"content-length", "content-type"}));
}

TEST_F(HttpPostFormTest, DefaultAgentIsTheLibrarysAsForGet) {
    ASSERT_TRUE(HttpPostForm(server_->Url("/form"), "k=v", Quick()).ok());
    const HttpRequest seen = LastForm();
#ifdef _WIN32
    EXPECT_EQ(seen.headers.at("user-agent"), "WinHTTP");
#else
    // Elsewhere no User-Agent header is sent unless the options name one.
    EXPECT_FALSE(seen.Has("user-agent")) << seen.headers.at("user-agent");
#endif
}

TEST_F(HttpPostFormTest, ErrorStatusesArriveAsResponses) {
    for (int status : {400, 403, 404, 500, 503}) {
        SCOPED_TRACE(status);
        HttpResponse r = HttpPostForm(server_->Url("/status/" + std::to_string(status)), "k=v", Quick());
        // A non-2xx answer is still a completed transport that keeps its status and body; only
        // ok() is false.
        EXPECT_TRUE(r.transport_ok) << r.error;
        EXPECT_EQ(r.status, status);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.body, "status");
    }
}

TEST_F(HttpPostFormTest, RedirectionsRepeatTheFormOnlyWhenTheyKeepTheMethod) {
    struct Case {
        int status;
        const char* method;  // of the request that reaches /form
        const char* body;
    };
    // 301, 302 and 303 are followed by a GET without a body, while 307 and 308 repeat the POST
    // with its body; max_redirects of 1 allows the single hop to /form.
    const Case cases[] = {
        {301, "GET", ""}, {302, "GET", ""}, {303, "GET", ""}, {307, "POST", "k=v"}, {308, "POST", "k=v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        HttpRequestOptions options = Quick();
        options.max_redirects = 1;
        HttpResponse r = HttpPostForm(server_->Url("/redirect-with/" + std::to_string(c.status)), "k=v", options);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.body, "received");
        const HttpRequest seen = LastForm();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.body, c.body);
        if (seen.method == "GET") {
            EXPECT_FALSE(seen.Has("content-type")) << seen.headers.at("content-type");
        }
    }
}

TEST_F(HttpPostFormTest, LongAnswersAreRefused) {
    HttpRequestOptions options = Quick();
    // The limit is inclusive: 1024 bytes pass, while 1025 fail with body_too_large set, no partial
    // body, and an error that names the limit.
    options.max_body_bytes = 1024;
    HttpResponse within = HttpPostForm(server_->Url("/sized/1024"), "k=v", options);
    EXPECT_TRUE(within.ok()) << within.error;
    EXPECT_EQ(within.body.size(), 1024u);

    HttpResponse over = HttpPostForm(server_->Url("/sized/1025"), "k=v", options);
    EXPECT_FALSE(over.ok());
    EXPECT_TRUE(over.body_too_large);
    EXPECT_TRUE(over.body.empty());
    EXPECT_NE(over.error.find("1024"), std::string::npos) << over.error;
}

TEST_F(HttpPostFormTest, UnreachableOrUnusableUrlsFailCleanly) {
    // The first case connects to ClosedPort and must report could not connect; the ftp and file
    // schemes must be refused by name.
    const std::string closed = std::to_string(LoopbackServer::ClosedPort());
    struct Case {
        std::string url;
        const char* says;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + closed + "/form", "could not connect"},
        {"ftp://127.0.0.1:" + std::to_string(server_->port()) + "/form", "unsupported scheme"},
        {"file:///etc/hostname", "unsupported scheme"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HttpResponse r = HttpPostForm(c.url, "k=v", Quick());
        EXPECT_FALSE(r.transport_ok);
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(r.error.empty());
        // An empty says always matches, since finding an empty string returns 0, so the empty URL
        // case only checks that some error text is given.
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    }
}

// A peer that takes the request and never answers: the request ends with a time-out, under the
// limit the options give (the server would answer long after it).
TEST_F(HttpPostFormTest, SilentServerEndsInATimeOut) {
    HttpRequestOptions options = Quick();
    // 300 ms is far below the 10 s the handler waits, and the error must state the limit in
    // milliseconds.
    options.timeout = 300ms;
    for (bool post : {false, true}) {
        SCOPED_TRACE(post ? "POST" : "GET");
        HttpResponse r =
            post ? HttpPostForm(server_->Url("/silent"), "k=v", options) : HttpGet(server_->Url("/silent"), options);
        EXPECT_FALSE(r.transport_ok);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.body.empty());
        EXPECT_NE(r.error.find("timed out after 300 ms"), std::string::npos) << r.error;
    }
}

// Zero asks for the default limit, not for none and not for an instant failure.
TEST_F(HttpPostFormTest, ZeroTimeLimitStillLetsAnsweredRequestsThrough) {
    HttpRequestOptions options;
    // A default-constructed HttpRequestOptions has a zero timeout, unlike the 10 s from Quick.
    ASSERT_EQ(options.timeout.count(), 0);
    EXPECT_TRUE(HttpGet(server_->Url("/form"), options).ok());
    EXPECT_TRUE(HttpPostForm(server_->Url("/form"), "k=v", options).ok());
}

TEST_F(HttpPostFormTest, DeclaredCharsetIsReported) {
    struct Case {
        const char* content_type;  // nullptr: the answer has no Content-Type
        const char* charset;
    };
    // The reported charset is lower-cased and unquoted, with backslash escapes undone. A charset
    // inside another parameter's quoted value is skipped, and an empty value or a parameter
    // without = gives nothing. An unterminated quote runs to the end of the header.
    const Case cases[] = {
        {"text/plain; charset=UTF-8", "utf-8"},
        {"application/json;charset=\"GBK\"", "gbk"},
        {nullptr, ""},
        {"text/html", ""},
        {"text/html; format=flowed; CHARSET=Big5", "big5"},
        {"text/html;charset=gb2312;q=1", "gb2312"},
        {"text/plain; name=\"a;charset=x\"; charset=ISO-8859-1", "iso-8859-1"},
        {"text/plain; charset=\"a\\\"b\"", "a\"b"},
        {"text/plain; charset=", ""},
        {"text/plain; charset=\"unterminated", "unterminated"},
        {";;=;charset;=x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content_type ? c.content_type : "(none)");
        HttpRequestOptions options = Quick();
        if (c.content_type) options.headers = {{"X-Answer-Type", c.content_type}};
        // GET and POST must report the same charset for the same answer.
        HttpResponse got = HttpGet(server_->Url("/typed"), options);
        ASSERT_TRUE(got.ok()) << got.error;
        EXPECT_EQ(got.charset, c.charset);
        HttpResponse posted = HttpPostForm(server_->Url("/typed"), "k=v", options);
        ASSERT_TRUE(posted.ok()) << posted.error;
        EXPECT_EQ(posted.charset, c.charset);
    }
}

}  // namespace
}  // namespace orlo::platform
