// A real nginx serving a temporary folder on a free loopback port, started by a test or a
// benchmark and stopped with it. Linux only; without nginx installed `available()` is false and
// the caller skips.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace orlo::test {

class NginxServer {
  public:
    NginxServer() {
        for (const char* candidate : {"/usr/sbin/nginx", "/usr/bin/nginx"}) {
            if (access(candidate, X_OK) == 0) binary_ = candidate;
        }
        if (binary_.empty()) return;
        char pattern[] = "/tmp/orlo-nginx-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        std::filesystem::create_directories(root());
        port_ = FreePort();
        const std::string d = dir_.string();
        // One process, in the foreground, everything it writes inside the folder: it runs as the
        // test's own user and leaves nothing behind.
        std::ofstream(dir_ / "nginx.conf") << "daemon off;\nmaster_process off;\npid " << d << "/nginx.pid;\n"
                                           << "error_log " << d << "/error.log;\nevents { worker_connections 64; }\n"
                                           << "http {\n  access_log off;\n  sendfile on;\n"
                                           << "  client_body_temp_path " << d << "/body;\n"
                                           << "  proxy_temp_path " << d << "/proxy;\n"
                                           << "  fastcgi_temp_path " << d << "/fastcgi;\n"
                                           << "  uwsgi_temp_path " << d << "/uwsgi;\n"
                                           << "  scgi_temp_path " << d << "/scgi;\n"
                                           << "  server {\n    listen 127.0.0.1:" << port_ << ";\n"
                                           << "    root " << root().string() << ";\n  }\n}\n";
        const std::string conf = (dir_ / "nginx.conf").string();
        const std::string early_log = (dir_ / "early.log").string();
        const char* argv[] = {binary_.c_str(), "-p", d.c_str(), "-e", early_log.c_str(), "-c", conf.c_str(), nullptr};
        if (posix_spawn(&pid_, binary_.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            pid_ = -1;
            return;
        }
        // Ready once it accepts a connection; a bad config ends the process instead.
        for (int i = 0; i < 100 && !ready_; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            ready_ = Accepts(port_);
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    ~NginxServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool installed() const { return !binary_.empty(); }
    bool available() const { return ready_; }
    // What went wrong when it is installed but not available.
    std::string Log() const {
        std::ifstream in(dir_ / "error.log");
        std::ifstream early(dir_ / "early.log");
        return std::string(std::istreambuf_iterator<char>(early), {}) +
               std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path root() const { return dir_ / "www"; }
    std::string Url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name; }

  private:
    static int FreePort() {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
        close(s);
        return ntohs(addr.sin_port);
    }

    static bool Accepts(int port) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<unsigned short>(port));
        const bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(s);
        return ok;
    }

    std::string binary_;
    std::filesystem::path dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace orlo::test
