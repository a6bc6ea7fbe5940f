// Extraction of a client package or first-aid kit into a folder, on the download worker.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "update/zip_reader.h"

namespace orlo {

struct UnZipOptions {
    // Without extract_all only entries whose file name (without folder) matches a pattern are
    // extracted. Patterns use Windows wildcards without regard to ASCII case: "*" any run, "?"
    // one character, and "*.*" matches every name, with or without a dot, as it does in a
    // Windows directory search, which is what the launcher's "*.*" selection means.
    bool extract_all = false;
    std::vector<std::string> patterns;
    // Adds the file name of the archive's last entry to the patterns once the archive is open.
    bool select_last_entry = false;
    // Percentage of the current entry written, 0 to 100; called on each change.
    std::function<void(int percent)> progress;
    // Checked between pieces; when set the extraction ends with an error, the entry in hand
    // is not written.
    const std::atomic<bool>* abort = nullptr;
    // Refuses an archive whose entries together claim more bytes (0: no limit).
    std::uint64_t max_total_bytes = 0;
};

struct UnZipResult {
    bool ok = false;
    std::string error;
    std::uint64_t entries = 0;        // files and folders written
    std::uint64_t bytes = 0;          // bytes of the files written
    std::uint64_t skipped_links = 0;  // symbolic-link entries, never created
};

bool MatchesWildcard(std::string_view pattern, std::string_view name);

// A reason the entry's name may not be extracted, or empty. Refused: absolute and UNC paths,
// drive letters and any other colon (stream names), ".." segments with either separator,
// segments of only dots and spaces (Windows trims them to ".." or nothing), control characters,
// Windows device names ("NUL", "con.txt") that would open a device instead of a file.
std::string UnsafeNameReason(std::string_view name);

// Checks the whole directory first (names, methods, encryption, the size limit) and writes
// nothing when any entry is refused. Then writes each selected entry to a temporary file
// beside its target, and renames that over the target only once its CRC-32 checked, so a
// damaged entry never replaces a good file. Symbolic-link entries are skipped; a path through
// an existing symbolic link under the destination is refused. Overwrites always, making a
// read-only target writable first; gives files the archive's read-only bit (and on POSIX its
// Unix permission bits). A failure part-way leaves the entries already written in place.
UnZipResult ExtractZip(ZipReader& reader, const std::filesystem::path& destination, const UnZipOptions& options);

UnZipResult UnZipArchive(const std::filesystem::path& archive,
                         const std::filesystem::path& destination,
                         const UnZipOptions& options);

// The download manager's extraction step: true when the archive was extracted without error;
// the reason goes to *error when given.
bool UnZipFile(const std::filesystem::path& archive,
               const std::filesystem::path& destination,
               const UnZipOptions& options,
               std::string* error = nullptr);

// The launcher's selection: every entry for the 3D client, else "*.*" and the file name of the
// archive's last entry.
UnZipOptions LauncherUnZipOptions(bool extract_all);

}  // namespace orlo
