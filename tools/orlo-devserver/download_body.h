// Where a download route's bytes come from. A body is read in pieces at any 64-bit offset, so
// a large package is never held whole.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace orlo::devserver {

class DownloadBody {
  public:
    virtual ~DownloadBody() = default;
    virtual std::uint64_t Size() const = 0;
    // Fills out with the bytes from offset; offset + out.size() is at most Size(). False when
    // the source could not be read.
    virtual bool Read(std::uint64_t offset, std::span<char> out) const = 0;
};

std::shared_ptr<const DownloadBody> MemoryBody(std::string bytes);
// Empty when the file cannot be opened; its size is taken now.
std::shared_ptr<const DownloadBody> FileBody(const std::filesystem::path& path);
std::shared_ptr<const DownloadBody> GeneratedBody(std::uint64_t size, std::uint64_t seed);

// Byte i of a generated body: byte i % 8 (little-endian) of output number i / 8 (from 0) of
// SplitMix64 seeded with seed. Anyone can recompute it to check what arrived.
void GeneratedBytes(std::uint64_t seed, std::uint64_t offset, std::span<char> out);

}  // namespace orlo::devserver
