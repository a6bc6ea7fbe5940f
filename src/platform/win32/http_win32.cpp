#include <windows.h>
#include <winhttp.h>

#include "platform/backend.h"
#include "platform/common/http_common.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orlo::platform {
namespace {

using win32::UniqueInternet;
using Clock = std::chrono::steady_clock;

// WinHTTP has no agent of its own to fall back on; this fixed one stands for "the library's
// default" so that requests made without an agent are recognisable in server logs.
constexpr wchar_t kDefaultAgent[] = L"WinHTTP";

// WinHTTP limits each step (resolve, connect, send, each receive) separately, by default with
// its own generous values. Handing every step only what is left of the request's limit turns
// those into one limit on the whole request.
class Deadline {
  public:
    explicit Deadline(std::chrono::milliseconds limit) : end_(Clock::now() + limit) {}

    bool Passed() const { return Clock::now() >= end_; }

    void Apply(HINTERNET h) const {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
        // Zero would mean "no limit" to WinHTTP.
        const int ms = static_cast<int>(std::clamp<long long>(left, 1, 0x7fffffff));
        WinHttpSetTimeouts(h, ms, ms, ms, ms);
        // The wait for the response headers has a limit of its own, outside WinHttpSetTimeouts.
        DWORD headers_ms = static_cast<DWORD>(ms);
        WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers_ms, sizeof headers_ms);
    }

  private:
    Clock::time_point end_;
};

// Wine's WinHTTP reports a receive that ran out of time with the socket's own code.
bool IsTimeout(DWORD code) { return code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT; }

// `timed_out` names the limit that ran out; the whole-body and streamed requests have different ones.
std::string Describe(DWORD code, const std::string& timed_out, int max_redirects) {
    std::string what;
    if (IsTimeout(code)) {
        what = timed_out;
    } else {
        switch (code) {
            case ERROR_WINHTTP_CANNOT_CONNECT:
                what = "could not connect";
                break;
            case ERROR_WINHTTP_NAME_NOT_RESOLVED:
                what = "host not found";
                break;
            case ERROR_WINHTTP_INVALID_URL:
                what = "malformed URL";
                break;
            case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
                what = "unsupported scheme";
                break;
            case ERROR_WINHTTP_REDIRECT_FAILED:
                what = "more than " + std::to_string(max_redirects) + " redirections";
                break;
            case ERROR_WINHTTP_SECURE_FAILURE:
                what = "TLS handshake failed";
                break;
            case ERROR_WINHTTP_CONNECTION_ERROR:
                what = "connection lost";
                break;
            case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
                what = "invalid response from the server";
                break;
            default:
                what = "request failed";
                break;
        }
    }
    return what + " (WinHTTP error " + std::to_string(code) + ")";
}

bool IsRedirection(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Target {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;  // with the query, without the fragment
};

// "http://host:port?query" has an empty path: the request line needs "/" there, and Wine's
// WinHttpCrackUrl loses the query unless the "/" is written out.
std::wstring WithRootPath(std::wstring url) {
    const auto scheme = url.find(L"://");
    if (scheme == std::wstring::npos) return url;
    const auto end_of_authority = url.find_first_of(L"/?#", scheme + 3);
    if (end_of_authority == std::wstring::npos) return url + L"/";
    if (url[end_of_authority] != L'/') url.insert(end_of_authority, 1, L'/');
    return url;
}

// 0 on success, or the WinHTTP error that describes what is wrong with the URL.
DWORD Crack(const std::wstring& given, Target& target) {
    const std::wstring url = WithRootPath(given);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (url.empty()) return ERROR_WINHTTP_INVALID_URL;
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return GetLastError();
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    }
    target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    if (target.host.empty()) return ERROR_WINHTTP_INVALID_URL;
    target.port = parts.nPort;
    target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // The fragment belongs to the reader of the page, not to the server.
    if (auto hash = target.path.find(L'#'); hash != std::wstring::npos) target.path.erase(hash);
    if (target.path.empty() || target.path[0] != L'/') target.path.insert(0, 1, L'/');
    return 0;
}

// A Location header made absolute against the URL that answered with it.
std::wstring Resolve(const Target& from, const std::wstring& location) {
    if (location.find(L"://") != std::wstring::npos) return location;
    const std::wstring scheme = from.secure ? L"https:" : L"http:";
    if (location.rfind(L"//", 0) == 0) return scheme + location;
    std::wstring origin = scheme + L"//" + from.host + L":" + std::to_wstring(from.port);
    if (!location.empty() && location[0] == L'/') return origin + location;
    std::wstring base = from.path.substr(0, from.path.find(L'?'));
    if (!location.empty() && location[0] == L'?') return origin + base + location;
    return origin + base.substr(0, base.rfind(L'/') + 1) + location;
}

// A response header's value, empty without one. `name` is only for WINHTTP_QUERY_CUSTOM.
std::wstring HeaderText(HINTERNET request, DWORD info, const wchar_t* name = WINHTTP_HEADER_NAME_BY_INDEX) {
    DWORD bytes = 0;
    WinHttpQueryHeaders(request, info, name, WINHTTP_NO_OUTPUT_BUFFER, &bytes, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return {};
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, info, name, value.data(), &bytes, WINHTTP_NO_HEADER_INDEX)) return {};
    value.resize(bytes / sizeof(wchar_t));
    return value;
}

