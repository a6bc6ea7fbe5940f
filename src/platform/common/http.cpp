/*
 * Wraps the OS backend's HTTP calls so that no exception leaves them, and holds the header parsing
 * and streamed-download bookkeeping that both backends use. Plain requests go through Guarded to
 * backend::HttpPerform. A streamed GET builds a StreamDelivery, lets backend::HttpStream feed it,
 * and takes the result from Finish. A StreamDelivery keeps references to its options and sink, so
 * both must outlive it; HttpGetStreamed keeps the delivery on its own stack within the caller's
 * call.
 */
#include "platform/backend.h"
#include "platform/common/http_common.h"

#include <cstdint>
#include <exception>
#include <optional>

namespace orlo::platform {
namespace {

// Only space and tab count as blanks; CR, LF and other bytes stay part of the text.
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// ASCII only and independent of the C locale, so bytes above 0x7F pass through unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// Callers are start-up steps and worker threads: nothing may escape into them.
HttpResponse Guarded(std::string_view url,
                     std::optional<std::string_view> form_body,
                     const HttpRequestOptions& options) {
    try {
        // Each exception becomes a response with only its error set: a thrown
        // std::runtime_error("x") gives "HTTP request failed: x".
        return backend::HttpPerform(url, form_body, options);
    } catch (const std::exception& e) {
        HttpResponse failed;
        failed.error = std::string("HTTP request failed: ") + e.what();
        return failed;
    } catch (...) {
        HttpResponse failed;
        failed.error = "HTTP request failed";
        return failed;
    }
}

}  // namespace

std::chrono::milliseconds HttpTimeLimit(const HttpRequestOptions& options) {
    // Zero or negative means no limit was given: a timeout of 0 ms runs under
    // kDefaultHttpTimeLimit.
    return options.timeout.count() > 0 ? options.timeout : kDefaultHttpTimeLimit;
}

std::string TimedOutText(const HttpRequestOptions& options) {
    return "timed out after " + std::to_string(HttpTimeLimit(options).count()) + " ms";
}

std::string CharsetOfContentType(std::string_view content_type) {
    // media-type *( ";" name "=" ( token / quoted-string ) ). A ";" inside quotes belongs to the
    // value, so the parameters are walked rather than split.
    std::size_t at = content_type.find(';');
    // Each pass starts at a ";" and reads one name=value parameter; the walk ends once no ";"
    // follows.
    while (at != std::string_view::npos && at < content_type.size()) {
        ++at;  // past the ';'
        const std::size_t eq = content_type.find_first_of("=;", at);
        if (eq == std::string_view::npos) break;
        // In "text/plain; flag; charset=utf-8" the "flag" has no "=", so the walk jumps to the ";"
        // after it.
        if (content_type[eq] == ';') {  // a parameter without a value
            at = eq;
            continue;
        }
        const std::string_view name = Trim(content_type.substr(at, eq - at));
        std::size_t v = eq + 1;
        while (v < content_type.size() && IsSpace(content_type[v])) ++v;
        std::string value;
        if (v < content_type.size() && content_type[v] == '"') {
            // A backslash takes the next character as it is, so "a\"b" gives a"b; a missing
            // closing quote takes the value to the end.
            for (++v; v < content_type.size() && content_type[v] != '"'; ++v) {
                if (content_type[v] == '\\' && v + 1 < content_type.size()) ++v;
                value += content_type[v];
            }
            // Text between the closing quote and the next ";" is ignored.
            at = content_type.find(';', v);
        } else {
            const std::size_t end = content_type.find(';', v);
            // With no later ";" the value runs to the end of the text.
            value = std::string(Trim(content_type.substr(v, end == std::string_view::npos ? end : end - v)));
            at = end;
        }
        // The first charset parameter wins: text/html; Charset="UTF-8" gives "utf-8".
        if (EqualsIgnoringCase(name, "charset")) {
            // Trimmed again because a quoted value keeps the blanks inside its quotes.
            value = std::string(Trim(value));
            for (char& c : value) c = LowerAscii(c);
            return value;
        }
    }
    return {};
}

std::string RangeHeaderLine(const HttpStreamOptions& options) {
    // A negative range_from means no range; 0 still gives "Range: bytes=0-".
    if (options.range_from < 0) return {};
    return "Range: bytes=" + std::to_string(options.range_from) + "-";
}

std::optional<std::int64_t> ParseContentLength(std::string_view value) {
    value = Trim(value);
    // Empty or blank-only text has no length.
    if (value.empty()) return std::nullopt;
    std::int64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Checked before multiplying, so n never passes INT64_MAX: "9223372036854775807" parses,
        // "9223372036854775808" fails.
        if (n > (INT64_MAX - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

ContentRange ParseContentRange(std::string_view value) {
    value = Trim(value);
    ContentRange none;
    constexpr std::string_view kUnit = "bytes";
    // A size of at most 5 also rejects a bare "bytes", so value.front() below never reads an empty
    // view.
    if (value.size() <= kUnit.size() || !EqualsIgnoringCase(value.substr(0, kUnit.size()), kUnit)) return none;
    value.remove_prefix(kUnit.size());
    // The unit must be followed by a blank: "bytes 0-9/10" parses, "bytes0-9/10" does not.
    if (!IsSpace(value.front())) return none;
    value = Trim(value);
    const std::size_t slash = value.find('/');
    if (slash == std::string_view::npos) return none;
    const std::string_view span = Trim(value.substr(0, slash));
    const std::string_view complete = Trim(value.substr(slash + 1));
    ContentRange range;
    std::optional<std::int64_t> last;
    if (span != "*") {  // "*" comes with a 416: only the complete length is named
        const std::size_t dash = span.find('-');
        if (dash == std::string_view::npos) return none;
        const auto first = ParseContentLength(span.substr(0, dash));
        last = ParseContentLength(span.substr(dash + 1));
        // A reversed span such as "9-0" is rejected, as is a missing number on either side of the
        // dash.
        if (!first || !last || *last < *first) return none;
        range.start = *first;
    }
    if (complete != "*") {
        const auto total = ParseContentLength(complete);
        // The complete length must be greater than the last position: "0-9/10" gives start 0 and
        // total 10, while "0-9/9" fails.
        if (!total || (last && *total <= *last)) return none;
        range.total = *total;
    } else if (!last) {
        return none;  // "*/*" names nothing
    }
    return range;
}

StreamDelivery::StreamDelivery(const HttpStreamOptions& options, HttpStreamSink& sink)
    : options_(options), sink_(sink), last_heard_(Clock::now()) {}

bool StreamDelivery::IdlePassed() const {
    auto limit = options_.idle_timeout;
    // Before any byte arrives, the allowance is idle_timeout plus connect_timeout: 30 s and 10 s
    // give 40 s for the first byte, then 30 s between bytes.
    if (!heard_any_) limit += options_.connect_timeout;
    return Clock::now() - last_heard_ >= limit;
}

bool StreamDelivery::AbortRequested() const {
    // A null abort pointer means an abort can never be asked for.
    return options_.abort && options_.abort->load(std::memory_order_relaxed);
}

bool StreamDelivery::ShouldStop() {
    if (AbortRequested()) {
        // Marked as aborted; "aborted" becomes the error only if no reason was noted before.
        result_.aborted = true;
        Fail("aborted");
        return true;
    }
    if (IdlePassed()) {
        Fail("no data for " + std::to_string(options_.idle_timeout.count()) + " ms");
        return true;
    }
    return false;
}

bool StreamDelivery::Start(int status, std::optional<std::int64_t> content_length, std::string_view content_range) {
    // Repeated calls return true and keep the first status and length.
    if (started_) return true;
    started_ = true;
    result_.transport_ok = true;
    result_.status = status;
    HttpStreamStart start;
    start.status = status;
    // A missing Content-Length becomes -1, which tells Finish there is no count to check.
    start.content_length = content_length.value_or(-1);
    content_length_ = start.content_length;
    const ContentRange range = ParseContentRange(content_range);
    start.range_start = status == 206 ? range.start : -1;
    start.total_length = range.total;
    // A sink without on_start accepts every body.
    return Ask([&] { return !sink_.on_start || sink_.on_start(start); }, "the receiver refused the body");
}

bool StreamDelivery::Deliver(const char* data, std::size_t size) {
    if (!Ask([&] { return !sink_.on_data || sink_.on_data(data, size); }, "the receiver refused a block")) return false;
    // A block is counted only after the sink accepts it, so received is what the sink took.
    result_.received += static_cast<std::int64_t>(size);
    return true;
}

bool StreamDelivery::Ask(const std::function<bool()>& call, const char* refusal) {
    bool accepted = false;
    try {
        // An exception leaves accepted false. The receiver-failed text is noted first, so it
        // outlasts the refusal text, and aborted is set as well.
        accepted = call();
    } catch (const std::exception& e) {
        Fail(std::string("the receiver failed: ") + e.what());
    } catch (...) {
        Fail("the receiver failed");
    }
    if (!accepted) {
        result_.aborted = true;
        Fail(refusal);
    }
    return accepted;
}

void StreamDelivery::Fail(std::string why) {
    // The first reason is kept; later ones are dropped.
    if (result_.error.empty()) result_.error = std::move(why);
}

HttpStreamResult StreamDelivery::Finish(bool wire_ended) {
    // The count is checked only when the wire claims an orderly end with no earlier error: 600 of
    // 1000 bytes gives "connection closed after 600 of 1000 bytes".
    if (wire_ended && result_.error.empty() && content_length_ >= 0 && result_.received != content_length_) {
        // Some stacks report a connection closed early as an orderly end.
        Fail("connection closed after " + std::to_string(result_.received) + " of " + std::to_string(content_length_) +
             " bytes");
    }
    // started_ is required as well: a wire that ended before any head gives an incomplete result.
    result_.complete = wire_ended && started_ && result_.error.empty() && !result_.aborted;
    // An incomplete result therefore never has an empty error; "transfer failed" is used only when
    // no reason was noted.
    if (!result_.complete) Fail("transfer failed");
    return result_;
}

HttpResponse HttpGet(std::string_view url, const HttpRequestOptions& options) {
    // nullopt, not an empty body, makes this a GET; HttpPostForm with an empty body still posts.
    return Guarded(url, std::nullopt, options);
}

HttpResponse HttpPostForm(std::string_view url, std::string_view body, const HttpRequestOptions& options) {
    return Guarded(url, body, options);
}

HttpStreamResult HttpGetStreamed(std::string_view url, const HttpStreamOptions& options, HttpStreamSink& sink) {
    // Held on this stack frame for the whole backend call, so its references to options and sink
    // stay valid while it is in use.
    StreamDelivery delivery(options, sink);
    bool wire_ended = false;
    // Download workers call this: nothing may escape into them.
    try {
        wire_ended = backend::HttpStream(url, options, delivery);
    } catch (const std::exception& e) {
        delivery.Fail(std::string("HTTP request failed: ") + e.what());
    } catch (...) {
        delivery.Fail("HTTP request failed");
    }
    // Reached after a throw as well; a throw leaves wire_ended false, so the result is incomplete.
    return delivery.Finish(wire_ended);
}

}  // namespace orlo::platform
