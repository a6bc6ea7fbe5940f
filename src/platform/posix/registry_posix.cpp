// The registry emulated as files: one folder per key below the root's folder, holding the key's
// values in "values.json" as an object of name to text.
#include "platform/files.h"
#include "platform/registry.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace orlo::platform {
namespace {

constexpr std::size_t kMaxKeyFile = 1 << 20;

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The key's folder, or none when a part could name something outside the registry folder.
// Parts are lower-cased so that keys differing only in case meet in one folder.
std::optional<std::filesystem::path> KeyFolder(RegistryRoot root, std::string_view key) {
    auto folder =
        HeadlessRegistryDirectory() / (root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER");
    bool any = false;
    while (!key.empty()) {
        auto end = key.find('\\');
        auto part = key.substr(0, end);
        key = end == std::string_view::npos ? std::string_view() : key.substr(end + 1);
        if (part.empty()) continue;
        if (part == "." || part == ".." || part.find('/') != std::string_view::npos ||
            part.find('\0') != std::string_view::npos)
            return std::nullopt;
        folder /= PathFromUtf8(AsciiLower(part));
        any = true;
    }
    if (!any) return std::nullopt;
    return folder / "values.json";
}

nlohmann::json ReadValues(const std::filesystem::path& file) {
    auto text = ReadWholeFile(file, kMaxKeyFile);
    if (!text) return nlohmann::json::object();
    auto values = nlohmann::json::parse(*text, nullptr, false);
    return values.is_object() ? values : nlohmann::json::object();
}

// The stored spelling of `name`, compared without regard to ASCII case.
nlohmann::json::iterator FindValue(nlohmann::json& values, std::string_view name) {
    const auto wanted = AsciiLower(name);
    for (auto it = values.begin(); it != values.end(); ++it)
        if (AsciiLower(it.key()) == wanted) return it;
    return values.end();
}

}  // namespace

std::filesystem::path HeadlessRegistryDirectory() {
    if (const char* dir = std::getenv("ORLO_REGISTRY_DIR"); dir && *dir) return PathFromUtf8(dir);
    const char* home = std::getenv("HOME");
    return PathFromUtf8(home && *home ? home : "/") / ".orlo-registry";
}

std::optional<std::string> ReadRegistryValue(RegistryRoot root, std::string_view key, std::string_view name) {
    auto file = KeyFolder(root, key);
    if (!file) return std::nullopt;
    auto values = ReadValues(*file);
    auto it = FindValue(values, name);
    if (it == values.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool WriteRegistryValue(RegistryRoot root, std::string_view key, std::string_view name, std::string_view text) {
    auto file = KeyFolder(root, key);
    if (!file) return false;
    std::error_code ec;
    std::filesystem::create_directories(file->parent_path(), ec);
    if (ec) return false;
    auto values = ReadValues(*file);
    if (auto it = FindValue(values, name); it != values.end()) values.erase(it);
    values[std::string(name)] = std::string(text);
    // Text that is not UTF-8 cannot be stored as JSON; Windows would have refused it at the
    // conversion to UTF-16 as well.
    try {
        return ReplaceFileContents(*file, values.dump(2));
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

}  // namespace orlo::platform
