/*
 * Builds a ZIP archive in one string. Each entry's local header and data go straight into out,
 * while its central directory record, which points back at that header's offset, is gathered in a
 * separate string. That string is appended after the last entry, followed by the end record.
 * Entries are raw-deflated or stored, with fixed time fields so equal input gives equal bytes.
 * Sizes and offsets go in 32-bit fields and counts in 16-bit ones, with no ZIP64 records.
 */
#include "zip_writer.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace orlo::devserver {
namespace {

constexpr std::uint16_t kVersion = 20;  // 2.0: deflate and directories
constexpr std::uint16_t kUtf8Flag = 1 << 11;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// A fixed time stamp (2026-12-01 00:00) keeps the archives byte-identical from run to run.
constexpr std::uint16_t kDosTime = 0;
// DOS date layout: years since 1980 in bits 9 to 15, month in bits 5 to 8, day in bits 0 to 4.
constexpr std::uint16_t kDosDate = ((2026 - 1980) << 9) | (12 << 5) | 1;
constexpr std::uint32_t kDirectoryAttribute = 0x10;

// Writes the low two bytes of v little-endian; Put32 calls it twice, so 0x04034b50 is written as
// 50 4b 03 04.
void Put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Raw deflate (no zlib header), as ZIP method 8 wants.
std::string Deflate(const std::string& data) {
    z_stream z{};
    // Negative window bits select raw deflate; memory level 8 is zlib's default.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound sizes the buffer for the worst case, so a single Z_FINISH call is expected to
    // reach Z_STREAM_END.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    // total_out is read before deflateEnd frees the stream.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    return out;
}

}  // namespace

std::string BuildZip(const std::vector<ZipWriterEntry>& entries) {
    std::string out;
    std::string directory;
    for (const ZipWriterEntry& e : entries) {
        // The CRC covers the uncompressed bytes, whichever method is used.
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        // Empty data is never deflated, and the deflated form is kept only when strictly shorter;
        // 3 bytes that deflate to 5 are stored as they are.
        std::string packed = e.data.empty() ? std::string() : Deflate(e.data);
        const bool deflated = !e.data.empty() && packed.size() < e.data.size();
        if (!deflated) packed = e.data;
        const std::uint16_t flags = e.utf8_name ? kUtf8Flag : 0;
        const std::uint16_t method = deflated ? kDeflated : kStored;
        // Taken before the local header is written; the central record points here.
        const auto offset = static_cast<std::uint32_t>(out.size());

        // Fields shared by the local header and the central directory record, from "version
        // needed" to the name length.
        std::string common;
        Put16(common, kVersion);
        Put16(common, flags);
        Put16(common, method);
        Put16(common, kDosTime);
        Put16(common, kDosDate);
        Put32(common, crc);
        Put32(common, static_cast<std::uint32_t>(packed.size()));
        Put32(common, static_cast<std::uint32_t>(e.data.size()));
        Put16(common, static_cast<std::uint32_t>(e.name.size()));

        Put32(out, 0x04034b50);
        out += common;
        Put16(out, 0);  // extra field length
        // CRC and sizes are in the header, so no data descriptor follows the data.
        out += e.name;
        out += packed;

        Put32(directory, 0x02014b50);
        Put16(directory, kVersion);  // made by: MS-DOS, 2.0
        directory += common;
        Put16(directory, 0);  // extra field length
        Put16(directory, 0);  // comment length
        Put16(directory, 0);  // disk number
        Put16(directory, 0);  // internal attributes
        // External attributes: the directory bit for names ending in "/", 0 otherwise.
        Put32(directory, !e.name.empty() && e.name.back() == '/' ? kDirectoryAttribute : 0);
        Put32(directory, offset);
        directory += e.name;
    }
    const auto directory_offset = static_cast<std::uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);  // this disk
    Put16(out, 0);  // disk with the directory
    // The entry count appears twice: on this disk, and in total.
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    Put32(out, directory_offset);
    Put16(out, 0);  // comment length
    return out;
}

}  // namespace orlo::devserver
