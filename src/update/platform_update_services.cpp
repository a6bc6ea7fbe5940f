/*
 * Builds the launcher's UpdateServices by filling each std::function slot with a lambda over the
 * platform layer, the ZIP extractor or the name repair. The returned value owns app_name, which is
 * moved into one closure, but show_error holds loop by reference, so the event loop must outlive
 * every copy of the returned services.
 */
#include "update/platform_update_services.h"

#include "core/trace.h"
#include "platform/files.h"
#include "update/name_repair.h"
#include "update/zip_extract.h"

namespace orlo {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMaxVersionFile = std::size_t(1) << 20;

}  // namespace

UpdateServices PlatformUpdateServices(std::string app_name, platform::EventLoop& loop) {
    UpdateServices s;
    s.fetch_text = [](const std::string& url) {
        platform::HttpRequestOptions options;
        options.max_redirects = 5;
        options.timeout = 30s;
        // The body limit is kMaxVersionFile, 1 << 20 = 1,048,576 bytes, which is ample for the
        // small version text.
        options.max_body_bytes = kMaxVersionFile;
        return platform::HttpGet(url, options);
    };
    s.get_streamed = [](const std::string& url, const platform::HttpStreamOptions& options,
                        platform::HttpStreamSink& sink) { return platform::HttpGetStreamed(url, options, sink); };
    s.unzip = [](const UnZipRequest& request) {
        // The selection comes from the launcher's rule. The caller's progress callback and abort
        // flag are then copied into it, so the request decides all three.
        UnZipOptions options = LauncherUnZipOptions(request.extract_all);
        options.progress = request.progress;
        options.abort = request.abort;
        std::string error;
        const bool ok = UnZipFile(request.archive, request.destination, options, &error);
        // The failure is traced with the archive path and the extractor's reason, and the step
        // reports only false.
        if (!ok) TraceF("解压失败 %s (%s)", platform::PathToUtf8(request.archive).c_str(), error.c_str());
        return ok;
    };
    // app_name is moved into the capture, so the closure keeps its own copy after
    // PlatformUpdateServices returns.
    s.repair_names = [app_name = std::move(app_name)](const std::filesystem::path& dir) {
        ModifyExeFileName(dir, app_name);
    };
    s.show_error = [&loop](const std::string& text) {
        // text is captured by value because the posted task runs later on the loop's thread, when
        // the caller's string may be gone.
        loop.Post([text] { platform::ShowMessageBox(text, "提示", platform::MessageIcon::Error); });
    };
    s.is_64bit_windows = [] { return platform::Is64BitWindows(); };
    s.start_process = [](const std::filesystem::path& exe, std::string_view arguments,
                         const std::filesystem::path& dir) { return platform::StartProcess(exe, arguments, dir); };
    return s;
}

}  // namespace orlo
