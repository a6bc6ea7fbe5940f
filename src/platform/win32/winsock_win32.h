// Winsock for the Windows half: the process-wide start and the socket owner. Apart from
// handles.h because winsock2.h must be included before windows.h.
#pragma once
#include <winsock2.h>

#include <utility>

namespace orlo::platform::win32 {

// Starts Winsock 2.2 once for the process and never cleans it up: sockets and lookups may be
// in use until the process ends. False when Winsock cannot start.
bool StartWinsock();

// The only place closesocket is called.
class UniqueSocket {
  public:
    UniqueSocket() = default;
    explicit UniqueSocket(SOCKET s) : s_(s) {}
    UniqueSocket(UniqueSocket&& o) noexcept : s_(std::exchange(o.s_, INVALID_SOCKET)) {}
    UniqueSocket& operator=(UniqueSocket&& o) noexcept {
        if (this != &o) {
            reset();
            s_ = std::exchange(o.s_, INVALID_SOCKET);
        }
        return *this;
    }
    UniqueSocket(const UniqueSocket&) = delete;
    UniqueSocket& operator=(const UniqueSocket&) = delete;
    ~UniqueSocket() { reset(); }

    SOCKET get() const { return s_; }
    explicit operator bool() const { return s_ != INVALID_SOCKET; }
    void reset() {
        if (s_ != INVALID_SOCKET) closesocket(s_);
        s_ = INVALID_SOCKET;
    }

  private:
    SOCKET s_ = INVALID_SOCKET;
};

}  // namespace orlo::platform::win32
