/*
 * Turns skin values into the plain types controls use, and converts between the stream's number
 * forms and double. Each As* function switches on the value's tag and returns an empty optional
 * for any tag it does not accept. The real conversions take apart and rebuild IEEE bit patterns by
 * hand, so signs, infinities and NaN payloads survive the trip. Utf8ToUtf16Le produces the byte
 * form that WString text is kept in.
 */
#include "skin/skin_values.h"

#include <bit>
#include <cmath>
#include <limits>

#include "codec/text_forms.h"
#include "codec/utf8.h"

namespace orlo::skin {

// Currency is not accepted here even though it also lives in `integer`; AsReal is the accessor
// that reads it.
std::optional<std::int64_t> AsInteger(const SkinValue& v) {
    switch (v.tag) {
        case ValueTag::Int8:
        case ValueTag::Int16:
        case ValueTag::Int32:
        case ValueTag::Int64:
            return v.integer;
        default:
            return std::nullopt;
    }
}

std::optional<bool> AsBool(const SkinValue& v) {
    if (v.tag == ValueTag::True) return true;
    if (v.tag == ValueTag::False) return false;
    return std::nullopt;
}

std::optional<std::string> AsText(const SkinValue& v) {
    switch (v.tag) {
        case ValueTag::String:
        case ValueTag::LString:
            return FromAnsiForm(v.text);
        case ValueTag::WString:
            return utf8::FromUtf16(v.text, false);
        case ValueTag::Utf8String:
        case ValueTag::Ident:
            return v.text;
        default:
            return std::nullopt;
    }
}

std::optional<double> AsReal(const SkinValue& v) {
    switch (v.tag) {
        case ValueTag::Extended:
            return ExtendedToDouble(v.extended);
        case ValueTag::Single:
        case ValueTag::Date:
        case ValueTag::Double:
            return v.real;
        // The raw value is the amount times 10000, so a raw 12345 gives 1.2345.
        case ValueTag::Currency:
            return static_cast<double>(v.integer) / 10000.0;
        case ValueTag::Int8:
        case ValueTag::Int16:
        case ValueTag::Int32:
        case ValueTag::Int64:
            return static_cast<double>(v.integer);
        default:
            return std::nullopt;
    }
}

std::optional<std::string> AsIdent(const SkinValue& v) {
    if (v.tag != ValueTag::Ident) return std::nullopt;
    return v.text;
}

namespace {

// The explicit integer bit of an extended mantissa; a double's leading 1 is implicit instead.
constexpr std::uint64_t kTopBit = std::uint64_t(1) << 63;
constexpr std::uint64_t kDoubleFraction = (std::uint64_t(1) << 52) - 1;

}  // namespace

// Bytes 0 to 7 are the 64-bit mantissa, little-endian, with the integer bit at bit 63. Bytes 8 and
// 9 hold the 15-bit exponent (bias 16383) and, in the top bit of byte 9, the sign.
double ExtendedToDouble(const std::array<std::uint8_t, 10>& b) {
    std::uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i) mantissa |= std::uint64_t(b[i]) << (8 * i);
    const std::uint64_t sign = std::uint64_t(b[9] >> 7) << 63;
    const int exponent = ((b[9] & 0x7F) << 8) | b[8];
    // An all-ones exponent is infinity when the fraction below the integer bit is zero, and NaN
    // otherwise. The top 52 of the 63 fraction bits become the double's payload.
    if (exponent == 0x7FFF) {
        const std::uint64_t fraction = mantissa & ~kTopBit;
        if (fraction == 0) return std::bit_cast<double>(sign | (std::uint64_t(0x7FF) << 52));
        std::uint64_t payload = fraction >> 11;
        // A payload held only in the 11 dropped bits would leave a zero fraction, which is
        // infinity; setting bit 51 keeps the result a NaN.
        if (payload == 0) payload = std::uint64_t(1) << 51;  // a NaN must stay a NaN
        return std::bit_cast<double>(sign | (std::uint64_t(0x7FF) << 52) | payload);
    }
    // A zero mantissa gives a signed zero whatever the exponent is.
    if (mantissa == 0) return std::bit_cast<double>(sign);
    // value = mantissa * 2^(e - 16383 - 63); the zero exponent means e = 1 (denormal).
    int e = (exponent == 0 ? 1 : exponent) - 16383 - 63;
    const int lead = std::countl_zero(mantissa);  // unnormals and denormals: normalise first
    mantissa <<= lead;
    e -= lead;
    const int unbiased = e + 63;  // value = 1.f * 2^unbiased
    if (unbiased > 1023) return std::bit_cast<double>(sign | (std::uint64_t(0x7FF) << 52));
    // The count of low mantissa bits that do not fit a 53-bit significand. Results below the
    // normal range lose more, for example unbiased -1030 gives 11 + 8 = 19.
    int drop = 11;
    std::uint64_t biased = 0;
    if (unbiased >= -1022) {
        biased = static_cast<std::uint64_t>(unbiased + 1023);
    } else {
        drop = 11 + (-1022 - unbiased);
    }
    // At exactly 64 nothing is kept, and the whole mantissa becomes the remainder. Rounding then
    // gives the smallest denormal only when the remainder is above half.
    if (drop > 64) return std::bit_cast<double>(sign);  // below half the smallest denormal
    std::uint64_t kept = drop == 64 ? 0 : mantissa >> drop;
    const std::uint64_t rest = drop == 64 ? mantissa : mantissa & ((std::uint64_t(1) << drop) - 1);
    const std::uint64_t half = std::uint64_t(1) << (drop - 1);
    if (rest > half || (rest == half && (kept & 1))) ++kept;
    // Worked example: 1.0 in extended has exponent 0x3FFF and mantissa 1<<63. That gives e = -63,
    // unbiased = 0, biased = 1023 and kept = 1<<52, which the mask then strips to a zero fraction.
    if (biased == 0) return std::bit_cast<double>(sign | kept);  // a carry into bit 52 makes it normal
    // Rounding carried past 53 bits. Renormalising can push the exponent to 0x7FF, which is
    // infinity.
    if (kept == (std::uint64_t(1) << 53)) {
        kept >>= 1;
        ++biased;
        if (biased >= 0x7FF) return std::bit_cast<double>(sign | (std::uint64_t(0x7FF) << 52));
    }
    return std::bit_cast<double>(sign | (biased << 52) | (kept & kDoubleFraction));
}

