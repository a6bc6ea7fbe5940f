// The operator's download server in a scenario: version files and packages by path, each with
// the faults a resumable transfer has to survive.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config_read.h"
#include "download_body.h"

namespace orlo::devserver {

struct DownloadFaults {
    std::optional<int> status;                // an error status with a small error page
    bool error_page_200 = false;              // 200 with an HTML error text instead of the content
    std::optional<std::uint64_t> drop_after;  // close the connection after this many body bytes...
    int drop_times = 1;                       // ...for the route's first this many requests
    bool ignore_range = false;                // 200 with the whole body to a Range request
    std::uint64_t bytes_per_second = 0;       // 0: as fast as the connection takes it
    bool corrupt = false;                     // flip bytes in the middle of the content
};

struct DownloadRoute {
    std::string path;  // under the scenario's prefix
    // "text": served with its placeholders replaced per request, so it has no body yet.
    std::optional<std::string> text;
    std::shared_ptr<const DownloadBody> body;  // "file", "zip", "generated"
    DownloadFaults faults;
};

// The scenario's "downloads" object; "file" paths are taken relative to config_dir, and zip
// archives are built now. where is e.g. `scenario "s1": downloads`.
std::vector<DownloadRoute> ReadDownloads(const config::json& v,
                                         const std::string& where,
                                         const std::filesystem::path& config_dir);

}  // namespace orlo::devserver
