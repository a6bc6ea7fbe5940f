// Headless dialogs: the folder browser answers what a test queued; debugger lines are kept.
#include "platform/dialogs.h"

#include <cstdio>

namespace orlo::platform {

// A function-local static, made on first use and shared by every caller for the life of the
// process; BrowseForFolder takes entries from its front.
std::vector<std::optional<std::filesystem::path>>& HeadlessFolderAnswers() {
    static std::vector<std::optional<std::filesystem::path>> answers;
    return answers;
}

std::vector<std::string>& HeadlessFolderBrowserTitles() {
    static std::vector<std::string> titles;
    return titles;
}

std::vector<std::string>& HeadlessDebugLines() {
    static std::vector<std::string> lines;
    return lines;
}

// The title is recorded before the queue is checked, so a cancelled browse still appears in the
// titles; each call removes exactly one queued entry.
std::optional<std::filesystem::path> BrowseForFolder(std::string_view title) {
    HeadlessFolderBrowserTitles().emplace_back(title);
    auto& answers = HeadlessFolderAnswers();
    if (answers.empty()) return std::nullopt;
    std::optional<std::filesystem::path> answer = std::move(answers.front());
    answers.erase(answers.begin());
    return answer;
}

void DebugOutput(std::string_view line) {
    HeadlessDebugLines().emplace_back(line);
    // The "%.*s" form prints exactly line.size() bytes, since a string_view need not end in a NUL.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace orlo::platform