// Windows 8.1 and later find the proxy themselves (WPAD, the user's settings); older systems
// refuse that access type, and they get the machine-wide default.
UniqueInternet OpenSession(const std::wstring& agent) {
    UniqueInternet session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0));
    if (session) return session;
    return UniqueInternet(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0));
}

// After a 307 or 308 the form goes again to the new address; after the other redirections the
// next request is a GET without it, as browsers and libcurl do.
bool KeepsMethod(DWORD status) { return status == 307 || status == 308; }

constexpr wchar_t kFormHeader[] = L"Content-Type: application/x-www-form-urlencoded\r\n";

// The final answer to a request after its redirections, or the WinHTTP error that stopped it.
struct Answer {
    UniqueInternet connection;
    UniqueInternet request;  // declared after its connection: closed first
    DWORD status = 0;
    DWORD error = 0;
};

// Sends a GET, or a POST of the form when there is one, and follows up to max_redirects
// redirections. `before_step` runs before each blocking step with the handle the step uses; a
// non-zero code from it ends the request with that error.
Answer Send(HINTERNET session,
            std::wstring url,
            std::optional<std::string_view> form_body,
            const std::wstring& extra_headers,
            int max_redirects,
            const std::function<DWORD(HINTERNET)>& before_step) {
    Answer answer;
    auto fail = [&](DWORD code) {
        answer.request.reset();
        answer.connection.reset();
        answer.error = code;
        return std::move(answer);
    };
    bool posting = form_body.has_value();
    UniqueInternet& connection = answer.connection;
    UniqueInternet& request = answer.request;
    DWORD& status = answer.status;
    // Redirections are followed here rather than by WinHTTP: some versions do not follow a 303
    // after a GET, and counting the hops ourselves gives the same limit everywhere.
    for (int hops = 0;; ++hops) {
        Target target;
        if (DWORD bad = Crack(url, target)) return fail(bad);
        if (DWORD stop = before_step(session)) return fail(stop);
        request.reset();
        connection = UniqueInternet(WinHttpConnect(session, target.host.c_str(), target.port, 0));
        if (!connection) return fail(GetLastError());
        request = UniqueInternet(WinHttpOpenRequest(connection.get(), posting ? L"POST" : L"GET", target.path.c_str(),
                                                    nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                    target.secure ? WINHTTP_FLAG_SECURE : 0));
        if (!request) return fail(GetLastError());
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy)) {
            return fail(GetLastError());
        }
        if (!extra_headers.empty() &&
            !WinHttpAddRequestHeaders(request.get(), extra_headers.c_str(), static_cast<DWORD>(-1),
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
            return fail(GetLastError());
        }
        if (DWORD stop = before_step(request.get())) return fail(stop);
        const BOOL sent =
            posting
                ? WinHttpSendRequest(request.get(), kFormHeader, static_cast<DWORD>(-1),
                                     const_cast<char*>(form_body->data()), static_cast<DWORD>(form_body->size()),
                                     static_cast<DWORD>(form_body->size()), 0)
                : WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
        if (!sent) return fail(GetLastError());
        if (DWORD stop = before_step(request.get())) return fail(stop);
        if (!WinHttpReceiveResponse(request.get(), nullptr)) return fail(GetLastError());

        DWORD size = sizeof status;
        if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
            return fail(GetLastError());
        }
        if (max_redirects <= 0 || !IsRedirection(status)) break;
        const std::wstring location = HeaderText(request.get(), WINHTTP_QUERY_LOCATION);
        if (location.empty()) break;  // a 3xx without a Location
        if (hops == max_redirects) return fail(ERROR_WINHTTP_REDIRECT_FAILED);
        url = Resolve(target, location);
        posting = posting && KeepsMethod(status);
    }
    return answer;
}

