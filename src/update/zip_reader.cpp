/*
 * Reads a ZIP archive from a ZipSource, either a file or a memory buffer, in two stages. Open
 * finds the end record (and the ZIP64 end record when a locator points to one), reads the whole
 * central directory into memory, checks every header, decodes names and refuses overlapping
 * entries; ExtractZip screens the resulting entries_. ReadEntry then streams one entry's data,
 * stored or raw deflate through zlib, to a sink in pieces of up to 64 KiB, counting bytes and a
 * CRC-32 and failing on any disagreement with the directory. ByteReader parses every little-endian
 * record.
 */
#include "update/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "codec/utf8.h"
#include "core/file_reader.h"
#include "platform/codepage.h"

namespace orlo {
namespace {

// Signatures of the local header, central header, end record, ZIP64 end record and ZIP64 locator.
// They are compared against the first four bytes of each record, read little-endian.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
// Fixed parts of those records in bytes: end record 22, locator 20, ZIP64 end record 56, central
// header 46, local header 30.
constexpr std::uint64_t kEndSize = 22;
constexpr std::uint64_t kLocatorSize = 20;
constexpr std::uint64_t kZip64EndSize = 56;
constexpr std::uint64_t kCentralHeaderSize = 46;
constexpr std::uint64_t kLocalHeaderSize = 30;
// The end record's comment length is a 16-bit field, so the record starts at most 65,535 + 22
// bytes before the end of the archive.
constexpr std::uint64_t kMaxComment = 0xFFFF;
// The directory is read whole; a larger one is refused rather than allocated on a stranger's word.
constexpr std::uint64_t kMaxDirectory = 256ull << 20;
// Size of both the read buffer and the inflate output buffer.
constexpr std::size_t kPiece = 64 * 1024;

// Little-endian fields over a byte span with a sticky error: callers read a whole record and
// test ok() once; past the end every read gives 0.
class ByteReader {
  public:
    explicit ByteReader(ByteView bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    std::size_t pos() const { return pos_; }
    // After a failed read, left() reports 0, which ends loops such as the one in ReadExtraFields.
    std::size_t left() const { return ok_ ? bytes_.size() - pos_ : 0; }
    // Assembles bytes from the highest down, so the bytes 0x34 0x12 give 0x1234.
    std::uint64_t Uint(int n) {
        if (!Need(static_cast<std::size_t>(n))) return 0;
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | bytes_[pos_ + static_cast<std::size_t>(i)];
        pos_ += static_cast<std::size_t>(n);
        return v;
    }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Uint(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Uint(4)); }
    std::uint64_t U64() { return Uint(8); }
    ByteView Take(std::size_t n) {
        if (!Need(n)) return {};
        ByteView out = bytes_.subspan(pos_, n);
        pos_ += n;
        return out;
    }

  private:
    bool Need(std::size_t n) {
        // Written as n <= size - pos so that a huge n cannot overflow. Once ok_ is false, every
        // later read fails too.
        if (ok_ && n <= bytes_.size() - pos_) return true;
        ok_ = false;
        return false;
    }
    ByteView bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Measures the file once on opening. ReadAt refuses any range beyond that size and clears the
// stream state first, so one failed read does not spoil the next.
class FileSource : public ZipSource {
  public:
    explicit FileSource(const std::filesystem::path& path) : in_(path, std::ios::binary) {
        if (!in_) return;
        in_.seekg(0, std::ios::end);
        const auto end = in_.tellg();
        // open_ becomes true only when the size could be read, because tellg gives -1 on failure.
        if (end >= 0) size_ = static_cast<std::uint64_t>(end), open_ = true;
    }
    bool is_open() const { return open_; }
    std::uint64_t size() const override { return size_; }
    bool ReadAt(std::uint64_t pos, std::span<std::uint8_t> out) override {
        // pos is tested first, so size_ - pos cannot wrap, and no sum of pos and length is ever
        // formed.
        if (!open_ || pos > size_ || out.size() > size_ - pos) return false;
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(pos));
        return static_cast<bool>(
            in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size())));
    }

  private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
    bool open_ = false;
};

// Owns the bytes it was given, and ReadAt applies the same bounds rule as FileSource.
class MemorySource : public ZipSource {
  public:
    explicit MemorySource(Bytes bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool ReadAt(std::uint64_t pos, std::span<std::uint8_t> out) override {
        if (pos > bytes_.size() || out.size() > bytes_.size() - pos) return false;
        // memcpy is skipped for an empty span, whose data pointer may be null.
        if (!out.empty()) std::memcpy(out.data(), bytes_.data() + pos, out.size());
        return true;
    }

  private:
    Bytes bytes_;
};

bool ValidUtf8(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        if (utf8::Next(s, pos) == utf8::kInvalid) return false;
    }
    return true;
}

