// Downloaded archives come from anywhere: any bytes must open as an archive or fail with an
// error, and extraction must write only under its destination and only as much as allowed.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/files.h"
#include "update/zip_extract.h"
#include "update/zip_reader.h"

namespace fs = std::filesystem;

namespace {

void Check(orlo::Bytes bytes) {
    static const fs::path root = [] {
        std::random_device rd;
        return orlo::platform::TempDirectory() / ("orlo-fuzz-zip-" + std::to_string(rd()));
    }();
    constexpr std::uint64_t kCap = 1 << 20;

    orlo::ZipReader reader;
    if (!reader.Open(orlo::MakeZipMemorySource(std::move(bytes)))) {
        if (reader.error().empty() || !reader.entries().empty()) std::abort();
        return;
    }
    for (const auto& e : reader.entries()) {
        if (e.name.empty() || e.name.find('\0') != std::string::npos) std::abort();
    }
    fs::create_directories(root);
    orlo::UnZipOptions options;
    options.extract_all = true;
    options.max_total_bytes = kCap;
    const orlo::UnZipResult result = orlo::ExtractZip(reader, root / "out", options);
    if (result.bytes > kCap) std::abort();
    // Nothing may appear beside the destination.
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.path().filename() != "out") std::abort();
    }
    std::error_code ec;
    fs::remove_all(root / "out", ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Check(orlo::Bytes(data, data + size));
    // The same bytes under an end record that frames their tail as the central directory, so
    // the fuzzer reaches the entry parser without first finding the record's signature.
    if (size >= 3) {
        const std::uint32_t count = data[0];
        const std::uint32_t offset = (std::uint32_t(data[1]) | std::uint32_t(data[2]) << 8) % std::uint32_t(size);
        const std::uint32_t length = std::uint32_t(size) - offset;
        orlo::Bytes framed(data, data + size);
        const std::uint8_t end[22] = {'P',
                                      'K',
                                      5,
                                      6,
                                      0,
                                      0,
                                      0,
                                      0,
                                      std::uint8_t(count),
                                      0,
                                      std::uint8_t(count),
                                      0,
                                      std::uint8_t(length),
                                      std::uint8_t(length >> 8),
                                      std::uint8_t(length >> 16),
                                      std::uint8_t(length >> 24),
                                      std::uint8_t(offset),
                                      std::uint8_t(offset >> 8),
                                      std::uint8_t(offset >> 16),
                                      std::uint8_t(offset >> 24),
                                      0,
                                      0};
        framed.insert(framed.end(), end, end + sizeof end);
        Check(std::move(framed));
    }
    return 0;
}
