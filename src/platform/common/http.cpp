#include "platform/backend.h"
#include "platform/common/http_common.h"

#include <exception>
#include <optional>

namespace orlo::platform {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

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
    return options.timeout.count() > 0 ? options.timeout : kDefaultHttpTimeLimit;
}

std::string TimedOutText(const HttpRequestOptions& options) {
    return "timed out after " + std::to_string(HttpTimeLimit(options).count()) + " ms";
}

std::string CharsetOfContentType(std::string_view content_type) {
    // media-type *( ";" name "=" ( token / quoted-string ) ). A ";" inside quotes belongs to the
    // value, so the parameters are walked rather than split.
    std::size_t at = content_type.find(';');
    while (at != std::string_view::npos && at < content_type.size()) {
        ++at;  // past the ';'
        const std::size_t eq = content_type.find_first_of("=;", at);
        if (eq == std::string_view::npos) break;
        if (content_type[eq] == ';') {  // a parameter without a value
            at = eq;
            continue;
        }
        const std::string_view name = Trim(content_type.substr(at, eq - at));
        std::size_t v = eq + 1;
        while (v < content_type.size() && IsSpace(content_type[v])) ++v;
        std::string value;
        if (v < content_type.size() && content_type[v] == '"') {
            for (++v; v < content_type.size() && content_type[v] != '"'; ++v) {
                if (content_type[v] == '\\' && v + 1 < content_type.size()) ++v;
                value += content_type[v];
            }
            at = content_type.find(';', v);
        } else {
            const std::size_t end = content_type.find(';', v);
            value = std::string(Trim(content_type.substr(v, end == std::string_view::npos ? end : end - v)));
            at = end;
        }
        if (EqualsIgnoringCase(name, "charset")) {
            value = std::string(Trim(value));
            for (char& c : value) c = LowerAscii(c);
            return value;
        }
    }
    return {};
}

HttpResponse HttpGet(std::string_view url, const HttpRequestOptions& options) {
    return Guarded(url, std::nullopt, options);
}

HttpResponse HttpPostForm(std::string_view url, std::string_view body, const HttpRequestOptions& options) {
    return Guarded(url, body, options);
}

}  // namespace orlo::platform
