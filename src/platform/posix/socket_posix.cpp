#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/common/client_socket_base.h"
#include "platform/posix/loop_internal.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace orlo::platform {
namespace {

// The one place errno becomes a Winsock code, so the layers above reason about the codes a
// Windows launcher sees. Winsock has no code for "something else failed": every errno without
// a counterpart here becomes WSAEFAULT (10014).
int WinsockError(int error) {
    switch (error) {
        case EINTR:
            return socket_error::kInterrupted;
        case EBADF:
        case ENOTSOCK:
            return socket_error::kNotSocket;
        case EADDRNOTAVAIL:
            return socket_error::kAddressNotAvailable;
        case ENETUNREACH:
            return socket_error::kNetworkUnreachable;
        case ECONNABORTED:
            return socket_error::kConnectionAborted;
        case ECONNRESET:
        case EPIPE:  // Linux's word for sending to a peer that has reset; Windows says reset
            return socket_error::kConnectionReset;
        case ETIMEDOUT:
            return socket_error::kTimedOut;
        case ECONNREFUSED:
            return socket_error::kConnectionRefused;
        case EHOSTUNREACH:
            return socket_error::kHostUnreachable;
        case EACCES:
            return 10013;  // WSAEACCES
        case EINVAL:
            return 10022;  // WSAEINVAL
        case EMFILE:
        case ENFILE:
            return 10024;  // WSAEMFILE
        case EADDRINUSE:
            return 10048;  // WSAEADDRINUSE
        case ENETDOWN:
            return 10050;  // WSAENETDOWN
        case ENOBUFS:
        case ENOMEM:
            return 10055;  // WSAENOBUFS
        case EHOSTDOWN:
            return 10064;  // WSAEHOSTDOWN
        default:
            return 10014;  // WSAEFAULT
    }
}

// At most this many pieces are read per wake-up, so a peer that sends without pause cannot
// keep timers and other sockets waiting; the rest is read at the next turn.
constexpr int kPiecesPerTurn = 16;

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd < 0 ? -1 : fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

class PosixClientSocket final : public ClientSocketBase {
  public:
    PosixClientSocket(EventLoop& loop, ClientSocketEvents events) : ClientSocketBase(loop, std::move(events)) {}
    ~PosixClientSocket() override { CloseQuietly(); }

  private:
    int BeginConnect(const std::string& address, int port) override {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        if (inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) return socket_error::kAddressNotAvailable;
        peer.sin_port = htons(static_cast<std::uint16_t>(port));
        fd_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd_) return WinsockError(errno);
        // Even a connect that completes at once is reported from the loop: writability with no
        // pending error says it has.
        if (::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) < 0 && errno != EINPROGRESS &&
            errno != EINTR) {
            return WinsockError(errno);
        }
        watch_ = WatchFd(Loop(), fd_.get(), true, [this](short revents) { OnReady(revents); });
        return 0;
    }

    void EndConnection() override {
        if (watch_) UnwatchFd(Loop(), std::exchange(watch_, 0));
        fd_.reset();
    }

    void FlushLater() override { SetWatchWrite(Loop(), watch_, true); }

    void OnReady(short revents) {
        const Current current(*this);
        if (!Connected()) {
            int error = 0;
            socklen_t size = sizeof error;
            if (getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &error, &size) < 0) error = errno;
            if (error != 0) {
                Fail(WinsockError(error));
                return;
            }
            if (!(revents & POLLOUT)) {
                // Not connected yet. An error or hang-up that leaves no error code would wake the
                // loop again at once, for ever: it ends the attempt.
                if (revents & (POLLERR | POLLHUP | POLLNVAL)) Fail(socket_error::kConnectionAborted);
                return;
            }
            SetWatchWrite(Loop(), watch_, false);
            Connect();
            if (!current) return;
        }
        // Read before write: data and the end of the connection that came together with the
        // connect are reported after it, in the order they came.
        if ((revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) && !ReadAvailable(current)) return;
        if (!SendQueue().empty()) Flush();
    }

    // Returns whether the socket is still current and open.
    bool ReadAvailable(const Current& current) {
        // A local buffer: the handler may destroy the socket while the piece is in its hands.
        std::vector<char> piece(kReadPiece);
        for (int i = 0; i < kPiecesPerTurn; ++i) {
            const ssize_t n = ::recv(fd_.get(), piece.data(), piece.size(), 0);
            if (n > 0) {
                Read(std::string_view(piece.data(), static_cast<std::size_t>(n)));
                if (!current) return false;
                continue;
            }
            if (n == 0) {
                Disconnect();
                return false;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            Fail(WinsockError(errno));
            return false;
        }
        return true;
    }

    void Flush() {
        std::string& queue = SendQueue();
        while (!queue.empty()) {
            const ssize_t n = ::send(fd_.get(), queue.data(), queue.size(), MSG_NOSIGNAL);
            if (n > 0) {
                queue.erase(0, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
            Fail(WinsockError(errno));
            return;
        }
        SetWatchWrite(Loop(), watch_, !queue.empty());
    }

    UniqueFd fd_;
    WatchId watch_ = 0;
};

}  // namespace

std::unique_ptr<ClientSocket> CreateClientSocket(EventLoop& loop, ClientSocketEvents events) {
    // Only the POSIX loop watches descriptors; a socket on any other loop would never hear.
    if (!IsPosixLoop(loop)) throw std::logic_error("a client socket needs the POSIX event loop");
    return std::make_unique<PosixClientSocket>(loop, std::move(events));
}

}  // namespace orlo::platform
