/*
 * Runs the orlo-devserver binary as a child process for the integration tests and hands them HTTP
 * clients to it. The constructor writes the config into a fresh temporary directory, spawns the
 * binary with stdout and stderr sent to files there, and polls for the port file the server
 * writes. StopWith and StopWithin end the child and record its exit status. The destructor kills a
 * child still running and removes the directory. One shared instance, built on the first
 * SharedDevServer call, lives in a gtest global environment that stops it with SIGTERM after all
 * tests.
 */
#include "devserver_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "codec/digest.h"
#include "codec/secrets.h"

// Passed to posix_spawn so the child inherits the test binary's environment.
extern char** environ;

namespace orlo::test {
namespace {

// A missing or unreadable file yields an empty string. The constructor's poll relies on that to
// mean "not written yet".
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Scenarios shared by the tests; each test uses its own so their counters and logs do not meet.
constexpr std::string_view kSharedConfig = R"json({
  "scenarios": {
    "signed": {
      "gateway": {"urls": ["{base}/gsl/auth/mod_list_auth/1001", "http://mirror.example/gsl/auth/mod_list_auth/1001"]},
      "mod_lists": {
        "/gsl/auth/mod_list_auth/1001": {"json": {"modData": [{"srvlist": "{base}/gsl/main/s/88.json"}]}},
        "/plain/1001": {"json": {"resVer": "1"}}
      },
      "server_lists": {
        "/gsl/main/s/88.json": {"json": {"serverData": []}},
        "/gsl/auth/server_list_auth/7": {"json": {"serverData": []}},
        "/gsl/main/a/gsl/main/b.json": {"json": {"serverData": []}}
      }
    },
    "unsigned": {
      "check_signature": false,
      "gateway": {"urls": []},
      "mod_lists": {"/gsl/auth/mod_list_auth/1": {"json": {"resVer": "2"}}}
    },
    "gw-down": {"gateway": {"status": 503}},
    "cipher": {
      "server_lists": {
        "/gsl/main/good.json": {
          "json": {"srvRoot": "example.net", "serverGroup": [{"tag": 1, "name": "电信一区"}],
                   "serverData": [{"tag": 1, "srvid": 101, "srvname": "龙腾四海", "port": 7000, "state": 2}]},
          "encipher": true
        },
        "/gsl/main/wrong-marker.json": {"text": "{\"serverData\": []}", "encipher": true, "marker": "XXXXXXXX"}
      }
    },
    "disguised": {
      "mod_lists": {
        "/gsl/auth/mod_list_auth/9": {
          "json": {"resURL": "http://res.example.net:8080/a/b.zip", "resVer": "20260101",
                   "gameType": "cq25D", "customData": {"isEncrypt": 1, "npOpenStatus": 0},
                   "modData": [{"id": "9", "name": "奥罗", "srvlist": "{base}/gsl/main/jn.json",
                                "winURL": "http://upd.example.com/qvwxyz/"}]},
          "disguise": true
        }
      }
    },
    "faults": {
      "check_signature": false,
      "mod_lists": {
        "/slow": {"json": {}, "delay_ms": 600},
        "/error": {"json": {}, "status": 500},
        "/error-with-body": {"status": 502, "body": "bad gateway"},
        "/flaky": {"json": {"resVer": "3"}, "fail_first": 2},
        "/garbage": {"body": "<html>\u0001not json"},
        "/empty": {"body": ""},
        "/drop": {"json": {}, "close": true}
      },
      "gateway": {"body": "{\"data\": []}"}
    },
    "flaky-signed": {
      "mod_lists": {"/gsl/auth/mod_list_auth/1": {"json": {}, "fail_first": 1}}
    },
    "log": {"gateway": {"urls": []}, "mod_lists": {"/gsl/auth/mod_list_auth/1": {"json": {}}}},
    "account": {
      "account": {
        "accounts": {
          "英雄": {"password": "pw-英雄-1", "phone": "13800000001", "user_id": "1001", "token": "t-1001",
                   "user_token": "ut-1001",
                   "small_list": [{"small_id": "5001", "username": "hero_a", "nickname": "甲"},
                                  {"small_id": "5002", "username": "hero_b", "nickname": "乙", "small_token": "tok-b"}]},
          "plain": {"password": "pw2", "user_id": "1002", "is_real": 0, "ext": null, "login_credential": "cred-1"}
        },
        "phone_code": {"code": "654321", "token": "pt-9", "sessionid": "s-9", "code_type": "5"},
        "sec_login": {
          "6001": {"user_id": "6001", "game_token": "gt-6001"},
          "6002": {},
          "6003": {"msg": "小号已冻结"}
        }
      }
    },
    "account-log": {"account": {"accounts": {"hero": {"password": "pw-hidden-7", "phone": "13800000002",
                                                       "user_id": "1"}},
                                "phone_code": {"code": "c0de-x9", "token": "pt-x9"}}},
    "account-unsigned": {"check_signature": false,
                         "account": {"accounts": {"英雄": {"password": "pw-英雄-1", "user_id": "1"}}}},
    "account-edit": {"account": {"accounts": {"hero": {"password": "old-pw", "user_id": "2001"}}}},
    "account-third": {
      "account": {
        "accounts": {"first": {"user_id": "3000"}, "hero": {"user_id": "3001", "is_real": 0}},
        "third_login": {"query_key": "qk-7", "account": "hero", "pending": 2}
      }
    },
    "account-faults": {
      "account": {
        "accounts": {"hero": {"password": "pw1", "user_id": "4001"}},
        "faults": {
          "/v1/login": {"body": "<html>not json</html>"},
          "/v1/phone_code": {"no_charset": true},
          "/v1/edit_user": {"msg": "账号已存在"},
          "/v1/bind_name": {"delay_ms": 600},
          "/v1/sec_login": {"status": 502},
          "/v1/get_third_login_url": {"omit_data": true},
          "/v1/get_third_login_result": {"data": "plain text"}
        }
      }
    },
    "log-other": {"gateway": {"urls": []}}
  }
})json";

