// What the two HTTP halves share: the time limit a request runs under, the character set
// read from a response's Content-Type, and the bookkeeping of a streamed GET.
#pragma once
#include <chrono>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace orlo::platform {

// The caller's limit, or kDefaultHttpTimeLimit when it gave none (or a negative one).
std::chrono::milliseconds HttpTimeLimit(const HttpRequestOptions& options);

// "timed out after N ms", N being the limit the request ran under.
std::string TimedOutText(const HttpRequestOptions& options);

// The charset parameter of a Content-Type value, lower case and unquoted; empty when there is
// none. Any bytes at all may arrive here: the value comes from the peer.
std::string CharsetOfContentType(std::string_view content_type);

// "Range: bytes=<from>-" when the options ask for a range, empty otherwise.
std::string RangeHeaderLine(const HttpStreamOptions& options);

// A Content-Length value: decimal digits only, 64-bit; nullopt for anything else (a sign, an
// overflow, a list of values).
std::optional<std::int64_t> ParseContentLength(std::string_view value);

// "bytes <first>-<last>/<complete length or *>". A value that does not parse leaves both -1.
struct ContentRange {
    std::int64_t start = -1;
    std::int64_t total = -1;
};
ContentRange ParseContentRange(std::string_view value);

// One streamed GET's side of the sink: the calls into it (never letting an exception through to
// C callbacks), the count of bytes delivered, the idle clock and the abort flag. The backends
// report what the wire does; this decides what the result says.
class StreamDelivery {
  public:
    using Clock = std::chrono::steady_clock;

    StreamDelivery(const HttpStreamOptions& options, HttpStreamSink& sink);

    // Any byte from the peer, head or body: the idle clock starts again.
    void Heard() {
        last_heard_ = Clock::now();
        heard_any_ = true;
    }
    // Before the first byte the connection may still be forming: connect_timeout is added.
    bool IdlePassed() const;
    bool AbortRequested() const;
    // Notes an abort or an idle limit as the reason to stop; true when the transfer must end now.
    bool ShouldStop();

    bool started() const { return started_; }
    // The final response's head: calls on_start once. False when the receiver refused the body.
    bool Start(int status, std::optional<std::int64_t> content_length, std::string_view content_range);
    // False when the receiver refused the block; the block is not counted then.
    bool Deliver(const char* data, std::size_t size);
    std::int64_t content_length() const { return content_length_; }

    // The transfer failed on the way: why, unless an abort or refusal already said.
    void Fail(std::string why);
    // The result: complete when the wire reached its end, nothing stopped it and every announced
    // byte arrived.
    HttpStreamResult Finish(bool wire_ended);

  private:
    // A call of the receiver: an exception from it counts as a refusal, as a false answer does.
    bool Ask(const std::function<bool()>& call, const char* refusal);
    const HttpStreamOptions& options_;
    HttpStreamSink& sink_;
    HttpStreamResult result_;
    Clock::time_point last_heard_;
    bool heard_any_ = false;
    bool started_ = false;
    std::int64_t content_length_ = -1;
};

}  // namespace orlo::platform
