/*
 * Extracts chosen ZIP entries into a folder in two passes. ExtractZip first screens every entry
 * ZipReader has listed: names, links, selection, method, encryption and total size. Only then does
 * it write each chosen entry through WriteFileEntry into a temporary file, which is renamed over
 * its target. Name screening uses Segments and IsDeviceName, target paths come from TargetPath,
 * and selection uses MatchesWildcard over case-folded code points. UnZipArchive opens a
 * file-backed reader, and UnZipFile turns the result into a bool plus text, catching exceptions.
 */
#include "update/zip_extract.h"

#include <fstream>
#include <system_error>

#include "codec/utf8.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace orlo {
namespace {

// Only ASCII capitals are folded; other letters keep their case, so pattern matching ignores case
// for ASCII alone.
char32_t Fold(char32_t c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

std::u32string CodePoints(std::string_view s) {
    std::u32string out;
    // Decodes one code point per step, with utf8::Next advancing pos, so pattern and name compare
    // as whole characters rather than bytes.
    for (std::size_t pos = 0; pos < s.size();) out.push_back(Fold(utf8::Next(s, pos)));
    return out;
}

// Greedy matching with backtracking to the latest '*'. star remembers the star's position in the
// pattern, and star_n the name position it began absorbing from. On a mismatch, the star takes one
// more character and matching resumes after it. Example "*.txt" against "a.txt": the star is
// recorded at 0; '.' fails against 'a', so the star absorbs 'a'; then ".txt" matches and pi
// reaches 5, the pattern's end.
bool Match(std::u32string_view p, std::u32string_view n) {
    // Iterative with one back-track point: linear in practice, no recursion on hostile names.
    std::size_t pi = 0, ni = 0, star = std::u32string_view::npos, star_n = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
            ++pi, ++ni;
        } else if (pi < p.size() && p[pi] == U'*') {
            star = pi++, star_n = ni;
        } else if (star != std::u32string_view::npos) {
            pi = star + 1, ni = ++star_n;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'*') ++pi;
    return pi == p.size();
}

// Trailing separators are dropped first, so "dir/sub/" gives "sub" and a name made only of
// separators gives "".
std::string_view FileNameOf(std::string_view name) {
    while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
    const auto slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::vector<std::string_view> Segments(std::string_view name) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            const auto seg = name.substr(start, i - start);
            // Empty and "." segments are dropped, so "a//./b\\c" gives "a", "b", "c". ".." is kept
            // so UnsafeNameReason can refuse it.
            if (!seg.empty() && seg != ".") out.push_back(seg);
            start = i + 1;
        }
    }
    return out;
}

