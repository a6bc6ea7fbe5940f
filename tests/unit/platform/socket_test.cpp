#include "platform/socket.h"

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

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orlo::platform {
namespace {

using namespace std::chrono_literals;

// The peer side: a small blocking loopback listener, every wait of it bounded.
#ifdef _WIN32
using RawSocket = SOCKET;
constexpr RawSocket kNoSocket = INVALID_SOCKET;
constexpr int kNoSigPipe = 0;
void CloseRaw(RawSocket s) { closesocket(s); }
// The seam starts Winsock for itself; the listener may come first.
[[maybe_unused]] const bool winsock_started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
#else
using RawSocket = int;
constexpr RawSocket kNoSocket = -1;
constexpr int kNoSigPipe = MSG_NOSIGNAL;
void CloseRaw(RawSocket s) { close(s); }
#endif

constexpr auto kPeerWait = 10s;

bool WaitReadable(RawSocket s) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval limit{static_cast<long>(std::chrono::seconds(kPeerWait).count()), 0};
    return select(static_cast<int>(s + 1), &set, nullptr, nullptr, &limit) > 0;
}

class Peer {
  public:
    // A send that the client does not take in time fails instead of hanging the test.
    explicit Peer(RawSocket s = kNoSocket) : s_(s) {
        if (s_ == kNoSocket) return;
#ifdef _WIN32
        DWORD ms = static_cast<DWORD>(std::chrono::milliseconds(kPeerWait).count());
        setsockopt(s_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
#else
        timeval limit{static_cast<long>(std::chrono::seconds(kPeerWait).count()), 0};
        setsockopt(s_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
#endif
    }
    Peer(Peer&& o) noexcept : s_(std::exchange(o.s_, kNoSocket)) {}
    ~Peer() { Close(); }

    explicit operator bool() const { return s_ != kNoSocket; }
    RawSocket get() const { return s_; }

    bool SendAll(std::string_view bytes) {
        while (!bytes.empty()) {
            int n = send(s_, bytes.data(), static_cast<int>(bytes.size()), kNoSigPipe);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Until `size` bytes came, the client closed, or a wait ran out.
    std::string Receive(std::size_t size) {
        std::string got;
        char buffer[4096];
        while (got.size() < size && WaitReadable(s_)) {
            int n = recv(s_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    void Close() {
        if (s_ != kNoSocket) CloseRaw(std::exchange(s_, kNoSocket));
    }

  private:
    RawSocket s_ = kNoSocket;
};

// Bound to a free port on 127.0.0.1; without listening, connects to it are refused.
class Listener {
  public:
    explicit Listener(bool listening = true) : socket_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (!socket_ || bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (listening && listen(socket_.get(), 4) != 0) ||
            getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ADD_FAILURE() << "no loopback listener";
            return;
        }
        port_ = ntohs(address.sin_port);
    }

    int Port() const { return port_; }

    Peer Accept() {
        if (!WaitReadable(socket_.get())) return Peer();
        return Peer(accept(socket_.get(), nullptr, nullptr));
    }

  private:
    Peer socket_;
    int port_ = 0;
};

class ClientSocketTest : public testing::Test {
  protected:
    ClientSocketTest() { MakeSocket(); }

    // Quitting is for good, so each run of the loop needs a loop of its own.
    void MakeSocket() {
        socket.reset();
        loop = CreateEventLoop();
        ClientSocketEvents events;
        events.on_connect = [this] {
            connected_in_on_connect = socket && socket->Connected() && socket->Active();
            Record('c');
        };
        events.on_read = [this](std::string_view data) {
            received.append(data);
            pieces.push_back(data.size());
            Record('r');
        };
        events.on_disconnect = [this] { Record('d'); };
        events.on_error = [this](int& code) {
            error = code;
            Record('e');
        };
        socket = CreateClientSocket(*loop, std::move(events));
    }

    // c: connect, r: read, d: disconnect, e: error.
    void Record(char event) {
        if (opening) raised_inside_open = true;
        log += event;
        if ((event == 'd' || event == 'e') && socket) active_at_end = socket->Active() || socket->Connected();
        if (then) {
            then(event);
        } else if (event == 'd' || event == 'e') {
            loop->Quit();
        }
    }

    void Open(std::string address, int port) {
        socket->SetAddress(std::move(address), port);
        opening = true;
        socket->Open();
        opening = false;
    }

    // Runs until something quits the loop; false when that took longer than any test should.
    bool Run() {
        bool timed_out = false;
        TimerId deadline = loop->SetTimer(15s, [&] {
            timed_out = true;
            loop->Quit();
        });
        loop->Run();
        loop->KillTimer(deadline);
        return !timed_out;
    }

    // After an event has been handled, let the loop finish what that turn found and stop.
    void QuitSoon() {
        loop->Post([this] { loop->Quit(); });
    }

    std::unique_ptr<EventLoop> loop = CreateEventLoop();
    std::unique_ptr<ClientSocket> socket;
    std::function<void(char)> then;
    std::string log;
    std::string received;
    std::vector<std::size_t> pieces;
    int error = 0;
    bool opening = false;
    bool raised_inside_open = false;
    bool connected_in_on_connect = false;
    bool active_at_end = false;
};

TEST_F(ClientSocketTest, ConnectsToAListeningPeer) {
    Listener listener;
    then = [this](char) { loop->Quit(); };
    Open("127.0.0.1", listener.Port());
    EXPECT_TRUE(socket->Active());
    EXPECT_FALSE(socket->Connected());
    EXPECT_FALSE(socket->Send("early")) << "nothing to send on before the connect";
    ASSERT_TRUE(Run());
    EXPECT_EQ(log, "c");
    EXPECT_FALSE(raised_inside_open);
    EXPECT_TRUE(connected_in_on_connect);
    EXPECT_EQ(socket->Address(), "127.0.0.1");
    EXPECT_EQ(socket->Port(), listener.Port());
    socket->Close();
    EXPECT_FALSE(socket->Active());
    EXPECT_FALSE(socket->Connected());
}

TEST_F(ClientSocketTest, RefusedPortRaisesErrorOnAClosedSocket) {
    Listener bound_only(false);
    Open("127.0.0.1", bound_only.Port());
    ASSERT_TRUE(Run());
    EXPECT_EQ(log, "e");
    EXPECT_EQ(error, socket_error::kConnectionRefused);
    EXPECT_FALSE(active_at_end);
    EXPECT_FALSE(socket->Active());
}

class ClientSocketBadAddressTest : public ClientSocketTest, public testing::WithParamInterface<const char*> {};

TEST_P(ClientSocketBadAddressTest, FailsFromTheLoopNotFromOpen) {
    Open(GetParam(), 80);
    EXPECT_EQ(log, "");
    ASSERT_TRUE(Run());
    EXPECT_EQ(log, "e");
    EXPECT_FALSE(raised_inside_open);
    EXPECT_EQ(error, socket_error::kAddressNotAvailable);
    EXPECT_FALSE(socket->Active());
}

INSTANTIATE_TEST_SUITE_P(NotDottedIpv4,
                         ClientSocketBadAddressTest,
                         testing::Values("not-an-ip", "", "1.2.3.256", "localhost", "::1"));

// The peer sends a payload and closes: the data comes after the connect, in pieces no larger
// than kReadPiece, and the end of the connection after all of it.
class ClientSocketPeerSendsTest : public ClientSocketTest, public testing::WithParamInterface<std::size_t> {};

TEST_P(ClientSocketPeerSendsTest, DataThenDisconnect) {
    std::string payload(GetParam(), '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 251);
    Listener listener;
    Open("127.0.0.1", listener.Port());
    bool sent = false;
    std::jthread peer([&] {
        Peer accepted = listener.Accept();
        sent = accepted && accepted.SendAll(payload);
    });
    ASSERT_TRUE(Run());
    peer.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(log, "c" + std::string(pieces.size(), 'r') + "d");
    EXPECT_TRUE(received == payload) << received.size() << " bytes of " << payload.size();
    for (std::size_t size : pieces) EXPECT_LE(size, kReadPiece);
    EXPECT_FALSE(active_at_end);
    EXPECT_FALSE(socket->Active());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ClientSocketPeerSendsTest, testing::Values(0, 5, 3 * kReadPiece + 123));

TEST_F(ClientSocketTest, SendReachesThePeerAndTheQueueIsBounded) {
    Listener listener;
    const std::string first = "ping";
    const std::string second(kReadPiece - first.size(), 'x');
    bool sends_taken = false;
    bool oversized_refused = false;
    then = [&](char event) {
        if (event != 'c') return;
        oversized_refused = !socket->Send(std::string(kReadPiece + 1, 'y'));
        // Together exactly the bound: both are taken, however much has gone out meanwhile.
        sends_taken = socket->Send(first) && socket->Send(second);
    };
    Open("127.0.0.1", listener.Port());
    std::string got;
    std::jthread peer([&] {
        Peer accepted = listener.Accept();
        if (accepted) got = accepted.Receive(first.size() + second.size());
        loop->Post([this] { loop->Quit(); });
    });
    ASSERT_TRUE(Run());
    peer.join();
    EXPECT_TRUE(oversized_refused);
    EXPECT_TRUE(sends_taken);
    EXPECT_TRUE(got == first + second) << got.size() << " bytes";
}

// What a handler does to its own socket; the peer has sent "abc" and closed before the loop
// runs, so the connect, the data and the end come in one wake-up.
enum class Action { Close, Destroy };
struct HandlerCase {
    const char* name;
    char at;  // the event whose handler acts
    Action action;
    const char* log;  // nothing may follow the action
};

void PrintTo(const HandlerCase& c, std::ostream* out) { *out << c.name; }

class ClientSocketHandlerTest : public ClientSocketTest, public testing::WithParamInterface<HandlerCase> {};

TEST_P(ClientSocketHandlerTest, NoEventFollowsClosingOrDestroyingTheSocket) {
    const HandlerCase& c = GetParam();
    Listener listener;
    Open("127.0.0.1", listener.Port());
    {
        Peer accepted = listener.Accept();
        ASSERT_TRUE(accepted);
        ASSERT_TRUE(accepted.SendAll("abc"));
    }
    then = [&](char event) {
        if (event != c.at) return;
        if (c.action == Action::Close) {
            socket->Close();
        } else {
            socket.reset();
        }
        QuitSoon();
    };
    ASSERT_TRUE(Run());
    EXPECT_EQ(log, c.log);
    if (socket) {
        EXPECT_FALSE(socket->Active());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         ClientSocketHandlerTest,
                         testing::Values(HandlerCase{"CloseOnConnect", 'c', Action::Close, "c"},
                                         HandlerCase{"CloseOnRead", 'r', Action::Close, "cr"},
                                         HandlerCase{"DestroyOnConnect", 'c', Action::Destroy, "c"},
                                         HandlerCase{"DestroyOnRead", 'r', Action::Destroy, "cr"},
                                         HandlerCase{"DestroyOnDisconnect", 'd', Action::Destroy, "crd"}),
                         [](const testing::TestParamInfo<HandlerCase>& info) { return std::string(info.param.name); });

TEST_F(ClientSocketTest, DestroyingInsideOnErrorIsSafe) {
    then = [this](char) {
        socket.reset();
        QuitSoon();
    };
    Open("not-an-ip", 80);
    ASSERT_TRUE(Run());
    EXPECT_EQ(log, "e");
    EXPECT_FALSE(socket);
}

// A failure found inside Open is raised later; what happens to the socket before then decides
// whether it still is. Tasks run in order, so a quit posted afterwards comes after it.
TEST_F(ClientSocketTest, AFailureNotYetRaisedBelongsToItsAttempt) {
    struct Case {
        const char* name;
        std::function<void()> after_open;
        int error;  // 0: no event at all
    };
    Listener bound_only(false);
    const Case cases[] = {
        {"closed", [&] { socket->Close(); }, 0},
        {"opened again", [&] { socket->Open(); }, socket_error::kAddressNotAvailable},
        {"opened elsewhere", [&] { Open("127.0.0.1", bound_only.Port()); }, socket_error::kConnectionRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSocket();
        log.clear();
        error = 0;
        then = [this](char) { QuitSoon(); };
        Open("not-an-ip", 80);
        c.after_open();
        if (c.error == 0) QuitSoon();
        ASSERT_TRUE(Run());
        EXPECT_EQ(log, c.error ? "e" : "");
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(ClientSocketTest, ClosedWhileConnectingHearsNothing) {
    Listener listener;
    Open("127.0.0.1", listener.Port());
    socket->Close();
    EXPECT_FALSE(socket->Active());
    // A second connect to the same listener, made later: by the time it is reported the first
    // would have been as well.
    std::string second_log;
    ClientSocketEvents events;
    events.on_connect = [&] {
        second_log += 'c';
        QuitSoon();
    };
    auto second = CreateClientSocket(*loop, std::move(events));
    second->SetAddress("127.0.0.1", listener.Port());
    second->Open();
    ASSERT_TRUE(Run());
    EXPECT_EQ(second_log, "c");
    EXPECT_EQ(log, "");
}

TEST(ResolveHost, GivesTheDottedAddressOrNothing) {
    struct Case {
        const char* host;
        const char* address;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"localhost", "127.0.0.1"},
        {"no-such-host.invalid", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(ResolveHost(c.host), c.address);
    }
}

}  // namespace
}  // namespace orlo::platform
