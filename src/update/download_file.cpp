/*
 * Brings one package onto disk and extracts it. DownLoad loops over attempts. Each HttpDownload
 * asks for the bytes after the length already on disk, streams them through a 1 MiB buffered
 * writer, and ends Complete, Cut or Failed. A complete package is checked against FExpected and
 * removed on a mismatch. A ZIP is then extracted through services.unzip. FStop is passed as the
 * abort flag to both the transfer and the extraction, and FWorkCountCur/Max feed the progress
 * tick.
 */
#include "update/download_file.h"

#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "codec/digest.h"
#include "core/trace.h"
#include "platform/files.h"

namespace orlo {
namespace {

namespace fs = std::filesystem;

// One budget for transfers and extraction retries together: a Cut transfer followed by a Complete
// one uses both, which leaves a single extraction try.
constexpr int kAttempts = 2;
constexpr std::size_t kWriteBuffer = std::size_t(1) << 20;

// A missing file counts as 0, so the first request starts at byte 0.
std::int64_t LengthOnDisk(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

// The package file, appended to in large pieces: the transfer is never held in memory.
class PackageWriter {
  public:
    // buffer_ is declared before out_, so it outlives the stream that writes through it.
    // from_start truncates the file; otherwise bytes are appended.
    PackageWriter(const fs::path& path, bool from_start) : path_(path) {
        buffer_.resize(kWriteBuffer);
        out_.rdbuf()->pubsetbuf(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        out_.open(path, std::ios::binary | (from_start ? std::ios::trunc : std::ios::app));
    }
    bool ok() const { return static_cast<bool>(out_); }
    bool Write(const char* data, std::size_t size) {
        out_.write(data, static_cast<std::streamsize>(size));
        return static_cast<bool>(out_);
    }
    // Closing flushes the last buffered piece, so a failed final write shows up here.
    bool Close() {
        out_.close();
        return !out_.fail();
    }

  private:
    fs::path path_;
    std::vector<char> buffer_;
    std::ofstream out_;
};

}  // namespace

// A size of -1 skips the length test. If 1000 bytes are expected and 999 are on disk, the result
// is false without hashing.
bool PackageMatches(const fs::path& path, const std::optional<PackageCheck>& expected) {
    if (!expected) return true;
    if (expected->size >= 0 && LengthOnDisk(path) != expected->size) return false;
    if (expected->sha256.empty()) return true;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    Sha256 digest;
    std::vector<char> piece(kWriteBuffer);
    // The last short read still adds its gcount() bytes, which may be 0 at end of file.
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        digest.Update(AsBytes(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount()))));
    }
    // The comparison is exact, so the expected hex must be lower case.
    return digest.HexDigest() == expected->sha256;
}

