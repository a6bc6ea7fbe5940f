#include "platform/backend.h"
#include "platform/common/http_common.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orlo::platform {
namespace {

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// curl_global_init is not thread-safe, and the first request may come from a worker.
bool GlobalInit() {
    static std::once_flag once;
    static CURLcode result = CURLE_FAILED_INIT;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

struct Sink {
    std::string* body;
    std::size_t cap;
    bool overflow = false;
};

// Called from C: must not throw. Returning short makes libcurl stop with CURLE_WRITE_ERROR.
size_t Write(char* data, size_t size, size_t count, void* user) noexcept {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (n > sink->cap - sink->body->size()) {
        sink->overflow = true;
        return 0;
    }
    try {
        sink->body->append(data, n);
    } catch (...) {
        return 0;
    }
    return n;
}

// `timed_out` names the limit that ran out; the whole-body and streamed requests have different ones.
std::string Describe(CURLcode code, const char* detail, const std::string& timed_out, int max_redirects) {
    std::string what;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            what = timed_out;
            break;
        case CURLE_COULDNT_CONNECT:
            what = "could not connect";
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            what = "host not found";
            break;
        case CURLE_URL_MALFORMAT:
            what = "malformed URL";
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
            what = "unsupported scheme";
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            what = "more than " + std::to_string(max_redirects) + " redirections";
            break;
        case CURLE_SSL_CONNECT_ERROR:
            what = "TLS handshake failed";
            break;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            what = "connection lost";
            break;
        default:
            what = curl_easy_strerror(code);
            break;
    }
    if (detail && *detail) what += std::string(": ") + detail;
    return what;
}

// What every request is limited to, whatever it is for.
void Restrict(CURL* c) {
    // libcurl speaks many protocols; a list URL naming file:// or ftp:// must not reach them.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Worker threads: no SIGALRM-based resolver time-outs.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
}

void FollowUpTo(CURL* c, int max_redirects) {
    if (max_redirects > 0) {
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(max_redirects));
    }
}

HttpResponse Perform(std::string_view url,
                     std::optional<std::string_view> form_body,
                     const HttpRequestOptions& options) {
    HttpResponse response;
    if (!GlobalInit()) {
        response.error = "libcurl could not be initialised";
        return response;
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        response.error = "libcurl could not create a request";
        return response;
    }
    CURL* c = easy.get();
    char detail[CURL_ERROR_SIZE] = {};
    Sink sink{&response.body, options.max_body_bytes};
    const std::string target(url);
    const std::string form(form_body.value_or(std::string_view()));

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(c, CURLOPT_URL, target.c_str());
    if (form_body) {
        // With POSTFIELDS libcurl sends exactly these bytes, labelled as an encoded form. A 301,
        // 302 or 303 turns the request into a GET without the body, as browsers do.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, form.c_str());
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    Restrict(c);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    FollowUpTo(c, options.max_redirects);
    // libcurl on its own waits for ever on a peer that accepts and says nothing.
    const long limit_ms = static_cast<long>(HttpTimeLimit(options).count());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limit_ms);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, limit_ms);
    if (!options.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());

    std::vector<std::string> lines;
    for (const auto& [name, value] : options.headers) lines.push_back(name + ": " + value);
    // A longer form would otherwise go out with "Expect: 100-continue" and wait for the server
    // to agree; the empty value tells libcurl to send no such header.
    if (form_body) lines.emplace_back("Expect:");
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const std::string& line : lines) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) {
            response.error = "out of memory for request headers";
            return response;
        }
        (void)headers.release();
        headers.reset(grown);
    }
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    char* content_type = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type) {
        response.charset = CharsetOfContentType(content_type);
    }

    if (sink.overflow) {
        response.transport_ok = true;
        response.status = static_cast<int>(status);
        response.body.clear();
        response.body_too_large = true;
        response.error = "body larger than " + std::to_string(options.max_body_bytes) + " bytes";
        return response;
    }
    if (code != CURLE_OK) {
        response.body.clear();
        response.charset.clear();
        response.error = Describe(code, detail, TimedOutText(options), options.max_redirects);
        return response;
    }
    response.transport_ok = true;
    response.status = static_cast<int>(status);
    return response;
}

