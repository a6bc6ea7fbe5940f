// Streamed download throughput: HttpGetStreamed taking a 256 MiB body from a local nginx,
// against the curl command line fetching the same URL to /dev/null in the same run. Both count
// every byte; the launcher's sink only adds them up, so the figure is the transfer's own cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/http.h"
#include "support/nginx_server.h"

namespace {

constexpr std::int64_t kBodyBytes = std::int64_t(256) << 20;

// One nginx for the whole run, serving a file of random-looking bytes (not sparse zeros, so no
// layer can shortcut them).
orlo::test::NginxServer* Server() {
    static std::unique_ptr<orlo::test::NginxServer> server = [] {
        auto s = std::make_unique<orlo::test::NginxServer>();
        if (!s->available()) return s;
        std::ofstream out(s->root() / "package.bin", std::ios::binary);
        std::string block(1 << 20, '\0');
        std::uint64_t x = 0x9E3779B97F4A7C15ULL;
        for (std::int64_t written = 0; written < kBodyBytes; written += static_cast<std::int64_t>(block.size())) {
            for (char& c : block) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                c = static_cast<char>(x);
            }
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        return s;
    }();
    return server.get();
}

bool Skip(benchmark::State& state) {
    if (Server()->available()) return false;
    state.SkipWithError(Server()->installed() ? "nginx did not start" : "nginx is not installed");
    return true;
}

void BM_StreamedGet(benchmark::State& state) {
    if (Skip(state)) return;
    const std::string url = Server()->Url("package.bin");
    for (auto _ : state) {
        std::int64_t seen = 0;
        orlo::platform::HttpStreamSink sink{[](const orlo::platform::HttpStreamStart&) { return true; },
                                            [&](const char*, std::size_t n) {
                                                seen += static_cast<std::int64_t>(n);
                                                return true;
                                            }};
        orlo::platform::HttpStreamOptions options;
        options.range_from = 0;
        const auto r = orlo::platform::HttpGetStreamed(url, options, sink);
        if (!r.complete || seen != kBodyBytes) return state.SkipWithError(("transfer failed: " + r.error).c_str());
    }
    state.SetBytesProcessed(state.iterations() * kBodyBytes);
}

void BM_CurlCommandReference(benchmark::State& state) {
    if (Skip(state)) return;
    const std::string command = "curl -sf -r 0- -o /dev/null '" + Server()->Url("package.bin") + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) return state.SkipWithError("curl failed (is it installed?)");
    }
    state.SetBytesProcessed(state.iterations() * kBodyBytes);
}

}  // namespace

// The same argument on both makes bench/run print the ratio.
BENCHMARK(BM_CurlCommandReference)->Arg(256)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamedGet)->Arg(256)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
