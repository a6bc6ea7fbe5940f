// A socket that connects nowhere: it records what the code under test asks of it, and the test
// raises the peer's events.
#pragma once
#include <string>
#include <vector>

#include "platform/socket.h"

namespace orlo::testing {

class FakeSocket : public platform::ClientSocket {
  public:
    explicit FakeSocket(platform::ClientSocketEvents e) : events(std::move(e)) {}
    void SetAddress(std::string a, int p) override {
        address = std::move(a);
        port = p;
    }
    const std::string& Address() const override { return address; }
    int Port() const override { return port; }
    void Open() override {
        ++opens;
        active = true;
        connected = false;
    }
    void Close() override { active = connected = false; }
    bool Active() const override { return active; }
    bool Connected() const override { return connected; }
    bool Send(std::string_view bytes) override {
        sent.emplace_back(bytes);
        return connected;
    }

    // The peer's side of things.
    void Accept() {
        connected = true;
        events.on_connect();
    }
    void Receive(std::string_view data) { events.on_read(data); }

    platform::ClientSocketEvents events;
    std::string address;
    int port = 0;
    int opens = 0;
    bool active = false, connected = false;
    std::vector<std::string> sent;
};

}  // namespace orlo::testing
