/*
 * Serves HTTP on the loopback address for tests. The constructor binds an ephemeral port, listens,
 * and starts an accept thread that gives each client its own thread running Serve. Serve reads one
 * request head and any Content-Length body, hands them to the handler with the longest matching
 * path prefix, then half-closes and closes the socket. Reply writes bytes straight to that socket.
 * Its Wait sleeps on the server's condition variable, so the destructor's stop signal ends every
 * wait, and the destructor then joins the accept thread before the connection threads.
 */
#include "loopback_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace orlo::test {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
constexpr int kSendFlags = 0;
struct WinsockInit {
    WinsockInit() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
void CloseSocket(Socket s) { close(s); }
// A client that gave up must not kill the test process with SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
#endif

Socket AsSocket(std::intptr_t s) { return static_cast<Socket>(s); }

// Sockets are waited on in short slices so that a stopping server is never stuck in a call.
bool Readable(Socket s, int millis) {
    // select waits at most millis: 20 becomes a timeval of 0 s and 20000 µs, so each loop that
    // calls this rechecks Stopping at least that often.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{0, millis * 1000};
    return select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &tv) > 0;
}

Socket BoundSocket(int& port) {
#ifdef _WIN32
    static WinsockInit winsock;
#endif
    // Port 0 lets the system pick a free port, and getsockname reads the chosen port back into the
    // caller's variable; on failure the socket is closed before the throw.
    Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == kNoSocket) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        CloseSocket(s);
        throw std::runtime_error("bind failed");
    }
    port = ntohs(addr.sin_port);
    return s;
}

// Tests send small forms; anything longer is cut here rather than held.
constexpr std::size_t kMaxRequestBody = std::size_t(4) << 20;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string StatusLine(int status) {
    // Only the reason phrase depends on status: 200 is "OK", anything else below 400 (206 and 302
    // included) is "Redirect", 400 and up is "Error".
    const char* reason = status == 200 ? "OK" : status < 400 ? "Redirect" : "Error";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
}

}  // namespace

void Reply::Raw(const std::string& bytes) {
    std::size_t sent = 0;
    // send may write only part of the buffer, so the loop resumes at the offset already sent until
    // every byte is out.
    while (sent < bytes.size()) {
        const int n = static_cast<int>(
            send(AsSocket(socket_), bytes.data() + sent, static_cast<int>(bytes.size() - sent), kSendFlags));
        if (n <= 0) return;  // the client went away; nothing left to tell it
        sent += static_cast<std::size_t>(n);
    }
}

void Reply::Send(int status, const std::string& body, const std::vector<std::string>& extra_headers) {
    // Content-Length always matches body.size(), and every response closes the connection, so a
    // client never waits for a second response.
    std::string head = StatusLine(status) + "Content-Length: " + std::to_string(body.size()) + "\r\n";
    for (const auto& h : extra_headers) head += h + "\r\n";
    Raw(head + "Connection: close\r\n\r\n" + body);
}

void Reply::StartChunked(int status) {
    Raw(StatusLine(status) + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
}

void Reply::Chunk(const std::string& bytes) {
    char size[32];
    // The chunk size line is hexadecimal: 4096 bytes gives "1000", the 3392-byte tail of a
    // 200000-byte body gives "d40".
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    Raw(size + bytes + "\r\n");
}

void Reply::EndChunked() { Raw("0\r\n\r\n"); }

void Reply::Wait(std::chrono::milliseconds how_long) {
    std::unique_lock lock(server_.mutex_);
    // The predicate makes the wait end at once when stopping_ is already set, and the destructor's
    // notify_all ends waits already in progress.
    server_.wake_.wait_for(lock, how_long, [this] { return server_.stopping_; });
}

LoopbackServer::LoopbackServer(std::map<std::string, Handler> routes) : routes_(std::move(routes)) {
    Socket s = BoundSocket(port_);
    if (listen(s, 16) != 0) {
        CloseSocket(s);
        throw std::runtime_error("listen failed");
    }
    listener_ = static_cast<std::intptr_t>(s);
    // The thread starts only after listener_ and port_ are set, since AcceptLoop reads the
    // listener at once.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(mutex_);
        // stopping_ is written under mutex_ so Wait's predicate and Stopping see it; notify_all
        // then wakes handlers sleeping in Wait.
        stopping_ = true;
    }
    wake_.notify_all();
    // connections_ grows only on the accept thread, so it is joined first; after that the vector
    // no longer changes and each connection thread can be joined safely.
    acceptor_.join();
    for (auto& t : connections_) t.join();
    CloseSocket(AsSocket(listener_));
}

int LoopbackServer::ClosedPort() {
    int port = 0;
    // The socket is bound but never listens, so a connect to this port is refused for as long as
    // nothing else takes it.
    CloseSocket(BoundSocket(port));
    return port;
}

