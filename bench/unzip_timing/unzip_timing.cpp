// Extracts one archive with our reader, for bench/bench_unzip to time against Info-ZIP unzip.
#include <chrono>
#include <cstdio>

#include "platform/files.h"
#include "update/zip_extract.h"

// Exits with 2 on a wrong argument count, 1 when extraction fails, and 0 otherwise, after printing
// the entry count, the byte count and the seconds taken.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: unzip_timing ARCHIVE DESTINATION\n");
        return 2;
    }
    orlo::UnZipOptions options;
    // extract_all makes every entry in the archive be written.
    options.extract_all = true;
    // The clock covers only UnZipArchive, not argument handling or printing.
    const auto start = std::chrono::steady_clock::now();
    const orlo::UnZipResult r =
        orlo::UnZipArchive(orlo::platform::PathFromUtf8(argv[1]), orlo::platform::PathFromUtf8(argv[2]), options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!r.ok) {
        std::fprintf(stderr, "extraction failed: %s\n", r.error.c_str());
        return 1;
    }
    std::printf("%llu entries, %llu bytes in %.3f s\n", static_cast<unsigned long long>(r.entries),
                static_cast<unsigned long long>(r.bytes), seconds);
    return 0;
}
