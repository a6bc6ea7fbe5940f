// The TCP client the reachability check talks to the game server with, and host lookup.
// Event-driven and non-blocking: events come on the thread of the loop the socket was made
// with, never from inside Open, Close or Send. Win32: Winsock with window-message events;
// POSIX: the socket watched by the event loop.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/event_loop.h"

namespace orlo::platform {

// Error codes are Winsock's on every platform: the Windows half reports them as they come, the
// POSIX half translates its errno values into them in one place.
namespace socket_error {
inline constexpr int kInterrupted = 10004;          // WSAEINTR
inline constexpr int kNotSocket = 10038;            // WSAENOTSOCK: the socket was already closed
inline constexpr int kAddressNotAvailable = 10049;  // WSAEADDRNOTAVAIL: no usable address to connect to
inline constexpr int kNetworkUnreachable = 10051;   // WSAENETUNREACH
inline constexpr int kConnectionAborted = 10053;    // WSAECONNABORTED
inline constexpr int kConnectionReset = 10054;      // WSAECONNRESET
inline constexpr int kTimedOut = 10060;             // WSAETIMEDOUT
inline constexpr int kConnectionRefused = 10061;    // WSAECONNREFUSED
inline constexpr int kHostUnreachable = 10065;      // WSAEHOSTUNREACH
}  // namespace socket_error

// A connect attempt that has neither succeeded nor failed by then ends with kTimedOut, as
// Windows' own attempt does after its retries.
inline constexpr std::chrono::milliseconds kConnectTimeLimit{20000};
// Data is handed to on_read in pieces of at most this many bytes.
inline constexpr std::size_t kReadPiece = 64 * 1024;

struct ClientSocketEvents {
    std::function<void()> on_connect;
    // What arrived since the last event (at most kReadPiece bytes; more comes as more events).
    std::function<void(std::string_view data)> on_read;
    // The peer closed the connection; the socket is already closed when this is raised.
    std::function<void()> on_disconnect;
    // Connecting or the connection failed; the socket is already closed. The handler may set the
    // code to 0 to say it has dealt with it; the socket itself does nothing more either way.
    std::function<void(int& code)> on_error;
};

class ClientSocket {
  public:
    virtual ~ClientSocket() = default;
    // Where Open connects: dotted IPv4 text and a port.
    virtual void SetAddress(std::string address, int port) = 0;
    virtual const std::string& Address() const = 0;
    virtual int Port() const = 0;
    // Starts connecting to the address; the outcome comes as on_connect or on_error (an address
    // that is not dotted IPv4 fails with kAddressNotAvailable). An open socket is closed first.
    virtual void Open() = 0;
    // Ends the connection or the attempt; no event follows for it.
    virtual void Close() = 0;
    // Opened and not closed since: connecting or connected.
    virtual bool Active() const = 0;
    virtual bool Connected() const = 0;
    // Queues the bytes for sending (what the peer cannot take yet goes out later); false when not
    // connected or when more than kReadPiece bytes would be waiting.
    virtual bool Send(std::string_view bytes) = 0;
};

// Made, used and destroyed on the loop's thread; the loop outlives it. A handler may close,
// reopen or destroy the socket it was raised for.
std::unique_ptr<ClientSocket> CreateClientSocket(EventLoop& loop, ClientSocketEvents events);

// The dotted IPv4 text of the last address the lookup answers (the host as ANSI text); empty
// when it cannot be resolved or the answer takes longer than kResolveTimeLimit. Blocks.
inline constexpr std::chrono::milliseconds kResolveTimeLimit{10000};
std::string ResolveHost(std::string_view host);

}  // namespace orlo::platform
