// The system's own dialogs the launcher borrows, and the line it leaves for a debugger.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlo::platform {

// The system's folder browser, owned by the active window of this thread, offering file-system
// folders only. None when the user cancels or picks something that is not a folder on disk.
std::optional<std::filesystem::path> BrowseForFolder(std::string_view title);

// One line to an attached debugger (Win32: OutputDebugString). The headless build writes it to
// stderr and records it for tests.
void DebugOutput(std::string_view line);

#ifndef _WIN32
// Headless: the folder browser answers from this queue, first entry first; an empty queue or a
// none entry is the user's Cancel.
std::vector<std::optional<std::filesystem::path>>& HeadlessFolderAnswers();
// Headless: the title of each folder browser opened, in order.
std::vector<std::string>& HeadlessFolderBrowserTitles();
// Headless: the debugger lines written so far; clearing the vector forgets them.
std::vector<std::string>& HeadlessDebugLines();
#endif

}  // namespace orlo::platform
