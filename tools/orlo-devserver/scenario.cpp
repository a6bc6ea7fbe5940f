/*
 * Turns the JSON config into named scenarios, checking every field and reporting the first problem
 * with a dotted location such as scenario "x": game_servers."y".mode. Each Read function checks
 * its object's keys, reads its values with the config helpers and enforces which options exclude
 * or require each other. ReadScenario reads routes and downloads first, then rejects duplicate
 * paths, then reads game servers and the account section. It checks placeholders last, because
 * they must name game servers read earlier. ParseScenarios turns a ConfigError or a JSON exception
 * into a failed Result.
 */
#include "scenario.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <set>

#include "codec/secrets.h"
#include "config_read.h"
#include "placeholders.h"

namespace orlo::devserver {
namespace {

using namespace config;

// Reads the fault options that each gateway and list route shares. The delay is capped at 600000
// ms and fail_first at one million.
Faults ReadFaults(const json& route, const std::string& where) {
    Faults f;
    if (route.contains("status")) {
        const json& v = route.at("status");
        // Type and range are checked before get<int>, so an out-of-range number such as
        // 70000000000 is rejected instead of narrowed.
        if (!v.is_number_integer() || v.get<long long>() < 100 || v.get<long long>() > 599) {
            Fail(where + ".status", "expected an HTTP status from 100 to 599");
        }
        f.status = v.get<int>();
    }
    f.delay_ms = ReadCount(route, "delay_ms", where, 600'000);
    f.body = ReadText(route, "body", where);
    f.fail_first = ReadCount(route, "fail_first", where, 1'000'000);
    f.close = ReadFlag(route, "close", where, false);
    return f;
}

const std::set<std::string> kFaultKeys = {"status", "delay_ms", "body", "fail_first", "close"};

// Adds the shared fault keys to a route's own keys, so CheckKeys accepts both.
std::set<std::string> With(std::set<std::string> keys) {
    keys.insert(kFaultKeys.begin(), kFaultKeys.end());
    return keys;
}

// A route without content still answers if it has a body, a status or close. A delay_ms or
// fail_first alone is not enough.
bool Answers(const Route& r) { return r.faults.body || r.faults.status || r.faults.close; }

Route ReadGateway(const json& v, const std::string& where) {
    CheckKeys(v, where, With({"path", "urls"}));
    Route r;
    r.kind = RouteKind::Gateway;
    r.path = ReadText(v, "path", where).value_or("");
    // The gateway may sit at the empty path; any other path must be absolute.
    if (!r.path.empty() && r.path.front() != '/') Fail(where + ".path", "expected \"\" or a path beginning with \"/\"");
    r.faults = ReadFaults(v, where);
    if (v.contains("urls")) {
        const json& urls = v.at("urls");
        if (!urls.is_array()) Fail(where + ".urls", "expected an array of strings");
        for (const json& u : urls) {
            if (!u.is_string()) Fail(where + ".urls", "expected an array of strings");
            r.urls.push_back(u.get<std::string>());
        }
        r.has_urls = true;
    }
    // Fixed URLs and a fault body would both supply the answer, so only one is allowed.
    if (r.has_urls && r.faults.body) Fail(where, "\"urls\" and \"body\" exclude each other");
    if (!r.has_urls && !Answers(r)) Fail(where, "needs \"urls\", \"body\", \"status\" or \"close\"");
    return r;
}

// Mod lists accept "disguise"; server lists accept "encipher" and "marker". The path comes from
// the JSON object key.
Route ReadList(RouteKind kind, const std::string& path, const json& v, const std::string& where) {
    const bool mod = kind == RouteKind::ModList;
    CheckKeys(v, where,
              With(mod ? std::set<std::string>{"json", "text", "disguise"}
                       : std::set<std::string>{"json", "text", "encipher", "marker"}));
    if (path.empty() || path.front() != '/') Fail(where, "the path must begin with \"/\"");
    // The path must not hold query or fragment characters.
    if (path.find_first_of("?#") != std::string::npos) Fail(where, "the path must not hold \"?\" or \"#\"");
    Route r;
    r.kind = kind;
    r.path = path;
    r.faults = ReadFaults(v, where);
    if (v.contains("json") && v.contains("text")) Fail(where, "\"json\" and \"text\" exclude each other");
    // JSON content is kept as its compact dump, so later placeholder replacement and checks work
    // on text in both forms.
    if (v.contains("json")) r.text = v.at("json").dump();
    if (v.contains("text")) r.text = ReadText(v, "text", where);
    if (r.text && r.faults.body)
        Fail(where, "\"" + std::string(v.contains("json") ? "json" : "text") + "\" and \"body\" exclude each other");
    if (!r.text && !Answers(r)) Fail(where, "needs \"json\", \"text\", \"body\", \"status\" or \"close\"");
    if (mod) {
        r.disguise = ReadFlag(v, "disguise", where, false);
    } else {
        r.encipher = ReadFlag(v, "encipher", where, false);
        // A marker is accepted only when encipher is true.
        if (auto marker = ReadText(v, "marker", where)) {
            if (!r.encipher) Fail(where + ".marker", "only meaningful with \"encipher\": true");
            r.marker = *marker;
        }
    }
    return r;
}

// The accepted mode words, also listed in the error message for an unknown mode.
const std::map<std::string, GameMode, std::less<>> kGameModes = {
    {"answer", GameMode::Answer},
    {"refuse", GameMode::Refuse},
    {"close_at_once", GameMode::CloseAtOnce},
    {"close_after_answer", GameMode::CloseAfterAnswer},
    {"silent", GameMode::Silent},
    {"garbage_first", GameMode::GarbageFirst},
    {"split_challenge", GameMode::SplitChallenge},
};

GameFrame ReadFrame(const json& v, const std::string& where) {
    CheckKeys(v, where, {"ident", "recog", "param", "tag", "series", "rest"});
    if (!v.contains("ident")) Fail(where, "needs \"ident\"");
    GameFrame f;
    // Ident, param, tag and series must fit 16 unsigned bits; recog may be any signed 32-bit
    // value.
    f.header.Ident = static_cast<std::uint16_t>(ReadInteger(v, "ident", where, 0, 65535));
    f.header.Recog = static_cast<std::int32_t>(ReadInteger(v, "recog", where, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
    f.header.Param = static_cast<std::uint16_t>(ReadInteger(v, "param", where, 0, 65535));
    f.header.Tag = static_cast<std::uint16_t>(ReadInteger(v, "tag", where, 0, 65535));
    f.header.Series = static_cast<std::uint16_t>(ReadInteger(v, "series", where, 0, 65535));
    f.rest = ReadText(v, "rest", where).value_or("");
    // The frame ends at the first "!": one inside would cut it short.
    if (f.rest.find('!') != std::string::npos) Fail(where + ".rest", "must not hold \"!\"");
    return f;
}

// The port may be anything from 0 to 65535. Without "mode" the GameServer's default mode stays,
// and without "pass_word" the default from secrets is used.
GameServer ReadGameServer(const std::string& name, const json& v, const std::string& where) {
    if (!ValidName(name)) Fail(where, "names use only letters, digits, \"-\", \"_\" and \".\"");
    CheckKeys(v, where, {"port", "mode", "challenge", "pass_word", "frames"});
    GameServer g;
    g.name = name;
    g.port = static_cast<int>(ReadInteger(v, "port", where, 0, 65535));
    if (auto mode = ReadText(v, "mode", where)) {
        auto it = kGameModes.find(*mode);
        if (it == kGameModes.end()) {
            std::string known;
            // Builds the comma-separated list of mode words in map order, for the error message.
            for (const auto& [word, m] : kGameModes) known += (known.empty() ? "" : ", ") + word;
            Fail(where + ".mode", "unknown mode " + Quote(*mode) + " (one of " + known + ")");
        }
        g.mode = it->second;
    }
    g.challenge = ReadText(v, "challenge", where);
    g.pass_word = ReadText(v, "pass_word", where).value_or(std::string(secrets::kCoderDefaultPassWord));
    if (v.contains("frames")) {
        const json& frames = v.at("frames");
        if (!frames.is_array()) Fail(where + ".frames", "expected an array of frames");
        for (std::size_t i = 0; i < frames.size(); ++i) {
            g.frames.push_back(ReadFrame(frames[i], where + ".frames[" + std::to_string(i) + "]"));
        }
    }
    return g;
}

// Reads an optional text key, giving fallback when it is absent.
std::string ReadAccountText(const json& object, const char* key, const std::string& where, std::string fallback) {
    return ReadText(object, key, where).value_or(std::move(fallback));
}

// user_id is the only required field. original_user_id defaults to it, token to "t-" plus it and
// user_token to "ut-" plus it; user "7" gets "t-7" and "ut-7".
Account ReadAccountEntry(const std::string& name, const json& v, const std::string& where) {
    CheckKeys(v, where,
              {"password", "phone", "user_id", "original_user_id", "token", "user_token", "is_real", "login_credential",
               "ext", "small_list"});
    Account a;
    a.name = name;
    a.password = ReadText(v, "password", where);
    a.phone = ReadAccountText(v, "phone", where, "");
    auto user_id = ReadText(v, "user_id", where);
    if (!user_id || user_id->empty()) Fail(where, "needs \"user_id\"");
    a.user_id = *user_id;
    a.original_user_id = ReadAccountText(v, "original_user_id", where, a.user_id);
    a.token = ReadAccountText(v, "token", where, "t-" + a.user_id);
    a.user_token = ReadAccountText(v, "user_token", where, "ut-" + a.user_id);
    a.is_real = static_cast<int>(
        ReadInteger(v, "is_real", where, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // is_real defaults to 1 when absent, whatever ReadInteger gave for a missing key.
    if (!v.contains("is_real")) a.is_real = 1;
    a.login_credential = ReadText(v, "login_credential", where);
    if (v.contains("ext")) {
        const json& ext = v.at("ext");
        // An ext of null sets answer_ext to false. An object is stored as given. Without the key,
        // the Account defaults stay.
        if (ext.is_null()) {
            a.answer_ext = false;
        } else if (ext.is_object()) {
            a.ext = ext;
        } else {
            Fail(where + ".ext", "expected an object of members, or null for an answer without \"ext\"");
        }
    }
    if (v.contains("small_list")) {
        const json& list = v.at("small_list");
        if (!list.is_array()) Fail(where + ".small_list", "expected an array of sub-accounts");
        // Each sub-account must be an object; its members are not checked further, and the array
        // is stored whole.
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i].is_object()) Fail(where + ".small_list[" + std::to_string(i) + "]", "expected an object");
        }
        a.small_list = list;
    }
    return a;
}

AccountFaults ReadAccountFaults(const json& v, const std::string& where) {
    CheckKeys(v, where, {"delay_ms", "status", "body", "no_charset", "msg", "data", "omit_data"});
    AccountFaults f;
    f.delay_ms = ReadCount(v, "delay_ms", where, 600'000);
    if (v.contains("status")) f.status = static_cast<int>(ReadInteger(v, "status", where, 100, 599));
    f.body = ReadText(v, "body", where);
    f.no_charset = ReadFlag(v, "no_charset", where, false);
    f.msg = ReadText(v, "msg", where);
    if (v.contains("data")) f.data = v.at("data");
    f.omit_data = ReadFlag(v, "omit_data", where, false);
    // An explicit data value and omitting data contradict each other.
    if (f.data && f.omit_data) Fail(where, "\"data\" and \"omit_data\" exclude each other");
    // A raw body replaces the whole answer, so it cannot be mixed with the parts that would build
    // one.
    if (f.body && (f.msg || f.data || f.omit_data))
        Fail(where, "\"body\" excludes \"msg\", \"data\" and \"omit_data\"");
    return f;
}

AccountConfig ReadAccountConfig(const json& v, const std::string& where) {
    CheckKeys(v, where, {"accounts", "phone_code", "sec_login", "third_login", "faults"});
    AccountConfig c;
    if (v.contains("accounts")) {
        const json& accounts = v.at("accounts");
        if (!accounts.is_object()) Fail(where + ".accounts", "expected an object of named accounts");
        for (const auto& [name, value] : accounts.items()) {
            c.accounts.push_back(ReadAccountEntry(name, value, where + ".accounts." + Quote(name)));
        }
    }
    if (v.contains("phone_code")) {
        const json& p = v.at("phone_code");
        const std::string at = where + ".phone_code";
        CheckKeys(p, at, {"code", "token", "sessionid", "code_type"});
        // Each phone_code field falls back to the value the struct already holds, so only the
        // given keys override its defaults.
        c.phone_code.code = ReadAccountText(p, "code", at, c.phone_code.code);
        c.phone_code.token = ReadAccountText(p, "token", at, c.phone_code.token);
        c.phone_code.sessionid = ReadAccountText(p, "sessionid", at, c.phone_code.sessionid);
        c.phone_code.code_type = ReadText(p, "code_type", at);
    }
    if (v.contains("sec_login")) {
        const json& answers = v.at("sec_login");
        if (!answers.is_object()) Fail(where + ".sec_login", "expected an object of answers by sub-account id");
        for (const auto& [id, answer] : answers.items()) {
            const std::string at = where + ".sec_login." + Quote(id);
            if (!answer.is_object()) Fail(at, "expected an object");
            // A sec_login answer is kept as raw JSON; only its msg member is type-checked.
            if (answer.contains("msg") && !answer.at("msg").is_string()) Fail(at + ".msg", "expected a string");
            c.sec_login.emplace(id, answer);
        }
    }
    if (v.contains("third_login")) {
        const json& t = v.at("third_login");
        const std::string at = where + ".third_login";
        CheckKeys(t, at, {"query_key", "url", "account", "pending"});
        c.third_login.query_key = ReadAccountText(t, "query_key", at, c.third_login.query_key);
        c.third_login.url = ReadAccountText(t, "url", at, c.third_login.url);
        c.third_login.account = ReadAccountText(t, "account", at, "");
        c.third_login.pending = ReadCount(t, "pending", at, 1'000'000);
        // An empty account name passes. Any other name must match an account from "accounts",
        // which is read earlier for this reason.
        bool known = c.third_login.account.empty();
        for (const Account& a : c.accounts) known = known || a.name == c.third_login.account;
        if (!known) Fail(at + ".account", "names no account of this scenario");
    }
    if (v.contains("faults")) {
        const json& faults = v.at("faults");
        if (!faults.is_object()) Fail(where + ".faults", "expected an object of faults by path");
        for (const auto& [path, value] : faults.items()) {
            bool known = false;
            // A fault may only target one of kAccountPaths; an unknown path is rejected.
            for (std::string_view p : kAccountPaths) known = known || p == path;
            if (!known) Fail(where + ".faults", "unknown account path " + Quote(path));
            c.faults.emplace(path, ReadAccountFaults(value, where + ".faults." + Quote(path)));
        }
    }
    return c;
}

// Every placeholder in a served text must name one of the scenario's game servers: a
// misspelt name would otherwise reach the launcher as literal text.
void CheckPlaceholders(const Scenario& s, const std::string& where) {
    for (const Route& r : s.routes) {
        const std::string route_where = where + ": " +
                                        (r.kind == RouteKind::Gateway   ? std::string("gateway")
                                         : r.kind == RouteKind::ModList ? "mod_lists." + Quote(r.path)
                                                                        : "server_lists." + Quote(r.path));
        // Both the gateway's URLs and the route's text are scanned for placeholder names.
        std::vector<std::string> texts = r.urls;
        if (r.text) texts.push_back(*r.text);
        std::vector<std::string> names;
        for (const std::string& text : texts) {
            for (std::string& name : PlaceholderNames(text)) names.push_back(std::move(name));
        }
        for (const std::string& name : names) {
            bool known = false;
            // Linear search over the scenario's game servers; any miss fails with the route's
            // location.
            for (const GameServer& g : s.game_servers) known = known || g.name == name;
            if (!known) Fail(route_where, "a placeholder names the unknown game server " + Quote(name));
        }
    }
}

Scenario ReadScenario(const std::string& name, const json& v, const std::filesystem::path& config_dir) {
    const std::string where = "scenario " + Quote(name);
    if (!ValidName(name)) Fail(where, "names use only letters, digits, \"-\", \"_\" and \".\"");
    CheckKeys(v, where,
              {"check_signature", "gateway", "mod_lists", "server_lists", "game_servers", "account", "downloads"});
    Scenario s;
    s.name = name;
    s.check_signature = ReadFlag(v, "check_signature", where, true);
    // Routes keep their reading order: the gateway first, then mod lists, then server lists.
    if (v.contains("gateway")) s.routes.push_back(ReadGateway(v.at("gateway"), where + ": gateway"));
    for (auto [key, kind] : {std::pair{"mod_lists", RouteKind::ModList}, {"server_lists", RouteKind::ServerList}}) {
        if (!v.contains(key)) continue;
        const json& lists = v.at(key);
        if (!lists.is_object()) Fail(where + ": " + key, "expected an object of paths");
        for (const auto& [path, route] : lists.items()) {
            s.routes.push_back(ReadList(kind, path, route, where + ": " + key + "." + Quote(path)));
        }
    }
    if (v.contains("downloads")) s.downloads = ReadDownloads(v.at("downloads"), where + ": downloads", config_dir);
    std::set<std::string> seen;
    for (const Route& r : s.routes) {
        // "/" and "" count as the same path, so a gateway at "" and a list at "/" are reported as
        // served twice.
        std::string p = r.path == "/" ? "" : r.path;
        if (!seen.insert(p).second) Fail(where, "the path " + Quote(r.path) + " is served twice");
    }
    // Download paths share the same set, so a download cannot reuse a route's path; they are not
    // mapped from "/" to "".
    for (const DownloadRoute& d : s.downloads) {
        if (!seen.insert(d.path).second) Fail(where, "the path " + Quote(d.path) + " is served twice");
    }
    if (v.contains("game_servers")) {
        const json& servers = v.at("game_servers");
        if (!servers.is_object()) Fail(where + ": game_servers", "expected an object of named game servers");
        for (const auto& [game, value] : servers.items()) {
            s.game_servers.push_back(ReadGameServer(game, value, where + ": game_servers." + Quote(game)));
        }
    }
    if (v.contains("account")) {
        s.account = ReadAccountConfig(v.at("account"), where + ": account");
        // The whole account section is dumped and scanned, so a placeholder anywhere in it, in
        // keys or values, must name a game server.
        for (const std::string& game : PlaceholderNames(v.at("account").dump())) {
            bool known = false;
            for (const GameServer& g : s.game_servers) known = known || g.name == game;
            if (!known) Fail(where + ": account", "a placeholder names the unknown game server " + Quote(game));
        }
    }
    // Runs after game_servers are read, since every name must resolve against them.
    CheckPlaceholders(s, where);
    for (const DownloadRoute& d : s.downloads) {
        // Only downloads with text can hold placeholders; the others are skipped.
        if (!d.text) continue;
        for (const std::string& game : PlaceholderNames(*d.text)) {
            bool known = false;
            for (const GameServer& g : s.game_servers) known = known || g.name == game;
            if (!known) {
                Fail(where + ": downloads." + Quote(d.path),
                     "a placeholder names the unknown game server " + Quote(game));
            }
        }
    }
    return s;
}

}  // namespace

// Parses the whole text at once. The first error, whether a JSON syntax error or a config rule
// broken, becomes the Result's message, and no partial scenarios are returned.
Result<Scenarios> ParseScenarios(std::string_view config_text, const std::filesystem::path& config_dir) {
    try {
        json root = json::parse(config_text);
        CheckKeys(root, "config", {"scenarios"});
        if (!root.contains("scenarios") || !root.at("scenarios").is_object()) {
            Fail("config", "expected \"scenarios\": an object of named scenarios");
        }
        Scenarios out;
        for (const auto& [name, value] : root.at("scenarios").items())
            out.emplace(name, ReadScenario(name, value, config_dir));
        // A config must define at least one scenario.
        if (out.empty()) Fail("config", "\"scenarios\" is empty");
        return out;
    } catch (const ConfigError& e) {
        return Result<Scenarios>::Fail(e.message);
    } catch (const json::exception& e) {
        // Syntax and type errors from the JSON library are reported with its own message after a
        // fixed prefix.
        return Result<Scenarios>::Fail(std::string("config is not JSON: ") + e.what());
    }
}

}  // namespace orlo::devserver
