/*
 * Turns the launcher's start settings into a fixed-size byte record and back. Two offset tables
 * drive both directions: short strings stored as a length byte followed by ANSI text, and single
 * bytes. The three 32-bit integers have their own offsets. Encoding starts from an all-zero
 * buffer, so any byte that no table names stays zero, apart from two fixed bytes. Decoding does
 * not check those two.
 */
#include "launch/start_record.h"

#include <algorithm>

#include "codec/utf8.h"
#include "core/file_reader.h"
#include "core/format.h"
#include "platform/codepage.h"

namespace orlo {
namespace {

// The ANSI form of the text, cut to `capacity` bytes at a character boundary: a cut through a
// double-byte character would leave the client a stray lead byte that swallows what follows.
std::string AnsiWithin(std::string_view utf8, std::size_t capacity) {
    std::string out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t start = pos;
        // The text is converted one character at a time, so the capacity check stops before a
        // character rather than inside it.
        utf8::Next(utf8, pos);
        const std::string ansi = platform::Utf8ToAnsiLossy(utf8.substr(start, pos - start));
        // break, not continue: the first character that does not fit ends the text, even if a
        // later, shorter one would fit.
        if (out.size() + ansi.size() > capacity) break;
        out += ansi;
    }
    return out;
}

struct ShortString {
    std::size_t offset;
    std::size_t capacity;
    std::string TClientStartRecord::*member;
};
// Each slot is a length byte followed by capacity bytes of text: ServerName uses bytes 0 to 30, so
// ServerIP starts at 31.
constexpr ShortString kStrings[] = {
    {0, 30, &TClientStartRecord::ServerName},  {31, 30, &TClientStartRecord::ServerIP},
    {62, 100, &TClientStartRecord::ServerKey}, {297, 50, &TClientStartRecord::ResourceFolder},
    {634, 127, &TClientStartRecord::Extra},
};

struct ByteField {
    std::size_t offset;
    std::uint8_t TClientStartRecord::*member;
};
constexpr ByteField kByteFields[] = {
    {352, &TClientStartRecord::FullScreen},     {353, &TClientStartRecord::WaitVBlank},
    {354, &TClientStartRecord::Accel3D},        {355, &TClientStartRecord::EnabledMini},
    {364, &TClientStartRecord::NotClassicUI},   {372, &TClientStartRecord::ClientType},
    {374, &TClientStartRecord::AutoClientType}, {375, &TClientStartRecord::Marker375},
    {632, &TClientStartRecord::AssistantKind},
};

}  // namespace

Bytes EncodeClientStartRecord(const TClientStartRecord& record) {
    // Zero-filled, so the unused tail of each string slot is zero.
    Bytes out(kClientStartRecordSize, 0);
    for (const auto& s : kStrings) {
        const std::string ansi = AnsiWithin(record.*s.member, s.capacity);
        // The length fits in one byte because every capacity is at most 127.
        out[s.offset] = static_cast<std::uint8_t>(ansi.size());
        std::copy(ansi.begin(), ansi.end(), out.begin() + static_cast<std::ptrdiff_t>(s.offset) + 1);
    }
    out[196] = 0x01;
    out[197] = 0x42;
    StoreU32(&out[348], static_cast<std::uint32_t>(record.Port));
    StoreU32(&out[356], static_cast<std::uint32_t>(record.Width));
    StoreU32(&out[360], static_cast<std::uint32_t>(record.Height));
    for (const auto& b : kByteFields) out[b.offset] = record.*b.member;
    return out;
}

Result<TClientStartRecord> DecodeClientStartRecord(ByteView bytes) {
    using R = Result<TClientStartRecord>;
    // Only the exact size is accepted; shorter or longer input fails before any field is read.
    if (bytes.size() != kClientStartRecordSize) {
        return R::Fail(Sprintf("a start record is %zu bytes, this one %zu", kClientStartRecordSize, bytes.size()));
    }
    TClientStartRecord record;
    for (const auto& s : kStrings) {
        // Clamped to the slot's capacity: a length byte of 255 in the ServerName slot reads 30
        // bytes, never the next field.
        std::size_t length = std::min<std::size_t>(bytes[s.offset], s.capacity);
        record.*s.member =
            platform::AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(&bytes[s.offset + 1]), length));
    }
    record.Port = static_cast<std::int32_t>(LoadU32(&bytes[348]));
    record.Width = static_cast<std::int32_t>(LoadU32(&bytes[356]));
    record.Height = static_cast<std::int32_t>(LoadU32(&bytes[360]));
    // Every byte field is overwritten, Marker375's default of 9 included.
    for (const auto& b : kByteFields) record.*b.member = bytes[b.offset];
    return record;
}

}  // namespace orlo