// One streamed transfer as libcurl's callbacks see it.
struct Stream {
    CURL* easy;
    StreamDelivery& delivery;
    std::string content_range;  // of the response whose head is arriving
    bool head_complete = false;
};

bool StartIfHeard(Stream& s) {
    if (s.delivery.started()) return true;
    long status = 0;
    curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(s.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return s.delivery.Start(static_cast<int>(status), length >= 0 ? std::optional<std::int64_t>(length) : std::nullopt,
                            s.content_range);
}

size_t StreamHeader(char* data, size_t size, size_t count, void* user) noexcept {
    auto& s = *static_cast<Stream*>(user);
    const size_t n = size * count;
    s.delivery.Heard();
    const std::string_view line(data, n);
    constexpr std::string_view kRange = "content-range:";
    try {
        if (line.rfind("HTTP/", 0) == 0) {  // a new response: an interim one or a redirection came before
            s.content_range.clear();
            s.head_complete = false;
        } else if (line == "\r\n" || line == "\n") {
            s.head_complete = true;
        } else if (line.size() > kRange.size() &&
                   std::equal(kRange.begin(), kRange.end(), line.begin(),
                              [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b); })) {
            s.content_range.assign(line.substr(kRange.size()));
            while (!s.content_range.empty() && (s.content_range.back() == '\n' || s.content_range.back() == '\r')) {
                s.content_range.pop_back();
            }
        }
    } catch (...) {
        return 0;
    }
    return n;
}

// Returning short makes libcurl stop with CURLE_WRITE_ERROR.
size_t StreamWrite(char* data, size_t size, size_t count, void* user) noexcept {
    auto& s = *static_cast<Stream*>(user);
    const size_t n = size * count;
    s.delivery.Heard();
    if (!StartIfHeard(s)) return 0;
    return s.delivery.Deliver(data, n) ? n : 0;
}

// libcurl calls this about once a second even while nothing arrives, which bounds how late an
// abort or the idle limit is noticed.
int StreamProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    return static_cast<Stream*>(user)->delivery.ShouldStop() ? 1 : 0;
}

// Large enough that loopback transfers are not held back by the number of callbacks.
constexpr long kStreamBufferBytes = 512L * 1024;

bool PerformStream(std::string_view url, const HttpStreamOptions& options, StreamDelivery& delivery) {
    if (!GlobalInit()) {
        delivery.Fail("libcurl could not be initialised");
        return false;
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        delivery.Fail("libcurl could not create a request");
        return false;
    }
    CURL* c = easy.get();
    char detail[CURL_ERROR_SIZE] = {};
    const std::string target(url);
    Stream stream{c, delivery};
    const std::string range = options.range_from >= 0 ? std::to_string(options.range_from) + "-" : std::string();

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(c, CURLOPT_URL, target.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    Restrict(c);
    FollowUpTo(c, options.max_redirects);
    if (!range.empty()) curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kStreamBufferBytes);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &StreamHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &stream);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &StreamWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &stream);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &StreamProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stream);

    const CURLcode code = curl_easy_perform(c);
    // A head that arrived whole is a response even when no body byte followed it; a redirection
    // beyond the limit is not.
    if (code != CURLE_TOO_MANY_REDIRECTS && stream.head_complete) StartIfHeard(stream);
    if (code == CURLE_OK) return true;
    // Only the connection has a libcurl time limit here; the idle limit is ours and says so itself.
    const std::string timed_out = "no connection within " + std::to_string(options.connect_timeout.count()) + " ms";
    delivery.Fail(Describe(code, detail, timed_out, options.max_redirects));
    return false;
}

}  // namespace

HttpResponse backend::HttpPerform(std::string_view url,
                                  std::optional<std::string_view> form_body,
                                  const HttpRequestOptions& options) {
    return Perform(url, form_body, options);
}

bool backend::HttpStream(std::string_view url, const HttpStreamOptions& options, StreamDelivery& delivery) {
    return PerformStream(url, options, delivery);
}

}  // namespace orlo::platform