// "NUL", "con.txt", "COM1 .log": Windows opens the device instead of a file in the folder.
bool IsDeviceName(std::string_view segment) {
    // Only the text before the first dot counts, with trailing spaces trimmed and ASCII folded, so
    // "COM1 .log" becomes "com1".
    std::string base(segment.substr(0, segment.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
    if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
    // Four letters ending in a digit 1 to 9 name a device: "lpt3" does, while "com0" and "com10"
    // do not.
    return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' && base[3] <= '9';
}

bool IsSymlink(const fs::path& p) {
    std::error_code ec;
    // symlink_status does not follow the link, and an error yields a type other than symlink, so a
    // path that cannot be examined counts as no link.
    return fs::symlink_status(p, ec).type() == fs::file_type::symlink;
}

// The target of a safe name under the destination; refuses to pass through a symbolic link
// that is already there, because writing through it would land outside the destination.
bool TargetPath(const fs::path& destination, std::string_view name, fs::path& target, std::string& error) {
    // Each prefix is tested before the next segment is appended, and the destination itself is
    // exempt. For "a/b/c.txt", dest/a and dest/a/b are tested, but the final component is not
    // tested here; the callers deal with it.
    target = destination;
    for (auto seg : Segments(name)) {
        if (IsSymlink(target) && target != destination) {
            error = "\"" + std::string(name) + "\": the path passes through a symbolic link";
            return false;
        }
        target /= platform::PathFromUtf8(seg);
    }
    return true;
}

// Reports one entry's progress as a percentage, calling the callback only when the value changes.
// It keeps a reference to the options, so it must not outlive them.
class Progress {
  public:
    // Reporting 0 at construction starts each entry's count afresh.
    Progress(const UnZipOptions& o, std::uint64_t total) : o_(o), total_(total) { Report(0); }
    void Add(std::uint64_t n) {
        done_ += n;
        // With a total of 200 and pieces of 64, 64 and 72 bytes, the reports are 32, 64 and 100. A
        // total of 0 reports 100 straight away.
        Report(total_ == 0 ? 100 : static_cast<int>(done_ * 100 / total_));
    }
    void Finish() { Report(100); }

  private:
    void Report(int percent) {
        if (percent == last_ || !o_.progress) return;
        last_ = percent;
        o_.progress(percent);
    }
    const UnZipOptions& o_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    int last_ = -1;
};

// A null abort pointer means the extraction cannot be stopped.
bool Aborted(const UnZipOptions& o) { return o.abort && o.abort->load(); }

void ApplyAttributes(const ZipEntry& e, const fs::path& path) {
    std::error_code ec;
    // Only the nine permission bits are applied, and only when the upper byte of version_made_by
    // is 3 and the mode is nonzero. owner_read is always added, so 0244 becomes 0644. Errors are
    // swallowed through ec.
    const std::uint32_t mode = e.unix_mode() & 0777;
    if ((e.version_made_by >> 8) == 3 && mode != 0) {
        fs::permissions(path, static_cast<fs::perms>(mode) | fs::perms::owner_read, ec);
    }
    // The read-only bit removes every write bit. When both rules apply, it runs after the Unix
    // mode, so it wins.
    if (e.is_read_only()) {
        fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove, ec);
    }
}

// The counter is shared by every extraction in the process. Names already present on disk,
// dangling links included, are passed over, so "x.exe.orlo-part0" is followed by
// "x.exe.orlo-part1" and so on.
fs::path TemporaryBeside(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    for (;;) {
        fs::path temp = target;
        temp += ".orlo-part" + std::to_string(counter++);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(temp, ec))) return temp;
    }
}

bool WriteFileEntry(ZipReader& reader,
                    const ZipEntry& e,
                    const fs::path& target,
                    const UnZipOptions& options,
                    UnZipResult& result) {
    std::error_code ec;
    // A folder at the target, not followed through a link, cannot be replaced by a file, so the
    // entry fails before any temporary file exists.
    if (fs::is_directory(fs::symlink_status(target, ec))) {
        result.error = "\"" + e.name + "\": a folder of that name is in the way";
        return false;
    }
    const fs::path temp = TemporaryBeside(target);
    bool ok = false;
    {
        // The scope ends the stream before the rename and the removal below, so neither acts on a
        // file that is still open.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            result.error = "\"" + e.name + "\": cannot create a file in " + platform::PathToUtf8(target.parent_path());
            return false;
        }
        Progress progress(options, e.uncompressed_size);
        // The sink returns false on abort or on a write error, which makes ReadEntry stop and
        // fail. ReadEntry compares the CRC only after every piece has passed through here, so a
        // bad entry is already written to the temporary file by then.
        ok = reader.ReadEntry(e, [&](ByteView piece) {
            if (Aborted(options)) return false;
            out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
            if (!out) return false;
            progress.Add(piece.size());
            return true;
        });
        // Closing flushes buffered data, so a full disk may show only here, after ReadEntry has
        // already reported success.
        out.close();
        if (ok && !out) {
            ok = false;
            result.error = "\"" + e.name + "\": writing failed (disk full?)";
        } else if (!ok) {
            result.error = Aborted(options) ? "extraction stopped"
                           : !out           ? "\"" + e.name + "\": writing failed (disk full?)"
                                            : reader.error();
        } else {
            // An empty entry delivers no piece, so Add never runs; Finish is what sends its 100.
            progress.Finish();
        }
    }
    if (ok) {
        // A read-only file cannot be replaced on Windows.
        if (fs::exists(fs::symlink_status(target, ec)) && !IsSymlink(target))
            fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ec);
        // rename replaces an existing file at the target. If it fails, the old file stays and the
        // temporary file is removed below.
        fs::rename(temp, target, ec);
        if (ec) {
            ok = false;
            result.error = "\"" + e.name + "\": cannot replace the file: " + ec.message();
        }
    }
    if (!ok) {
        fs::remove(temp, ec);
        return false;
    }
    // Attributes are applied only after the rename, so a read-only bit never gets in the way of
    // writing or renaming this entry.
    ApplyAttributes(e, target);
    // Adds the stated size, which ReadEntry has checked against the bytes actually produced.
    result.bytes += e.uncompressed_size;
    return true;
}

}  // namespace

