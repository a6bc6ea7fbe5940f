// One run of the download manager on its own worker thread: the check of what the client
// needs, the transfers and extractions, and the finish that refreshes env.json.
#pragma once
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "update/download_file.h"
#include "update/update_context.h"

namespace orlo {

enum TRunState : std::uint8_t { rsCheck, rsDownload, rsFinish, rsDone, rsClosed };

// What the run shares with the progress tick on the main thread.
class RunShared {
  public:
    std::atomic<TRunState> state{rsCheck};
    std::atomic<TDownLoadFile*> current{nullptr};
    std::atomic<int> index{0};
    // Set by a run that could not bring every package in: its end is no success.
    std::atomic<bool> failed{false};

    void SetStatusText(const std::string& text);
    std::string GetStatusText() const;

  private:
    mutable std::mutex lock_;
    std::string status_;
};

class TDownLoads {
  public:
    TDownLoads(bool repair, bool bo360, UpdateContext context, UpdateServices services, RunShared& shared);
    // Stops the files, asks the worker to end and waits for it.
    ~TDownLoads();
    TDownLoads(const TDownLoads&) = delete;
    TDownLoads& operator=(const TDownLoads&) = delete;

    void Resume();
    void Stop();
    const std::vector<std::unique_ptr<TDownLoadFile>>& Files() const { return FFileList; }

    // The steps, one per state; the worker runs them, tests may call them directly.
    void DoStep();
    void GetUpgrade();
    void GetUpgrade360();
    void DownloadAll();
    void StartInOne();

  private:
    // A version file's text that becomes the local copy once what its check queued is in.
    struct PendingVersion {
        std::filesystem::path path;
        std::string text;
    };

    void Execute();
    TDownLoadFile& Queue(const std::string& name,
                         const std::filesystem::path& full_name,
                         const std::filesystem::path& extract_to,
                         const std::string& url);
    void WritePendingVersions();

    bool FRepair;
    bool Fbo360;
    UpdateContext context_;
    UpdateServices services_;
    RunShared& shared_;
    std::vector<std::unique_ptr<TDownLoadFile>> FFileList;
    std::vector<PendingVersion> pending_versions_;
    std::atomic<bool> terminated_{false};
    std::thread worker_;
};

// Writes a version file's text as the local copy: CR LF line ends, the system code page.
bool SaveVersionText(const std::filesystem::path& path, const std::string& text);
// The local copy's version; empty when it is missing or does not read.
std::string LocalVersion(const std::filesystem::path& path);

}  // namespace orlo
