/*
 * Serves the scenarios over HTTP on 127.0.0.1. Handle answers the four log paths first, then picks
 * a scenario from "/s/<name>" or falls back to the root scenario, records the request, and hands
 * it to Serve. Serve tries the scenario's account paths, then its downloads, then its routes with
 * their faults and signature rule. Impl owns the logs, the game servers, the account and download
 * services, and a mutex with a condition variable that every delay waits on, so Stop can cut
 * delays short. DevServer wraps Impl: construction installs the handlers, Bind starts the game
 * servers and binds the HTTP port, and Run blocks serving until Stop.
 */
#include "server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "account_form.h"
#include "account_log.h"
#include "account_service.h"
#include "connection_drop.h"
#include "disguise.h"
#include "download_log.h"
#include "download_server.h"
#include "game_log.h"
#include "game_server.h"
#include "list_cipher.h"
#include "list_signature.h"
#include "placeholders.h"
#include "request_log.h"

namespace orlo::devserver {
namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
// Chosen for account answers when the path's fault sets no_charset.
constexpr const char* kJsonWithoutCharset = "application/json";
// Every body a client sends is bounded; the launcher's account requests are a few KiB.
constexpr std::size_t kMaxRequestBody = std::size_t(1) << 20;
constexpr const char* kText = "text/plain; charset=utf-8";

constexpr std::string_view kLogPrefix = "/_log/";
constexpr std::string_view kGameLogPrefix = "/_game_log/";
constexpr std::string_view kAccountLogPrefix = "/_account_log/";
constexpr std::string_view kDownloadLogPrefix = "/_download_log/";
constexpr std::string_view kScenarioPrefix = "/s/";
// The scenario that is also served at the root, so a demo profile needs no path.
constexpr std::string_view kRootScenario = "demo";

// Everything before the first '?'; a target without a query comes back whole, since substr with
// npos takes the rest.
std::string_view RawPath(const std::string& target) { return std::string_view(target).substr(0, target.find('?')); }

// Empty when there is no '?'; "/x?a=1" gives "a=1".
std::string_view RawQuery(const std::string& target) {
    std::size_t q = target.find('?');
    return q == std::string::npos ? std::string_view() : std::string_view(target).substr(q + 1);
}

// A route's path matches the rest of the request path after the scenario prefix; the
// scenario's own address matches with or without a trailing "/".
bool PathMatches(const Route& route, std::string_view rest) {
    // "" and "/" both stand for the prefix, so "/s/gw" and "/s/gw/" give rest "" and "/", and
    // either one matches such a route.
    if (route.path.empty() || route.path == "/") return rest.empty() || rest == "/";
    return rest == route.path;
}

std::string GatewayAnswer(const Route& route, const std::string& base, const GameAddresses& games) {
    nlohmann::json data = nlohmann::json::array();
    for (const std::string& url : route.urls) data.push_back(ReplacePlaceholders(url, base, games));
    return nlohmann::json{{"data", data}}.dump();
}

}  // namespace

struct DevServer::Impl {
    Scenarios scenarios;
    httplib::Server http;
    RequestLog log;
    // Members are built in declaration order, so log must come before game_log and download_log,
    // whose initialisers call log.Start(), and each log before the server that holds it; downloads
    // sleeps through Sleep so Stop ends its delays too.
    GameLog game_log{log.Start()};
    GameServers games{game_log};
    AccountLog account_log;
    AccountService accounts;
    DownloadLog download_log{log.Start()};
    DownloadServer downloads{download_log, [this](int ms) { return Sleep(ms); }};
    int port = 0;

    std::mutex mutex;  // guards served counts and stopping
    std::condition_variable wake;
    bool stopping = false;
    // Keyed by the route's address, which stays put because scenarios is not modified in this
    // file; nothing here resets a count, so clearing a log does not restart fail_first.
    std::map<const Route*, int> served;  // signed requests per route, for fail_first

    explicit Impl(Scenarios s) : scenarios(std::move(s)) {}

