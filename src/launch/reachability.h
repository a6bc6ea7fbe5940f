// Whether the chosen game server answers: resolving its host (once per run), the socket to its
// login port, the challenge answer when the connection opens and the server's messages on it.
// Only a connection enables Start and the account buttons. The controller forwards here.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/server_info.h"
#include "codec/message_coder.h"
#include "core/controls.h"
#include "core/message_type.h"
#include "launch/current_server.h"
#include "launch/server_connect_list.h"
#include "launch/server_frames.h"
#include "platform/socket.h"

namespace orlo {

// What the check needs of the rest of the launcher.
struct ReachabilityEnvironment {
    std::function<void(TMessageType, const std::string&)> print;
    std::function<void(bool)> set_buttons_enabled;
    std::function<void(int)> set_selected_server_id;
    // While the start-up check runs, the server combobox is not acted on.
    std::function<bool()> checking_version;
    // 504 and 505, the answers about new accounts; 506 to 509, about passwords.
    std::function<void(const TDefaultMessage&)> registration_answer;
    std::function<void(const TDefaultMessage&)> password_answer;
    std::function<std::string(std::string_view host)> resolve_host;
    std::function<std::uint32_t()> tick_count;
    std::function<std::unique_ptr<platform::ClientSocket>(platform::ClientSocketEvents)> make_socket;
    // The coder that reads the server's message headers; keyed for the server chosen.
    TMessageCoder* coder = nullptr;
};

// The launcher's own: the platform's socket on `loop`, its host lookup and tick count, and the
// process's message coder. The rest is the caller's.
ReachabilityEnvironment PlatformReachabilityEnvironment(platform::EventLoop& loop);

class TReachability {
  public:
    explicit TReachability(ReachabilityEnvironment env);
    ~TReachability();
    TReachability(const TReachability&) = delete;
    TReachability& operator=(const TReachability&) = delete;

    // Connects to the server of that tree node (-1: none, nothing happens).
    void ConnectServer(const ITreeControl& tree, int node);
    // The server combobox's choice changed.
    void ServerComboboxChange(const IListControl& combobox);
    // The launcher is ending: the connection goes with it.
    void Close();

    // The socket's events.
    void ServerConnected();
    void ServerDisconnected();
    void ServerError(int& code);
    void ServerRead(std::string_view data);

    // Sends "#", the sequence digit, the body and "!" while the socket is active.
    void SendFramed(std::string_view body);

    bool Connected() const { return FConnected; }
    bool TryConnecting() const { return FTryConnecting; }
    bool NeedTokenID() const { return FNeedTokenID; }
    const CurrentServer& Current() const { return current_; }
    TServerConnectList& ConnectList() { return FServerConnectList; }
    // Received text not framed yet.
    std::size_t BufferedBytes() const { return FBufferStr.size(); }

  private:
    void ConnectTo(TServerItem& item, const std::string& ip);
    void KeyMessageCoder(const std::string& key);
    void AnswerChallenge();
    void HandleServerMessage(std::string_view message);
    void DropOverlongBuffer();

    ReachabilityEnvironment env_;
    std::unique_ptr<platform::ClientSocket> FClientSocket;
    TServerConnectList FServerConnectList;
    TFrameCode FCode;
    CurrentServer current_;
    std::string FBufferStr;
    bool FConnected = false;
    bool FTryConnecting = false;
    bool FNeedTokenID = false;
};

}  // namespace orlo
