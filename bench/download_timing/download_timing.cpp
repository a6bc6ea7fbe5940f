// Downloads one package the way an update run does (the ranged transfer of a queued file,
// streamed to disk), for bench/bench_download to time against curl.
#include <chrono>
#include <cstdio>

#include "platform/files.h"
#include "update/download_file.h"
#include "update/platform_update_services.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: download_timing URL FILE\n");
        return 2;
    }
    const orlo::UpdateServices services = orlo::PlatformUpdateServices("");
    orlo::TDownLoadFile file;
    file.FFileName = "package";
    const auto start = std::chrono::steady_clock::now();
    const orlo::TransferEnd end = file.HttpDownload(services, argv[1], orlo::platform::PathFromUtf8(argv[2]));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (end != orlo::TransferEnd::Complete) {
        std::fprintf(stderr, "the transfer did not complete\n");
        return 1;
    }
    std::printf("%lld bytes in %.3f s\n", static_cast<long long>(file.FWorkCountCur.load()), seconds);
    return 0;
}
