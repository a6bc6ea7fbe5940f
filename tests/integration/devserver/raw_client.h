// A plain TCP client on loopback for talking to the devserver's game server ports byte by
// byte. Every wait is bounded: reads and writes give up after the time limit.
#pragma once
#include <chrono>
#include <string>
#include <string_view>

namespace orlo::test {

class RawClient {
  public:
    explicit RawClient(int port, std::chrono::seconds limit = std::chrono::seconds(10));
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    int connect_errno() const { return connect_errno_; }

    // What the next read gives: data, the peer's close (or reset), or nothing before the limit.
    struct Read {
        std::string data;
        bool closed = false;
        bool timed_out = false;
    };
    Read ReadOnce();
    // Reads until `count` frames ending in "!" have come, the peer closes, or the limit passes.
    Read ReadFrames(int count);
    // Reads until the peer closes (or the limit passes), gathering what came.
    Read ReadToClose();
    // False when not everything could be sent.
    bool Send(std::string_view bytes);
    // Says the client sends no more, as a launcher that is done with the port does.
    void ShutdownWrite();

  private:
    int fd_ = -1;
    int connect_errno_ = 0;
};

}  // namespace orlo::test
