#include "platform/backend.h"
#include "platform/common/http_common.h"

#include <curl/curl.h>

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

std::string Describe(CURLcode code, const char* detail, const HttpRequestOptions& options) {
    std::string what;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            what = TimedOutText(options);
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
            what = "more than " + std::to_string(options.max_redirects) + " redirections";
            break;
        case CURLE_SSL_CONNECT_ERROR:
            what = "TLS handshake failed";
            break;
        case CURLE_GOT_NOTHING:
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
    // libcurl speaks many protocols; a list URL naming file:// or ftp:// must not reach them.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Worker threads: no SIGALRM-based resolver time-outs.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    if (options.max_redirects > 0) {
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(options.max_redirects));
    }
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
        response.error = Describe(code, detail, options);
        return response;
    }
    response.transport_ok = true;
    response.status = static_cast<int>(status);
    return response;
}

}  // namespace

HttpResponse backend::HttpPerform(std::string_view url,
                                  std::optional<std::string_view> form_body,
                                  const HttpRequestOptions& options) {
    return Perform(url, form_body, options);
}

}  // namespace orlo::platform
