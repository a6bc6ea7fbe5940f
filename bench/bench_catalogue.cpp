// The server list at scale: parsing, flattening and grouping 10,000 servers in either key
// layout, against parsing the same text with the JSON reader alone; and the whole start-up
// catalogue step against a local orlo-devserver (ORLO_DEVSERVER_URL), against one plain GET.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "catalogue/retrieval.h"
#include "catalogue/list_request.h"
#include "catalogue/server_tree.h"
#include "platform/http.h"
#include "platform/system.h"
#include "support/fake_tree.h"
#include "support/main_thread_tasks.h"

namespace {

// Builds a compact server-list text with 20 groups, tagged 1 to 20, and `servers` entries. With
// short_keys the group goes in "t" and "tag" is 0; otherwise "tag" holds the group directly. For
// example, i = 25 gives group 6, id 1025, port 7025 and state 2.
std::string ServerListText(int servers, bool short_keys) {
    nlohmann::json list = {{"srvRoot", "example.net"}};
    for (int g = 1; g <= 20; ++g) list["serverGroup"].push_back({{"tag", g}, {"name", "区" + std::to_string(g)}});
    for (int i = 0; i < servers; ++i) {
        const int tag = 1 + i % 20;
        if (short_keys) {
            list["serverData"].push_back({{"tag", 0},
                                          {"t", tag},
                                          {"d", 1000 + i},
                                          {"p", 7000 + i % 100},
                                          {"s", 1 + i % 4},
                                          {"m", i},
                                          {"n", "服务器" + std::to_string(i)}});
        } else {
            list["serverData"].push_back({{"tag", tag},
                                          {"srvid", 1000 + i},
                                          {"port", 7000 + i % 100},
                                          {"state", 1 + i % 4},
                                          {"srvname", "服务器" + std::to_string(i)},
                                          {"srvip", "10.0.0." + std::to_string(i % 250)}});
        }
    }
    return list.dump();
}

// The division treats ru_maxrss as KiB, as Linux reports it. The value is the process's peak so
// far, so it also covers benchmarks that ran earlier in the same run.
double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// This times only the JSON reader on the same text, so the gap to BM_LoadFlattenGroup is the
// launcher's own loading, flattening and grouping.
void BM_ParseReference(benchmark::State& state) {
    const std::string text = ServerListText(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    // Throughput is based on the input text's length in both benchmarks, which keeps their MB/s
    // figures comparable.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_LoadFlattenGroup(benchmark::State& state) {
    const std::string text = ServerListText(static_cast<int>(state.range(0)), state.range(1) != 0);
    // A fresh TServerInfo and tree each pass, so every iteration starts from empty.
    for (auto _ : state) {
        orlo::TServerInfo info;
        info.LoadServerListFromJSONString(text);
        orlo::testing::FakeTree tree;
        orlo::FillServerTree(&tree, info.FServerList, 0, nullptr);
        // Consuming the node count keeps the tree fill from being optimized away.
        benchmark::DoNotOptimize(tree.NodeCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}

// Returns null when the variable is unset; both network benchmarks then skip rather than fail.
const char* DevServerUrl() { return std::getenv("ORLO_DEVSERVER_URL"); }

void BM_GatewayGetReference(benchmark::State& state) {
    if (!DevServerUrl()) return state.SkipWithError("ORLO_DEVSERVER_URL not set");
    // The URL is built once outside the loop, so only the GET itself is timed.
    const std::string url = orlo::BuildGatewayUrl(DevServerUrl(), orlo::ListTimeStamp());
    for (auto _ : state) benchmark::DoNotOptimize(orlo::platform::HttpGet(url, orlo::MainThreadRequest()));
}

void BM_CheckServerInfo(benchmark::State& state) {
    if (!DevServerUrl()) return state.SkipWithError("ORLO_DEVSERVER_URL not set");
    for (auto _ : state) {
        orlo::TServerInfo info;
        orlo::testing::FakeTree tree;
        orlo::testing::MainThreadTasks tasks;
        orlo::CatalogueEnvironment env;
        // Only the HTTP hook does real work. The print, button and sleep hooks do nothing, so
        // their cost stays out of the figure.
        env.http_get = [](const std::string& u, const orlo::platform::HttpRequestOptions& o) {
            return orlo::platform::HttpGet(u, o);
        };
        env.print = [](orlo::TMessageType, const std::string&) {};
        env.profile.ServerListURL = DevServerUrl();
        env.selected_server_id = [] { return 0; };
        env.set_buttons_enabled = [](bool) {};
        env.now_ms = [] { return orlo::platform::TickCount(); };
        env.sleep_ms = [](std::uint32_t) {};
        // Posted tasks queue in the local MainThreadTasks and run only inside tasks.RunUntil on
        // this thread.
        env.post_to_main = tasks.Poster();
        // Every iteration uses the same cache file path.
        env.cache_file = "/tmp/orlo-bench-cache.txt";
        orlo::TCatalogue catalogue(info, env);
        catalogue.BindTree(&tree);
        catalogue.CheckServerInfo();
        // Each timed iteration includes running posted tasks until at least one download has
        // finished, with a limit of 30 seconds.
        tasks.RunUntil([&] { return catalogue.DownloadsFinished() > 0; }, std::chrono::seconds(30));
        benchmark::DoNotOptimize(tree.NodeCount());
    }
}

}  // namespace

// The argument pairs are (server count, short_keys): 10,000 servers in the long-key layout, then
// in the short-key one.
BENCHMARK(BM_ParseReference)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFlattenGroup)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatewayGetReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckServerInfo)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
