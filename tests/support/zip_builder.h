// A small ZIP writer for tests: every field can be set to what a hostile or unusual writer
// would put there, so each fault is a one-line change to an otherwise honest archive.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace orlo::testing {

// Each field below `data` overrides what the headers claim, while the bytes written stay honest.
// Any override left empty is filled from the real data: its packed bytes, the CRC of the unpacked
// text and the true sizes. For example, crc = 0 puts 0 in the local header, the descriptor and the
// central header, yet the packed data is still the real deflate output.
struct ZipItem {
    std::string name;  // stored bytes
    std::string data;
    bool deflate = true;
    std::uint16_t flags = 0;
    std::uint16_t made_by = 20;  // (3 << 8) | 30 for a Unix writer
    std::uint32_t external = 0;
    std::optional<std::uint16_t> method;  // what the headers claim, when not the true one
    std::optional<std::uint32_t> crc;
    std::optional<std::uint64_t> uncompressed_size;
    std::optional<std::uint64_t> compressed_size;
    // The local header then carries zeros for CRC and both sizes; the real or overridden values
    // follow the data in a signed descriptor with 32-bit sizes, and the central header still
    // states them.
    bool descriptor = false;  // bit 3, zero sizes and CRC in the local header, descriptor after
    // Both headers then put 0xFFFFFFFF in their size fields. The local extra holds the
    // uncompressed size, then the compressed size (16 bytes). The central extra also adds the
    // local header offset (24 bytes), and its offset field becomes 0xFFFFFFFF.
    bool zip64 = false;       // sizes and offset through a ZIP64 extra field
    // Raw bytes copied into the central header's extra field only, ahead of any ZIP64 field; the
    // local header never gets them.
    std::string central_extra;
};

struct ZipLayout {
    bool zip64_end = false;  // ZIP64 end record and locator; the classic record says 0xFFFF...
    std::string comment;
    // Written into both count fields of each end record that is present. The classic record keeps
    // only the low 16 bits, so 70000 is stored as 4464.
    std::optional<std::uint64_t> count;  // entries the end record claims
    std::optional<std::uint64_t> directory_offset;
};

// Raw deflate (window bits -15, so no zlib header or trailer), as method 8 in a ZIP stores it. It
// is done in one Z_FINISH call into a buffer sized by deflateBound plus slack, then trimmed to
// total_out.
inline std::string Deflate(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::uint32_t Crc(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Little-endian appender: Put writes only the low n bytes of v, so U16(0x12345) appends 45 23 and
// wider values are cut without notice.
class ZipBytes {
  public:
    void U16(std::uint64_t v) { Put(v, 2); }
    void U32(std::uint64_t v) { Put(v, 4); }
    void U64(std::uint64_t v) { Put(v, 8); }
    void Raw(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    void Put(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
    }
    Bytes bytes;
};

// Pass one writes every local header and its data, remembering each start offset and packed
// payload. Pass two writes the central directory from those. Then come the optional ZIP64 end
// record and locator, and last the classic end record and comment.
inline Bytes BuildZip(const std::vector<ZipItem>& items, const ZipLayout& layout = {}) {
    ZipBytes out;
    std::vector<std::uint64_t> offsets;
    std::vector<std::string> packed;
    for (const auto& item : items) {
        offsets.push_back(out.bytes.size());
        packed.push_back(item.deflate ? Deflate(item.data) : item.data);
        // The CRC always comes from the unpacked data, so changing deflate or method leaves it
        // unchanged unless crc is set.
        const std::uint32_t crc = item.crc.value_or(Crc(item.data));
        const std::uint64_t usize = item.uncompressed_size.value_or(item.data.size());
        const std::uint64_t csize = item.compressed_size.value_or(packed.back().size());
        out.U32(0x04034b50);
        out.U16(20);
        out.U16(item.flags | (item.descriptor ? 8 : 0));
        out.U16(item.method.value_or(item.deflate ? 8 : 0));
        out.U32(0);
        out.U32(item.descriptor ? 0 : crc);
        // Compressed size comes before uncompressed size in both headers and in the descriptor.
        out.U32(item.descriptor ? 0 : item.zip64 ? 0xFFFFFFFF : csize);
        out.U32(item.descriptor ? 0 : item.zip64 ? 0xFFFFFFFF : usize);
        out.U16(item.name.size());
        out.U16(item.zip64 ? 20 : 0);
        out.Raw(item.name);
        if (item.zip64) {
            out.U16(1), out.U16(16), out.U64(usize), out.U64(csize);
        }
        out.Raw(packed.back());
        if (item.descriptor) {
            out.U32(0x08074b50), out.U32(crc), out.U32(csize), out.U32(usize);
        }
    }
    // The directory really starts here; layout.directory_offset changes only what the end records
    // claim.
    const std::uint64_t directory = out.bytes.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        const std::uint64_t usize = item.uncompressed_size.value_or(item.data.size());
        const std::uint64_t csize = item.compressed_size.value_or(packed[i].size());
        std::string extra = item.central_extra;
        if (item.zip64) {
            ZipBytes z;
            z.U16(1), z.U16(24), z.U64(usize), z.U64(csize), z.U64(offsets[i]);
            extra += std::string(z.bytes.begin(), z.bytes.end());
        }
        out.U32(0x02014b50);
        out.U16(item.made_by);
        out.U16(20);
        out.U16(item.flags | (item.descriptor ? 8 : 0));
        out.U16(item.method.value_or(item.deflate ? 8 : 0));
        out.U32(0);
        out.U32(item.crc.value_or(Crc(item.data)));
        out.U32(item.zip64 ? 0xFFFFFFFF : csize);
        out.U32(item.zip64 ? 0xFFFFFFFF : usize);
        out.U16(item.name.size());
        out.U16(extra.size());
        // Comment length, disk number and internal attributes are always zero; external attributes
        // come from the item, e.g. Unix mode bits in the high half.
        out.U16(0);
        out.U16(0);
        out.U16(0);
        out.U32(item.external);
        out.U32(item.zip64 ? 0xFFFFFFFF : offsets[i]);
        out.Raw(item.name);
        out.Raw(extra);
    }
    const std::uint64_t directory_size = out.bytes.size() - directory;
    const std::uint64_t count = layout.count.value_or(items.size());
    const std::uint64_t offset = layout.directory_offset.value_or(directory);
    if (layout.zip64_end) {
        const std::uint64_t record = out.bytes.size();
        // The size 44 counts the record after its first 12 bytes; both disk numbers are zero.
        out.U32(0x06064b50), out.U64(44), out.U16(45), out.U16(45), out.U32(0), out.U32(0);
        out.U64(count), out.U64(count), out.U64(directory_size), out.U64(offset);
        // The locator names disk 0, the ZIP64 record's offset taken just before writing it, and
        // one disk in total.
        out.U32(0x07064b50), out.U32(0), out.U64(record), out.U32(1);
    }
    out.U32(0x06054b50);
    out.U16(0);
    out.U16(0);
    out.U16(layout.zip64_end ? 0xFFFF : count);
    out.U16(layout.zip64_end ? 0xFFFF : count);
    out.U32(layout.zip64_end ? 0xFFFFFFFF : directory_size);
    out.U32(layout.zip64_end ? 0xFFFFFFFF : offset);
    out.U16(layout.comment.size());
    out.Raw(layout.comment);
    return out.bytes;
}

}  // namespace orlo::testing
