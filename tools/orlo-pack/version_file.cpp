/*
 * Builds the JSON version file for the download server. The version is checked first; then the
 * ".zip" regular files in the directory are gathered into a map sorted by name. Each file is read
 * in 64 KiB pieces by Summarise to get its size and SHA-256. The JSON puts "version" before
 * "files", uses a two-space indent and ends with a newline. Any listing or reading error returns a
 * failure instead of a partial file.
 */
#include "version_file.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <vector>

#include "codec/digest.h"
#include "platform/files.h"

namespace orlo::pack {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

// Accepts digits with single dots between them, so "1.0.2" passes while "", ".1", "1." and "1..2"
// fail.
bool ValidVersion(std::string_view v) {
    if (v.empty() || v.front() == '.' || v.back() == '.') return false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const bool digit = v[i] >= '0' && v[i] <= '9';
        // v[i + 1] is read only when v[i] is a dot, and the earlier check makes sure the last
        // character is never a dot, so this never reads past the end.
        const bool dot = v[i] == '.' && v[i + 1] != '.';
        if (!digit && !dot) return false;
    }
    return true;
}

struct Summary {
    std::uintmax_t size = 0;
    std::string sha256;
};

Result<Summary> Summarise(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Result<Summary>::Fail("cannot read " + platform::PathToUtf8(path));
    Sha256 digest;
    Summary s;
    std::vector<char> buffer(kPiece);
    // The last read is short and sets the end-of-file flag, and gcount still counts its bytes, so
    // the final partial piece is hashed and counted.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        digest.Update(AsBytes(std::string_view(buffer.data(), got)));
        s.size += got;
    }
    // bad() separates a real read error from the normal end of the file.
    if (in.bad()) return Result<Summary>::Fail("cannot read " + platform::PathToUtf8(path));
    s.sha256 = digest.HexDigest();
    return s;
}

}  // namespace

Result<std::string> BuildVersionFile(std::string_view version, const std::filesystem::path& dir) {
    if (!ValidVersion(version)) {
        return Result<std::string>::Fail("the version \"" + std::string(version) +
                                         "\" is not dot-separated numbers (e.g. 1.0.2)");
    }
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return Result<std::string>::Fail("cannot list " + platform::PathToUtf8(dir) + ": " + ec.message());
    std::map<std::string, std::filesystem::path> packages;  // by name, so the file does not depend on listing order
    for (const auto& entry : it) {
        const std::string name = platform::PathToUtf8(entry.path().filename());
        // A file whose type cannot be checked is left out, because is_regular_file returns false
        // on an error.
        if (name.ends_with(".zip") && entry.is_regular_file(ec)) packages.emplace(name, entry.path());
    }
    nlohmann::ordered_json files = nlohmann::ordered_json::object();
    for (const auto& [name, path] : packages) {
        auto s = Summarise(path);
        if (!s) return Result<std::string>::Fail(s.error());
        files[name] = {{"size", s->size}, {"sha256", s->sha256}};
    }
    nlohmann::ordered_json out = {{"version", std::string(version)}, {"files", files}};
    return out.dump(2, ' ', false) + "\n";
}

}  // namespace orlo::pack