HttpResponse Perform(std::string_view url,
                     std::optional<std::string_view> form_body,
                     const HttpRequestOptions& options) {
    HttpResponse response;
    const Deadline deadline(HttpTimeLimit(options));
    if (form_body && !std::in_range<DWORD>(form_body->size())) {
        response.error = "form body too large to send";
        return response;
    }
    auto fail = [&](DWORD code) {
        response = HttpResponse{};
        response.error =
            Describe(deadline.Passed() ? ERROR_WINHTTP_TIMEOUT : code, TimedOutText(options), options.max_redirects);
        return response;
    };

    const std::wstring agent = options.user_agent.empty() ? kDefaultAgent : win32::Widen(options.user_agent);
    std::wstring extra_headers;
    for (const auto& [name, value] : options.headers) extra_headers += win32::Widen(name + ": " + value + "\r\n");

    UniqueInternet session = OpenSession(agent);
    if (!session) return fail(GetLastError());

    Answer answer = Send(session.get(), win32::Widen(url), form_body, extra_headers, options.max_redirects,
                         [&](HINTERNET h) -> DWORD {
                             if (deadline.Passed()) return ERROR_WINHTTP_TIMEOUT;
                             deadline.Apply(h);
                             return 0;
                         });
    if (answer.error) return fail(answer.error);
    UniqueInternet& request = answer.request;
    const DWORD status = answer.status;

    response.charset = CharsetOfContentType(win32::Narrow(HeaderText(request.get(), WINHTTP_QUERY_CONTENT_TYPE)));

    std::vector<char> chunk(64 * 1024);
    for (;;) {
        if (deadline.Passed()) return fail(ERROR_WINHTTP_TIMEOUT);
        deadline.Apply(request.get());
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request.get(), &available)) return fail(GetLastError());
        if (available == 0) break;
        DWORD got = 0;
        const DWORD want = std::min<DWORD>(available, static_cast<DWORD>(chunk.size()));
        if (!WinHttpReadData(request.get(), chunk.data(), want, &got)) return fail(GetLastError());
        if (got == 0) break;
        if (got > options.max_body_bytes - response.body.size()) {
            response.body.clear();
            response.transport_ok = true;
            response.status = static_cast<int>(status);
            response.body_too_large = true;
            response.error = "body larger than " + std::to_string(options.max_body_bytes) + " bytes";
            return response;
        }
        response.body.append(chunk.data(), got);
    }
    if (deadline.Passed()) return fail(ERROR_WINHTTP_TIMEOUT);
    response.transport_ok = true;
    response.status = static_cast<int>(status);
    return response;
}

// Large enough that the number of calls does not hold back a loopback transfer.
constexpr DWORD kStreamBlockBytes = 256 * 1024;

int ClampMs(std::chrono::milliseconds ms) { return static_cast<int>(std::clamp<long long>(ms.count(), 1, 0x7fffffff)); }

bool PerformStream(std::string_view url, const HttpStreamOptions& options, StreamDelivery& delivery) {
    auto fail = [&](DWORD code) {
        delivery.Fail(Describe(code, "no data for " + std::to_string(options.idle_timeout.count()) + " ms",
                               options.max_redirects));
        return false;
    };
    UniqueInternet session = OpenSession(kDefaultAgent);
    if (!session) return fail(GetLastError());
    std::wstring extra_headers;
    if (const std::string range = RangeHeaderLine(options); !range.empty())
        extra_headers = win32::Widen(range + "\r\n");

    // A synchronous WinHTTP call cannot be cut short from another thread (under Wine closing the
    // handle does not wake it), and a call that ran out of time cannot be tried again: under Wine a
    // timed-out WinHttpReceiveResponse fails for good and a timed-out WinHttpQueryDataAvailable
    // leaves the body's framing corrupt. So each wait gets the whole allowance, and the abort flag
    // is looked at between steps and between blocks: promptly while bytes flow, at the idle limit
    // when the peer has stalled.
    const int connect_ms = ClampMs(options.connect_timeout);
    const int head_ms = ClampMs(options.connect_timeout + options.idle_timeout);
    Answer answer =
        Send(session.get(), win32::Widen(url), std::nullopt, extra_headers, options.max_redirects,
             [&](HINTERNET h) -> DWORD {
                 if (delivery.ShouldStop()) return ERROR_WINHTTP_OPERATION_CANCELLED;
                 WinHttpSetTimeouts(h, connect_ms, connect_ms, head_ms, head_ms);
                 DWORD response_ms = static_cast<DWORD>(head_ms);
                 WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_ms, sizeof response_ms);
                 return 0;
             });
    if (answer.error == ERROR_WINHTTP_OPERATION_CANCELLED) return false;  // the delivery knows why
    if (answer.error) return fail(answer.error);
    HINTERNET request = answer.request.get();
    delivery.Heard();

    // The length as text: the numeric query is 32-bit, and packages pass 4 GiB. A chunked body's
    // Content-Length, if a server sends one, means nothing.
    std::optional<std::int64_t> length;
    if (HeaderText(request, WINHTTP_QUERY_TRANSFER_ENCODING).empty()) {
        length = ParseContentLength(win32::Narrow(HeaderText(request, WINHTTP_QUERY_CONTENT_LENGTH)));
    }
    const std::string range = win32::Narrow(HeaderText(request, WINHTTP_QUERY_CUSTOM, L"Content-Range"));
    if (!delivery.Start(static_cast<int>(answer.status), length, range)) return false;

    const int idle_ms = ClampMs(options.idle_timeout);
    WinHttpSetTimeouts(request, connect_ms, connect_ms, idle_ms, idle_ms);
    std::vector<char> block(kStreamBlockBytes);
    for (;;) {
        if (delivery.ShouldStop()) return false;
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available)) return fail(GetLastError());
        if (available == 0) return true;
        DWORD got = 0;
        const DWORD want = std::min<DWORD>(available, kStreamBlockBytes);
        if (!WinHttpReadData(request, block.data(), want, &got)) return fail(GetLastError());
        if (got == 0) return true;
        delivery.Heard();
        if (!delivery.Deliver(block.data(), got)) return false;
    }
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
