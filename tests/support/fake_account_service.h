// Stands in for the account service in unit tests: records what is posted and answers from a
// script; message boxes are recorded instead of shown.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "account/account_request.h"
#include "codec/base64.h"

namespace orlo::testing {

struct Posted {
    std::string url;
    std::string body;
};

class FakeAccountService {
  public:
    AccountTransport Transport() {
        AccountTransport t;
        t.post = [this](const std::string& url, const std::string& body) {
            posted.push_back({url, body});
            platform::HttpResponse r;
            if (answers.empty()) {
                r.error = "no answer scripted";
                return r;
            }
            r = answers.front();
            answers.pop_front();
            return r;
        };
        t.show_error = [this](const std::string& m) { messages.push_back(m); };
        return t;
    }
    // An answer with this body, HTTP 200 and UTF-8 declared.
    void Answer(const std::string& body, const std::string& charset = "utf-8") {
        platform::HttpResponse r;
        r.transport_ok = true;
        r.status = 200;
        r.body = body;
        r.charset = charset;
        answers.push_back(r);
    }
    void AnswerSuccess(const std::string& data_json) { Answer(R"({"code":0,"msg":"成功","data":)" + data_json + "}"); }
    void AnswerFailure(const std::string& msg) { Answer(R"({"code":1,"msg":")" + msg + R"(","data":{}})"); }

    std::deque<platform::HttpResponse> answers;
    std::vector<Posted> posted;
    std::vector<std::string> messages;
};

// A form body back to its entries (the test's own decoder, independent of the encoder).
inline ParamPairs DecodeForm(const std::string& body) {
    auto decode = [](std::string_view s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                out += ' ';
            } else if (s[i] == '%' && i + 2 < s.size()) {
                out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    ParamPairs out;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string_view entry(body.data() + start, end - start);
        const std::size_t eq = entry.find('=');
        out.emplace_back(decode(entry.substr(0, eq)), decode(eq == std::string_view::npos ? "" : entry.substr(eq + 1)));
        start = end + 1;
    }
    return out;
}

inline std::string Value(const ParamPairs& params, std::string_view name) {
    for (const auto& [n, v] : params)
        if (n == name) return v;
    return "(absent)";
}

// The "ext" entry's JSON text.
inline std::string ExtJson(const ParamPairs& params) {
    auto bytes = Base64Decode(Value(params, "ext"));
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(not Base64)";
}

}  // namespace orlo::testing
