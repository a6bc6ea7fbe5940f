/*
 * Settles which folder holds the game client. When the client's marker files sit beside the
 * launcher, SettleGameDirectory uses the launcher's own folder. Otherwise it takes the folder
 * recorded in the registry for the channel, or creates and records a fallback folder, and copies
 * or updates the launcher there by comparing version resource descriptions and versions. In both
 * cases a missing client executable is restored from a backup identified by its description.
 * RecordGameDirectory lets a later step record another folder, and ShortcutTarget picks the
 * executable the desktop shortcut should point at.
 */
#include "launch/game_directory.h"

#include <array>
#include <optional>
#include <system_error>

#include "core/trace.h"
#include "core/version_resource.h"
#include "launch/game_start.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace orlo {
namespace fs = std::filesystem;
namespace {

// Counted in UTF-8 characters, not bytes, and ".exe" is included in the count.
constexpr std::size_t kCopyNameCharacters = 24;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// UTF-8 continuation bytes have the form 10xxxxxx.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length in bytes of the UTF-8 character starting at s[i].
std::size_t CharacterLength(std::string_view s, std::size_t i) {
    // The lead byte plus any continuation bytes that follow it; the sequence itself is not
    // validated.
    std::size_t n = 1;
    while (i + n < s.size() && IsContinuationByte(s[i + n])) ++n;
    return n;
}

// "*" and "?" as the Windows file search reads them, case ignored; "?" is one character.
bool MatchesMask(std::string_view name, std::string_view mask) {
    // On a mismatch the last "*" is retried one character further into the name. For "game.exe"
    // against "*.exe", the star is retried at offsets 0 to 4, and the match succeeds once ".exe"
    // lines up at 4.
    std::size_t n = 0, m = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            star = m++;
            resume = n;
        } else if (m < mask.size() && mask[m] == '?') {
            n += CharacterLength(name, n);
            ++m;
        } else if (m < mask.size() && AsciiLower(mask[m]) == AsciiLower(name[n])) {
            ++n;
            ++m;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            resume += CharacterLength(name, resume);
            n = resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // Trailing stars match an empty rest of the name; anything else left in the mask means no
    // match.
    return m == mask.size();
}

bool IsReservedDeviceName(std::string_view name) {
    // The part before the first dot, with trailing blanks removed: "nul.txt" and "COM1 " are
    // reserved, and "com0" is not.
    std::string stem = AsciiLower(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static constexpr std::array<std::string_view, 4> kDevices{"con", "prn", "aux", "nul"};
    for (auto d : kDevices)
        if (stem == d) return true;
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' && stem[3] <= '9';
}

bool IsSameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // An error counts as "not the same file".
    return fs::equivalent(a, b, ec) && !ec;
}

// Copies through a temporary file beside the target and renames it over, so a failure halfway
// leaves the old target rather than a broken executable.
bool CopyExecutable(const fs::path& from, const fs::path& to) {
    if (IsSameFile(from, to)) {
        TraceF("目标就是源文件 %s", platform::PathToUtf8(to).c_str());
        return false;
    }
    fs::path temp = to;
    // The temporary file sits beside the target, so the rename does not cross volumes.
    // overwrite_existing replaces a temporary file left by an earlier failed copy.
    temp += ".orlo-copy";
    std::error_code ec;
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    // The target is replaced only after the copy has fully succeeded.
    if (!ec) fs::rename(temp, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        TraceF("复制文件失败 %s 到 %s (%s)", platform::PathToUtf8(from).c_str(), platform::PathToUtf8(to).c_str(),
               ec.message().c_str());
        return false;
    }
    return true;
}

// Without its trailing separator, as every path is built on it.
fs::path FolderPath(const fs::path& dir) {
    // "C:\Games\Client\" becomes "C:\Games\Client", while a root such as "C:\" keeps its separator
    // because it has no relative part.
    fs::path p = fs::path(dir).make_preferred().lexically_normal();
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

// The recorded text made into a folder path, or nothing when it is not an absolute existing
// folder: a relative record would resolve against whatever the working directory happens to be.
std::optional<fs::path> UsableDirectory(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const fs::path p = FolderPath(platform::PathFromUtf8(text));
    std::error_code ec;
    if (!p.is_absolute() || !fs::is_directory(p, ec)) return std::nullopt;
    return p;
}

// The registry value name is "Path" plus the channel, so channel 3 reads "Path3" and falls back to
// "GameClient3" beside the launcher. The fallback is recorded even when creating it failed; that
// failure is only traced.
fs::path RecordedGameDirectory(int channel, const fs::path& launcher_dir) {
    const std::string name = GameDirectoryValueName(channel);
    const std::string text = ReadRegistryValue(kGameDirectoryKey, name);
    if (auto recorded = UsableDirectory(text)) return *recorded;
    TraceF("目录不存在 %s", text.c_str());
    const fs::path fallback = launcher_dir / ("GameClient" + std::to_string(channel));
    std::error_code ec;
    fs::create_directories(fallback, ec);
    const std::string fallback_text = DirectoryText(fallback);
    TraceF("创建目录 %s", fallback_text.c_str());
    if (ec) TraceF("创建目录失败 %s (%s)", fallback_text.c_str(), ec.message().c_str());
    WriteRegistryValue(kGameDirectoryKey, name, fallback_text);
    return fallback;
}

void KeepLauncherCopy(const GameDirectoryInputs& in, const fs::path& game_dir) {
    TraceF("当前登陆器版本信息 %s", in.launcher.Version.c_str());
    const std::string name = LauncherCopyName(in.app_name);
    if (!IsPlainFileName(name)) {
        TraceF("登陆器文件名无效 %s", name.c_str());
        return;
    }
    const fs::path target = game_dir / platform::PathFromUtf8(name);
    const std::string target_text = platform::PathToUtf8(target);
    // An application name such as "Game" would otherwise replace the client with the launcher.
    if (IsClientExecutableName(name)) {
        TraceF("不覆盖游戏主程序 %s", target_text.c_str());
        return;
    }
    // Copying the running launcher onto itself is refused by CopyExecutable anyway; this check
    // only avoids that trace.
    if (IsSameFile(target, in.launcher_exe)) {
        TraceF("无需更新登陆器文件");
        return;
    }
    std::error_code ec;
    if (!fs::exists(target, ec)) {
        TraceF("复制登陆器文件");
        CopyExecutable(in.launcher_exe, target);
        return;
    }
    const std::string description = GetFileDescription(target);
    const std::string version = GetFileVersion(target);
    const int compared = CompareVersions(in.launcher.Version, version);
    TraceF("登陆器文件信息 %s %s %d", description.c_str(), version.c_str(), compared);
    if (description == kClientBackupDescription) {
        TraceF("不覆盖游戏主程序 %s", target_text.c_str());
    } else if (description != kLauncherDescription || compared == 1) {
        TraceF("更新登陆器文件");
        CopyExecutable(in.launcher_exe, target);
    } else {
        TraceF("无需更新登陆器文件");
    }
}

// Only a missing main executable is restored: one that is there, whatever its description, may
// be a newer client than the backup.
void RestoreClientExecutable(const fs::path& game_dir, const std::string& client_name) {
    const fs::path client = game_dir / client_name;
    std::error_code ec;
    // An error while checking counts as the client being present, so nothing is copied.
    if (fs::exists(client, ec) || ec) return;
    std::vector<std::string> files;
    // Candidates come in directory order, and the first one with the backup description is used.
    ListFiles(files, game_dir / "*.exe");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path source = platform::PathFromUtf8(files[i]);
        const std::string lowered = AsciiLower(files[i]);
        const std::string description = GetFileDescription(source);
        const std::string version = GetFileVersion(source);
        TraceF("%d  %s  %s  %s", static_cast<int>(i), description.c_str(), version.c_str(), lowered.c_str());
        if (description == kClientBackupDescription) {
            TraceF("备份游戏主程序  %s 复制到 %s", lowered.c_str(), platform::PathToUtf8(client).c_str());
            CopyExecutable(source, client);
            return;
        }
    }
}

}  // namespace

