#include "launch/reachability.h"

#include "codec/json_read.h"
#include "codec/blowfish_phrase.h"
#include "codec/secrets.h"
#include "core/trace.h"
#include "platform/system.h"

namespace orlo {
namespace {

bool IsValidServer(const TServerItem* item) { return item && !item->FHost.empty() && item->FPort > 0; }

}  // namespace

ReachabilityEnvironment PlatformReachabilityEnvironment(platform::EventLoop& loop) {
    ReachabilityEnvironment env;
    env.resolve_host = [](std::string_view host) { return platform::ResolveHost(host); };
    env.tick_count = [] { return platform::TickCount(); };
    env.make_socket = [&loop](platform::ClientSocketEvents events) {
        return platform::CreateClientSocket(loop, std::move(events));
    };
    env.coder = &GlobalMessageCoder();
    return env;
}

TReachability::TReachability(ReachabilityEnvironment env) : env_(std::move(env)) {
    platform::ClientSocketEvents events;
    events.on_connect = [this] { ServerConnected(); };
    events.on_disconnect = [this] { ServerDisconnected(); };
    events.on_error = [this](int& code) { ServerError(code); };
    events.on_read = [this](std::string_view data) { ServerRead(data); };
    FClientSocket = env_.make_socket(std::move(events));
}

TReachability::~TReachability() = default;

void TReachability::ConnectServer(const ITreeControl& tree, int node) {
    if (node < 0) return;
    env_.set_buttons_enabled(false);
    auto* item = static_cast<TServerItem*>(tree.NodeData(node));
    if (!IsValidServer(item)) {
        env_.print(mtWaringin, "请选择服务器...");
        return;
    }
    if (FTryConnecting) FClientSocket->Close();
    TServerConnectInfo* entry = FServerConnectList.GetServer(item->FHost);
    if (!entry) {
        entry = &FServerConnectList.AddDomain(item->FHost);
        entry->FPort = item->FPort;
    }
    if (entry->FIP.empty()) {
        TraceF("开始解析服务器IP %s", item->FHost.c_str());
        entry->FIP = env_.resolve_host(item->FHost);
        entry->FConnect = true;
        entry->FLastConnect = env_.tick_count();
        item->FIP = item->FHost;
        TraceF("成功解析服务器IP %s", entry->FIP.c_str());
    }
    // The entry is shared by every server on the host, so the clicked server's own port decides
    // whether it is the one connected: a second server on the same host must still connect.
    const std::string& address = FClientSocket->Address();
    if (FConnected && !address.empty() && address == entry->FIP && FClientSocket->Port() == item->FPort) {
        TraceF("无需重复连接服务器 %s:%d", entry->FIP.c_str(), item->FPort);
        env_.set_buttons_enabled(true);
        return;
    }
    ConnectTo(*item, entry->FIP);
    TraceF("TreeMouseDown SrvID=%d", json_read::ParseInt32(item->Fsrvid).value_or(0));
}

void TReachability::ServerComboboxChange(const IListControl& combobox) {
    if (env_.checking_version && env_.checking_version()) return;
    env_.set_buttons_enabled(false);
    const int index = combobox.ItemIndex();
    auto* item = index < 0 ? nullptr : static_cast<TServerItem*>(combobox.ItemObject(index));
    if (!IsValidServer(item)) {
        env_.print(mtWaringin, "请选择服务器...");
        return;
    }
    if (FTryConnecting) FClientSocket->Close();
    const std::string ip = IsIPv4Address(item->FHost) ? item->FHost : env_.resolve_host(item->FHost);
    ConnectTo(*item, ip);
    TraceF("ServerComboboxChange %d", json_read::ParseInt32(item->Fsrvid).value_or(0));
}

// The common steps of both choices: remember the server for the hand-off, key the coder for
// it, open the connection and take its id as the selected one.
void TReachability::ConnectTo(TServerItem& item, const std::string& ip) {
    item.FActive = true;
    current_ = {item.FDisplayName, item.FKey, ip, item.FPort};
    KeyMessageCoder(item.FKey);
    TraceF("开始连接服务器 %s:%d", ip.c_str(), item.FPort);
    FTryConnecting = true;
    FConnected = false;
    FClientSocket->Close();
    FClientSocket->SetAddress(ip, item.FPort);
    FNeedTokenID = true;
    FBufferStr.clear();
    TraceF("正在连接服务器 %s:%d", ip.c_str(), item.FPort);
    env_.print(mtWaringin, "正在连接服务器");
    FClientSocket->Open();
    // An entry without a numeric id (a local test server) clears the choice, so the game is
    // never started with the id of a server chosen before.
    env_.set_selected_server_id(json_read::ParseInt32(item.Fsrvid).value_or(0));
}

// A key that does not decipher keys the coder with its built-in default: left as it was, it
// would read this server's messages with the previous server's pass-word.
void TReachability::KeyMessageCoder(const std::string& key) {
    if (!env_.coder) return;
    Result<std::string> pass_word = DecryptWithSharedPhrase(key);
    if (pass_word && !pass_word->empty()) {
        env_.coder->SetPassWord(*pass_word);
    } else {
        env_.coder->SetPassWord(secrets::kCoderDefaultPassWord);
    }
}

void TReachability::Close() {
    FClientSocket->Close();
    FConnected = false;
    FTryConnecting = false;
}

void TReachability::ServerConnected() {
    if (!FClientSocket->Connected()) return;
    FConnected = true;
    FTryConnecting = false;
    env_.print(mtNormal, "服务器状态良好");
    env_.set_buttons_enabled(true);
}

void TReachability::ServerDisconnected() {
    env_.print(mtError, FConnected ? "服务器连接断开" : "服务器已关闭");
    FConnected = false;
    FTryConnecting = false;
    FNeedTokenID = true;
    FBufferStr.clear();
    env_.set_buttons_enabled(false);
}

// An error ends the connection as well: left set, FConnected would let a click on the same
// server skip reconnecting and enable Start over a closed socket.
void TReachability::ServerError(int& code) {
    FTryConnecting = false;
    FConnected = false;
    if (code != platform::socket_error::kNotSocket) {
        const bool unreachable =
            code == platform::socket_error::kTimedOut || code == platform::socket_error::kConnectionRefused;
        env_.print(mtError, unreachable ? "无法连接服务器" : "服务器连接异常");
    }
    env_.set_buttons_enabled(false);
    code = 0;
}

void TReachability::ServerRead(std::string_view data) {
    FBufferStr.append(data);
    // The challenge is the first whole frame; it may come in pieces, or with a message behind it.
    if (FNeedTokenID) AnswerChallenge();
    if (!FNeedTokenID) ExtractFramed(FBufferStr, [this](std::string_view message) { HandleServerMessage(message); });
    DropOverlongBuffer();
}

void TReachability::DropOverlongBuffer() {
    if (FBufferStr.size() <= kMaxUnframedBytes) return;
    TraceF("丢弃未成帧的服务器数据 %d 字节", static_cast<int>(FBufferStr.size()));
    FBufferStr.clear();
}

// A frame that does not read as a challenge is dropped and the next one is tried.
void TReachability::AnswerChallenge() {
    while (FNeedTokenID) {
        std::optional<std::string> frame = TakeFirstFrame(FBufferStr);
        if (!frame) return;
        try {
            Result<std::string> answer = ChallengeAnswer(*frame);
            if (!answer) continue;
            SendFramed(*answer);
            FNeedTokenID = false;
        } catch (...) {
        }
    }
}

void TReachability::SendFramed(std::string_view body) {
    const int digit = FCode.Take();
    if (FClientSocket->Active()) FClientSocket->Send(FramedBody(digit, body));
}

void TReachability::HandleServerMessage(std::string_view message) {
    std::optional<TDefaultMessage> header = env_.coder ? DecodeServerMessage(message, *env_.coder) : std::nullopt;
    if (!header) return;
    if (header->Ident == 504 || header->Ident == 505) {
        if (env_.registration_answer) env_.registration_answer(*header);
    } else if (header->Ident >= 506 && header->Ident <= 509) {
        if (env_.password_answer) env_.password_answer(*header);
    }
}

}  // namespace orlo