// zlib's crc32 takes a uInt length, so spans longer than 1 << 30 bytes go in slices, carrying the
// running value. crc32(0, nullptr, 0) supplies the initial value.
std::uint32_t Crc32(ByteView bytes) {
    std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, nullptr, 0));
    while (!bytes.empty()) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
        crc = static_cast<std::uint32_t>(::crc32(crc, bytes.data(), n));
        bytes = bytes.subspan(n);
    }
    return crc;
}

// Extra fields of one central header: ZIP64 sizes and offset, and the Info-ZIP Unicode path.
// A damaged field list is an error, because the ZIP64 values may be among the damaged ones.
bool ReadExtraFields(ByteView extra, ZipEntry& e, std::string& unicode_path, std::string& error) {
    ByteReader r(extra);
    // A field header needs 4 bytes; fewer trailing bytes are ignored rather than treated as an
    // error.
    while (r.left() >= 4) {
        const std::uint16_t id = r.U16();
        const std::uint16_t length = r.U16();
        ByteReader field(r.Take(length));
        // A length past the end makes r fail, and the empty view it returns would make field fail
        // as well.
        if (!r.ok()) return error = "an extra field runs past its header", false;
        // The ZIP64 field holds only the values whose 32-bit slot is all ones, in the order
        // uncompressed, compressed, offset. A field holding one 8-byte value therefore fills
        // whichever of them came first.
        if (id == 0x0001) {
            if (e.uncompressed_size == 0xFFFFFFFF) e.uncompressed_size = field.U64();
            if (e.compressed_size == 0xFFFFFFFF) e.compressed_size = field.U64();
            if (e.local_header_offset == 0xFFFFFFFF) e.local_header_offset = field.U64();
            if (!field.ok()) return error = "a ZIP64 extra field is too short", false;
        } else if (id == 0x7075) {
            const std::uint64_t version = field.Uint(1);
            const std::uint32_t name_crc = field.U32();
            ByteView name = field.Take(field.left());
            if (field.ok() && version == 1 && name_crc == Crc32(AsBytes(e.raw_name))) unicode_path = AsString(name);
        }
    }
    return true;
}

}  // namespace

// Returns nullptr when the file cannot be opened or its size cannot be read.
std::unique_ptr<ZipSource> OpenZipFileSource(const std::filesystem::path& path) {
    auto source = std::make_unique<FileSource>(path);
    if (!source->is_open()) return nullptr;
    return source;
}

std::unique_ptr<ZipSource> MakeZipMemorySource(Bytes bytes) { return std::make_unique<MemorySource>(std::move(bytes)); }

// An entry is a folder when its name ends in a separator, when the external attribute bit 0x10 is
// set, or when the Unix file type reads 040000.
bool ZipEntry::is_directory() const {
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return true;
    if (external_attributes & 0x10) return true;
    return (unix_mode() & 0170000) == 0040000;
}

// An entry is a symbolic link when the Unix file-type bits read 0120000.
bool ZipEntry::is_symlink() const { return (unix_mode() & 0170000) == 0120000; }

// Read-only comes from external attribute bit 0x01. For archives whose upper byte of
// version_made_by is 3, a nonzero mode without 0200 (owner write) also counts; a mode of 0 counts
// as not stated.
bool ZipEntry::is_read_only() const {
    if (external_attributes & 0x01) return true;
    const std::uint32_t mode = unix_mode();
    return (version_made_by >> 8) == 3 && mode != 0 && (mode & 0200) == 0;
}

// Clearing entries_ means a failed Open never leaves a partly read directory behind; source_ is
// kept.
bool ZipReader::Fail(std::string message) {
    error_ = std::move(message);
    entries_.clear();
    return false;
}

// A path that cannot be opened also drops any earlier source, so ReadEntry then fails with "no
// archive is open".
bool ZipReader::Open(const std::filesystem::path& path) {
    auto source = OpenZipFileSource(path);
    if (!source) {
        source_.reset();
        return Fail("the archive cannot be opened");
    }
    return Open(std::move(source));
}

// All state is reset before reading, so opening a used reader replaces its entries and error.
bool ZipReader::Open(std::unique_ptr<ZipSource> source) {
    source_ = std::move(source);
    entries_.clear();
    error_.clear();
    if (!source_) return Fail("the archive cannot be opened");
    return ReadDirectory();
}