TGamteFileInfo ReadLauncherFileInfo(const fs::path& launcher_exe) {
    return {platform::PathToUtf8(launcher_exe.filename()), DirectoryText(launcher_exe.parent_path()),
            GetFileVersion(launcher_exe)};
}

std::string LauncherCopyName(std::string_view app_name) {
    // A 30-character application name keeps its first 24 characters of "<name>.exe", so ".exe" can
    // be cut off. Only lead bytes are counted, so a cut never splits a UTF-8 character.
    std::string name = std::string(app_name) + ".exe";
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (IsContinuationByte(name[i])) continue;
        if (characters++ == kCopyNameCharacters) return name.substr(0, i);
    }
    return name;
}

bool IsPlainFileName(std::string_view name) {
    // Rejects control characters, path and wildcard punctuation, trailing blanks or dots, and
    // device names, so the name can only be a single file in the given folder.
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) return false;
    }
    // Windows drops trailing blanks and dots, so "Game.exe " would open "Game.exe".
    if (name.back() == ' ' || name.back() == '.') return false;
    return !IsReservedDeviceName(name);
}

bool IsClientExecutableName(std::string_view file_name) {
    // Both game types' client names are checked, whichever type is in use.
    return EqualsIgnoringCase(file_name, ClientExecutableName("cq25D")) ||
           EqualsIgnoringCase(file_name, ClientExecutableName("cq"));
}

