// Answers a scenario's download routes: whole bodies, byte ranges, and the injected faults.
#pragma once
#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "download_config.h"
#include "download_log.h"
#include "placeholders.h"

namespace orlo::devserver {

class DownloadServer {
  public:
    // sleep waits that many milliseconds; false when the devserver is stopping meanwhile.
    DownloadServer(DownloadLog& log, std::function<bool(int)> sleep);

    // Gives the status answered. GET and HEAD; base and games fill a text's placeholders.
    int Serve(const std::string& scenario,
              const DownloadRoute& route,
              const std::string& base,
              const GameAddresses& games,
              const httplib::Request& req,
              httplib::Response& res);

  private:
    DownloadLog& log_;
    std::function<bool(int)> sleep_;
    std::mutex mutex_;
    std::map<const DownloadRoute*, int> served_;  // requests per route, for drop_times
};

// A single "bytes=L-" or "bytes=L-M" range; anything else (several ranges, a suffix range,
// M < L) is none, and the whole body is answered.
struct ByteRange {
    std::uint64_t first = 0;
    std::optional<std::uint64_t> last;
};
std::optional<ByteRange> ParseByteRange(std::string_view header);

}  // namespace orlo::devserver
