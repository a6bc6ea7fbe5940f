#include "game_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "codec/blowfish_phrase.h"
#include "game_exchange.h"

namespace orlo::devserver {
namespace {

using Clock = std::chrono::steady_clock;

// The launcher answers at once; a peer that has said nothing ending in "!" by then never will.
constexpr auto kAnswerTimeLimit = std::chrono::seconds(30);
// An answer is under a hundred bytes; this only stops a peer that never sends "!".
constexpr std::size_t kAnswerLimit = 4096;
// Frames are small; a client that takes none of them for this long is not reading.
constexpr auto kSendTimeLimit = std::chrono::seconds(10);
constexpr auto kSplitPause = std::chrono::milliseconds(300);
// Connections held at once per game server; more wait in the listen queue.
constexpr std::size_t kMaxConnections = 64;

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { Reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

std::string Errno() { return std::strerror(errno); }

// Waits for events on fd, or the stop, or the deadline (none: only fd or the stop end it).
enum class Waited { Ready, TimedOut, Stopped };
Waited WaitFor(int fd, short events, int stop_fd, std::optional<Clock::time_point> deadline) {
    for (;;) {
        int timeout = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) return Waited::TimedOut;
            timeout = static_cast<int>(left);
        }
        pollfd fds[2] = {{stop_fd, POLLIN, 0}, {fd, events, 0}};
        int n = ::poll(fds, fd >= 0 ? 2 : 1, timeout);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Waited::Stopped;  // cannot wait any more: treat as the end
        if (fds[0].revents != 0) return Waited::Stopped;
        if (n > 0) return Waited::Ready;  // including errors and hang-ups, which the next call reports
    }
}

// One client of one game server, from accept to close.
class Conversation {
  public:
    Conversation(Fd socket,
                 int stop_fd,
                 const std::string& scenario,
                 const GameServer& config,
                 const ExchangeKeys& keys,
                 GameLog& log)
        : socket_(std::move(socket)), stop_fd_(stop_fd), scenario_(scenario), config_(config), keys_(keys), log_(log) {}

    void Run() {
        log_.Add(scenario_, {.server = config_.name, .event = GameEvent::Connect});
        Play();
        socket_.Reset();
        log_.Add(scenario_, {.server = config_.name, .event = GameEvent::Close, .by_client = client_gone_});
    }

  private:
    void Play() {
        const GameMode mode = config_.mode;
        if (mode == GameMode::CloseAtOnce) return;
        if (mode == GameMode::Silent) return Drain();

        const std::string challenge = config_.challenge.value_or(RandomChallenge());
        const std::string frame = ChallengeFrame(challenge, keys_);
        if (mode == GameMode::SplitChallenge) {
            const std::size_t half = frame.size() / 2;
            if (!Send(std::string_view(frame).substr(0, half)) || !Pause(kSplitPause)) return;
            if (!Send(std::string_view(frame).substr(half))) return;
        } else if (mode == GameMode::GarbageFirst) {
            if (!Send(std::string(kGarbageFrame) + frame)) return;
        } else {
            if (!Send(frame)) return;
        }

        auto answer = ReadAnswer();
        if (!answer) return;
        AnswerCheck check = CheckAnswer(*answer, challenge, keys_);
        log_.Add(scenario_,
                 {.server = config_.name, .event = GameEvent::Answer, .right = check.right, .digit = check.digit});
        if (mode == GameMode::CloseAfterAnswer) return;
        if (check.right && !config_.frames.empty() && !Send(EncodeFrames(config_.frames, config_.pass_word))) return;
        Drain();
    }

    // False when the client is gone, it took nothing for too long, or the server stops.
    bool Send(std::string_view bytes) {
        const auto deadline = Clock::now() + kSendTimeLimit;
        while (!bytes.empty()) {
            ssize_t n = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (WaitFor(socket_.get(), POLLOUT, stop_fd_, deadline) != Waited::Ready) return false;
                continue;
            }
            client_gone_ = true;
            return false;
        }
        return true;
    }

    // False when the server stops meanwhile.
    bool Pause(std::chrono::milliseconds span) {
        return WaitFor(-1, 0, stop_fd_, Clock::now() + span) == Waited::TimedOut;
    }

    // What the client sent up to its first "!", within the time and size limits. Whatever
    // follows the "!" in the same read is dropped: the launcher sends nothing more.
    std::optional<std::string> ReadAnswer() {
        const auto deadline = Clock::now() + kAnswerTimeLimit;
        std::string got;
        char piece[1024];
        while (got.size() < kAnswerLimit) {
            Waited waited = WaitFor(socket_.get(), POLLIN, stop_fd_, deadline);
            if (waited == Waited::TimedOut) {
                std::fprintf(stderr, "[%s] game server %s: no answer in %lld s; closing\n", scenario_.c_str(),
                             config_.name.c_str(), static_cast<long long>(kAnswerTimeLimit.count()));
            }
            if (waited != Waited::Ready) return std::nullopt;
            ssize_t n = ::recv(socket_.get(), piece, std::min(sizeof piece, kAnswerLimit - got.size()), 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) {
                client_gone_ = true;
                return std::nullopt;
            }
            std::size_t before = got.size();
            got.append(piece, static_cast<std::size_t>(n));
            if (std::size_t bang = got.find('!', before); bang != std::string::npos) return got.substr(0, bang + 1);
        }
        std::fprintf(stderr, "[%s] game server %s: %zu bytes without \"!\"; closing\n", scenario_.c_str(),
                     config_.name.c_str(), got.size());
        return std::nullopt;
    }

