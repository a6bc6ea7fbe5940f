// Our ZIP reader over zlib: one reader serves both targets, because no ZIP library is packaged
// for the Windows build. The central directory is checked as a whole when the archive opens;
// entry data is streamed in pieces, so an archive is never held in memory.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace orlo {

// Positioned reads from the archive: a file for the launcher, memory for tests and fuzzing.
class ZipSource {
  public:
    virtual ~ZipSource() = default;
    virtual std::uint64_t size() const = 0;
    // False unless all of out.size() bytes at pos were read.
    virtual bool ReadAt(std::uint64_t pos, std::span<std::uint8_t> out) = 0;
};

std::unique_ptr<ZipSource> OpenZipFileSource(const std::filesystem::path& path);
std::unique_ptr<ZipSource> MakeZipMemorySource(Bytes bytes);

struct ZipEntry {
    std::string name;      // UTF-8, as the reader decided it (see ZipReader::Open)
    std::string raw_name;  // the stored bytes
    std::uint16_t version_made_by = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint32_t external_attributes = 0;

    bool is_encrypted() const { return (flags & 0x0001) != 0; }
    bool has_utf8_name() const { return (flags & 0x0800) != 0; }
    std::uint32_t unix_mode() const { return external_attributes >> 16; }
    bool is_directory() const;
    bool is_symlink() const;
    // The DOS read-only bit, or a Unix mode without the owner's write bit.
    bool is_read_only() const;
};

class ZipReader {
  public:
    // Reads and checks the central directory. The reader decides each name once: flagged
    // UTF-8 (bit 11) as it stands; else an Info-ZIP Unicode path field whose checksum matches;
    // else the bytes themselves when they are valid UTF-8 (Info-ZIP on Linux writes them so,
    // unflagged); else the system's ANSI code page. False with error() set when the directory
    // does not add up.
    bool Open(std::unique_ptr<ZipSource> source);
    bool Open(const std::filesystem::path& path);

    const std::vector<ZipEntry>& entries() const { return entries_; }
    const std::string& error() const { return error_; }

    // Hands the entry's uncompressed bytes to `sink` in pieces. The sizes and CRC-32 of the
    // central directory are checked (a data descriptor, when present, is not read). `sink`
    // returns false to stop, which fails the read with error() "stopped".
    using Sink = std::function<bool(ByteView piece)>;
    bool ReadEntry(const ZipEntry& entry, const Sink& sink);

  private:
    bool Fail(std::string message);
    bool ReadDirectory();

    std::unique_ptr<ZipSource> source_;
    std::vector<ZipEntry> entries_;
    std::uint64_t directory_offset_ = 0;  // entry data must end before it
    std::string error_;
};

}  // namespace orlo
