#include "update/name_repair.h"

#include <string>
#include <system_error>
#include <vector>

#include "core/version_resource.h"
#include "launch/game_directory.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace orlo {
namespace {

std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

}  // namespace

// The old repair also renamed files from the system code page to UTF-8; the ZIP reader now
// decides every name when it reads the archive, so only the "Game.exe" move is left.
void ModifyExeFileName(const fs::path& directory, std::string_view app_name) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() != fs::file_type::regular) continue;
        const std::string name = platform::PathToUtf8(it->path().filename());
        const bool exe = Upper(platform::PathToUtf8(it->path().extension())) == ".EXE";
        if (exe && !app_name.empty() && name.find(app_name) != std::string::npos) continue;
        files.push_back(it->path());
    }
    const fs::path game = directory / "Game.exe";
    for (const auto& file : files) {
        if (!fs::exists(fs::symlink_status(file, ec))) continue;
        const std::string description = GetFileDescription(file);
        if (description == kLauncherDescription) continue;
        if (description != kClientBackupDescription) continue;
        if (Upper(platform::PathToUtf8(file.extension())) != ".EXE") continue;
        if (file.filename() == game.filename()) continue;
        if (fs::exists(fs::symlink_status(game, ec))) continue;
        fs::rename(file, game, ec);
    }
}

}  // namespace orlo
