// One queued file of a run: its transfer (ranged, resumed from what is on disk) and its
// extraction, within a budget of two attempts in all.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "update/update_context.h"

namespace orlo {

enum TFileType : std::uint8_t { ftBase, ftSelf, ftZip, ftRar, ft7z };
enum TDownLoadStep : std::uint8_t { dDownLoad, dMoveFile, dUnZipFile, dInOne };

// What the version file promises of a package, when it says.
struct PackageCheck {
    std::int64_t size = -1;
    std::string sha256;  // lower-case hexadecimal; empty: not checked
};

// How one transfer ended.
enum class TransferEnd {
    Complete,  // the whole package is on disk
    Cut,       // it stopped part-way (or had to start over): another attempt resumes
    Failed,    // no usable answer: the file is given up for this run
};

class TDownLoadFile {
  public:
    // Set before the item is queued, read by the progress tick afterwards.
    TFileType FFileType = ftBase;
    std::string FFileName;
    std::filesystem::path FFullName;
    std::filesystem::path FFilePath;
    std::string FUrl;
    std::optional<PackageCheck> FExpected;
    bool FExtractAll = false;   // the 3-D client takes every entry
    bool FRepairNames = false;  // the classic client's executable names are repaired after

    std::atomic<bool> FFinish{false};
    int FDownLoadCount = 0;  // the worker's own
    std::atomic<bool> FStop{false};
    std::atomic<std::int64_t> FWorkCountMax{0};
    std::atomic<std::int64_t> FWorkCountCur{0};
    std::atomic<TDownLoadStep> FDownLoadStep{dDownLoad};
    bool FDownFinish = false;

    // Transfer and extraction; the file is finished or given up when it returns.
    void DownLoad(const UpdateServices& services);
    // Ends a transfer in progress too: the process is ending.
    void Stop() { FStop = true; }

    // The package at url appended to the file at path from its current length.
    TransferEnd HttpDownload(const UpdateServices& services, const std::string& url, const std::filesystem::path& path);
};

// Whether the file on disk is what the version file promised; true when it promised nothing.
bool PackageMatches(const std::filesystem::path& path, const std::optional<PackageCheck>& expected);

}  // namespace orlo