    // Every GET, POST and DELETE goes to Handle whatever its path; the library rejects bodies over
    // 1 MiB before Handle sees them.
    void Install() {
        http.set_payload_max_length(kMaxRequestBody);
        http.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
        http.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
        http.Delete(".*", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
    }

    // False when stopped while waiting.
    bool Sleep(int ms) {
        // wait_for with a predicate returns the predicate's value, so it is true only when
        // stopping was set, before the call or during the wait; negated, a full wait gives true.
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    void Handle(const httplib::Request& req, httplib::Response& res) {
        std::string_view path = RawPath(req.target);
        // The log paths are checked first, so they work for any scenario name and never reach a
        // scenario's routes.
        if (path.starts_with(kLogPrefix)) return HandleLog(req, std::string(path.substr(kLogPrefix.size())), res);
        if (path.starts_with(kGameLogPrefix)) {
            return HandleGameLog(req, std::string(path.substr(kGameLogPrefix.size())), res);
        }
        if (path.starts_with(kAccountLogPrefix)) {
            return HandleAccountLog(req, std::string(path.substr(kAccountLogPrefix.size())), res);
        }
        if (path.starts_with(kDownloadLogPrefix)) {
            return HandleDownloadLog(req, std::string(path.substr(kDownloadLogPrefix.size())), res);
        }

        // Which scenario, and the prefix it is served under.
        const Scenario* scenario = nullptr;
        std::string prefix;
        // "/s/gw/list" gives name "gw" and prefix "/s/gw"; an unknown name leaves scenario unset.
        if (path.starts_with(kScenarioPrefix)) {
            std::string_view rest = path.substr(kScenarioPrefix.size());
            std::string_view name = rest.substr(0, rest.find('/'));
            if (auto it = scenarios.find(name); it != scenarios.end()) {
                scenario = &it->second;
                prefix = std::string(kScenarioPrefix) + std::string(name);
            }
        }
        // The fallback keeps prefix empty, so an unknown "/s/x/..." path is matched whole against
        // the root scenario's routes.
        if (!scenario) {
            if (auto it = scenarios.find(kRootScenario); it != scenarios.end()) scenario = &it->second;
        }
        if (!scenario) {
            std::fprintf(stderr, "[-] %s %s: no scenario serves this path -> 404\n", req.method.c_str(),
                         req.target.c_str());
            res.status = 404;
            return;
        }

        LoggedRequest entry{req.method, std::string(path), std::string(RawQuery(req.target)), {}, log.NowMs(), 0};
        std::string header_line;
        for (const auto& [name, value] : req.headers) {
            // The library adds these itself; they were not on the wire.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") {
                continue;
            }
            entry.headers.emplace_back(name, value);
            header_line += " | " + name + ": " + value;
        }
        std::fprintf(stderr, "[%s] %s %s%s\n", scenario->name.c_str(), req.method.c_str(), req.target.c_str(),
                     header_line.c_str());
        // The entry is added before serving, so a request held in a delay already shows in the
        // log; its status is set from Serve's result afterwards, 0 for a dropped connection.
        std::size_t index = log.Add(scenario->name, std::move(entry));

        int status = Serve(*scenario, prefix, req, res);
        log.SetStatus(scenario->name, index, status);
    }

    // Gives the status answered, 0 when the connection was dropped.
    int Serve(const Scenario& scenario,
              const std::string& prefix,
              const httplib::Request& req,
              httplib::Response& res) {
        // Sets status and body and gives back the status, so each return both answers and reports
        // to Handle.
        auto reply = [&](int status, std::string body, const char* type) {
            res.status = status;
            res.set_content(std::move(body), type);
            return status;
        };
        // The raw path always starts with the prefix Handle chose, "" or "/s/<name>", so the
        // substr stays in range.
        std::string_view rest = RawPath(req.target).substr(prefix.size());
        // Account paths are checked before downloads and routes, so they shadow a route with the
        // same path, but only when the scenario has an account section.
        if (scenario.account) {
            for (std::string_view path : kAccountPaths) {
                if (rest == path) return ServeAccount(scenario, prefix, std::string(path), req, res);
            }
        }
        for (const DownloadRoute& d : scenario.downloads) {
            if (rest != d.path) continue;
            // Downloads are plain requests: the launcher signs only its list requests.
            if (req.method != "GET" && req.method != "HEAD") return reply(405, "", kText);
            const std::string base = "http://127.0.0.1:" + std::to_string(port) + prefix;
            return downloads.Serve(scenario.name, d, base, games.Addresses(scenario.name), req, res);
        }
        const Route* route = nullptr;
        // No break: when several routes match, the last one in the scenario wins.
        for (const Route& r : scenario.routes) {
            if (PathMatches(r, rest)) route = &r;
        }
        if (!route) return reply(404, "", kText);
        if (req.method != "GET") return reply(405, "", kText);

        const Faults& f = route->faults;
        // The delay runs before the signature check, so refused requests are slowed too; a Stop
        // during the wait answers 503.
        if (f.delay_ms > 0 && !Sleep(f.delay_ms)) return reply(503, "", kText);

        if (scenario.check_signature) {
            if (auto why = CheckSignature(req.target, route->kind, ExpectedTimeStamp())) {
                std::fprintf(stderr, "[%s] 403 %s: %s\n", scenario.name.c_str(), req.target.c_str(), why->c_str());
                return reply(403, *why, kText);
            }
        }
        // The count is taken after the signature check, so only signed requests use up fail_first:
        // with fail_first 2 the first two get 500 and the third is served.
        int count;
        {
            std::lock_guard lock(mutex);
            count = ++served[route];
        }
        if (count <= f.fail_first) return reply(500, "", kText);
        if (f.close) {
            // 0 tells Handle nothing was answered; if the drop fails, 500 is sent instead so the
            // client still sees a failure.
            if (DropConnection(req.local_port, req.remote_port)) return 0;
            std::fprintf(stderr, "[%s] could not drop the connection of %s; answering 500\n", scenario.name.c_str(),
                         req.target.c_str());
            return reply(500, "", kText);
        }
        // A fault body replaces the route's own answer and goes out as plain text with the fault
        // status, or 200 when there is none.
        if (f.body) return reply(f.status.value_or(200), *f.body, kText);
        // A status fault of 200 without a body falls through to the normal answer.
        if (f.status && *f.status != 200) return reply(*f.status, "", kText);

        const std::string base = "http://127.0.0.1:" + std::to_string(port) + prefix;
        const GameAddresses& addresses = games.Addresses(scenario.name);
        switch (route->kind) {
            case RouteKind::Gateway:
                return reply(200, GatewayAnswer(*route, base, addresses), kJson);
            case RouteKind::ModList: {
                std::string text = ReplacePlaceholders(*route->text, base, addresses);
                // Disguised mod lists and enciphered server lists go out as plain text, the others
                // as JSON.
                if (route->disguise) return reply(200, Disguise(text), kText);
                return reply(200, std::move(text), kJson);
            }
            case RouteKind::ServerList: {
                std::string text = ReplacePlaceholders(*route->text, base, addresses);
                if (route->encipher) return reply(200, EncipherServerList(text, route->marker), kText);
                return reply(200, std::move(text), kJson);
            }
        }
        // Reached only when kind holds a value outside RouteKind.
        return reply(500, "", kText);
    }

    // Gives the status answered. Every answer is a JSON envelope unless a fault says otherwise.
    int ServeAccount(const Scenario& scenario,
                     const std::string& prefix,
                     const std::string& path,
                     const httplib::Request& req,
                     httplib::Response& res) {
        const AccountConfig& config = *scenario.account;
        // Paths without faults share this empty set, so the code below reads f the same way either
        // way.
        static const AccountFaults kNoFaults;
        auto fault = config.faults.find(path);
        const AccountFaults& f = fault == config.faults.end() ? kNoFaults : fault->second;
        // The chosen type applies to every answer below except the 405, which is plain text.
        const char* type = f.no_charset ? kJsonWithoutCharset : kJson;
        auto reply = [&](int status, std::string body, const char* content_type) {
            res.status = status;
            res.set_content(std::move(body), content_type);
            return status;
        };
        // A wrong method is answered before the form is read, so it leaves an entry only in the
        // request log, not in the account log.
        if (req.method != "POST") return reply(405, "", kText);

        const AccountForm form =
            ReadAccountForm(req.get_header_value("Content-Type"), req.body, scenario.check_signature);
        std::fprintf(stderr, "[%s] account %s\n", scenario.name.c_str(), AccountLog::Line(path, form).c_str());
        std::size_t index = account_log.Add(scenario.name, path, form, log.NowMs());
        // Every later return goes through here, so the account log entry always gets a status, and
        // a msg when an envelope was built.
        auto answer = [&](int status, std::string body, const std::optional<std::string>& msg) {
            account_log.SetAnswer(scenario.name, index, status, msg);
            return reply(status, std::move(body), type);
        };

        if (f.delay_ms > 0 && !Sleep(f.delay_ms)) return answer(503, "", std::nullopt);
        nlohmann::ordered_json envelope;
        // A refused form is answered ahead of the body and status faults, as a 200 envelope with
        // code 1; of this path's faults, only the delay applies to it.
        if (form.refused) {
            std::fprintf(stderr, "[%s] account %s refused: %s\n", scenario.name.c_str(), path.c_str(),
                         form.refused->c_str());
            envelope = {{"code", 1}, {"msg", "签名错误"}, {"data", nlohmann::ordered_json::object()}};
        } else if (f.body) {
            return answer(f.status.value_or(200), *f.body, std::nullopt);
        } else if (f.status && *f.status != 200) {
            return answer(*f.status, "", std::nullopt);
        } else {
            AccountAnswer a = accounts.Answer(scenario.name, config, path, form);
            // A fault's msg and data replace the service's field by field; code always comes from
            // the service.
            envelope = {{"code", a.code}, {"msg", f.msg.value_or(a.msg)}, {"data", f.data.value_or(a.data)}};
            if (f.omit_data) envelope.erase("data");
        }
        const std::string base = "http://127.0.0.1:" + std::to_string(port) + prefix;
        // Placeholders are replaced in the serialised text, so "{base}" inside msg or data strings
        // is filled in as well.
        std::string body = ReplacePlaceholders(envelope.dump(), base, games.Addresses(scenario.name));
        // Read back from the envelope so the log holds the msg actually sent, override included.
        return answer(200, std::move(body), envelope["msg"].get<std::string>());
    }

    // GET gives the scenario's account log as JSON, DELETE empties it with 204, and other methods
    // get 405; the three log handlers below do the same for their own logs.
    void HandleAccountLog(const httplib::Request& req, const std::string& name, httplib::Response& res) {
        if (!KnownScenario(name, res)) return;
        if (req.method == "GET") {
            res.set_content(account_log.ToJson(name), kJson);
        } else if (req.method == "DELETE") {
            account_log.Clear(name);
            res.status = 204;
        } else {
            res.status = 405;
        }
    }

    void HandleDownloadLog(const httplib::Request& req, const std::string& name, httplib::Response& res) {
        if (!KnownScenario(name, res)) return;
        if (req.method == "GET") {
            res.set_content(download_log.ToJson(name), kJson);
        } else if (req.method == "DELETE") {
            download_log.Clear(name);
            res.status = 204;
        } else {
            res.status = 405;
        }
    }

    void HandleLog(const httplib::Request& req, const std::string& name, httplib::Response& res) {
        if (!KnownScenario(name, res)) return;
        if (req.method == "GET") {
            res.set_content(log.ToJson(name), kJson);
        } else if (req.method == "DELETE") {
            log.Clear(name);
            res.status = 204;
        } else {
            res.status = 405;
        }
    }

    void HandleGameLog(const httplib::Request& req, const std::string& name, httplib::Response& res) {
        if (!KnownScenario(name, res)) return;
        if (req.method == "GET") {
            res.set_content(game_log.ToJson(name), kJson);
        } else if (req.method == "DELETE") {
            game_log.Clear(name);
            res.status = 204;
        } else {
            res.status = 405;
        }
    }

    // Log paths name the scenario directly, so an unknown name gets a 404 with a plain-text reason
    // instead of a fallback to the root scenario.
    bool KnownScenario(const std::string& name, httplib::Response& res) {
        if (scenarios.contains(name)) return true;
        res.status = 404;
        res.set_content("no scenario \"" + name + "\"", kText);
        return false;
    }
};

// Handlers are installed here, so they are in place before Bind and Run.
DevServer::DevServer(Scenarios scenarios) : impl_(std::make_unique<Impl>(std::move(scenarios))) { impl_->Install(); }

DevServer::~DevServer() = default;

Result<int> DevServer::Bind(int port) {
    // The game servers start first so their addresses are known when HTTP answers fill them in; if
    // they fail, no HTTP port is bound.
    if (auto failed = impl_->games.Start(impl_->scenarios)) return Result<int>::Fail(*failed);
    if (port == 0) {
        // The library gives the port bound, or a value below 1 on failure.
        int bound = impl_->http.bind_to_any_port("127.0.0.1");
        if (bound <= 0) return Result<int>::Fail("cannot bind 127.0.0.1 to a free port");
        impl_->port = bound;
    } else {
        if (!impl_->http.bind_to_port("127.0.0.1", port)) {
            return Result<int>::Fail("cannot bind 127.0.0.1:" + std::to_string(port));
        }
        impl_->port = port;
    }
    return impl_->port;
}

// Blocks until Stop ends the listener or listening fails.
bool DevServer::Run() { return impl_->http.listen_after_bind(); }

void DevServer::Stop() {
    {
        // stopping is set under the mutex so a Sleep between its predicate check and its wait
        // cannot miss the wake-up.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    // Delays are woken first, so handlers waiting in Sleep return 503; then the game servers and
    // the HTTP listener are stopped.
    impl_->games.Stop();
    impl_->http.stop();
}

}  // namespace orlo::devserver