// A function-local static gives SharedDevServer and TearDown the same pointer. TearDown runs once,
// after all tests.
class SharedServerEnvironment : public ::testing::Environment {
  public:
    static std::unique_ptr<DevServerProcess>& Instance() {
        static std::unique_ptr<DevServerProcess> server;
        return server;
    }
    void TearDown() override {
        if (auto& s = Instance()) {
            // A clean shutdown on SIGTERM must exit with 0; stderr is shown when it does not.
            EXPECT_EQ(s->StopWith(SIGTERM), 0) << s->Stderr();
        }
        // reset runs the destructor, which removes the directory. pid_ is already -1 by then, so
        // no SIGKILL is sent.
        Instance().reset();
    }
};

// Registered during static initialisation, before RUN_ALL_TESTS. gtest takes ownership of the
// environment object.
[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SharedServerEnvironment);

}  // namespace

DevServerProcess::DevServerProcess(std::string_view config_text) {
    // A client that the devserver hangs up on must not end the test binary.
    signal(SIGPIPE, SIG_IGN);
    // The pid keeps directories apart between test processes, and serial keeps them apart between
    // instances in one process.
    static int serial = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("orlo-devserver-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    // Removes a leftover from an earlier run with the same pid and serial, so a stale port file is
    // never read as this server's.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    const std::string config = (dir_ / "config.json").string();
    const std::string port_file = (dir_ / "port").string();
    const std::string out = (dir_ / "stdout").string();
    const std::string err = (dir_ / "stderr").string();
    std::vector<std::string> args = {ORLO_DEVSERVER, "--port-file", port_file};
    if (!config_text.empty()) {
        std::ofstream(config, std::ios::binary) << config_text;
        args.insert(args.end(), {"--config", config});
    }
    std::vector<char*> argv;
    // argv points into the strings in args, so args must outlive the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the child's descriptors 1 and 2 are redirected. Each start truncates the files.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn does no PATH search, so argv[0] must be a usable path. On failure pid_ is -1 and
    // port_ stays 0, so started() is false and ExitStatus is -1.
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        return;
    }
    // On timeout the constructor returns with port_ 0 while the child may still run; the
    // destructor kills it. std::stoi throws if the file holds no number.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string text = ReadFile(port_file);
        if (!text.empty()) {
            port_ = std::stoi(text);
            return;
        }
        int status = 0;
        // With WNOHANG, a child that has already exited is noticed at once instead of being polled
        // until the deadline.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

DevServerProcess::~DevServerProcess() {
    // SIGKILL and a blocking waitpid, so no child or zombie outlives the object.
    if (pid_ > 0) StopWith(SIGKILL);
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(dir_, ignored);
}

std::string DevServerProcess::Stdout() const { return ReadFile(dir_ / "stdout"); }
std::string DevServerProcess::Stderr() const { return ReadFile(dir_ / "stderr"); }

// A second call returns the recorded status without signalling again.
int DevServerProcess::StopWith(int sig) {
    if (pid_ <= 0) return exit_status_;
    kill(pid_, sig);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // A child that ended by a signal gives -1.
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_status_;
}

int DevServerProcess::StopWithin(int sig, std::chrono::milliseconds limit) {
    if (pid_ <= 0) return exit_status_;
    kill(pid_, sig);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // waitpid returns 0 while the child is still running.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            // -2 marks the timeout, apart from the -1 for a child ended by a signal.
            exit_status_ = -2;
            return exit_status_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_status_;
}

httplib::Client DevServerProcess::Client() const {
    // A new client on each call, to loopback on the recorded port. The port is 0 when the server
    // never started.
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(10, 0);
    // Each request gets its own connection, so a connection the server closed cannot affect the
    // next request.
    client.set_keep_alive(false);
    // Targets go out exactly as the tests write them.
    client.set_url_encode(false);
    return client;
}

DevServerProcess& SharedDevServer() {
    auto& server = SharedServerEnvironment::Instance();
    // Built on the first call only. Later calls reuse it even when it failed to start, and each
    // caller gets a failure and sees started() false.
    if (!server) server = std::make_unique<DevServerProcess>(kSharedConfig);
    if (!server->started()) ADD_FAILURE() << "the shared devserver did not start:\n" << server->Stderr();
    return *server;
}

std::int64_t LauncherTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Reinterprets the local wall-clock fields as UTC with timegm, then subtracts 28,800 seconds.
    return static_cast<std::int64_t>(timegm(&local)) - 28'800;
}

std::string Sign(std::string_view signing_text) { return SignDigest(signing_text); }

std::string SignedListQuery(std::string_view data, std::int64_t time) {
    std::string t = std::to_string(time);
    // The digest covers data, key and time in that order. The key appears only in the signed text,
    // never in the query.
    return "?time=" + t + "&sign=" +
           Sign("data=" + std::string(data) + "&key=" + std::string(secrets::kListServiceKey) + "&time=" + t);
}

std::string SignedGatewayQuery(std::int64_t time) {
    std::string t = std::to_string(time);
    // The same pattern without data. "&type=getaway" follows the sign and is outside the signed
    // text.
    return "?time=" + t + "&sign=" + Sign("key=" + std::string(secrets::kListServiceKey) + "&time=" + t) +
           "&type=getaway";
}

}  // namespace orlo::test
