// What a run of the download manager takes from the rest of the launcher when it starts, and
// the services it works through. The worker reads nothing else, so nothing it uses can change
// under it; tests give it fakes for the services.
#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/http.h"
#include "platform/system.h"

namespace orlo {

struct UpdateContext {
    std::string game_type;  // "cq25D": the 3-D client
    std::string win_url;    // the download server's base address
    std::string res_ver;    // appended to every package address
    std::filesystem::path game_dir;
    std::filesystem::path launcher_exe;  // the first-aid kit lives beside it, and may travel in it
    std::string app_name;
    int gm_num = 0;
    int gm_channel = 0;
};

struct UnZipRequest {
    std::filesystem::path archive;
    std::filesystem::path destination;
    bool extract_all = false;
    std::function<void(int percent)> progress;
    const std::atomic<bool>* abort = nullptr;
};

struct UpdateServices {
    // A version file: a small text.
    std::function<platform::HttpResponse(const std::string& url)> fetch_text;
    std::function<platform::HttpStreamResult(const std::string& url,
                                             const platform::HttpStreamOptions& options,
                                             platform::HttpStreamSink& sink)>
        get_streamed;
    std::function<bool(const UnZipRequest& request)> unzip;
    std::function<void(const std::filesystem::path& directory)> repair_names;
    // Message boxes belong to the main thread: the worker posts them.
    std::function<void(const std::string& text)> show_error;
    std::function<bool()> is_64bit_windows;
    std::function<platform::StartedProcess(const std::filesystem::path& executable,
                                           std::string_view arguments,
                                           const std::filesystem::path& working_dir)>
        start_process;
};

}  // namespace orlo
