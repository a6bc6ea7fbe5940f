// Headless shell: records what would be opened; tests set what the registry and shell answer.
#include "platform/shell.h"

#include "platform/files.h"

#include <nlohmann/json.hpp>

namespace orlo::platform {

// Every ShellOpen call, in order, whatever its verb. It is a function-local static, so it exists
// on first use.
std::vector<HeadlessShellCall>& HeadlessShellCalls() {
    static std::vector<HeadlessShellCall> calls;
    return calls;
}

// The answer DefaultBrowserCommand gives; empty until a test sets it.
std::string& HeadlessBrowserCommand() {
    static std::string command;
    return command;
}

// The code ShellOpen returns for verb-open calls, 0 until set; calls without the verb always get
// 0.
int& HeadlessShellResultForVerbOpen() {
    static int result = 0;
    return result;
}

std::string DefaultBrowserCommand() { return HeadlessBrowserCommand(); }

// Opens nothing: the call is only recorded, and the result comes from the settings above.
int ShellOpen(const std::string& file, const std::string& parameters, bool verb_open) {
    HeadlessShellCalls().push_back({file, parameters, verb_open});
    return verb_open ? HeadlessShellResultForVerbOpen() : 0;
}

bool CreateShellLink(const std::filesystem::path& link_path,
                     const std::filesystem::path& target,
                     const std::filesystem::path& working_dir,
                     std::string_view description) {
    // Like IPersistFile::Save, the folder must exist already.
    std::error_code ec;
    // A missing parent folder, or one that cannot be checked, gives false without writing
    // anything.
    if (!std::filesystem::is_directory(link_path.parent_path(), ec)) return false;
    try {
        // The link is stored as JSON, with the target doubling as its icon at index 0. dump throws
        // on text that is not UTF-8, and that is caught below as false.
        nlohmann::json link = {{"target", PathToUtf8(target)},
                               {"working_dir", PathToUtf8(working_dir)},
                               {"description", std::string(description)},
                               {"icon", PathToUtf8(target)},
                               {"icon_index", 0}};
        return ReplaceFileContents(link_path, link.dump(2));
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// Reads at most 65536 bytes of the file. It returns none unless the file is an object whose
// target, working_dir and description are all strings; the icon fields are not read back.
std::optional<HeadlessShellLink> ReadHeadlessShellLink(const std::filesystem::path& link_path) {
    auto text = ReadWholeFile(link_path, 1 << 16);
    if (!text) return std::nullopt;
    auto link = nlohmann::json::parse(*text, nullptr, false);
    if (!link.is_object() || !link.value("target", nlohmann::json()).is_string() ||
        !link.value("working_dir", nlohmann::json()).is_string() ||
        !link.value("description", nlohmann::json()).is_string())
        return std::nullopt;
    return HeadlessShellLink{PathFromUtf8(link["target"].get<std::string>()),
                             PathFromUtf8(link["working_dir"].get<std::string>()),
                             link["description"].get<std::string>()};
}

}  // namespace orlo::platform
