/*
 * Answers one request on a download route. It logs the request, then applies the faults in a fixed
 * priority: a set status, then a 200 error page, then range handling. For real content it installs
 * a content provider that streams the chosen part in pieces, closing early, pacing to a rate or
 * flipping bytes as the faults ask. served_ counts requests per route, and that count decides
 * which requests are dropped. Each written piece adds its size to the log entry that Add returned,
 * so the log shows how far a transfer got.
 */
#include "download_server.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <vector>

namespace orlo::devserver {
namespace {

constexpr std::size_t kPiece = 64 * 1024;  // what one write sends: bounds the memory per transfer
// The number of bytes flipped, counted from the middle of the body.
constexpr std::uint64_t kCorruptBytes = 16;
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kBinary = "application/octet-stream";

// Codes not listed read as, for example, "418 Error".
std::string StatusText(int status) {
    switch (status) {
        case 404:
            return "404 Not Found";
        case 416:
            return "416 Range Not Satisfiable";
        case 500:
            return "500 Internal Server Error";
        case 503:
            return "503 Service Unavailable";
        default:
            return std::to_string(status) + " Error";
    }
}

std::string ErrorPage(int status) {
    const std::string title = StatusText(status);
    return "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>\n";
}

// Accepts only a whole run of decimal digits. Empty text, a sign, spaces, trailing characters or a
// value past uint64 all give none.
std::optional<std::uint64_t> Number(std::string_view text) {
    std::uint64_t v = 0;
    if (text.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Per transfer: what the content provider keeps between its calls.
struct Transfer {
    std::shared_ptr<const DownloadBody> body;
    std::uint64_t start = 0;               // where the part begins in the body
    std::optional<std::uint64_t> drop_at;  // part offset at which the connection is closed
    std::uint64_t bytes_per_second = 0;
    bool corrupt = false;
    std::chrono::steady_clock::time_point began;
    std::string scenario;
    std::size_t log_index = 0;
    std::vector<char> buffer;  // one for the whole transfer: a fresh one per piece would churn the heap
};

// Flips body bytes [middle, middle+16), clamped to the size, wherever they fall inside this piece.
// Because it works in body offsets, the same bytes change whatever the piece boundaries. Size 100
// gives bytes 50 to 65; a piece at 40 of 20 bytes flips piece[10..19].
void Corrupt(const DownloadBody& body, std::uint64_t at, std::span<char> piece) {
    const std::uint64_t middle = body.Size() / 2;
    const std::uint64_t end = std::min(middle + kCorruptBytes, body.Size());
    for (std::uint64_t i = std::max(at, middle); i < std::min(end, at + piece.size()); ++i) piece[i - at] ^= 0x5A;
}

}  // namespace

// "bytes=100-" gives {100, none}, "bytes=100-199" gives {100, 199}. "bytes=-500" fails on the
// empty first number, and "bytes=0-1,5-9" fails because "1,5-9" is not a number.
std::optional<ByteRange> ParseByteRange(std::string_view header) {
    constexpr std::string_view kUnit = "bytes=";
    if (!header.starts_with(kUnit)) return std::nullopt;
    std::string_view spec = header.substr(kUnit.size());
    const std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    auto first = Number(spec.substr(0, dash));
    if (!first) return std::nullopt;
    ByteRange r{*first, std::nullopt};
    std::string_view last = spec.substr(dash + 1);
    if (!last.empty()) {
        r.last = Number(last);
        // A range ending before it starts counts as no range, so the whole body is answered.
        if (!r.last || *r.last < r.first) return std::nullopt;
    }
    return r;
}

DownloadServer::DownloadServer(DownloadLog& log, std::function<bool(int)> sleep)
    : log_(log), sleep_(std::move(sleep)) {}

int DownloadServer::Serve(const std::string& scenario,
                          const DownloadRoute& route,
                          const std::string& base,
                          const GameAddresses& games,
                          const httplib::Request& req,
                          httplib::Response& res) {
    // The library would cut the body to a parsed Range itself after the handler; ranges are
    // answered here (or ignored on purpose), so they are taken away. The request object is the
    // library's own, not a constant one.
    const_cast<httplib::Request&>(req).ranges.clear();

    // The count is shared by all requests for the route, so it is raised under the lock; the first
    // request sees 1. Routes are told apart by address, so a route must stay where it is.
    int count;
    {
        std::lock_guard lock(mutex_);
        count = ++served_[&route];
    }
    DownloadLogEntry entry;
    // The query string is cut off the logged path.
    entry.path = req.target.substr(0, req.target.find('?'));
    if (req.has_header("Range")) entry.range = req.get_header_value("Range");
    // Copied before the entry is moved into the log.
    const std::optional<std::string> range_header = entry.range;
    const std::size_t index = log_.Add(scenario, std::move(entry));

    const DownloadFaults& f = route.faults;
    std::shared_ptr<const DownloadBody> body = route.body;
    const char* type = kBinary;
    // A text route has no body, so each request builds its own in-memory body with the
    // placeholders filled. Such a route must have text.
    if (!body) {
        body = MemoryBody(ReplacePlaceholders(*route.text, base, games));
        type = kText;
    }
    const std::uint64_t size = body->Size();

    // For short fixed answers. A HEAD request is logged with no bytes sent, since no body goes
    // out.
    auto small = [&](int status, std::string text, const char* content_type) {
        res.status = status;
        log_.SetStatus(scenario, index, status);
        if (req.method != "HEAD") log_.AddBytes(scenario, index, text.size());
        res.set_content(std::move(text), content_type);
        return status;
    };
    // A set status overrides everything else, and the Range header is not looked at.
    if (f.status) {
        if (*f.status == 416) res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return small(*f.status, ErrorPage(*f.status), kHtml);
    }
    if (f.error_page_200) return small(200, ErrorPage(404), kHtml);

    std::optional<ByteRange> range;
    // With ignore_range the header is never parsed and no Accept-Ranges is sent, so the client
    // gets 200 and the whole body.
    if (range_header && !f.ignore_range) range = ParseByteRange(*range_header);
    if (!f.ignore_range) res.set_header("Accept-Ranges", "bytes");
    // For size 1000, "bytes=1000-" gets 416. For an empty body every range does.
    if (range && range->first >= size) {
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return small(416, ErrorPage(416), kHtml);
    }
    std::uint64_t start = 0;
    std::uint64_t length = size;
    int status = 200;
    if (range) {
        start = range->first;
        // Here size is at least 1, since first < size. For size 1000, "bytes=900-1999" clamps last
        // to 999, giving length 100 and "bytes 900-999/1000".
        const std::uint64_t last = std::min(range->last.value_or(size - 1), size - 1);
        length = last - start + 1;
        status = 206;
        res.set_header("Content-Range",
                       "bytes " + std::to_string(start) + "-" + std::to_string(last) + "/" + std::to_string(size));
    }
    res.status = status;
    log_.SetStatus(scenario, index, status);
    // Only a whole, empty body reaches this point; a range always has at least one byte.
    if (length == 0) {
        res.set_content("", type);
        return status;
    }

    // The provider is called after Serve has returned, so the state it needs lives in a shared
    // Transfer that the lambda holds.
    auto t = std::make_shared<Transfer>();
    t->body = body;
    t->start = start;
    // Only the route's first drop_times requests are cut. With drop_times 1, request 1 is dropped
    // and request 2 completes. drop_at counts from the start of the part, not of the body.
    if (f.drop_after && count <= f.drop_times) t->drop_at = *f.drop_after;
    t->bytes_per_second = f.bytes_per_second;
    t->corrupt = f.corrupt;
    t->began = std::chrono::steady_clock::now();
    t->scenario = scenario;
    t->log_index = index;
    res.set_content_provider(
        static_cast<std::size_t>(length), type,
        [this, t](std::size_t offset, std::size_t left, httplib::DataSink& sink) {
            std::uint64_t piece = std::min<std::uint64_t>(left, kPiece);
            if (t->drop_at) {
                // Closing without the rest is what a broken transfer looks like to the client.
                if (offset >= *t->drop_at) return false;
                // This lets exactly drop_at bytes go out. With drop_after 100000, pieces of 65536
                // and 34464 are sent, and the next call, at offset 100000, closes.
                piece = std::min<std::uint64_t>(piece, *t->drop_at - offset);
            }
            // offset counts part bytes already sent, and left counts those still due.
            if (t->bytes_per_second > 0) {
                // Small pieces on a schedule, so the rate holds within a tenth of a second.
                piece = std::min<std::uint64_t>(piece, std::max<std::uint64_t>(1, t->bytes_per_second / 10));
                // Each piece waits until offset/rate seconds after began. At 1000 B/s, pieces are
                // 100 bytes and the one at offset 500 is due 0.5 s in.
                const auto due = t->began + std::chrono::microseconds(offset * 1'000'000 / t->bytes_per_second);
                const auto wait =
                    std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
                if (wait.count() > 0 && !sleep_(static_cast<int>(wait.count()))) return false;
            }
            std::vector<char>& buffer = t->buffer;
            buffer.resize(piece);
            const std::uint64_t at = t->start + offset;
            if (!t->body->Read(at, buffer)) return false;
            if (t->corrupt) Corrupt(*t->body, at, buffer);
            // A failed body read, a refused write or a stop from sleep_ returns false, which
            // closes the connection without the rest.
            if (!sink.write(buffer.data(), buffer.size())) return false;
            log_.AddBytes(t->scenario, t->log_index, buffer.size());
            return true;
        });
    // The status is returned before any body bytes go out; the provider sends them after this.
    return status;
}

}  // namespace orlo::devserver
