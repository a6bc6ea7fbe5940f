/*
 * Pulls the embedded image file out of a picture's data. A leading byte gives the length of the
 * graphic kind's name. Two kinds carry a 4-byte little-endian length before their file; the other
 * known kinds take the rest of the data as the file.
 */
#include "skin/skin_picture.h"

#include <cstdint>
#include <string_view>
#include <string>

namespace orlo::skin {
namespace {

// Assembles the value from the highest byte down, so 01 00 00 00 yields 1. It reads four bytes
// without checking them; the caller must make sure they exist.
std::uint32_t LoadLe32(ByteView b, size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

}  // namespace

std::optional<Bytes> StandardPictureImage(ByteView data) {
    if (data.empty()) return std::nullopt;
    // The name length is a single byte, 0 to 255, and the name begins right after it.
    const size_t name_length = data[0];
    if (data.size() < 1 + name_length) return std::nullopt;
    const std::string kind(reinterpret_cast<const char*>(data.data()) + 1, name_length);
    ByteView rest = data.subspan(1 + name_length);
    if (kind == "TBitmap" || kind == "TJPEGImage") {
        if (rest.size() < 4) return std::nullopt;
        const std::uint32_t length = LoadLe32(rest, 0);
        // Compared against the room after the 4-byte length, already known to exist, so nothing
        // wraps. A length of 10 with 14 bytes in rest takes bytes 4..13, and any bytes beyond the
        // length are dropped.
        if (length > rest.size() - 4) return std::nullopt;
        return Bytes(rest.begin() + 4, rest.begin() + 4 + length);
    }
    // These kinds have no length prefix here: everything after the name is the file.
    for (std::string_view whole : {"TPngImage", "TGIFImage", "TIcon", "TMetafile", "TWICImage"})
        if (kind == whole) return Bytes(rest.begin(), rest.end());
    return std::nullopt;
}

}  // namespace orlo::skin