// Tries the pattern as written first, then without a trailing ".*". Example: "*.*" against
// "README" fails the first try for lack of a dot, but then "*" matches.
bool MatchesWildcard(std::string_view pattern, std::string_view name) {
    const std::u32string p = CodePoints(pattern), n = CodePoints(name);
    if (Match(p, n)) return true;
    // A trailing ".*" also matches no extension at all, so "*.*" takes "README" and "data".
    return p.size() >= 2 && p.substr(p.size() - 2) == U".*" && Match(std::u32string_view(p).substr(0, p.size() - 2), n);
}

// The checks run from whole-name tests to per-segment ones, and the first rule that fails gives
// the reason. Example: "a/../b" passes the whole-name tests, then its ".." segment holds only
// dots.
std::string UnsafeNameReason(std::string_view name) {
    if (name.empty()) return "empty name";
    if (name.front() == '/' || name.front() == '\\') return "absolute path";
    if (name.find(':') != std::string_view::npos) return "drive letter or stream name";
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return "control character in the name";
    }
    for (auto seg : Segments(name)) {
        // find_first_not_of gives npos for segments of only dots and spaces, such as "..", "..."
        // or ". ." ("." never gets here, because Segments drops it).
        if (seg.find_first_not_of(". ") == std::string_view::npos) return "\"..\" or dots-only segment";
        if (IsDeviceName(seg)) return "a Windows device name";
    }
    // A name such as "./" or ".\\." leaves no segment, so it would name the destination itself.
    if (Segments(name).empty()) return "the name names the destination itself";
    return {};
}

