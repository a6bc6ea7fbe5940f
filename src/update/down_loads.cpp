/*
 * Runs a client update on a worker thread as a state machine that it shares with other code
 * through RunShared. rsCheck fetches the remote version file, compares it with the local one, and
 * queues the main package, a patch package, or both. rsDownload downloads every queued file, and
 * rsFinish writes the game environment file and moves to rsDone, which stops the loop. A fetched
 * version text is saved locally only when nothing was queued or when every queued file finished,
 * so a failed download is tried again at the next start. Resume starts the thread, and the
 * destructor stops any downloads and joins it.
 */
#include "update/down_loads.h"

#include <chrono>
#include <fstream>
#include <system_error>

#include "codec/json_read.h"
#include "core/trace.h"
#include "launch/game_env.h"
#include "launch/game_start.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "update/version_rule.h"

namespace orlo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVersionFile = "mod_duva_version.txt";
constexpr const char* kPatchPackage = "mod_duva_patch.zip";
// The local version file is read with a limit of 1 MiB.
constexpr std::size_t kMaxVersionFile = 1 << 20;

std::string MainPackage(std::string_view game_type) { return game_type == "cq25D" ? "Tavro3D.zip" : "mod_duva.zip"; }

void RemoveIfThere(const fs::path& path) {
    std::error_code ec;
    // The error_code overload is used so that a missing or locked file is ignored rather than
    // thrown as an error.
    fs::remove(path, ec);
}

// The packages the version file vouches for: {"files": {"<name>": {"size": N, "sha256": "hex"}}}.
std::optional<PackageCheck> PromisedPackage(std::string_view version_text, const std::string& name) {
    const auto object = json_read::ParseObject(version_text);
    if (!object) return std::nullopt;
    const nlohmann::json* files = json_read::Find(*object, "files");
    if (!files || !files->is_object()) return std::nullopt;
    const nlohmann::json* entry = json_read::Find(*files, name);
    if (!entry || !entry->is_object()) return std::nullopt;
    PackageCheck check;
    // A missing or non-integer size, or a missing sha256, leaves that field at its default while
    // the check is still returned.
    if (const nlohmann::json* size = json_read::Find(*entry, "size"); size && size->is_number_integer())
        check.size = size->get<std::int64_t>();
    if (const nlohmann::json* sha = json_read::Find(*entry, "sha256"); sha && sha->is_string()) {
        check.sha256 = sha->get<std::string>();
        // Upper-case hex letters are lowered so the digest is stored in one case, for example
        // "AB12" becomes "ab12".
        for (char& c : check.sha256)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return check;
}

}  // namespace

void RunShared::SetStatusText(const std::string& text) {
    {
        std::lock_guard guard(lock_);
        // The comparison happens under the lock, while the trace runs after the lock is released
        // and only when the text actually changed.
        if (status_ == text) return;
        status_ = text;
    }
    TraceF("Print %s", text.c_str());
}

std::string RunShared::GetStatusText() const {
    std::lock_guard guard(lock_);
    return status_;
}

bool SaveVersionText(const fs::path& path, const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // All line ends are normalised to CRLF, and a non-empty text without a final one gets it:
        // "1.2\n3" becomes "1.2\r\n3\r\n".
        if (text[i] == '\r') continue;
        if (text[i] == '\n')
            lines += "\r\n";
        else
            lines += text[i];
    }
    if (!lines.empty() && (lines.size() < 2 || lines.compare(lines.size() - 2, 2, "\r\n") != 0)) lines += "\r\n";
    return platform::ReplaceFileContents(path, platform::Utf8ToAnsiLossy(lines));
}

std::string LocalVersion(const fs::path& path) {
    const auto text = platform::ReadWholeFile(path, kMaxVersionFile);
    if (!text) return {};
    // A damaged local copy must not block every later update: it counts as no version.
    return VersionOf(platform::AnsiToUtf8(*text)).value_or("");
}

TDownLoads::TDownLoads(bool repair, bool bo360, UpdateContext context, UpdateServices services, RunShared& shared)
    : FRepair(repair), Fbo360(bo360), context_(std::move(context)), services_(std::move(services)), shared_(shared) {}

TDownLoads::~TDownLoads() {
    // Setting terminated_ ends the worker's loop, Stop interrupts downloads in progress, and only
    // then is the thread joined.
    terminated_ = true;
    Stop();
    if (worker_.joinable()) worker_.join();
}

void TDownLoads::Resume() {
    worker_ = std::thread([this] { Execute(); });
}

void TDownLoads::Stop() {
    for (auto& file : FFileList) file->Stop();
}

