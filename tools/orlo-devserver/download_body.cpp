#include "download_body.h"

#include <cstring>
#include <fstream>
#include <mutex>

namespace orlo::devserver {
namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

std::uint64_t SplitMix64(std::uint64_t index, std::uint64_t seed) {
    std::uint64_t z = seed + (index + 1) * kGolden;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

class Memory final : public DownloadBody {
  public:
    explicit Memory(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool Read(std::uint64_t offset, std::span<char> out) const override {
        std::memcpy(out.data(), bytes_.data() + offset, out.size());
        return true;
    }

  private:
    std::string bytes_;
};

class File final : public DownloadBody {
  public:
    File(std::ifstream in, std::uint64_t size) : in_(std::move(in)), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, std::span<char> out) const override {
        // One stream serves every request of the route; reads take turns.
        std::lock_guard lock(mutex_);
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(out.data(), static_cast<std::streamsize>(out.size()));
        return in_.gcount() == static_cast<std::streamsize>(out.size());
    }

  private:
    mutable std::mutex mutex_;
    mutable std::ifstream in_;
    std::uint64_t size_;
};

class Generated final : public DownloadBody {
  public:
    Generated(std::uint64_t size, std::uint64_t seed) : size_(size), seed_(seed) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, std::span<char> out) const override {
        GeneratedBytes(seed_, offset, out);
        return true;
    }

  private:
    std::uint64_t size_;
    std::uint64_t seed_;
};

}  // namespace

void GeneratedBytes(std::uint64_t seed, std::uint64_t offset, std::span<char> out) {
    std::size_t i = 0;
    while (i < out.size()) {
        const std::uint64_t at = offset + i;
        std::uint64_t word = SplitMix64(at / 8, seed) >> (8 * (at % 8));
        for (std::uint64_t b = at % 8; b < 8 && i < out.size(); ++b, ++i, word >>= 8) {
            out[i] = static_cast<char>(word & 0xFF);
        }
    }
}

std::shared_ptr<const DownloadBody> MemoryBody(std::string bytes) { return std::make_shared<Memory>(std::move(bytes)); }

std::shared_ptr<const DownloadBody> FileBody(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    return std::make_shared<File>(std::move(in), size);
}

std::shared_ptr<const DownloadBody> GeneratedBody(std::uint64_t size, std::uint64_t seed) {
    return std::make_shared<Generated>(size, seed);
}

}  // namespace orlo::devserver
