#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace orlo::test {

RawClient::RawClient(int port, std::chrono::seconds limit) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        connect_errno_ = errno;
        return;
    }
    // On Linux the send time limit bounds connect too.
    timeval tv{static_cast<time_t>(limit.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        connect_errno_ = errno;
        ::close(fd);
        return;
    }
    fd_ = fd;
}

RawClient::~RawClient() {
    if (fd_ >= 0) ::close(fd_);
}

RawClient::Read RawClient::ReadOnce() {
    Read r;
    char buf[4096];
    for (;;) {
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n > 0) {
            r.data.assign(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            r.timed_out = true;
        } else {
            r.closed = true;
        }
        return r;
    }
}

RawClient::Read RawClient::ReadFrames(int count) {
    Read all;
    while (std::count(all.data.begin(), all.data.end(), '!') < count) {
        Read r = ReadOnce();
        all.data += r.data;
        all.closed = r.closed;
        all.timed_out = r.timed_out;
        if (r.closed || r.timed_out) break;
    }
    return all;
}

RawClient::Read RawClient::ReadToClose() {
    Read all;
    // Bounded: the data a test's server sends is small, and each read has the time limit.
    for (int reads = 0; reads < 10000; ++reads) {
        Read r = ReadOnce();
        all.data += r.data;
        all.closed = r.closed;
        all.timed_out = r.timed_out;
        if (r.closed || r.timed_out) break;
    }
    return all;
}

bool RawClient::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void RawClient::ShutdownWrite() { ::shutdown(fd_, SHUT_WR); }

}  // namespace orlo::test
