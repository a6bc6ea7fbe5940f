// The shell's ways of opening things, and where the system says its web browser is.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlo::platform {

// The default value of HKEY_CLASSES_ROOT "HTTP\shell\open\command"; empty when there is none.
std::string DefaultBrowserCommand();

// Opens `file` through the shell, with the verb "open" or the default verb, parameters and
// the normal show state. 0 on success, else the shell's error code (2 = file not found).
int ShellOpen(const std::string& file, const std::string& parameters, bool verb_open);

// Saves a shell link (".lnk") at link_path to `target`, started in working_dir, with the
// description and the target's first icon. False when it cannot be saved.
bool CreateShellLink(const std::filesystem::path& link_path,
                     const std::filesystem::path& target,
                     const std::filesystem::path& working_dir,
                     std::string_view description);

#ifndef _WIN32
// Headless: a shell link is a small JSON file; this reads one back.
struct HeadlessShellLink {
    std::filesystem::path target, working_dir;
    std::string description;
};
std::optional<HeadlessShellLink> ReadHeadlessShellLink(const std::filesystem::path& link_path);

// Headless: what ShellOpen was asked, and what the emulated registry and shell answer.
struct HeadlessShellCall {
    std::string file, parameters;
    bool verb_open;
};
std::vector<HeadlessShellCall>& HeadlessShellCalls();
std::string& HeadlessBrowserCommand();
int& HeadlessShellResultForVerbOpen();
#endif

}  // namespace orlo::platform
