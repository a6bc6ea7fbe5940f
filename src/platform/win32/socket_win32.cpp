#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "platform/common/client_socket_base.h"
#include "platform/win32/handles.h"
#include "platform/win32/winsock_win32.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace orlo::platform {

namespace win32 {

bool StartWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

}  // namespace win32

namespace {

constexpr wchar_t kSocketClass[] = L"OrloClientSocketWindow";
// Each attempt has a notification message of its own: a notification that a closed socket left
// in the queue cannot pass for the next attempt's, even when Winsock hands out the same handle.
constexpr UINT kFirstSocketMessage = WM_APP + 0x100;
constexpr UINT kSocketMessages = 0x1000;
// No window or no Winsock: what Winsock says when it cannot start.
constexpr int kNotReady = 10091;  // WSASYSNOTREADY

class Win32ClientSocket final : public ClientSocketBase {
  public:
    Win32ClientSocket(EventLoop& loop, ClientSocketEvents events) : ClientSocketBase(loop, std::move(events)) {
        static std::once_flag registered;
        std::call_once(registered, [] {
            WNDCLASSEXW wc = {};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &Win32ClientSocket::WindowProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = kSocketClass;
            RegisterClassExW(&wc);
        });
        // A message-only window of its own that Winsock posts the notifications to: it lives on
        // the loop's thread, so they come there.
        window_ = win32::UniqueWindow(CreateWindowExW(0, kSocketClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                                      GetModuleHandleW(nullptr), this));
    }

    ~Win32ClientSocket() override {
        CloseQuietly();
        // Possibly from inside this window's own procedure (a handler destroying its socket),
        // which then finds no socket behind the window.
        if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
    }

  private:
    int BeginConnect(const std::string& address, int port) override {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        if (inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) return socket_error::kAddressNotAvailable;
        peer.sin_port = htons(static_cast<u_short>(port));
        if (!window_ || !win32::StartWinsock()) return kNotReady;
        socket_ = win32::UniqueSocket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        if (!socket_) return WSAGetLastError();
        message_ = kFirstSocketMessage + static_cast<UINT>(++messages_used_ % kSocketMessages);
        // Also makes the socket non-blocking.
        if (WSAAsyncSelect(socket_.get(), window_.get(), message_, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0) {
            return WSAGetLastError();
        }
        if (::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == SOCKET_ERROR) {
            const int error = WSAGetLastError();
            if (error != WSAEWOULDBLOCK) return error;
        }
        return 0;
    }

    void EndConnection() override { socket_.reset(); }

    void FlushLater() override {
        // FD_WRITE only comes once the socket has refused to take more, so the first bytes
        // are sent from a task.
        Loop().Post([this, current = Current(*this)] {
            if (current && Connected()) Flush();
        });
    }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        if (message >= kFirstSocketMessage && message < kFirstSocketMessage + kSocketMessages) {
            if (auto* self = reinterpret_cast<Win32ClientSocket*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
                // Exceptions must not unwind through the window procedure (and so through user32).
                try {
                    self->OnNotification(message, static_cast<SOCKET>(wparam), lparam);
                } catch (...) {
                }
            }
            return 0;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    void OnNotification(UINT message, SOCKET from, LPARAM lparam) {
        // A closed socket's notifications may still be queued: they belong to no attempt now.
        if (!socket_ || message != message_ || from != socket_.get()) return;
        // Winsock's own codes, as they come.
        const int error = WSAGETSELECTERROR(lparam);
        switch (WSAGETSELECTEVENT(lparam)) {
            case FD_CONNECT:
                if (Connected()) return;
                if (error != 0) {
                    Fail(error);
                } else {
                    Connect();
                }
                return;
            case FD_READ:
                if (!Connected()) return;
                if (error != 0) {
                    Fail(error);
                } else {
                    ReadPiece();
                }
                return;
            case FD_WRITE:
                if (!Connected()) return;
                if (error != 0) {
                    Fail(error);
                } else {
                    Flush();
                }
                return;
            case FD_CLOSE:
                if (error != 0) {
                    Fail(error);
                } else if (Connected()) {
                    ReadToEnd();
                }
                return;
        }
    }

    // One piece per FD_READ: Winsock posts another while data is left.
    void ReadPiece() {
        std::vector<char> piece(kReadPiece);
        const int n = recv(socket_.get(), piece.data(), static_cast<int>(piece.size()), 0);
        if (n > 0) {
            Read(std::string_view(piece.data(), static_cast<std::size_t>(n)));
        } else if (n == 0) {
            Disconnect();
        } else if (const int error = WSAGetLastError(); error != WSAEWOULDBLOCK) {
            Fail(error);
        }
    }

    // The peer has closed: what it sent before that is still to be read, then the end.
    void ReadToEnd() {
        const Current current(*this);
        // A local buffer: the handler may destroy the socket while the piece is in its hands.
        std::vector<char> piece(kReadPiece);
        for (;;) {
            const int n = recv(socket_.get(), piece.data(), static_cast<int>(piece.size()), 0);
            if (n > 0) {
                Read(std::string_view(piece.data(), static_cast<std::size_t>(n)));
                if (!current) return;
                continue;
            }
            if (n < 0) {
                const int error = WSAGetLastError();
                if (error != WSAEWOULDBLOCK) {
                    Fail(error);
                    return;
                }
            }
            Disconnect();
            return;
        }
    }

    void Flush() {
        std::string& queue = SendQueue();
        while (!queue.empty()) {
            const int n = send(socket_.get(), queue.data(), static_cast<int>(queue.size()), 0);
            if (n > 0) {
                queue.erase(0, static_cast<std::size_t>(n));
                continue;
            }
            const int error = n == 0 ? WSAEWOULDBLOCK : WSAGetLastError();
            // Refused for now: FD_WRITE says when to go on.
            if (error != WSAEWOULDBLOCK) Fail(error);
            return;
        }
    }

    win32::UniqueWindow window_;
    win32::UniqueSocket socket_;
    UINT message_ = 0;
    std::uint32_t messages_used_ = 0;
};

}  // namespace

std::unique_ptr<ClientSocket> CreateClientSocket(EventLoop& loop, ClientSocketEvents events) {
    return std::make_unique<Win32ClientSocket>(loop, std::move(events));
}

}  // namespace orlo::platform
