#include "platform/common/client_socket_base.h"

#include <utility>

namespace orlo::platform {

ClientSocketBase::ClientSocketBase(EventLoop& loop, ClientSocketEvents events)
    : loop_(loop), events_(std::make_shared<const ClientSocketEvents>(std::move(events))) {}

ClientSocketBase::~ClientSocketBase() {
    // The half has closed already; only the timer, whose callback points here, may be left.
    if (connect_timer_) loop_.KillTimer(connect_timer_);
}

void ClientSocketBase::SetAddress(std::string address, int port) {
    address_ = std::move(address);
    port_ = port;
}

void ClientSocketBase::Open() {
    CloseQuietly();
    state_ = State::Connecting;
    // A NUL would end the address early at the OS call and connect somewhere else.
    const bool usable = port_ > 0 && port_ <= 0xFFFF && address_.find('\0') == std::string::npos;
    const int failure = usable ? BeginConnect(address_, port_) : socket_error::kAddressNotAvailable;
    if (failure != 0) {
        // Raised from the loop, never from inside Open; dropped if the socket is closed,
        // reopened or gone by then.
        loop_.Post([this, current = Current(*this), failure] {
            if (current) Fail(failure);
        });
        return;
    }
    connect_timer_ = loop_.SetTimer(kConnectTimeLimit, [this] { Fail(socket_error::kTimedOut); });
}

bool ClientSocketBase::Send(std::string_view bytes) {
    if (state_ != State::Connected || bytes.size() > kReadPiece - send_queue_.size()) return false;
    if (bytes.empty()) return true;
    const bool was_empty = send_queue_.empty();
    send_queue_.append(bytes);
    // Not sent from here: a failure found while sending is raised from the loop.
    if (was_empty) FlushLater();
    return true;
}

void ClientSocketBase::CloseQuietly() {
    ++attempt_;
    EndConnection();
    if (connect_timer_) loop_.KillTimer(std::exchange(connect_timer_, 0));
    send_queue_.clear();
    state_ = State::Closed;
}

void ClientSocketBase::Connect() {
    state_ = State::Connected;
    if (connect_timer_) loop_.KillTimer(std::exchange(connect_timer_, 0));
    auto events = events_;
    if (events->on_connect) events->on_connect();
}

void ClientSocketBase::Read(std::string_view data) {
    auto events = events_;
    if (events->on_read) events->on_read(data);
}

void ClientSocketBase::Disconnect() {
    CloseQuietly();
    auto events = events_;
    if (events->on_disconnect) events->on_disconnect();
}

void ClientSocketBase::Fail(int code) {
    CloseQuietly();
    auto events = events_;
    if (events->on_error) events->on_error(code);
}

}  // namespace orlo::platform
