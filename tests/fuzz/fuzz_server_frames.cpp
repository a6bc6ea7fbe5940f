// What the game server sends comes off the network: any bytes, cut anywhere, must go through
// the challenge answer, framing and header decoding without a crash and within the buffer's
// bound. The first byte says where the input is cut into reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "launch/reachability.h"
#include "support/fake_socket.h"
#include "support/fake_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    static orlo::TMessageCoder coder;
    orlo::testing::FakeSocket* socket = nullptr;
    orlo::ReachabilityEnvironment env;
    env.print = [](orlo::TMessageType, const std::string&) {};
    env.set_buttons_enabled = [](bool) {};
    env.set_selected_server_id = [](int) {};
    env.registration_answer = [](const orlo::TDefaultMessage&) {};
    env.password_answer = [](const orlo::TDefaultMessage&) {};
    env.resolve_host = [](std::string_view host) { return std::string(host); };
    env.tick_count = [] { return 0u; };
    env.make_socket = [&socket](orlo::platform::ClientSocketEvents events) {
        auto s = std::make_unique<orlo::testing::FakeSocket>(std::move(events));
        socket = s.get();
        return s;
    };
    env.coder = &coder;
    orlo::TReachability check(std::move(env));

    orlo::TServerItem item;
    item.FHost = "127.0.0.1";
    item.FPort = 7000;
    orlo::testing::FakeTree tree;
    const int node = tree.AddChild(tree.AddRoot("zone"), "server", &item);
    check.ConnectServer(tree, node);
    socket->Accept();
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        socket->Receive(bytes.substr(at, piece));
        if (check.BufferedBytes() > orlo::kMaxUnframedBytes) std::abort();
    }
    return 0;
}