bool ZipReader::ReadDirectory() {
    const std::uint64_t size = source_->size();
    if (size < kEndSize) return Fail("not a ZIP archive: no end of central directory");

    // The end record sits in the last 64 KiB + 22 bytes; scan backwards. A record whose comment
    // ends exactly at the end of the file wins over one that leaves bytes behind, so a stray
    // signature inside a comment is not mistaken for the record.
    const std::uint64_t tail_size = std::min(size, kMaxComment + kEndSize);
    // The whole tail is read once into memory and scanned there.
    const std::uint64_t tail_pos = size - tail_size;
    Bytes tail(static_cast<std::size_t>(tail_size));
    if (!source_->ReadAt(tail_pos, tail)) return Fail("the archive cannot be read");
    std::optional<std::uint64_t> end_pos, loose_end_pos;
    // Scans down from the last offset where a 22-byte record still fits. Example: in a 100-byte
    // tail, a signature at 78 with a comment length of 0 ends at exactly 100 and wins at once.
    for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
        if (LoadU32(&tail[i]) != kEndSignature) continue;
        const std::uint64_t comment = std::uint64_t(tail[i + 20]) | std::uint64_t(tail[i + 21]) << 8;
        const std::uint64_t record_end = i + kEndSize + comment;
        if (record_end == tail.size()) {
            end_pos = tail_pos + i;
            break;
        }
        // Candidates whose comment would run past the end are ignored. Of those that end early,
        // the one nearest the end is kept as the fallback.
        if (record_end < tail.size() && !loose_end_pos) loose_end_pos = tail_pos + i;
    }
    if (!end_pos) end_pos = loose_end_pos;
    if (!end_pos) return Fail("not a ZIP archive: no end of central directory");

    // The slice always lies inside the tail. The comment-length field at its end is not read
    // again; the scan above has already used it.
    ByteReader end(ByteView(tail).subspan(static_cast<std::size_t>(*end_pos - tail_pos), kEndSize));
    end.U32();
    std::uint64_t disk = end.U16();
    std::uint64_t directory_disk = end.U16();
    std::uint64_t disk_entries = end.U16();
    std::uint64_t count = end.U16();
    std::uint64_t directory_size = end.U32();
    std::uint64_t directory_offset = end.U32();
    // The directory must end before the end record, or before the ZIP64 end record when there is
    // one; directory_end holds that bound.
    std::uint64_t directory_end = *end_pos;

    // ZIP64: a locator right before the end record points at the ZIP64 end record.
    if (*end_pos >= kLocatorSize) {
        std::uint8_t locator_bytes[kLocatorSize];
        if (!source_->ReadAt(*end_pos - kLocatorSize, locator_bytes)) return Fail("the archive cannot be read");
        ByteReader locator(locator_bytes);
        if (locator.U32() == kZip64LocatorSignature) {
            const std::uint64_t record_disk = locator.U32();
            const std::uint64_t record_pos = locator.U64();
            const std::uint64_t disks = locator.U32();
            // Only one disk is accepted: the ZIP64 record must be on disk 0, and at most one disk
            // is allowed in all.
            if (record_disk != 0 || disks > 1) return Fail("multi-part archives are not supported");
            // The 56-byte record must fit between record_pos and the locator; this is tested with
            // subtractions, so no sum can wrap.
            if (record_pos > *end_pos - kLocatorSize || *end_pos - kLocatorSize - record_pos < kZip64EndSize)
                return Fail("the ZIP64 end record lies outside the archive");
            std::uint8_t record_bytes[kZip64EndSize];
            if (!source_->ReadAt(record_pos, record_bytes)) return Fail("the archive cannot be read");
            ByteReader record(record_bytes);
            if (record.U32() != kZip64EndSignature) return Fail("the ZIP64 end record is missing");
            record.U64();  // size of the record
            record.U16();  // version made by
            record.U16();  // version needed
            disk = record.U32();
            directory_disk = record.U32();
            disk_entries = record.U64();
            count = record.U64();
            directory_size = record.U64();
            directory_offset = record.U64();
            // The ZIP64 values replace all of the 16- and 32-bit ones, not only those that were
            // set to all ones.
            directory_end = record_pos;
        }
    }
    if (disk != 0 || directory_disk != 0 || disk_entries != count) return Fail("multi-part archives are not supported");
    if (directory_offset > directory_end || directory_size > directory_end - directory_offset)
        return Fail("the central directory lies outside the archive");
    // Each central header takes at least 46 bytes, so the count is checked before any allocation;
    // a 460-byte directory holds at most 10 entries.
    if (count > directory_size / kCentralHeaderSize)
        return Fail("the central directory claims more entries than it can hold");
    // A directory above 256 MiB is refused before it is allocated, even when it is consistent.
    if (directory_size > kMaxDirectory) return Fail("the central directory is too large");

    Bytes directory(static_cast<std::size_t>(directory_size));
    if (!source_->ReadAt(directory_offset, directory)) return Fail("the central directory cannot be read");
    // Kept for ReadEntry, which requires every entry's data to end below this offset.
    directory_offset_ = directory_offset;

    ByteReader r(directory);
    entries_.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string where = "entry " + std::to_string(i + 1) + ": ";
        // A read past the end yields 0, which never equals the signature, and r.ok() catches that
        // case as well.
        if (r.U32() != kCentralSignature || !r.ok()) return Fail(where + "bad central directory header");
        ZipEntry e;
        e.version_made_by = r.U16();
        r.U16();  // version needed
        e.flags = r.U16();
        e.method = r.U16();
        r.U32();  // time and date
        e.crc32 = r.U32();
        e.compressed_size = r.U32();
        e.uncompressed_size = r.U32();
        const std::size_t name_length = r.U16();
        const std::size_t extra_length = r.U16();
        const std::size_t comment_length = r.U16();
        r.U16();  // disk number start: single-part archives only, checked above
        r.U16();  // internal attributes
        e.external_attributes = r.U32();
        e.local_header_offset = r.U32();
        // All fields are read first and r.ok() is tested once, because failed reads give 0 or an
        // empty view.
        e.raw_name = AsString(r.Take(name_length));
        const ByteView extra = r.Take(extra_length);
        r.Take(comment_length);
        if (!r.ok()) return Fail(where + "the header runs past the central directory");
        if (e.raw_name.empty()) return Fail(where + "empty name");
        if (e.raw_name.find('\0') != std::string::npos) return Fail(where + "the name holds a NUL byte");

        std::string unicode_path, extra_error;
        if (!ReadExtraFields(extra, e, unicode_path, extra_error)) return Fail(where + extra_error);
        // The name comes from the raw bytes when the UTF-8 flag is set (they must then be valid
        // UTF-8), else from a matching Unicode path field, else from the raw bytes converted from
        // the ANSI code page. raw_name stays as read, for the CRC comparison in ReadExtraFields.
        if (e.has_utf8_name()) {
            if (!ValidUtf8(e.raw_name)) return Fail(where + "the name is flagged UTF-8 but is not");
            e.name = e.raw_name;
        } else if (!unicode_path.empty() && ValidUtf8(unicode_path) && unicode_path.find('\0') == std::string::npos) {
            e.name = unicode_path;
        } else {
            // Without the flag the name is in the code page, even when its bytes happen to read
            // as UTF-8 too (CP936 "录" is C2 BC, which UTF-8 reads as "¼").
            e.name = platform::AnsiToUtf8(e.raw_name);
        }

        // The local header and the compressed data must fit below the directory start. With an
        // offset of 100 and the directory at 1000, at most 870 compressed bytes are allowed.
        // ReadEntry checks again using the local header's own name and extra lengths.
        if (e.local_header_offset > directory_offset || directory_offset - e.local_header_offset < kLocalHeaderSize ||
            e.compressed_size > directory_offset - e.local_header_offset - kLocalHeaderSize)
            return Fail(where + "the entry's data lies outside the archive");
        entries_.push_back(std::move(e));
    }
    // Another signature can only be present when at least 4 bytes remain.
    if (r.left() != 0 && directory_size - r.pos() >= 4) {
        // Bytes after the last header are tolerated (some writers pad), but not another header:
        // that is a count that does not add up.
        ByteReader rest(ByteView(directory).subspan(r.pos()));
        if (rest.U32() == kCentralSignature) return Fail("the central directory holds more entries than counted");
    }

    // No two entries may share bytes: overlapping entries are how small archives inflate to
    // huge ones, and no honest writer makes them.
    std::vector<const ZipEntry*> by_offset;
    by_offset.reserve(entries_.size());
    for (const auto& e : entries_) by_offset.push_back(&e);
    // Sorted by local header offset, so each entry only needs comparing with the one that follows
    // it.
    std::sort(by_offset.begin(), by_offset.end(),
              [](const ZipEntry* a, const ZipEntry* b) { return a->local_header_offset < b->local_header_offset; });
    for (std::size_t i = 1; i < by_offset.size(); ++i) {
        const ZipEntry& a = *by_offset[i - 1];
        const std::uint64_t a_end = a.local_header_offset + kLocalHeaderSize + a.compressed_size;  // bounded above
        // An entry at 0 with 100 compressed bytes ends at 130, so the next entry may start at 130
        // but not at 129. The sum cannot wrap, because the per-entry check kept it below
        // directory_offset.
        if (a_end > by_offset[i]->local_header_offset)
            return Fail("entries \"" + a.name + "\" and \"" + by_offset[i]->name + "\" overlap");
    }
    return true;
}

