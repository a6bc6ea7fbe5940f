// The HTTP client: WinHTTP on Windows, libcurl on Linux. Blocking GET of a whole body, or a
// streamed GET that hands the body on block by block; the caller picks the threads (start-up
// requests block the main thread, the server-list download and package downloads run on workers).
// Proxies: libcurl takes http_proxy/https_proxy/no_proxy from the environment, WinHTTP the
// system's settings.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlo::platform {

// An empty user agent leaves the choice to the library: libcurl then sends no User-Agent
// header, WinHTTP sends "WinHTTP". Only http and https URLs are fetched. A redirection
// chain longer than max_redirects is a transport error, not the last 3xx.
struct HttpRequestOptions {
    std::string user_agent;                                    // empty: the client's own default
    std::vector<std::pair<std::string, std::string>> headers;  // extra request headers
    int max_redirects = 0;                                     // 0: redirections are not followed
    std::chrono::milliseconds timeout{0};                      // whole request; 0: kDefaultHttpTimeLimit
    std::size_t max_body_bytes = std::size_t(16) << 20;        // a longer body is an error, not a crash
};

// No request waits longer than this unless its options say otherwise: a peer that never answers
// must not hold the caller for ever (libcurl's own default is no limit at all).
inline constexpr std::chrono::milliseconds kDefaultHttpTimeLimit{60000};

struct HttpResponse {
    bool transport_ok = false;  // a response arrived (whatever its status)
    int status = 0;             // HTTP status, 0 without a response
    std::string body;           // raw bytes of the body
    std::string charset;        // the character set the response declares, lower case; empty when none
    std::string error;          // why there is no usable response, for the trace
    bool body_too_large = false;

    // A completed request with a 2xx status.
    bool ok() const { return transport_ok && status >= 200 && status < 300 && !body_too_large; }
};

HttpResponse HttpGet(std::string_view url, const HttpRequestOptions& options);
// POST of a form body (already encoded) as "application/x-www-form-urlencoded"; a fresh
// connection each time, nothing shared with other requests.
HttpResponse HttpPostForm(std::string_view url, std::string_view body, const HttpRequestOptions& options);

// What a streamed GET learns before the body: all counts are 64-bit, packages pass 2 GiB.
struct HttpStreamStart {
    int status = 0;
    std::int64_t content_length = -1;  // of this response's body; -1 unknown
    std::int64_t range_start = -1;     // first byte of a 206's Content-Range; -1 none
    std::int64_t total_length = -1;    // the complete length a Content-Range names ("*" or none: -1)
};

// Both calls come on the thread that called HttpGetStreamed. An exception thrown from either
// ends the transfer as a refusal.
struct HttpStreamSink {
    // Once status and headers are in, before any body byte; false refuses the body (the transfer
    // ends, nothing more is delivered). Also called for a response without a body.
    std::function<bool(const HttpStreamStart&)> on_start;
    // Each block of the body as it arrives; false aborts the transfer.
    std::function<bool(const char* data, std::size_t size)> on_data;
};

// Only http and https URLs are fetched. A redirection chain longer than max_redirects is a
// transport error.
struct HttpStreamOptions {
    std::int64_t range_from = -1;  // >= 0: send "Range: bytes=<range_from>-" (also for 0); -1: no Range header
    int max_redirects = 5;
    std::chrono::milliseconds connect_timeout{20000};
    // No byte for this long: a failed transfer. There is no limit on the whole request (big files);
    // the wait for the first answer gets connect_timeout on top of this.
    std::chrono::milliseconds idle_timeout{30000};
    // Set from another thread: the transfer ends. libcurl notices within about 1 s; WinHTTP between
    // blocks, so there a stalled transfer ends only at the idle limit.
    const std::atomic<bool>* abort = nullptr;
};

struct HttpStreamResult {
    bool transport_ok = false;  // a response arrived
    int status = 0;
    bool complete = false;  // the body reached its end (all content_length bytes, or the orderly end when no length)
    bool aborted = false;   // by the abort flag or a sink refusal
    std::int64_t received = 0;  // body bytes delivered to on_data
    std::string error;          // why not complete, for the trace
};

// Blocks until the body is complete, the transfer fails or it is aborted. The body is never held
// whole: blocks go to the sink as they arrive.
HttpStreamResult HttpGetStreamed(std::string_view url, const HttpStreamOptions& options, HttpStreamSink& sink);

}  // namespace orlo::platform