// Works on reader.entries() in place: the chosen pointers refer into that vector, so the reader
// must stay open and unchanged until this returns.
UnZipResult ExtractZip(ZipReader& reader, const fs::path& destination, const UnZipOptions& options) {
    UnZipResult result;
    const auto& entries = reader.entries();
    std::vector<std::string> patterns = options.patterns;
    // The last entry's file name joins the patterns; for a last entry "x/", FileNameOf adds "x".
    if (options.select_last_entry && !entries.empty()) patterns.emplace_back(FileNameOf(entries.back().name));

    // The whole directory is judged before the first byte is written.
    std::vector<const ZipEntry*> chosen;
    std::uint64_t total = 0;
    for (const auto& e : entries) {
        // One unsafe name refuses the whole archive, even when that entry would not be selected,
        // so nothing is written.
        if (auto reason = UnsafeNameReason(e.name); !reason.empty()) {
            result.error = "\"" + e.name + "\": " + reason + "; the archive is refused";
            return result;
        }
        // Link entries are counted and never selected, whatever the patterns say.
        if (e.is_symlink()) {
            ++result.skipped_links;
            continue;
        }
        // With extract_all set, no pattern is consulted; otherwise the first matching pattern ends
        // the loop. Only the file name is matched, so "*.dll" selects "bin/x.dll".
        bool selected = options.extract_all;
        for (std::size_t i = 0; !selected && i < patterns.size(); ++i)
            selected = MatchesWildcard(patterns[i], FileNameOf(e.name));
        if (!selected) continue;
        if (!e.is_directory()) {
            // Encryption and method are checked in this first pass as well, so a refusal comes
            // before anything is written. Folder entries skip these checks because they carry no
            // data.
            if (e.is_encrypted() || (e.flags & 0x0040)) {
                result.error = "\"" + e.name + "\": encrypted entries are not supported";
                return result;
            }
            if (e.method != 0 && e.method != 8) {
                result.error =
                    "\"" + e.name + "\": compression method " + std::to_string(e.method) + " is not supported";
                return result;
            }
            // The sum saturates at UINT64_MAX instead of wrapping, so huge claims cannot wrap
            // round to a small total.
            total = e.uncompressed_size > UINT64_MAX - total ? UINT64_MAX : total + e.uncompressed_size;
            // The limit is measured on stated sizes, and ReadEntry refuses any entry that produces
            // more than its stated size, so the claim also bounds the real output.
            if (options.max_total_bytes != 0 && total > options.max_total_bytes) {
                result.error = "the archive holds more than " + std::to_string(options.max_total_bytes) + " bytes";
                return result;
            }
        }
        chosen.push_back(&e);
    }

    std::error_code ec;
    // The error from create_directories is ignored; the is_directory test decides, so a folder
    // that already exists passes.
    fs::create_directories(destination, ec);
    if (!fs::is_directory(destination, ec)) {
        result.error = "cannot create the folder " + platform::PathToUtf8(destination);
        return result;
    }
    for (const ZipEntry* e : chosen) {
        // Abort is also checked between entries, so a stop there ends with an error while the
        // entries already written stay.
        if (Aborted(options)) {
            result.error = "extraction stopped";
            return result;
        }
        fs::path target;
        // TargetPath sets result.error itself when it refuses.
        if (!TargetPath(destination, e->name, target, result.error)) return result;
        if (e->is_directory()) {
            if (IsSymlink(target)) {
                result.error = "\"" + e->name + "\": the path is a symbolic link";
                return result;
            }
            fs::create_directories(target, ec);
            // symlink_status is used here, so a link at the target does not count as a folder.
            if (!fs::is_directory(fs::symlink_status(target, ec))) {
                result.error = "\"" + e->name + "\": cannot create the folder";
                return result;
            }
            // A folder entry has no bytes, so it reports 100 at once.
            if (options.progress) options.progress(100);
        } else {
            // The parent folder is created even when the archive lists no folder entry for it.
            fs::create_directories(target.parent_path(), ec);
            if (!fs::is_directory(fs::symlink_status(target.parent_path(), ec))) {
                result.error = "\"" + e->name + "\": cannot create its folder";
                return result;
            }
            if (!WriteFileEntry(reader, *e, target, options, result)) return result;
        }
        ++result.entries;
    }
    // ok is set only after every chosen entry is through; an archive with no chosen entries gives
    // ok with entries at 0.
    result.ok = true;
    return result;
}

UnZipResult UnZipArchive(const fs::path& archive, const fs::path& destination, const UnZipOptions& options) {
    ZipReader reader;
    if (!reader.Open(archive)) {
        UnZipResult result;
        result.error = reader.error();
        return result;
    }
    return ExtractZip(reader, destination, options);
}

bool UnZipFile(const fs::path& archive, const fs::path& destination, const UnZipOptions& options, std::string* error) {
    // No exception leaves the worker's step: a file-system surprise is a failed extraction.
    try {
        // *error is written on success too, where result.error is empty.
        UnZipResult result = UnZipArchive(archive, destination, options);
        if (error) *error = result.error;
        return result.ok;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

// "*.*" matches any file name, so every entry that is not a link is selected whether or not
// extract_all is set.
UnZipOptions LauncherUnZipOptions(bool extract_all) {
    UnZipOptions options;
    options.extract_all = extract_all;
    options.patterns = {"*.*"};
    options.select_last_entry = true;
    return options;
}

}  // namespace orlo
