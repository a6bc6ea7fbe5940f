// A private temporary folder per test, and whole-file helpers for the update tests.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "platform/bytes.h"
#include "platform/files.h"

namespace orlo::testing {

// Each instance owns a folder named from a random number and a process-wide counter, so two trees
// still differ when the random values repeat.
class TempTree {
  public:
    TempTree() {
        static std::atomic<int> counter{0};
        std::random_device rd;
        path_ =
            platform::TempDirectory() / ("orlo-update-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempTree() {
        std::error_code ec;
        // Read-only files made by a test must not keep the folder alive on Windows.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // Symbolic links are skipped so a link's target, which may lie outside the folder,
            // keeps its permissions.
            if (!it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        // Errors go into ec, so a failed cleanup never throws from the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    // Converts a UTF-8 relative name with PathFromUtf8, so non-ASCII names in tests reach the file
    // system as the same characters.
    std::filesystem::path operator/(std::string_view utf8) const { return path_ / platform::PathFromUtf8(utf8); }

  private:
    std::filesystem::path path_;
};

// Creates any missing parent folders and truncates an existing file. A failed write is not
// reported.
inline void WriteFile(const std::filesystem::path& path, ByteView bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline void WriteFile(const std::filesystem::path& path, std::string_view text) { WriteFile(path, AsBytes(text)); }

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every path under root, relative, in UTF-8 with "/" separators; folders end in "/".
inline std::set<std::string> Listing(const std::filesystem::path& root) {
    std::set<std::string> out;
    // No error_code is passed, so a missing root throws.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const auto u8 = e.path().lexically_relative(root).generic_u8string();
        std::string rel(u8.begin(), u8.end());
        // A symbolic link to a folder is listed without the trailing "/".
        if (e.is_directory() && !e.is_symlink()) rel += "/";
        out.insert(rel);
    }
    return out;
}

// The texts the fixture script writes.
inline std::string FixtureText() {
    std::string s;
    // 60 numbered lines of the same sentence.
    for (int i = 0; i < 60; ++i) s += "line " + std::to_string(i) + " of a text that compresses well\n";
    return s;
}
inline std::string FixtureBinary() {
    std::string s;
    // 700 bytes where byte i is (i * 37 + 11) % 256, for example 11 then 48; because 37 is odd,
    // each run of 256 bytes holds every value once.
    for (int i = 0; i < 700; ++i) s += static_cast<char>((i * 37 + 11) % 256);
    return s;
}

inline std::filesystem::path ZipFixture(std::string_view name) {
    // Fixture archives live under ORLO_TEST_DATA/zip.
    return std::filesystem::path(ORLO_TEST_DATA) / "zip" / std::string(name);
}

}  // namespace orlo::testing