// Any game type other than "cq25D" is checked against the second set of marker files. A failed
// check counts as absent.
bool IsClientInstalled(const fs::path& dir, std::string_view game_type) {
    std::error_code ec;
    auto folder = [&](const char* name) { return fs::is_directory(dir / name, ec); };
    auto file = [&](const char* name) { return fs::is_regular_file(dir / name, ec); };
    if (game_type == "cq25D")
        return folder("Tavro3D_Data") && folder("MonoBleedingEdge") && file("UnityPlayer.dll") &&
               file("WinPixEventRuntime.dll");
    return folder("mod_launcher") && folder("mod_duva") && file("libcocos2d.dll");
}

void ListFiles(std::vector<std::string>& list, const fs::path& mask) {
    // The list is cleared first, so a missing folder leaves it empty.
    list.clear();
    std::error_code ec;
    fs::path dir = mask.parent_path();
    if (dir.empty()) dir = fs::current_path(ec);
    if (!fs::is_directory(dir, ec)) return;
    const std::string pattern = platform::PathToUtf8(mask.filename());
    // Not recursive; directories are skipped, and iteration stops at the first error. Matches are
    // returned as full UTF-8 paths.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_directory(type_ec)) continue;
        if (MatchesMask(platform::PathToUtf8(it->path().filename()), pattern))
            list.push_back(platform::PathToUtf8(it->path()));
    }
}

std::string GameDirectoryValueName(int channel) { return "Path" + std::to_string(channel); }

std::string ReadRegistryValue(std::string_view key, std::string_view name) {
    std::string text = platform::ReadRegistryValue(platform::RegistryRoot::LocalMachine, key, name).value_or("");
    const auto first = text.find_first_not_of(" \t\r\n");
    text =
        first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    TraceF("读取注册表路径 %s %s (%s)", std::string(key).c_str(), std::string(name).c_str(), text.c_str());
    return text;
}

bool WriteRegistryValue(std::string_view key, std::string_view name, std::string_view text) {
    const bool ok = platform::WriteRegistryValue(platform::RegistryRoot::LocalMachine, key, name, text);
    TraceF("写入注册表路径 %s %s (%s)", std::string(key).c_str(), std::string(name).c_str(), std::string(text).c_str());
    return ok;
}

// "C:\Games\Client" becomes "C:\Games\Client\"; a path that already ends with a separator, or an
// empty one, is kept as it is.
std::string DirectoryText(const fs::path& dir) {
    std::string text = platform::PathToUtf8(fs::path(dir).make_preferred());
    if (!text.empty() && text.back() != '/' && text.back() != static_cast<char>(fs::path::preferred_separator))
        text += static_cast<char>(fs::path::preferred_separator);
    return text;
}

// The launcher copy is placed before the client is restored. RestoreClientExecutable picks the
// first backup in the folder, so the copy is already in place when that folder is listed.
GameDirectory SettleGameDirectory(const GameDirectoryInputs& in) {
    const fs::path launcher_dir = in.launcher_exe.parent_path();
    const std::string client_name = ClientExecutableName(in.game_type);
    GameDirectory dir;
    if (IsClientInstalled(launcher_dir, in.game_type)) {
        TraceF("当前路径是游戏客户端 当前文件名(%s) 当前路径(%s)", in.launcher.FileName.c_str(),
               in.launcher.FilePath.c_str());
        dir = {launcher_dir, true};
    } else {
        TraceF("当前路径不是游戏客户端 当前文件名(%s) 当前路径(%s)", in.launcher.FileName.c_str(),
               in.launcher.FilePath.c_str());
        dir.path = RecordedGameDirectory(in.channel, launcher_dir);
        KeepLauncherCopy(in, dir.path);
    }
    RestoreClientExecutable(dir.path, client_name);
    return dir;
}

// The folder is created when missing, and the registry is written whether or not creation
// succeeded. The text is recorded with a trailing separator, and the launcher is marked as not
// inside the folder.
GameDirectory RecordGameDirectory(int channel, const fs::path& dir) {
    const fs::path folder = FolderPath(dir);
    const std::string text = DirectoryText(folder);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        TraceF("创建目录 %s", text.c_str());
    }
    WriteRegistryValue(kGameDirectoryKey, GameDirectoryValueName(channel), text);
    return GameDirectory{folder, false};
}

// Falls back to the running launcher whenever the copy in the game folder could not be that
// launcher: the launcher already runs from that folder, the copy's name is unusable or is a client
// name, the copy is missing, or it carries the client backup description.
fs::path ShortcutTarget(const GameDirectory& dir, const fs::path& launcher_exe, std::string_view app_name) {
    if (dir.launcher_inside) return launcher_exe;
    const std::string name = LauncherCopyName(app_name);
    if (!IsPlainFileName(name) || IsClientExecutableName(name)) return launcher_exe;
    const fs::path copy = dir.path / platform::PathFromUtf8(name);
    std::error_code ec;
    if (!fs::is_regular_file(copy, ec) || GetFileDescription(copy) == kClientBackupDescription) return launcher_exe;
    return copy;
}

}  // namespace orlo
