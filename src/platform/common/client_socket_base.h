// What the two halves of the client socket share: the address, the state, which attempt a
// notification belongs to, the connect time limit, the send queue and its bound, and raising
// events so that a handler may close, reopen or destroy the socket. Each half supplies the OS
// socket and turns its notifications into the calls below.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/socket.h"

namespace orlo::platform {

class ClientSocketBase : public ClientSocket {
    enum class State { Closed, Connecting, Connected };
    struct Token {};

  public:
    ~ClientSocketBase() override;

    void SetAddress(std::string address, int port) final;
    const std::string& Address() const final { return address_; }
    int Port() const final { return port_; }
    void Open() final;
    void Close() final { CloseQuietly(); }
    bool Active() const final { return state_ != State::Closed; }
    bool Connected() const final { return state_ == State::Connected; }
    bool Send(std::string_view bytes) final;

  protected:
    ClientSocketBase(EventLoop& loop, ClientSocketEvents events);

    // Whether the socket still exists and has been neither closed nor reopened since this was
    // taken. Whatever runs after an event handler checks it before touching the socket again.
    class Current {
      public:
        explicit Current(const ClientSocketBase& socket)
            : socket_(socket), alive_(socket.token_), attempt_(socket.attempt_) {}
        explicit operator bool() const { return !alive_.expired() && socket_.attempt_ == attempt_; }

      private:
        const ClientSocketBase& socket_;
        std::weak_ptr<const Token> alive_;
        std::uint64_t attempt_;
    };

    // Each half's destructor calls this first: the base's own destructor is too late to reach
    // the half's EndConnection.
    void CloseQuietly();

    // Starts a non-blocking connect; 0 when the outcome is to come from the loop, else the
    // Winsock code of the failure (kAddressNotAvailable for an address that is not dotted IPv4).
    virtual int BeginConnect(const std::string& address, int port) = 0;
    // Closes the OS socket and stops its notifications; also when there is none.
    virtual void EndConnection() = 0;
    // The send queue was empty and is not any more: have it sent from the loop.
    virtual void FlushLater() = 0;

    // The notifications, each raising its event. The last two close the socket first.
    void Connect();
    void Read(std::string_view data);
    void Disconnect();
    void Fail(int code);

    EventLoop& Loop() const { return loop_; }
    std::string& SendQueue() { return send_queue_; }

  private:
    EventLoop& loop_;
    // Shared so that a handler that destroys the socket does not destroy itself while it runs.
    std::shared_ptr<const ClientSocketEvents> events_;
    std::shared_ptr<const Token> token_ = std::make_shared<const Token>();
    std::string address_;
    int port_ = 0;
    State state_ = State::Closed;
    // Counts opens and closes, so that what was posted for one attempt is dropped in another.
    std::uint64_t attempt_ = 0;
    TimerId connect_timer_ = 0;
    std::string send_queue_;
};

}  // namespace orlo::platform
