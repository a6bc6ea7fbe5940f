// Helpers shared by the codec tests.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace orlo::test {

// Converts each pair of hex digits to one byte; a trailing odd digit is ignored, so "abc" gives
// the single byte 0xab.
inline Bytes FromHex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// Writes two lower-case digits per byte, high nibble first, so 0x0f gives "0f".
inline std::string ToHex(ByteView b) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t c : b) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Keeps only the low 8 bits of each draw, so the bytes depend only on the generator's state.
inline Bytes RandomBytes(std::size_t n, std::mt19937& rng) {
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

}  // namespace orlo::test
