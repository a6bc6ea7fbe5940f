// From a click on a server to Start being enabled, over the platform's socket against the demo
// game servers of a local orlo-devserver (ORLO_DEVSERVER_URL), against a plain blocking TCP
// connect to the same port in the same run. Each click goes to the other of two servers, so
// every one makes a new connection.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "catalogue/retrieval.h"
#include "launch/reachability.h"
#include "platform/http.h"
#include "platform/system.h"
#include "support/fake_tree.h"
#include "support/main_thread_tasks.h"

namespace {

// Returns null when the variable is unset.
const char* DevServerUrl() { return std::getenv("ORLO_DEVSERVER_URL"); }

// The demo's server list, fetched as the launcher does.
bool LoadDemoServers(orlo::TServerInfo& info) {
    // Fetches the server list through the same catalogue step the launcher runs at start-up; only
    // the list left in info is kept.
    orlo::testing::FakeTree tree;
    orlo::testing::MainThreadTasks tasks;
    orlo::CatalogueEnvironment env;
    env.http_get = [](const std::string& u, const orlo::platform::HttpRequestOptions& o) {
        return orlo::platform::HttpGet(u, o);
    };
    env.print = [](orlo::TMessageType, const std::string&) {};
    env.profile.ServerListURL = DevServerUrl();
    env.selected_server_id = [] { return 0; };
    env.set_buttons_enabled = [](bool) {};
    env.now_ms = [] { return orlo::platform::TickCount(); };
    env.sleep_ms = [](std::uint32_t) {};
    env.post_to_main = tasks.Poster();
    env.cache_file = "/tmp/orlo-bench-reachability-cache.txt";
    orlo::TCatalogue catalogue(info, env);
    catalogue.BindTree(&tree);
    catalogue.CheckServerInfo();
    tasks.RunUntil([&] { return catalogue.DownloadsFinished() > 0; }, std::chrono::seconds(30));
    // Needs two servers because the click benchmark alternates between the first two.
    return info.FServerList.Count() >= 2;
}

void BM_ConnectReference(benchmark::State& state) {
    orlo::TServerInfo info;
    // The || short-circuits, so LoadDemoServers runs only when the variable is set and
    // ServerListURL never receives a null.
    if (!DevServerUrl() || !LoadDemoServers(info)) return state.SkipWithError("no demo servers (ORLO_DEVSERVER_URL)");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Uses the first server's port but always the loopback address, whatever address the list
    // gives.
    address.sin_port = htons(static_cast<std::uint16_t>(info.FServerList.GetItem(0)->FPort));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    for (auto _ : state) {
        // A new socket each iteration, so every measurement includes a full connect; it is closed
        // whether or not the connect succeeded.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            state.SkipWithError("connect failed");
        close(fd);
    }
}

void BM_ClickToButtonsEnabled(benchmark::State& state) {
    orlo::TServerInfo info;
    if (!DevServerUrl() || !LoadDemoServers(info)) return state.SkipWithError("no demo servers (ORLO_DEVSERVER_URL)");
    auto loop = orlo::platform::CreateEventLoop();
    bool enabled = false;
    // The platform environment is kept, and only print, selection and buttons are replaced. The
    // button hook records into `enabled`, which is what the loop below waits on.
    orlo::ReachabilityEnvironment env = orlo::PlatformReachabilityEnvironment(*loop);
    env.print = [](orlo::TMessageType, const std::string&) {};
    env.set_buttons_enabled = [&enabled](bool on) { enabled = on; };
    env.set_selected_server_id = [](int) {};
    orlo::TReachability check(std::move(env));
    orlo::testing::FakeTree tree;
    const int group = tree.AddRoot("zone");
    // Both nodes sit under one root and hold the first two servers.
    const int nodes[2] = {tree.AddChild(group, "a", info.FServerList.GetItem(0)),
                          tree.AddChild(group, "b", info.FServerList.GetItem(1))};
    // A 10 ms timer with an empty callback gives the loop an event every 10 ms while RunUntil
    // waits; it is removed after the loop.
    const orlo::platform::TimerId tick = loop->SetTimer(std::chrono::milliseconds(10), [] {});
    int click = 0;
    for (auto _ : state) {
        // click++ % 2 gives 0, 1, 0, ..., so each click switches server.
        check.ConnectServer(tree, nodes[click++ % 2]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Returns as soon as the buttons are enabled or 10 seconds have passed, whichever comes
        // first.
        loop->RunUntil([&] { return enabled || std::chrono::steady_clock::now() > deadline; });
        if (!enabled) state.SkipWithError("no connection within 10 s");
    }
    loop->KillTimer(tick);
}

}  // namespace

BENCHMARK(BM_ConnectReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClickToButtonsEnabled)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
