/*
 * Tests the list-request helpers. ResourceName cuts a URL down to the part that gets signed.
 * BuildGatewayUrl and BuildSignedUrl append a time stamp and an MD5 signature to an address.
 * ListTimeValue and ListTimeStamp turn a clock instant into a stamp that depends on the machine's
 * zone. GatewayAddresses and the json_read helpers read addresses and integers out of JSON
 * replies. Most tests walk a table of cases under SCOPED_TRACE so that a failing row names its
 * input, and the stamp tests pin TZ through TimeZoneScope for the whole time local time is read.
 */
#include "catalogue/list_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "codec/digest.h"

namespace orlo {
namespace {

TEST(ResourceName, PathWithoutPrefixesAndQuery) {
    struct Case {
        const char* url;
        std::string_view prefix;
        const char* expected;
    };
    const Case cases[] = {
        {"http://list.example.com/gsl/auth/mod_list_auth/1001", kModListServicePrefix, "/1001"},
        {"http://list.example.com/gsl/main/s/88.json", kServerListServicePrefix, "s/88.json"},
        {"http://list.example.com:8080/gsl/auth/server_list_auth/gsl/main/s/9.json", kServerListServicePrefix,
         "s/9.json"},
        // Neither prefix: the whole path, leading "/" included.
        {"http://list.example.com/mods/1001.json", kModListServicePrefix, "/mods/1001.json"},
        // Only the first "/gsl/main/" goes.
        {"http://h/gsl/main/a/gsl/main/b", kModListServicePrefix, "a/gsl/main/b"},
        // The other service's prefix is not removed, and matching is case-sensitive.
        {"http://h/gsl/auth/server_list_auth/7", kModListServicePrefix, "/gsl/auth/server_list_auth/7"},
        {"http://h/GSL/MAIN/x", kModListServicePrefix, "/GSL/MAIN/x"},
        {"http://h/gsl/main/s/1.json?v=2#top", kServerListServicePrefix, "s/1.json"},
        {"http://h/p#frag?x", kServerListServicePrefix, "/p"},
        {"http://h", kModListServicePrefix, ""},
        {"http://h?time=1", kModListServicePrefix, ""},
        {"h/path", kModListServicePrefix, "/path"},
    };
    for (const auto& c : cases) {
        // The trace names the URL, so a failing row shows which input broke.
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ResourceName(c.url, c.prefix), c.expected);
    }
}

// Signatures computed independently (python3 hashlib.md5 of the signing text).
TEST(SignedUrls, MatchReferenceSignatures) {
    // Only the gateway form adds "&type=getaway", after the signature; the signed item form ends
    // at the signature.
    EXPECT_EQ(BuildGatewayUrl("http://list.example.com/gateway", "1700000000"),
              "http://list.example.com/gateway?time=1700000000&sign=c07b615e8ff29edba08d7829a1823435&type=getaway");
    EXPECT_EQ(
        BuildSignedUrl("http://list.example.com/gsl/auth/mod_list_auth/1001", kModListServicePrefix, "1700000000"),
        "http://list.example.com/gsl/auth/mod_list_auth/1001?time=1700000000&sign=503202ecbd172c8bc0d71e958c8add14");
    EXPECT_EQ(BuildSignedUrl("http://list.example.com/gsl/main/s/88.json", kServerListServicePrefix, "1700000000"),
              "http://list.example.com/gsl/main/s/88.json?time=1700000000&sign=e13196a01b9e14ef037c1da3de77afac");
}

// The time and sign pairs are appended after a literal "?" without looking for an existing query,
// so "?op=7" stays and a second "?" follows it.
TEST(SignedUrls, AddressWithQueryGetsSecondQuestionMark) {
    const std::string url = BuildGatewayUrl("http://h/gw?op=7", "5");
    // The gateway signing text holds only the key and time pairs. The item's text below starts
    // with a data pair holding ResourceName's result, "s/1.json", with the "?v=2" query already
    // dropped.
    EXPECT_EQ(url, "http://h/gw?op=7?time=5&sign=" + SignDigest("key=Gd8vQk3TzLw6YpJa&time=5") + "&type=getaway");
    const std::string signed_url = BuildSignedUrl("http://h/gsl/main/s/1.json?v=2", kServerListServicePrefix, "5");
    EXPECT_EQ(signed_url,
              "http://h/gsl/main/s/1.json?v=2?time=5&sign=" + SignDigest("data=s/1.json&key=Gd8vQk3TzLw6YpJa&time=5"));
}

TEST(SignedUrls, SignatureIsLowerCaseHex) {
    // "-28800" is the stamp a UTC machine gives for the epoch, so a negative stamp must sign the
    // same way as the others.
    for (const char* stamp : {"0", "1", "1700000000", "-28800"}) {
        const std::string url = BuildGatewayUrl("http://h", stamp);
        // Adding 6 skips the six characters of "&sign="; the signature then runs up to the "&"
        // that starts "&type=".
        const std::size_t at = url.find("&sign=") + 6;
        const std::string sign = url.substr(at, url.find('&', at) - at);
        // Thirty-two hex characters are the 16 bytes of an MD5 digest.
        ASSERT_EQ(sign.size(), 32u) << stamp;
        EXPECT_EQ(sign.find_first_not_of("0123456789abcdef"), std::string::npos) << sign;
    }
}

// The stamp follows the machine's zone, so each case pins TZ and restores it afterwards.
class TimeZoneScope {
  public:
    // The old TZ is saved only when it is set, so saved_ stays empty when there was nothing to
    // restore.
    explicit TimeZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        Set(zone);
    }
    // With nothing saved, TZ is removed again rather than set to an empty zone, so later tests see
    // the same environment as before.
    ~TimeZoneScope() { Set(saved_ ? saved_->c_str() : nullptr); }

