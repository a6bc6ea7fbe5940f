#include "download_config.h"

#include <iconv.h>

#include <limits>

#include "platform/files.h"
#include "zip_writer.h"

namespace orlo::devserver {
namespace {

using namespace config;

constexpr long long kMaxSize = 1LL << 40;  // a generated body of 1 TiB is far past any benchmark
constexpr std::size_t kMaxZipEntries = 65535;

// Names stored without the UTF-8 flag are what a Chinese Windows writes: CP936 bytes.
std::optional<std::string> Cp936(const std::string& utf8) {
    iconv_t cd = iconv_open("CP936", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* to = out.data();
    std::size_t out_left = out.size();
    const std::size_t rc = iconv(cd, &in, &in_left, &to, &out_left);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
}

// A name a careless extractor would write outside its destination.
bool Escapes(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return true;
    if (name.size() >= 2 && name[1] == ':') return true;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

std::shared_ptr<const DownloadBody> ReadZip(const json& v, const std::string& where) {
    CheckKeys(v, where, {"entries", "utf8_names", "escaping"});
    if (!v.contains("entries") || !v.at("entries").is_object()) {
        Fail(where + ".entries", "expected an object: entry name -> text content");
    }
    const bool utf8 = ReadFlag(v, "utf8_names", where, true);
    const bool escaping = ReadFlag(v, "escaping", where, false);
    const json& entries = v.at("entries");
    if (entries.size() > kMaxZipEntries) Fail(where + ".entries", "at most 65535 entries");
    std::vector<ZipWriterEntry> out;
    for (const auto& [name, content] : entries.items()) {
        const std::string at = where + ".entries." + Quote(name);
        if (!content.is_string()) Fail(at, "expected a string");
        // A hostile archive must be asked for, so a slip in a name does not make one.
        if (Escapes(name) && !escaping) Fail(at, "the name leaves the destination; say \"escaping\": true");
        ZipWriterEntry e{name, content.get<std::string>(), utf8};
        if (!utf8) {
            auto bytes = Cp936(name);
            if (!bytes) Fail(at, "the name has no CP936 form");
            e.name = std::move(*bytes);
        }
        out.push_back(std::move(e));
    }
    return MemoryBody(BuildZip(out));
}

DownloadFaults ReadFaults(const json& v, const std::string& where) {
    DownloadFaults f;
    if (v.contains("status")) f.status = static_cast<int>(ReadInteger(v, "status", where, 400, 599));
    f.error_page_200 = ReadFlag(v, "error_page_200", where, false);
    if (v.contains("drop_after")) {
        f.drop_after = static_cast<std::uint64_t>(ReadInteger(v, "drop_after", where, 0, kMaxSize));
    }
    if (v.contains("drop_times")) {
        if (!f.drop_after) Fail(where + ".drop_times", "only meaningful with \"drop_after\"");
        f.drop_times = static_cast<int>(ReadInteger(v, "drop_times", where, 1, 1'000'000));
    }
    f.ignore_range = ReadFlag(v, "ignore_range", where, false);
    if (v.contains("bytes_per_second")) {
        f.bytes_per_second = static_cast<std::uint64_t>(ReadInteger(v, "bytes_per_second", where, 1, kMaxSize));
    }
    f.corrupt = ReadFlag(v, "corrupt", where, false);
    if (f.status && f.error_page_200) Fail(where, "\"status\" and \"error_page_200\" exclude each other");
    return f;
}

DownloadRoute ReadRoute(const std::string& path,
                        const json& v,
                        const std::string& where,
                        const std::filesystem::path& config_dir) {
    CheckKeys(v, where,
              {"text", "file", "zip", "generated", "status", "error_page_200", "drop_after", "drop_times",
               "ignore_range", "bytes_per_second", "corrupt"});
    if (path.empty() || path.front() != '/') Fail(where, "the path must begin with \"/\"");
    if (path.find_first_of("?#") != std::string::npos) Fail(where, "the path must not hold \"?\" or \"#\"");
    DownloadRoute r;
    r.path = path;
    int sources = 0;
    for (const char* key : {"text", "file", "zip", "generated"}) sources += v.contains(key) ? 1 : 0;
    if (sources != 1) Fail(where, "needs exactly one of \"text\", \"file\", \"zip\", \"generated\"");
    r.text = ReadText(v, "text", where);
    if (auto file = ReadText(v, "file", where)) {
        const std::filesystem::path full = config_dir / platform::PathFromUtf8(*file);
        r.body = FileBody(full);
        if (!r.body) Fail(where + ".file", "cannot read " + Quote(full.string()));
    }
    if (v.contains("zip")) r.body = ReadZip(v.at("zip"), where + ".zip");
    if (v.contains("generated")) {
        const json& g = v.at("generated");
        const std::string at = where + ".generated";
        CheckKeys(g, at, {"size", "seed"});
        if (!g.contains("size")) Fail(at, "needs \"size\"");
        const auto size = static_cast<std::uint64_t>(ReadInteger(g, "size", at, 0, kMaxSize));
        const auto seed =
            static_cast<std::uint64_t>(ReadInteger(g, "seed", at, 0, std::numeric_limits<long long>::max()));
        r.body = GeneratedBody(size, seed);
    }
    r.faults = ReadFaults(v, where);
    return r;
}

}  // namespace

std::vector<DownloadRoute> ReadDownloads(const json& v,
                                         const std::string& where,
                                         const std::filesystem::path& config_dir) {
    if (!v.is_object()) Fail(where, "expected an object of paths");
    std::vector<DownloadRoute> routes;
    for (const auto& [path, route] : v.items()) {
        routes.push_back(ReadRoute(path, route, where + "." + Quote(path), config_dir));
    }
    return routes;
}

}  // namespace orlo::devserver