bool ZipReader::ReadEntry(const ZipEntry& e, const Sink& sink) {
    if (!source_) {
        error_ = "no archive is open";
        return false;
    }
    auto fail = [&](std::string message) {
        error_ = "\"" + e.name + "\": " + std::move(message);
        return false;
    };
    // The checks ExtractZip already makes are repeated here, because ReadEntry can be called on
    // any entry.
    if (e.is_encrypted() || (e.flags & 0x0040)) return fail("encrypted entries are not supported");
    if (e.method != 0 && e.method != 8)
        return fail("compression method " + std::to_string(e.method) + " is not supported");
    // Stored data is copied as it is, so both sizes must agree.
    if (e.method == 0 && e.compressed_size != e.uncompressed_size) return fail("stored sizes differ");

    std::uint8_t header[kLocalHeaderSize];
    if (!source_->ReadAt(e.local_header_offset, header)) return fail("the local header cannot be read");
    ByteReader h(header);
    if (h.U32() != kLocalSignature) return fail("bad local header");
    // Skips version, flags, method, time, date, CRC and both sizes; the central directory's values
    // are the ones used.
    h.Take(22);
    const std::uint64_t name_length = h.U16();
    const std::uint64_t extra_length = h.U16();
    // The local header's own name and extra lengths decide where the data starts; they can differ
    // from those in the central header.
    const std::uint64_t data_pos = e.local_header_offset + kLocalHeaderSize + name_length + extra_length;
    if (data_pos > directory_offset_ || e.compressed_size > directory_offset_ - data_pos)
        return fail("the entry's data runs into the central directory");

    std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, nullptr, 0));
    std::uint64_t produced = 0;
    // The size is checked before the sink sees a piece: with a stated size of 100 and 80 bytes
    // produced, a 30-byte piece fails. The CRC is updated before the sink is called, and a false
    // from the sink becomes "stopped".
    auto deliver = [&](ByteView piece) {
        if (piece.size() > e.uncompressed_size - produced) return fail("more data than its stated size");
        produced += piece.size();
        crc = static_cast<std::uint32_t>(::crc32(crc, piece.data(), static_cast<uInt>(piece.size())));
        if (!sink(piece)) return fail("stopped");
        return true;
    };

    // The input buffer is 64 KiB, or the compressed size if that is smaller. It is at least 1
    // byte, so an empty entry still gets a buffer.
    Bytes in(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, std::max<std::uint64_t>(e.compressed_size, 1))));
    std::uint64_t read = 0;
    if (e.method == 0) {
        while (read < e.compressed_size) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), e.compressed_size - read));
            if (!source_->ReadAt(data_pos + read, std::span(in.data(), n))) return fail("the data cannot be read");
            read += n;
            if (!deliver(ByteView(in.data(), n))) return false;
        }
    } else {
        z_stream z{};
        // Negative window bits make zlib read raw deflate without a zlib header or trailer, which
        // is how ZIP stores it. The End guard calls inflateEnd on every return path.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return fail("the decompressor cannot start");
        struct End {
            z_stream* z;
            ~End() { inflateEnd(z); }
        } end{&z};
        Bytes out(kPiece);
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            // More input is read only when zlib has used up the last chunk. Running out of the
            // entry's compressed bytes before the stream ends is an error.
            if (z.avail_in == 0) {
                if (read == e.compressed_size) return fail("the compressed data ends early");
                const std::size_t n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), e.compressed_size - read));
                if (!source_->ReadAt(data_pos + read, std::span(in.data(), n))) return fail("the data cannot be read");
                read += n;
                z.next_in = in.data();
                z.avail_in = static_cast<uInt>(n);
            }
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            status = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means a call could make no progress. It counts as damage only when
            // nothing came out while input was still waiting.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return fail("the compressed data is damaged");
            const std::size_t n = out.size() - z.avail_out;
            if (status == Z_BUF_ERROR && n == 0 && z.avail_in != 0) return fail("the compressed data is damaged");
            if (n != 0 && !deliver(ByteView(out.data(), n))) return false;
        }
    }
    // Both the byte count and the CRC must match the directory. This failure comes after the sink
    // has seen every byte, which is why ExtractZip writes into a temporary file first.
    if (produced != e.uncompressed_size) return fail("less data than its stated size");
    if (crc != e.crc32) return fail("CRC-32 mismatch");
    return true;
}

}  // namespace orlo