  private:
    // tzset must follow each change, because the C library keeps zone data read earlier until it
    // is told to read TZ again.
    static void Set(const char* zone) {
#ifdef _WIN32
        // An empty value removes the variable here, which matches unsetenv on the other branch.
        _putenv_s("TZ", zone ? zone : "");
        _tzset();
#else
        if (zone) {
            setenv("TZ", zone, 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
#endif
    }
    std::optional<std::string> saved_;
};

// The stamp is the local wall time read as if it were UTC, less 28800 s. On EST5, noon UTC is
// 07:00 local, so the value is 1709294400 − 18000 − 28800 = 1709247600.
TEST(ListTimeStamp, LocalTimeAsIfUtcMinusEightHours) {
    const auto at = std::chrono::system_clock::from_time_t(1709294400);  // 2024-03-01 12:00:00 UTC
    struct Case {
        const char* zone;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"CST-8", 1709294400},         // on UTC+8 the stamp is the true Unix time
        {"UTC0", 1709294400 - 28800},  // on UTC it runs eight hours behind
        {"EST5", 1709294400 - 5 * 3600 - 28800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        // The scope lives inside the loop, so each case restores TZ before the next one sets its
        // own zone.
        TimeZoneScope zone(c.zone);
        EXPECT_EQ(ListTimeValue(at), c.expected);
        EXPECT_EQ(ListTimeStamp(at), std::to_string(c.expected));
    }
}

TEST(ListTimeStamp, EarlyTimesAreNegative) {
    TimeZoneScope zone("UTC0");
    EXPECT_EQ(ListTimeStamp(std::chrono::system_clock::from_time_t(0)), "-28800");
}

// Only an object whose "data" member is an array yields addresses, and a null item becomes an
// empty string. An empty array gives an empty vector rather than nullopt, which keeps "no
// addresses" apart from "no usable answer" (a bare array, HTML or an empty body).
TEST(GatewayAddresses, DataArrayOrNothing) {
    using Addresses = std::optional<std::vector<std::string>>;
    const std::pair<const char*, Addresses> cases[] = {
        {R"({"data":["http://a/1","http://b/2"],"code":0})", std::vector<std::string>{"http://a/1", "http://b/2"}},
        {R"({"data":[]})", std::vector<std::string>{}},
        {R"({"data":["x",null]})", std::vector<std::string>{"x", ""}},
        {R"({"data":"http://a/1"})", std::nullopt},
        {R"({"list":["http://a/1"]})", std::nullopt},
        {R"(["http://a/1"])", std::nullopt},
        {"<html>502</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(GatewayAddresses(body), expected);
    }
}

// Int32 takes JSON integers and truncates fractions (2.9 gives 2). It reads strings that are a
// signed decimal integer, and falls back to 0 for values past 32 bits, words, mixed text, spaces,
// booleans, objects and missing keys. "big" is 2^32 + 1 and gives 0, not 1, so nothing wraps.
TEST(ListJsonInt, IntegersAndDigitStrings) {
    const auto doc = json_read::ParseObject(
        R"({"n":7,"s":"42","neg":"-3","big":4294967297,"huge":18446744073709551615,"f":2.9,)"
        R"("word":"abc","mixed":"1a","empty":"","space":" 1","t":true,"o":{},"long":"99999999999999999999"})");
    ASSERT_TRUE(doc);
    const std::pair<const char*, std::int32_t> int32_cases[] = {
        {"n", 7},     {"s", 42},    {"neg", -3},  {"big", 0}, {"huge", 0}, {"f", 2},    {"word", 0},
        {"mixed", 0}, {"empty", 0}, {"space", 0}, {"t", 0},   {"o", 0},    {"long", 0}, {"missing", 0},
    };
    for (const auto& [key, expected] : int32_cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(json_read::Int32(*doc, key), expected);
    }
    // Int64 reads the same member as Int32 but keeps the full value.
    EXPECT_EQ(json_read::Int64(*doc, "big"), 4294967297);
}

// A leading "+" and leading zeros are accepted; an embedded space, a lone sign, empty text and
// anything past the 32-bit range all give nullopt.
TEST(ListJsonParseInt32, DecimalWithinRange) {
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"7000", 7000},
        {"-1", -1},
        {"+5", 5},
        {"0070", 70},
        {"2147483647", 2147483647},
        {"-2147483648", std::int32_t{-2147483647} - 1},
        {"2147483648", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"70 00", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(json_read::ParseInt32(text), expected);
    }
}

}  // namespace
}  // namespace orlo
