/*
 * Places a desktop shortcut to a target unless the name is not a plain file name, the desktop
 * folder is unknown, or a link of that name is already there.
 */
#include "launch/desktop_shortcut.h"

#include <string>
#include <system_error>

#include "core/trace.h"
#include "launch/game_directory.h"
#include "platform/files.h"
#include "platform/shell.h"

namespace orlo {

void CreateDesktopShortcut(const std::filesystem::path& target, std::string_view name) {
    const std::string link_name = std::string(name) + ".lnk";
    if (!IsPlainFileName(link_name)) {
        TraceF("快捷方式名称无效 %s", link_name.c_str());
        return;
    }
    const std::filesystem::path desktop = platform::DesktopDirectory();
    if (desktop.empty()) return;
    const std::filesystem::path link = desktop / platform::PathFromUtf8(link_name);
    std::error_code ec;
    // An error while checking for an existing link counts as the link being there, so nothing is
    // written.
    if (std::filesystem::exists(link, ec) || ec) return;
    if (!platform::CreateShellLink(link, target, target.parent_path(), name))
        TraceF("创建快捷方式失败 %s", platform::PathToUtf8(link).c_str());
}

}  // namespace orlo