    // Reads and drops whatever comes until the client closes or the server stops.
    void Drain() {
        char piece[4096];
        for (;;) {
            if (WaitFor(socket_.get(), POLLIN, stop_fd_, std::nullopt) != Waited::Ready) return;
            ssize_t n = ::recv(socket_.get(), piece, sizeof piece, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) {
                client_gone_ = true;
                return;
            }
        }
    }

    Fd socket_;
    int stop_fd_;
    const std::string& scenario_;
    const GameServer& config_;
    const ExchangeKeys& keys_;
    GameLog& log_;
    bool client_gone_ = false;
};

struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

}  // namespace

struct GameServers::Impl {
    struct Listener {
        std::string scenario;
        GameServer config;
        Fd socket;
        std::thread thread;
    };

    GameLog& log;
    ExchangeKeys keys;
    Fd stop_fd;
    std::vector<std::unique_ptr<Listener>> listeners;
    std::map<std::string, GameAddresses, std::less<>> addresses;

    explicit Impl(GameLog& l) : log(l) {}

    // A "refuse" server's socket is bound and never listens: Linux then refuses connections
    // to the port, and no other program can take it meanwhile.
    Result<int> Bind(Listener& l) {
        l.socket = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!l.socket) return Result<int>::Fail("socket: " + Errno());
        if (l.config.mode != GameMode::Refuse) {
            // A fixed port left in TIME_WAIT by the last run must not stop this one.
            int on = 1;
            ::setsockopt(l.socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(l.config.port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(l.socket.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            return Result<int>::Fail("cannot bind 127.0.0.1:" + std::to_string(l.config.port) + ": " + Errno());
        }
        if (l.config.mode != GameMode::Refuse && ::listen(l.socket.get(), SOMAXCONN) != 0) {
            return Result<int>::Fail("listen: " + Errno());
        }
        socklen_t len = sizeof addr;
        if (::getsockname(l.socket.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return Result<int>::Fail("getsockname: " + Errno());
        }
        return static_cast<int>(ntohs(addr.sin_port));
    }

    void Accept(Listener& l) {
        std::vector<Connection> connections;
        auto reap = [&connections](bool all) {
            std::erase_if(connections, [all](Connection& c) {
                if (!all && !*c.done) return false;
                c.thread.join();
                return true;
            });
        };
        for (;;) {
            reap(false);
            // At the limit, only the stop or a connection ending lets the next one in.
            const bool full = connections.size() >= kMaxConnections;
            auto waited = WaitFor(full ? -1 : l.socket.get(), POLLIN, stop_fd.get(),
                                  full ? std::optional(Clock::now() + std::chrono::milliseconds(50)) : std::nullopt);
            if (waited == Waited::Stopped) break;
            if (waited == Waited::TimedOut) continue;
            Fd client(::accept4(l.socket.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!client) continue;  // the client gave up before it was taken, or the process is out of descriptors
            int on = 1;
            // Each write goes out as it is: the split challenge must reach the client in two pieces.
            ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            auto done = std::make_shared<std::atomic<bool>>(false);
            connections.push_back(
                {std::thread([this, &l, done, socket = std::move(client)]() mutable {
                     try {
                         Conversation(std::move(socket), stop_fd.get(), l.scenario, l.config, keys, log).Run();
                     } catch (const std::exception& e) {
                         std::fprintf(stderr, "[%s] game server %s: %s\n", l.scenario.c_str(), l.config.name.c_str(),
                                      e.what());
                     }
                     *done = true;
                 }),
                 done});
        }
        reap(true);
    }
};

GameServers::GameServers(GameLog& log) : impl_(std::make_unique<Impl>(log)) {
    impl_->stop_fd = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

GameServers::~GameServers() {
    Stop();
    for (auto& l : impl_->listeners) {
        if (l->thread.joinable()) l->thread.join();
    }
}

std::optional<std::string> GameServers::Start(const Scenarios& scenarios) {
    Impl& impl = *impl_;
    if (!impl.stop_fd) return "eventfd: " + Errno();
    auto keys = LoadExchangeKeys();
    if (!keys) return keys.error();
    impl.keys = *keys;

    for (const auto& [name, scenario] : scenarios) {
        GameAddresses& addresses = impl.addresses[name];
        for (const GameServer& game : scenario.game_servers) {
            auto l = std::make_unique<Impl::Listener>();
            l->scenario = name;
            l->config = game;
            auto port = impl.Bind(*l);
            if (!port) return "scenario \"" + name + "\": game server \"" + game.name + "\": " + port.error();
            addresses[game.name] = {*port, EncryptWithSharedPhrase(game.pass_word)};
            std::fprintf(stderr, "[%s] game server %s on 127.0.0.1:%d\n", name.c_str(), game.name.c_str(), *port);
            impl.listeners.push_back(std::move(l));
        }
    }
    for (auto& l : impl.listeners) {
        if (l->config.mode == GameMode::Refuse) continue;
        Impl::Listener* listener = l.get();
        l->thread = std::thread([&impl, listener] {
            try {
                impl.Accept(*listener);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "[%s] game server %s stopped accepting: %s\n", listener->scenario.c_str(),
                             listener->config.name.c_str(), e.what());
            }
        });
    }
    return std::nullopt;
}

const GameAddresses& GameServers::Addresses(const std::string& scenario) const {
    static const GameAddresses kNone;
    auto it = impl_->addresses.find(scenario);
    return it == impl_->addresses.end() ? kNone : it->second;
}

void GameServers::Stop() {
    if (!impl_->stop_fd) return;
    // Never read: the descriptor stays readable, so every wait from now on ends at once.
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(impl_->stop_fd.get(), &one, sizeof one);
}

}  // namespace orlo::devserver