TransferEnd TDownLoadFile::HttpDownload(const UpdateServices& services, const std::string& url, const fs::path& path) {
    const std::int64_t on_disk = LengthOnDisk(path);
    platform::HttpStreamOptions options;
    options.range_from = on_disk;
    options.max_redirects = 5;
    // Stop() from another thread sets FStop, and this pointer lets the stream see it and end.
    options.abort = &FStop;

    std::unique_ptr<PackageWriter> writer;
    bool write_failed = false;
    bool complete_already = false;
    bool start_over = false;
    platform::HttpStreamSink sink;
    // Returning false from on_start ends the transfer before any byte is written.
    sink.on_start = [&](const platform::HttpStreamStart& start) {
        // With 5000 bytes on disk and a total of 5000, the file is already complete; with a total
        // of 8000, or nothing on disk, the transfer starts over.
        if (start.status == 416) {
            // Asked for the bytes after the end of a file that is already whole.
            complete_already = on_disk > 0 && start.total_length == on_disk;
            start_over = !complete_already;
            return false;
        }
        // An error page is never written into a package.
        if (start.status != 200 && start.status != 206) return false;
        // A server that ignores the range sends the whole file: it replaces the part on disk.
        const bool from_start = start.status == 200 || start.range_start == 0;
        // A 206 whose start is neither 0 nor the length on disk would leave a gap or an overlap,
        // so nothing is written.
        if (start.status == 206 && start.range_start != on_disk && start.range_start != 0) return false;
        writer = std::make_unique<PackageWriter>(path, from_start);
        if (!writer->ok()) {
            write_failed = true;
            return false;
        }
        FWorkCountCur = 0;
        // On a resume this is only the remaining length, so the current bar measures this
        // response.
        FWorkCountMax = start.content_length;
        return true;
    };
    sink.on_data = [&](const char* data, std::size_t size) {
        if (!writer->Write(data, size)) {
            write_failed = true;
            return false;
        }
        FWorkCountCur += static_cast<std::int64_t>(size);
        return true;
    };

    const platform::HttpStreamResult result = services.get_streamed(url, options, sink);
    // The writer is closed before any outcome is judged, so the file is flushed before it is
    // removed or hashed.
    const bool closed = writer ? writer->Close() : true;
    if (complete_already) {
        FWorkCountCur = FWorkCountMax.load();
        return TransferEnd::Complete;
    }
    if (start_over) {
        // The part on disk is longer than the package or damaged: the next attempt begins again.
        std::error_code ec;
        fs::remove(path, ec);
        TraceF("下载范围无效，重新下载 %s", FFileName.c_str());
        return TransferEnd::Cut;
    }
    // A disk error gives up the file for this run instead of spending another attempt.
    if (write_failed || !closed) {
        TraceF("写入文件失败 %s", platform::PathToUtf8(path).c_str());
        return TransferEnd::Failed;
    }
    if (!result.transport_ok || (result.status != 200 && result.status != 206)) {
        TraceF("下载失败 %s (%d %s)", url.c_str(), result.status, result.error.c_str());
        return TransferEnd::Failed;
    }
    // Cut lets DownLoad try again from the new length on disk.
    if (!result.complete) {
        TraceF("下载中断 %s (%s)", url.c_str(), result.error.c_str());
        return TransferEnd::Cut;
    }
    FWorkCountCur = FWorkCountMax.load();
    // This is the only place FDownFinish becomes true.
    FDownFinish = true;
    return TransferEnd::Complete;
}

void TDownLoadFile::DownLoad(const UpdateServices& services) {
    while (!FStop) {
        if (FDownFinish) {
            if (FFileType != ftZip) return;
            // The step change switches the tick's caption to extraction and its bars to percent.
            FDownLoadStep = dUnZipFile;
            UnZipRequest request;
            request.archive = FFullName;
            request.destination = FFilePath;
            request.extract_all = FExtractAll;
            request.abort = &FStop;
            request.progress = [this](int percent) { FWorkCountCur = percent; };
            FWorkCountMax = 100;
            FWorkCountCur = 0;
            if (services.unzip(request)) {
                // Names are repaired only after a successful extraction.
                if (FRepairNames) services.repair_names(FFilePath);
                FFinish = true;
                return;
            }
            // A failed extraction is retried while the budget lasts; the archive stays on disk.
            if (FDownLoadCount >= kAttempts || FStop) return;
        } else {
            if (FDownLoadCount >= kAttempts || FStop) return;
            FDownLoadStep = dDownLoad;
            const TransferEnd end = HttpDownload(services, FUrl, FFullName);
            // Failed returns without counting an attempt.
            if (end == TransferEnd::Failed) return;
            if (end == TransferEnd::Complete && !PackageMatches(FFullName, FExpected)) {
                // Not what the version file promised: it is thrown away and fetched again.
                TraceF("文件校验失败 %s", FFileName.c_str());
                std::error_code ec;
                fs::remove(FFullName, ec);
                // The file is removed, so the next pass transfers again from byte 0.
                FDownFinish = false;
            }
        }
        ++FDownLoadCount;
    }
}

}  // namespace orlo
