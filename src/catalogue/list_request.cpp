/*
 * Builds the parts of a list-service request and reads the gateway's answer. The time value takes
 * the local calendar fields as if they were UTC, and one stamp goes into both the URL and the
 * signed string. ResourceName gives the path part that BuildSignedUrl signs but does not send.
 */
#include "catalogue/list_request.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>

#include "codec/digest.h"
#include "codec/secrets.h"

namespace orlo {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), after H. Hinnant.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March so that the leap day falls at their end. For 1970-01-01: y
    // becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 × 146097 + 135080 − 719468 gives
    // 0.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The C library's localtime is the one call that knows the zone on both targets; its result
// lives in a shared buffer on some C libraries, and the server-list worker stamps too.
std::int64_t LocalSecondsAsIfUtc(std::chrono::system_clock::time_point now) {
    static std::mutex mutex;
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    {
        std::lock_guard<std::mutex> lock(mutex);
        const std::tm* p = std::localtime(&t);
        // If the zone cannot be read, the plain UTC seconds are used instead.
        if (p == nullptr) return static_cast<std::int64_t>(t);
        local = *p;
    }
    const std::int64_t days = DaysFromCivil(std::int64_t{local.tm_year} + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                            static_cast<unsigned>(local.tm_mday));
    // Example: local 08:00:00 on 1970-01-02 gives 1 × 86400 + 8 × 3600 = 115200, and ListTimeValue
    // then subtracts 28800 to give 86400.
    return days * 86400 + std::int64_t{local.tm_hour} * 3600 + std::int64_t{local.tm_min} * 60 + local.tm_sec;
}

void RemoveFirst(std::string& text, std::string_view what) {
    if (what.empty()) return;
    const std::size_t at = text.find(what);
    if (at != std::string::npos) text.erase(at, what.size());
}

}  // namespace

std::int32_t ListTimeValue(std::chrono::system_clock::time_point now) {
    // The field is 32 bits wide on the wire; past 2038 it wraps as the service's own does.
    return static_cast<std::int32_t>(LocalSecondsAsIfUtc(now) - 28800);
}

std::string ListTimeStamp(std::chrono::system_clock::time_point now) { return std::to_string(ListTimeValue(now)); }

std::string ListTimeStamp() { return ListTimeStamp(std::chrono::system_clock::now()); }

std::string ResourceName(std::string_view url, std::string_view service_prefix) {
    std::size_t host = 0;
    const std::size_t scheme = url.find("://");
    if (scheme != std::string_view::npos && url.find_first_of("/?#") >= scheme) host = scheme + 3;
    const std::size_t path = url.find_first_of("/?#", host);
    std::string name;
    if (path != std::string_view::npos && url[path] == '/') {
        name = std::string(url.substr(path, url.find_first_of("?#", path) - path));
    }
    RemoveFirst(name, service_prefix);
    RemoveFirst(name, "/gsl/main/");
    return name;
}

std::string BuildGatewayUrl(std::string_view list_address, std::string_view time_stamp) {
    // The key is signed but never put into the URL. The time stamp goes into both, so the server
    // can rebuild the same string.
    std::string signing = "key=";
    signing += secrets::kListServiceKey;
    signing += "&time=";
    signing += time_stamp;
    std::string url(list_address);
    url += "?time=";
    url += time_stamp;
    url += "&sign=";
    url += SignDigest(signing);
    url += "&type=getaway";
    return url;
}

std::string BuildSignedUrl(std::string_view url, std::string_view service_prefix, std::string_view time_stamp) {
    // The signed string's fields come in the order data, key, time, unlike the gateway's key,
    // time.
    std::string signing = "data=";
    signing += ResourceName(url, service_prefix);
    signing += "&key=";
    signing += secrets::kListServiceKey;
    signing += "&time=";
    signing += time_stamp;
    std::string out(url);
    out += "?time=";
    out += time_stamp;
    out += "&sign=";
    out += SignDigest(signing);
    return out;
}

std::optional<std::vector<std::string>> GatewayAddresses(std::string_view body) {
    const auto doc = json_read::ParseObject(body);
    if (!doc) return std::nullopt;
    const nlohmann::json* data = json_read::Find(*doc, "data");
    if (data == nullptr || !data->is_array()) return std::nullopt;
    std::vector<std::string> out;
    // Each element yields exactly one entry, so the addresses keep the array's order and count; an
    // integer becomes its decimal text.
    for (const auto& element : *data) {
        if (element.is_string()) {
            out.push_back(element.get<std::string>());
        } else if (element.is_number_integer()) {
            out.push_back(element.dump());
        } else {
            out.emplace_back();  // still an attempt: an empty address fails without a request
        }
    }
    return out;
}

}  // namespace orlo