bool LoopbackServer::Stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void LoopbackServer::AcceptLoop() {
    while (!Stopping()) {
        // A 20 ms poll instead of a blocking accept lets the loop notice stopping_; a failed
        // accept is skipped and the loop goes on.
        if (!Readable(AsSocket(listener_), 20)) continue;
        Socket client = accept(AsSocket(listener_), nullptr, nullptr);
        if (client == kNoSocket) continue;
        connections_.emplace_back([this, client] { Serve(static_cast<std::intptr_t>(client)); });
    }
}

void LoopbackServer::Serve(std::intptr_t socket) {
    Socket s = AsSocket(socket);
    Reply reply(*this, socket);
    std::string head;
    // Read the request head; give up on silence, on stopping, or on bytes no HTTP head holds
    // (a TLS hello sent to this plain server gets a plain 400 at once).
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (head.find("\r\n\r\n") == std::string::npos) {
        // Reading stops when the server stops, after 5 seconds, or past 16384 bytes without a
        // blank line; an unfinished head then gets no reply, only the close below.
        if (Stopping() || std::chrono::steady_clock::now() > give_up || head.size() > 16384) break;
        if (!Readable(s, 20)) continue;
        char buffer[4096];
        const int n = static_cast<int>(recv(s, buffer, sizeof buffer, 0));
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
        // Only the head is text; a request body that came along may hold any bytes.
        const std::size_t end_of_head = std::min(head.find("\r\n\r\n"), head.size());
        // Only bytes before the blank line are checked; any control byte other than CR, LF and
        // tab, or any byte at or above 0x80, answers 400.
        if (std::any_of(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(end_of_head), [](char c) {
                const auto u = static_cast<unsigned char>(c);
                return u >= 0x80 || (u < 0x20 && u != '\r' && u != '\n' && u != '\t');
            })) {
            reply.Send(400, "not HTTP");
            // Clearing head keeps the parse below from running after the 400 has been sent.
            head.clear();
            break;
        }
    }
    if (const std::size_t head_end = head.find("\r\n\r\n"); head_end != std::string::npos) {
        HttpRequest request;
        std::size_t line_end = head.find("\r\n");
        const std::string line = head.substr(0, line_end);
        const std::size_t sp1 = line.find(' ');
        // The request line is split at its first two spaces: "GET /file HTTP/1.1" gives method
        // "GET" and path "/file".
        const std::size_t sp2 = line.find(' ', sp1 + 1);
        request.method = line.substr(0, sp1);
        request.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
        for (std::size_t at = line_end + 2; at < head.size();) {
            const std::size_t end = head.find("\r\n", at);
            // An empty line (end == at) is the blank line that ends the head; a repeated header
            // name keeps its last value.
            if (end == std::string::npos || end == at) break;
            const std::string h = head.substr(at, end - at);
            const std::size_t colon = h.find(':');
            if (colon != std::string::npos) {
                std::size_t v = colon + 1;
                while (v < h.size() && h[v] == ' ') ++v;
                request.headers[Lower(h.substr(0, colon))] = h.substr(v);
            }
            at = end + 2;
        }
        // A body announced by Content-Length; what came with the head is its beginning.
        request.body = head.substr(head_end + 4);
        std::size_t length = 0;
        if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
            length = std::min<std::size_t>(std::strtoull(it->second.c_str(), nullptr, 10), kMaxRequestBody);
        }
        while (request.body.size() < length) {
            if (Stopping() || std::chrono::steady_clock::now() > give_up) break;
            if (!Readable(s, 20)) continue;
            char buffer[4096];
            const int n = static_cast<int>(recv(s, buffer, sizeof buffer, 0));
            if (n <= 0) break;
            request.body.append(buffer, static_cast<std::size_t>(n));
        }
        // Bytes beyond Content-Length are dropped: a length of 10 with 15 bytes after the head
        // keeps 10.
        if (request.body.size() > length) request.body.resize(length);
        const Handler* best = nullptr;
        std::size_t best_len = 0;
        for (const auto& [prefix, handler] : routes_) {
            // Prefix match by rfind at 0; the longest prefix wins, so "/hops/3" is served by
            // "/hops/".
            if (request.path.rfind(prefix, 0) == 0 && prefix.size() >= best_len) {
                best = &handler;
                best_len = prefix.size();
            }
        }
        if (best) {
            (*best)(request, reply);
        } else {
            reply.Send(404, "no route");
        }
    }
#ifdef _WIN32
    shutdown(s, SD_SEND);
#else
    // Shutting down the write side before closing marks the end of the response, which is how
    // bodies with neither length nor chunks end for the client.
    shutdown(s, SHUT_WR);
#endif
    CloseSocket(s);
}

}  // namespace orlo::test