void TDownLoads::Execute() {
    while (!terminated_) {
        try {
            DoStep();
        } catch (...) {
            // Any exception ends the whole run without going through rsFinish.
            shared_.state = rsDone;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The state is checked after the pause so that a step that reaches rsDone ends the loop at
        // once.
        if (shared_.state == rsDone) break;
    }
}

void TDownLoads::DoStep() {
    switch (shared_.state.load()) {
        case rsCheck:
            if (Fbo360)
                GetUpgrade360();
            else
                GetUpgrade();
            break;
        case rsDownload:
            DownloadAll();
            break;
        case rsFinish:
            StartInOne();
            break;
        // Any other state, rsDone included, does nothing here and the loop just polls again.
        default:
            break;
    }
}

TDownLoadFile& TDownLoads::Queue(const std::string& name,
                                 const fs::path& full_name,
                                 const fs::path& extract_to,
                                 const std::string& url) {
    auto file = std::make_unique<TDownLoadFile>();
    file->FFileType = ftZip;
    file->FFileName = name;
    file->FFullName = full_name;
    file->FFilePath = extract_to;
    file->FUrl = url;
    // Each file is held by unique_ptr, so the reference returned stays valid as more files are
    // queued.
    FFileList.push_back(std::move(file));
    TraceF("加入下载 %s", url.c_str());
    return *FFileList.back();
}

void TDownLoads::GetUpgrade() {
    shared_.SetStatusText("正在取得更新信息...");
    const fs::path& dir = context_.game_dir;
    const bool three_d = context_.game_type == "cq25D";
    auto queue_package = [&](const std::string& name) -> TDownLoadFile& {
        // Any old copy of the package is removed before it is queued, so the download starts from
        // nothing.
        RemoveIfThere(dir / name);
        TDownLoadFile& file = Queue(name, dir / name, dir, context_.win_url + name + context_.res_ver);
        file.FExtractAll = three_d;
        file.FRepairNames = !three_d;
        return file;
    };
    try {
        std::error_code ec;
        TDownLoadFile* main_package = nullptr;
        // A missing client executable or a repair request queues the full package. FRepair is
        // cleared so that a later check does not queue it again.
        if (!fs::exists(dir / ClientExecutableName(context_.game_type), ec) || FRepair) {
            FRepair = false;
            main_package = &queue_package(MainPackage(context_.game_type));
        }
        const platform::HttpResponse answer = services_.fetch_text(context_.win_url + kVersionFile);
        if (!answer.ok()) {
            TraceF("取得更新信息失败 %d %s", answer.status, answer.error.c_str());
        } else if (!answer.body.empty()) {
            const std::string& text = answer.body;
            const std::optional<std::string> remote = VersionOf(text);
            if (!remote) {
                TraceF("更新信息无法解析 %s", text.substr(0, 200).c_str());
            } else {
                const std::string local = LocalVersion(dir / kVersionFile);
                const bool need = CheckVersionNeedUpate(local, *remote);
                TraceF("客户端版本 本地(%s) 服务器(%s) 需要更新(%d)", local.c_str(), remote->c_str(), need ? 1 : 0);
                // Recorded only once what this check queued is in: a patch that fails is fetched
                // again at the next start instead of being taken for installed.
                pending_versions_.push_back({dir / kVersionFile, text});
                // The main package only gets its expected size and digest when the version file
                // was read; otherwise it downloads with no check.
                if (main_package) main_package->FExpected = PromisedPackage(text, main_package->FFileName);
                if (need) queue_package(kPatchPackage).FExpected = PromisedPackage(text, kPatchPackage);
            }
        }
    } catch (...) {
        TraceF("取得更新信息出错");
    }
    // With nothing queued, the version text is saved straight away and the download stage is
    // skipped.
    if (FFileList.empty()) {
        WritePendingVersions();
        shared_.current = nullptr;
        shared_.state = rsFinish;
    } else {
        shared_.state = rsDownload;
    }
}

void TDownLoads::WritePendingVersions() {
    for (const PendingVersion& version : pending_versions_) SaveVersionText(version.path, version.text);
    pending_versions_.clear();
}

void TDownLoads::DownloadAll() {
    shared_.SetStatusText("正在下载更新软件...");
    for (std::size_t i = 0; i < FFileList.size(); ++i) {
        TDownLoadFile& file = *FFileList[i];
        shared_.index = static_cast<int>(i);
        shared_.current = &file;
        // shared_.index and current are updated before the skip, so observers see every row,
        // including ones already finished.
        if (file.FFinish) continue;
        try {
            file.DownLoad(services_);
        } catch (...) {
            TraceF("下载出错 %s", file.FFileName.c_str());
        }
    }
    bool all_in = true;
    for (const auto& file : FFileList) all_in = all_in && file->FFinish;
    if (all_in) {
        WritePendingVersions();
    } else {
        // Any file left unfinished marks the run as failed and keeps the old version text on disk.
        shared_.failed = true;
    }
    shared_.current = nullptr;
    shared_.state = rsFinish;
}

void TDownLoads::StartInOne() {
    shared_.SetStatusText(shared_.failed ? "更新失败..." : "更新完成...");
    const fs::path path = GameEnvPath(context_.game_dir, context_.game_type);
    std::error_code ec;
    // Only for cq25D is the folder created, and the file is written only if it already exists: a
    // channel of 3 and gm of 7 give {"channel":3,"gm":7,"oper_mode":1}.
    if (context_.game_type == "cq25D") fs::create_directories(path.parent_path(), ec);
    if (fs::exists(path, ec)) {
        const std::string text = "{\"channel\":" + std::to_string(context_.gm_channel) +
                                 ",\"gm\":" + std::to_string(context_.gm_num) + ",\"oper_mode\":1}";
        WriteEncipheredText(path, text);
    }
    // Setting rsDone here ends the worker loop in Execute.
    shared_.state = rsDone;
}

}  // namespace orlo
