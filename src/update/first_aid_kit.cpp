/*
 * Keeps the first-aid kit current and starts it. GetUpgrade360 fetches the kit's version file,
 * compares it with the local copy, and queues the archive, moving the run to rsDownload. When
 * nothing is queued, it starts a tool already on disk; failing that, it writes the kit embedded in
 * the launcher, extracts it and searches again, then moves to rsFinish. Put360File finds the
 * embedded kit from the lengths in the launcher's trailer. FindTool searches the kit folder depth
 * first.
 */
#include "update/first_aid_kit.h"

#include <fstream>
#include <optional>
#include <system_error>

#include "core/file_reader.h"
#include "core/profile.h"
#include "core/trace.h"
#include "platform/files.h"
#include "update/down_loads.h"
#include "update/version_rule.h"

namespace orlo {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kCopyPiece = std::int64_t(1) << 20;

// Lower-cases ASCII letters only, so "SuperKillller.exe" matches in any ASCII letter case.
bool IsTool(const fs::path& name) {
    std::string text = platform::PathToUtf8(name);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text == "superkillller.exe";
}

// Depth first in listing order, as the kit has always been searched.
std::optional<fs::path> FindTool(const fs::path& dir, int depth = 0) {
    std::error_code ec;
    // Folders more than 16 levels below the kit folder are not searched.
    if (depth > 16) return std::nullopt;
    // An error opening or advancing a folder ends the search of that folder only; its parent goes
    // on.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // Links are skipped, so the search never follows one out of the folder or round a loop.
        if (it->is_symlink(type_ec)) continue;
        if (it->is_directory(type_ec)) {
            if (auto found = FindTool(it->path(), depth + 1)) return found;
        } else if (IsTool(it->path().filename())) {
            return it->path();
        }
    }
    return std::nullopt;
}

}  // namespace

KitNames KitNamesFor(bool is_64bit) {
    const std::string width = is_64bit ? "64" : "32";
    // For false: "mod_360version_32.txt", "360compkill_32.zip", "360compkill_32".
    return {"mod_360version_" + width + ".txt", "360compkill_" + width + ".zip", "360compkill_" + width};
}

bool Put360File(const fs::path& launcher_exe, bool is_64bit) {
    FileReader file(launcher_exe);
    if (!file.is_open()) return false;
    const auto located = LocateProfile(file, FindTrailer(file));
    if (!located) return false;
    const ProfileLocation& at = located.value();
    const std::int64_t l32 = at.trailer.nKit32Size, l64 = at.trailer.nKit64Size;
    // Both kits lie between the profile block and the trailer; lengths that say otherwise
    // belong to a damaged file.
    const std::int64_t room = at.trailer_pos - (at.block_pos + static_cast<std::int64_t>(kProfileBlockSize));
    if (l32 + l64 > room) {
        TraceF("急救箱长度无效 %lld %lld", static_cast<long long>(l32), static_cast<long long>(l64));
        return false;
    }
    const std::int64_t length = is_64bit ? l64 : l32;
    if (length <= 0) return false;
    // The 32-bit kit comes first and the 64-bit kit ends at the trailer. With the trailer at
    // 30000, l64 8000 and l32 6000, the 64-bit kit starts at 22000 and the 32-bit kit at 16000.
    const std::int64_t start = at.trailer_pos - l64 - (is_64bit ? 0 : l32);
    const fs::path target = launcher_exe.parent_path() / KitNamesFor(is_64bit).archive;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    // A 2.5 MiB kit is copied as 1, 1 and 0.5 MiB pieces. A stream error ends the loop and is
    // reported by the check after close.
    for (std::int64_t done = 0; out && done < length;) {
        const std::int64_t piece = std::min(kCopyPiece, length - done);
        const auto bytes = file.ReadAt(start + done, piece);
        // A failed read returns with part of the archive already written.
        if (!bytes) return false;
        out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        done += piece;
    }
    out.close();
    return !out.fail();
}

bool FindAndStart360(const fs::path& kit_directory, const UpdateServices& services) {
    const auto tool = FindTool(kit_directory);
    if (!tool) return false;
    TraceF("启动急救箱 %s", platform::PathToUtf8(*tool).c_str());
    const platform::StartedProcess started = services.start_process(*tool, "/autoapp /strict", tool->parent_path());
    // The tool was found, so the result is true even when it did not start, and the embedded kit
    // is not used.
    if (!started.ok) services.show_error("急救箱拉起失败 " + std::to_string(started.error));
    return true;
}

void TDownLoads::GetUpgrade360() {
    shared_.SetStatusText("正在取得更新信息360...");
    const bool is_64bit = services_.is_64bit_windows();
    const KitNames names = KitNamesFor(is_64bit);
    const fs::path dir = context_.launcher_exe.parent_path();
    const fs::path kit_dir = dir / names.directory;
    // Any exception while fetching or parsing is traced, and the run goes on as if nothing were
    // queued.
    try {
        const platform::HttpResponse answer = services_.fetch_text(context_.win_url + names.version_file);
        if (answer.ok() && !answer.body.empty()) {
            if (const std::optional<std::string> remote = VersionOf(answer.body)) {
                const std::string local = LocalVersion(dir / names.version_file);
                // The remote text is kept even when no download follows; it is dropped below if
                // nothing was queued.
                pending_versions_.push_back({dir / names.version_file, answer.body});
                if (CheckVersionNeedUpate(local, *remote)) {
                    std::error_code ec;
                    // A stale archive is removed so that the transfer starts from byte 0 instead
                    // of resuming onto it.
                    fs::remove(dir / names.archive, ec);
                    TDownLoadFile& kit =
                        Queue(names.archive, dir / names.archive, kit_dir, context_.win_url + names.archive);
                    kit.FExtractAll = true;
                }
            }
        }
    } catch (...) {
        TraceF("取得急救箱信息出错");
    }
    if (!FFileList.empty()) {
        shared_.state = rsDownload;
        return;
    }
    // Nothing was queued, so the local version file is written explicitly below instead.
    pending_versions_.clear();
    // A kit already downloaded is started as it is; the one inside the launcher, which may be
    // older, only fills a folder that has no tool.
    if (!FindAndStart360(kit_dir, services_) && Put360File(context_.launcher_exe, is_64bit)) {
        UnZipRequest request;
        request.archive = dir / names.archive;
        request.destination = kit_dir;
        request.extract_all = true;
        // The result is ignored; if extraction failed, the second search simply finds no tool.
        services_.unzip(request);
        FindAndStart360(kit_dir, services_);
    }
    // Whatever ran, the local copy is rewritten with version 0.
    SaveVersionText(dir / names.version_file, "{\"version\": 0}");
    shared_.current = nullptr;
    // The tick has no file to paint once current is cleared.
    shared_.state = rsFinish;
}

}  // namespace orlo
