/*
 * Loads the catalogue at start-up. CheckServerInfo chooses where the mod list comes from: the
 * gateway with retries, then two backup addresses, or a local test catalogue. A mod list that
 * names a server list starts its download on a detached worker thread. The worker only makes the
 * request; LoadServerList then runs on the main loop to decipher the list, apply the display
 * values, keep the last good list in a process-wide string and the cache file, and refill the
 * tree. The alive_ pointer lets posted tasks notice when the catalogue is gone.
 */
#include "catalogue/retrieval.h"

#include <chrono>
#include <thread>

#include "catalogue/list_request.h"
#include "catalogue/server_list_cache.h"
#include "catalogue/server_tree.h"
#include "codec/base64.h"
#include "codec/xxtea.h"
#include "core/trace.h"
#include "codec/secrets.h"
#include "platform/codepage.h"
#include "platform/event_loop.h"
#include "platform/files.h"
#include "platform/system.h"

namespace orlo {
namespace {

using namespace std::chrono_literals;

// The gateway gets at most four attempts, spaced at least 10 s apart after a useless answer. No
// attempt starts once 360 s have passed since the first.
constexpr std::uint32_t kGatewayAttempts = 4;
constexpr std::uint32_t kGatewaySpacingMs = 10000;
constexpr std::uint32_t kGatewayBoundMs = 360000;
constexpr std::size_t kMaxCacheBytes = std::size_t(16) << 20;

void TraceRequestFailure(const std::string& url, const platform::HttpResponse& response) {
    TraceF("HTTP GET %s: %s", url.c_str(),
           response.error.empty() ? Sprintf("status %d", response.status).c_str() : response.error.c_str());
}

}  // namespace

platform::HttpRequestOptions MainThreadRequest() {
    platform::HttpRequestOptions o;
    // Start-up requests send a fixed browser user agent and no-cache, follow up to five redirects
    // and have a 30-second limit; the worker uses the platform's default options instead.
    o.user_agent = "Mozilla/5.0 (Windows NT 5.1; rv:8.0) Gecko/20100101 Firefox/8.0";
    o.headers = {{"Pragma", "no-cache"}};
    o.max_redirects = 5;
    o.timeout = 30s;
    return o;
}

platform::HttpRequestOptions WorkerRequest() { return platform::HttpRequestOptions{}; }

std::string& LastGoodServerList() {
    static std::string text;
    return text;
}

std::filesystem::path ServerListCacheFileName(const std::string& title) {
    std::filesystem::path path = platform::TempDirectory();
    path += std::filesystem::path::preferred_separator;
    path += platform::PathFromUtf8(title + ".txt");
    return path;
}

void LoadServerListCache(const std::filesystem::path& cache_file) {
    auto text = platform::ReadWholeFile(cache_file, kMaxCacheBytes);
    if (!text) return;
    auto plain = DecodeServerListCache(*text);
    // Only a cache that decodes to non-empty text replaces the last good list; otherwise the list
    // keeps its earlier value.
    if (plain && !plain->empty()) LastGoodServerList() = *plain;
}

void SaveServerListCache(const std::filesystem::path& cache_file) {
    platform::ReplaceFileContents(cache_file, EncodeServerListCache(LastGoodServerList()));
}

std::string DecipherServerList(const std::string& received) {
    auto bytes = Base64Decode(received);
    // Text that is not Base64, or lacks the marker at its start (plain JSON, for example), comes
    // back unchanged, so the same path accepts both forms.
    if (!bytes || bytes->size() < secrets::kEnvFileMarker.size() ||
        AsString(ByteView(*bytes).first(secrets::kEnvFileMarker.size())) != secrets::kEnvFileMarker) {
        return received;
    }
    const Bytes plain =
        XXTeaDecrypt(ByteView(*bytes).subspan(secrets::kEnvFileMarker.size()), AsBytes(secrets::kEnvFileKey));
    return platform::AnsiToUtf8(AsString(plain));
}

std::string EncipherServerList(const std::string& json_utf8) {
    Bytes bytes(secrets::kEnvFileMarker.begin(), secrets::kEnvFileMarker.end());
    // Reverses the decipher steps: UTF-8 to ANSI, encrypt, marker in front, then Base64.
    const Bytes body = XXTeaEncrypt(AsBytes(platform::Utf8ToAnsiLossy(json_utf8)), AsBytes(secrets::kEnvFileKey));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return Base64Encode(bytes);
}

CatalogueEnvironment PlatformCatalogueEnvironment(const std::string& title) {
    // print, apply_display, restore_settings, selected_server_id, set_buttons_enabled and
    // open_browser stay empty here; the constructor gives the first four defaults.
    CatalogueEnvironment env;
    env.http_get = [](const std::string& url, const platform::HttpRequestOptions& options) {
        return platform::HttpGet(url, options);
    };
    env.now_ms = [] { return platform::MainLoop().Now(); };
    env.sleep_ms = [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    env.post_to_main = [](std::function<void()> task) { platform::MainLoop().Post(std::move(task)); };
    env.cache_file = ServerListCacheFileName(title);
    return env;
}

TCatalogue::TCatalogue(TServerInfo& info, CatalogueEnvironment env)
    : info_(info), env_(std::move(env)), alive_(std::make_shared<TCatalogue*>(this)) {
    // alive_ holds a pointer back to this object, and workers get only weak copies, which stop
    // locking once the catalogue is destroyed. Without a selection hook, server id 0 is used.
    const auto nothing = [](auto&&...) {};
    if (!env_.print) env_.print = nothing;
    if (!env_.apply_display) env_.apply_display = nothing;
    if (!env_.restore_settings) env_.restore_settings = nothing;
    if (!env_.selected_server_id) env_.selected_server_id = [] { return 0; };
}

TCatalogue::~TCatalogue() = default;

bool TCatalogue::CheckServerInfo() {
    const AExecutableStructure& profile = env_.profile;
    bool fetched = false;
    bool result = false;
    // An empty address or "local" chooses the local test catalogue, and no request is made.
    if (!profile.ServerListURL.empty() && profile.ServerListURL != "local") {
        if (RequestGateway(profile.ServerListURL)) {
            fetched = true;
        } else {
            env_.print(mtNormal, "获取主服务器列表信息失败,正在尝试获取1号备用列表");
            // A backup counts as fetched once its request completes, even when its body did not
            // load.
            if (FetchModList(profile.ServerListURL2, Source::Backup) == 1) {
                fetched = true;
            } else {
                env_.print(mtNormal, "获取1号备用服务器列表信息失败,正在尝试获取2号备用列表");
                if (FetchModList(profile.ServerListURL3, Source::Backup) == 1) {
                    fetched = true;
                } else {
                    env_.print(mtNormal, "无法获取服务器列表...");
                }
            }
        }
        // Success is judged by whether the mod info now names a server-list address. That list's
        // download, if started, may still be running on the worker.
        if (info_.FModinfo.GetServerLstUrl().empty()) {
            env_.print(mtError, "获取登陆器列表失败...");
            result = false;
        } else {
            env_.print(mtNormal, "更新登陆器列表完成...");
            result = true;
        }
    } else {
        info_.SetResFolder("OrloResource\\");
        AddLocalTestServers();
        env_.restore_settings();
        FillServerTree();
        result = true;
    }
    // fetched also stays false in local mode, so the result there is that of loading the last good
    // list, which LoadServerListCache may have filled.
    if (!fetched) {
        result = LoadServerList(LastGoodServerList());
        if (result) env_.print(mtNormal, "更新登陆器列表完成...");
    }
    return result;
}

bool TCatalogue::RequestGateway(const std::string& list_address) {
    const std::uint32_t start = env_.now_ms();
    // One time stamp serves every attempt; each signed mod-list URL later gets its own.
    const std::string time_stamp = ListTimeStamp();
    std::uint32_t previous = start;
    bool wait = false;
    for (std::uint32_t attempt = 1; attempt <= kGatewayAttempts; ++attempt) {
        // Unsigned subtraction keeps the elapsed time right across a wrap of the 32-bit clock.
        if (env_.now_ms() - start > kGatewayBoundMs) return false;
        if (wait) {
            const std::uint32_t since = env_.now_ms() - previous;
            // Example: if the previous attempt started 2000 ms ago, this one waits 10001 − 2000 =
            // 8001 ms.
            if (since <= kGatewaySpacingMs) env_.sleep_ms(kGatewaySpacingMs + 1 - since);
        }
        previous = env_.now_ms();
        const int result = TryGatewayOnce(BuildGatewayUrl(list_address, time_stamp));
        if (result == 1) return true;
        // After a transport error the next attempt goes at once; after a useless answer it waits.
        wait = result == 0;
    }
    return false;
}

int TCatalogue::TryGatewayOnce(const std::string& gateway_url) {
    const platform::HttpResponse response = env_.http_get(gateway_url, MainThreadRequest());
    if (!response.ok()) {
        TraceRequestFailure(gateway_url, response);
        return -1;
    }
    auto addresses = GatewayAddresses(response.body);
    if (!addresses) return 0;
    int result = 0;
    for (const std::string& address : *addresses) {
        // Addresses are tried in order, each with a fresh time stamp, and the first applied list
        // ends the loop.
        result = FetchModList(BuildSignedUrl(address, kModListServicePrefix, ListTimeStamp()), Source::Gateway);
        if (result == 1) break;
    }
    // Otherwise the last address decides the result: -1 if its request failed, so the next gateway
    // attempt goes at once, or 0 if it answered. An empty list gives 0.
    return result;
}

int TCatalogue::FetchModList(const std::string& url, Source source) {
    if (url.empty()) return 0;
    const platform::HttpResponse response = env_.http_get(url, MainThreadRequest());
    if (!response.ok()) {
        TraceRequestFailure(url, response);
        // A failed gateway address reads as a transport error, while a failed backup reads only as
        // nothing usable.
        return source == Source::Gateway ? -1 : 0;
    }
    const bool applied = LoadModList(response.body);
    if (source == Source::Backup) return 1;
    return applied ? 1 : 0;
}

bool TCatalogue::LoadModList(const std::string& body) {
    // The tree's nodes point at the collection's items: they go with them.
    if (tree_) tree_->ClearNodes();
    if (combobox_) combobox_->SetItems({});
    info_.Clear();
    // GameType() is passed by reference, so a "cq25D" mod list changes it for the rest of the
    // process.
    const bool result = info_.LoadModInfoFromJSONString(body, GameType());
    const std::string& address = info_.FModinfo.GetServerLstUrl();
    if (!address.empty()) {
        DownLoadSrvList(address);
    } else {
        WriteTrace("ModeInfo.ServerList: 无效");
    }
    return result;
}

void TCatalogue::DownLoadSrvList(const std::string& address) {
    if (address.empty()) return;
    const std::string url = BuildSignedUrl(address, kServerListServicePrefix, ListTimeStamp());
    // The thread gets copies of the hooks and the URL, so it never reads env_, and only a weak
    // pointer to the catalogue.
    std::weak_ptr<TCatalogue*> alive = alive_;
    auto post = env_.post_to_main;
    auto get = env_.http_get;
    // The worker only fetches; everything that touches the catalogue or the window runs on the
    // main thread, handed over through the event loop.
    std::thread([alive, post, get, url] {
        // An exception leaving a detached thread would call std::terminate and end the process;
        // here it is only traced.
        try {
            post([alive] {
                if (auto self = alive.lock()) (*self)->env_.print(mtNormal, "开始请求服务器列表信息");
            });
            platform::HttpResponse response = get(url, WorkerRequest());
            if (!response.ok()) {
                const std::string why = response.error.empty() ? Sprintf("HTTP %d", response.status) : response.error;
                TraceF("%s, 原因:%s", "下载服务器列表信息失败", why.c_str());
                // A failed download still counts as finished, so a test waiting on
                // DownloadsFinished sees it end.
                post([alive] {
                    if (auto self = alive.lock()) ++(*self)->downloads_finished_;
                });
                return;
            }
            post([alive, body = std::move(response.body)] {
                auto self = alive.lock();
                if (!self) return;
                (*self)->LoadServerList(body);
                (*self)->env_.print(mtNormal, "服务器列表信息获取完毕");
                ++(*self)->downloads_finished_;
            });
        } catch (const std::exception& e) {
            TraceF("%s, 原因:%s", "下载服务器列表信息失败", e.what());
        } catch (...) {
            TraceF("%s, 原因:%s", "下载服务器列表信息失败", "unknown");
        }
    }).detach();
}

bool TCatalogue::LoadServerList(const std::string& text) {
    // Text taken from LastGoodServerList is plain and, lacking the marker, passes
    // DecipherServerList unchanged.
    const std::string plain = info_.FModinfo.FisEncrypt ? DecipherServerList(text) : text;
    const bool result = info_.LoadServerListFromJSONString(plain);

    ServerListDisplay display;
    display.full_screen = info_.FFullScreen;
    display.wait_vblank = info_.FVBlank;
    display.do_3d = info_.FDo3D;
    display.classic_ui = info_.FClassicsUI;
    // Only the two classic sizes set classic_size. The display values are applied even when the
    // list did not load.
    if (info_.FDisplaySize == ds1024) {
        display.classic_size = std::pair(1024, 768);
    } else if (info_.FDisplaySize == ds800) {
        display.classic_size = std::pair(800, 600);
    }
    env_.apply_display(display);

    if (result) {
        // A good list replaces the last good one and is written to the cache. After a bad one, the
        // previous list is loaded back before the tree is filled.
        LastGoodServerList() = plain;
        SaveServerListCache(env_.cache_file);
    } else {
        info_.LoadServerListFromJSONString(LastGoodServerList());
    }
    FillServerTree();
    return result;
}

void TCatalogue::FillServerTree() {
    // The combobox and the tree are filled from the same server list and the same selected id.
    FillServerCombobox(combobox_, info_.FServerList, env_.selected_server_id());
    orlo::FillServerTree(tree_, info_.FServerList, env_.selected_server_id(), env_.set_buttons_enabled,
                         env_.open_browser);
    // Also while an update run holds the tree disabled: its server is connected once the run
    // gives the tree back, rather than never.
    if (tree_ && tree_->NodeCount() > 0) server_tree_ready_ = true;
}

void TCatalogue::AddLocalTestServers() {
    // Three local hosts, each on port 7000, in the local-test group, with image 1.
    for (const char* host : {"127.0.0.1", "192.168.0.1", "192.168.1.1"}) {
        TServerItem item;
        item.FGroupName = "本地测试";
        item.FDisplayName = Sprintf("本地测试(%s:7000)", host);
        item.FHost = host;
        item.FPort = 7000;
        item.FImageIndex = 1;
        info_.FServerList.Add(std::move(item));
    }
}

}  // namespace orlo