std::array<std::uint8_t, 10> DoubleToExtended(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & kDoubleFraction;
    std::uint64_t mantissa = 0;
    int e = 0;
    if (exponent == 0x7FF) {
        e = 0x7FFF;
        mantissa = kTopBit | (fraction << 11);
    } else if (exponent == 0 && fraction == 0) {
        e = 0;
    } else if (exponent == 0) {
        // A denormal is fraction x 2^-1074. Shifting the fraction left so bit 63 is set makes it
        // normal in the wider exponent range. For fraction 1, lead is 63 and e is 15309, which is
        // 2^-1074 again.
        const int lead = std::countl_zero(fraction);
        mantissa = fraction << lead;
        e = 16383 + (-1074 - lead + 63);
    } else {
        mantissa = kTopBit | (fraction << 11);
        e = exponent - 1023 + 16383;
    }
    std::array<std::uint8_t, 10> out{};
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(mantissa >> (8 * i));
    out[8] = static_cast<std::uint8_t>(e & 0xFF);
    out[9] = static_cast<std::uint8_t>(((e >> 8) & 0x7F) | (negative ? 0x80 : 0));
    return out;
}

double SingleBitsToDouble(std::uint32_t bits) {
    const std::uint32_t fraction = bits & 0x7FFFFF;
    // A NaN is widened by moving its 23 fraction bits to the top of the double's fraction. A float
    // conversion would set the quiet bit.
    if ((bits & 0x7F800000) == 0x7F800000 && fraction != 0) {
        const std::uint64_t sign = std::uint64_t(bits >> 31) << 63;
        return std::bit_cast<double>(sign | (std::uint64_t(0x7FF) << 52) | (std::uint64_t(fraction) << 29));
    }
    return static_cast<double>(std::bit_cast<float>(bits));
}

std::uint32_t DoubleToSingleBits(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint32_t sign = static_cast<std::uint32_t>(bits >> 63) << 31;
    if (std::isnan(value)) {
        auto payload = static_cast<std::uint32_t>((bits & kDoubleFraction) >> 29);
        // A payload held only in the 29 bits dropped here would leave infinity, so the quiet bit
        // is set to keep a NaN.
        if (payload == 0) payload = 0x400000;
        return sign | 0x7F800000 | payload;
    }
    // Converting an out-of-range double to float is undefined behaviour in C++, so such magnitudes
    // are mapped to signed infinity here.
    if (std::fabs(value) > std::numeric_limits<float>::max()) return sign | 0x7F800000;
    return std::bit_cast<std::uint32_t>(static_cast<float>(value));
}

std::optional<std::string> Utf8ToUtf16Le(std::string_view s) {
    std::string out;
    // Writes one UTF-16 code unit, low byte first.
    const auto put = [&](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    std::size_t pos = 0;
    while (pos < s.size()) {
        const char32_t cp = utf8::Next(s, pos);
        // Any malformed sequence discards everything converted so far.
        if (cp == utf8::kInvalid) return std::nullopt;
        // Supplementary code points become a surrogate pair: U+1F600 gives 0xD83D then 0xDE00.
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

}  // namespace orlo::skin
