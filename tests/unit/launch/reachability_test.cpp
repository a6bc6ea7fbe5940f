// The reachability check's steps and state over a stand-in socket; the real socket against a
// game server is in the integration tests.
#include "launch/reachability.h"

#include <gtest/gtest.h>

#include "codec/alt_base64.h"
#include "codec/blowfish_phrase.h"
#include "codec/digest.h"
#include "codec/secrets.h"
#include "support/fake_socket.h"
#include "support/fake_tree.h"

namespace orlo {
namespace {

namespace socket_error = platform::socket_error;

using testing::FakeSocket;

// Enciphers the challenge with Blowfish under the key recovered from the shared phrase, then
// applies AltBase64 and wraps the result in "#" and "!"; the dereference assumes the key text
// decrypts.
std::string ChallengeFrame(std::string_view challenge) {
    return "#" +
           AltBase64Encode(BlowfishEncryptString(challenge, *DecryptWithSharedPhrase(secrets::kChallengeKeyText))) +
           "!";
}

// The digest an answer body carries (its cipher has a random start, so answers differ each time).
std::string AnsweredDigest(const std::string& body) {
    // Gives back a readable "(undecodable: ...)" string on failure rather than dereferencing an
    // empty result, so a bad answer fails the comparison and shows the reason.
    Result<std::string> digest =
        BlowfishDecryptString(AltBase64Decode(body), *DecryptWithSharedPhrase(secrets::kAnswerKeyText));
    return digest ? *digest : "(undecodable: " + digest.error() + ")";
}

// Only Ident and Recog are set; Ident is cut to 16 bits, which every ident used here (504 to 600)
// fits.
std::string MessageFrame(const TMessageCoder& coder, int ident, int recog) {
    TDefaultMessage msg;
    msg.Ident = static_cast<std::uint16_t>(ident);
    msg.Recog = recog;
    return "#" + coder.EncodeMessage(msg) + "!";
}

// Wires every ReachabilityEnvironment callback into a field or vector, so each test reads
// afterwards what the check printed, enabled, selected, looked up and answered.
class Reachability : public ::testing::Test {
  protected:
    Reachability() {
        ReachabilityEnvironment env;
        env.print = [this](TMessageType kind, const std::string& m) {
            // Prefixes each print with a colour by kind (mtError "red", mtWaringin "yellow",
            // anything else "green"), and tests compare these whole strings.
            prints.push_back((kind == mtError ? "red: " : kind == mtWaringin ? "yellow: " : "green: ") + m);
        };
        env.set_buttons_enabled = [this](bool enabled) { buttons.push_back(enabled); };
        env.set_selected_server_id = [this](int id) { selected_id = id; };
        env.checking_version = [this] { return checking_version; };
        // Both answer callbacks record Ident*10+Recog, so Ident 505 with Recog 1 gives 5051 and
        // 507 with Recog -1 gives 5069; the tests cannot tell which of the two callbacks was
        // called.
        env.registration_answer = [this](const TDefaultMessage& m) { answers.push_back(m.Ident * 10 + m.Recog); };
        env.password_answer = [this](const TDefaultMessage& m) { answers.push_back(m.Ident * 10 + m.Recog); };
        env.resolve_host = [this](std::string_view host) {
            lookups.emplace_back(host);
            return host == "game.example" ? std::string("10.1.2.3") : std::string(host);
        };
        env.tick_count = [] { return 4242u; };
        // The check owns the socket; the fixture keeps a non-owning pointer, which tests
        // dereference even when no connection was tried (socket->opens stays 0).
        env.make_socket = [this](platform::ClientSocketEvents events) {
            auto s = std::make_unique<FakeSocket>(std::move(events));
            socket = s.get();
            return s;
        };
        env.coder = &coder;
        check = std::make_unique<TReachability>(std::move(env));
        // The root node carries no server data, so ConnectServer on it finds no server.
        group = tree.AddRoot("一区");
    }

    // The tree node's data points at the TServerItem; display names follow the list count, so the
    // first server is "server1", and FActive starts false so tests can see the check set it.
    int AddServer(const std::string& host, int port, const std::string& id = "7", const std::string& key = "") {
        TServerItem& item = servers.Add();
        item.FHost = host;
        item.FPort = port;
        item.Fsrvid = id;
        item.FKey = key;
        item.FDisplayName = "server" + std::to_string(servers.Count());
        item.FActive = false;
        return tree.AddChild(group, item.FDisplayName, &item);
    }
    TServerItem& Item(int node) { return *static_cast<TServerItem*>(tree.NodeData(node)); }

    // Choosing the node only starts the connection; Accept on the socket completes it.
    void Connect(int node) {
        check->ConnectServer(tree, node);
        socket->Accept();
    }

    TMessageCoder coder;
    TServerList servers;
    testing::FakeTree tree;
    int group = -1;
    FakeSocket* socket = nullptr;
    std::unique_ptr<TReachability> check;
    std::vector<std::string> prints, lookups;
    std::vector<bool> buttons;
    std::vector<int> answers;
    int selected_id = -1;
    bool checking_version = false;
};

TEST_F(Reachability, ChoosingAServerConnectsAndEnablesTheButtonsOnceConnected) {
    const int node = AddServer("game.example", 7100, "205");
    // Before Accept the buttons are only disabled and the connecting message is printed; the
    // socket gets the resolved address, not the host.
    check->ConnectServer(tree, node);
    EXPECT_EQ(buttons, std::vector<bool>{false});
    EXPECT_EQ(prints, std::vector<std::string>{"yellow: 正在连接服务器"});
    EXPECT_EQ(socket->address, "10.1.2.3");
    EXPECT_EQ(socket->port, 7100);
    // Until the socket accepts, the check reports that it is still connecting and that it still
    // needs a token.
    EXPECT_TRUE(check->TryConnecting());
    EXPECT_TRUE(check->NeedTokenID());
    // The srvid text "205" arrives as the number 205.
    EXPECT_EQ(selected_id, 205);
    // The entry remembers its host as its address; the server chosen is kept for the hand-off.
    EXPECT_EQ(Item(node).FIP, "game.example");
    EXPECT_TRUE(Item(node).FActive);
    EXPECT_EQ(check->Current().ip, "10.1.2.3");
    EXPECT_EQ(check->Current().port, 7100);
    EXPECT_EQ(check->Current().display_name, "server1");

    socket->Accept();
    EXPECT_TRUE(check->Connected());
    EXPECT_FALSE(check->TryConnecting());
    EXPECT_EQ(prints.back(), "green: 服务器状态良好");
    EXPECT_EQ(buttons.back(), true);
}

TEST_F(Reachability, NoServerUnderTheNodeLeavesTheButtonsDisabled) {
    // Node -1 gets no callback at all, while the group node and a server with port 0 each disable
    // the buttons and print the prompt; none of them opens the socket.
    check->ConnectServer(tree, -1);
    EXPECT_TRUE(buttons.empty());
    check->ConnectServer(tree, group);
    const int portless = AddServer("game.example", 0);
    check->ConnectServer(tree, portless);
    EXPECT_EQ(buttons, (std::vector<bool>{false, false}));
    EXPECT_EQ(prints, (std::vector<std::string>{"yellow: 请选择服务器...", "yellow: 请选择服务器..."}));
    EXPECT_EQ(socket->opens, 0);
}

TEST_F(Reachability, TheConnectedServerIsNotConnectedAgain) {
    const int node = AddServer("game.example", 7100);
    Connect(node);
    buttons.clear();
    // The same node again opens nothing, but the buttons still go false and then true.
    check->ConnectServer(tree, node);
    EXPECT_EQ(socket->opens, 1);
    EXPECT_EQ(buttons, (std::vector<bool>{false, true}));
    EXPECT_TRUE(check->Connected());
}

TEST_F(Reachability, ASecondServerOnTheSameHostConnectsAndSharesTheLookup) {
    const int a = AddServer("game.example", 7100, "1");
    const int b = AddServer("game.example", 7101, "2");
    Connect(a);
    // Both servers share one connect-list entry, found by the resolved address, so the host is
    // looked up once while the socket still opens on 7101.
    check->ConnectServer(tree, b);
    EXPECT_EQ(socket->opens, 2);
    EXPECT_EQ(socket->port, 7101);
    EXPECT_EQ(selected_id, 2);
    EXPECT_EQ(check->Current().port, 7101);
    EXPECT_EQ(lookups, std::vector<std::string>{"game.example"});
    EXPECT_EQ(check->ConnectList().Count(), 1);
    // The shared entry keeps the first server's port.
    EXPECT_EQ(check->ConnectList().GetServer("10.1.2.3")->FPort, 7100);
}

TEST_F(Reachability, AServerIdThatIsNoNumberClearsTheSelection) {
    Connect(AddServer("127.0.0.1", 7100, "12"));
    // An empty srvid sets the selected id to 0.
    check->ConnectServer(tree, AddServer("127.0.0.1", 7101, ""));
    EXPECT_EQ(selected_id, 0);
}

TEST_F(Reachability, DisconnectAndErrorMessagesFollowTheState) {
    const int node = AddServer("game.example", 7100);
    check->ConnectServer(tree, node);
    // Closing before Accept prints one message and closing after it prints another, so the print
    // shows whether the connection was ever made.
    socket->Close();
    socket->events.on_disconnect();
    EXPECT_EQ(prints.back(), "red: 服务器已关闭");
    Connect(node);
    socket->Close();
    socket->events.on_disconnect();
    EXPECT_EQ(prints.back(), "red: 服务器连接断开");
    EXPECT_FALSE(check->Connected());
    EXPECT_TRUE(check->NeedTokenID());
    EXPECT_EQ(buttons.back(), false);

    struct Case {
        int code;
        const char* print;  // nullptr: silent
    };
    const Case cases[] = {
        {socket_error::kConnectionRefused, "red: 无法连接服务器"},
        {socket_error::kTimedOut, "red: 无法连接服务器"},
        {socket_error::kConnectionReset, "red: 服务器连接异常"},
        {socket_error::kAddressNotAvailable, "red: 服务器连接异常"},
        {socket_error::kNotSocket, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Connect(node);
        prints.clear();
        // on_error takes the code by reference, and each case expects the check to set it to 0;
        // kNotSocket changes state but prints nothing.
        int code = c.code;
        socket->events.on_error(code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(prints, c.print ? std::vector<std::string>{c.print} : std::vector<std::string>{});
        EXPECT_FALSE(check->TryConnecting());
        EXPECT_EQ(buttons.back(), false);
        // After an error the same server is connected again, not taken as still connected.
        const int opens = socket->opens;
        check->ConnectServer(tree, node);
        EXPECT_EQ(socket->opens, opens + 1);
    }
}

TEST_F(Reachability, TheChallengeIsAnsweredOnceWhetherItComesWholeOrInPieces) {
    const int node = AddServer("127.0.0.1", 7100);
    const std::string challenge = ChallengeFrame("0123456789ABCDEF");
    struct Case {
        const char* what;
        std::vector<std::string> reads;
    };
    const Case cases[] = {
        {"whole", {challenge}},
        {"split", {challenge.substr(0, 10), challenge.substr(10)}},
        {"byte by byte", {}},
        {"after an undecodable frame", {"#@@not-a-challenge@@!" + challenge}},
        {"after text without a frame", {"noise!", challenge}},
    };
    // The expected sequence digit carries over between connections: it starts at 0 and wraps from
    // 9 to 1, so the five cases expect 0 to 4.
    int digit = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connect(node);
        socket->sent.clear();
        std::vector<std::string> reads = c.reads;
        // An empty read list means the challenge is fed one byte per read.
        if (reads.empty())
            for (char ch : challenge) reads.emplace_back(1, ch);
        for (const std::string& r : reads) socket->Receive(r);
        // Exactly one frame is sent even when junk or a broken frame comes before the challenge.
        ASSERT_EQ(socket->sent.size(), 1u);
        const std::string& sent = socket->sent[0];
        ASSERT_GE(sent.size(), 3u);
        EXPECT_EQ(sent.substr(0, 2), "#" + std::to_string(digit));
        EXPECT_EQ(sent.back(), '!');
        // The body between "#digit" and "!" must decipher to the MD5 of the MD5 of the challenge.
        EXPECT_EQ(AnsweredDigest(sent.substr(2, sent.size() - 3)), TextMD5(TextMD5("0123456789ABCDEF")));
        EXPECT_FALSE(check->NeedTokenID());
        digit = digit == 9 ? 1 : digit + 1;
        // A new connection must answer its own challenge again.
        check->ConnectServer(tree, AddServer("127.0.0.1", 7200 + digit));
    }
}

TEST_F(Reachability, MessagesAfterTheChallengeReachTheAnswers) {
    Connect(AddServer("127.0.0.1", 7100));
    // A message in the same read as the challenge is not lost.
    socket->Receive(ChallengeFrame("C1") + MessageFrame(coder, 505, 1) + "#+keep-alive!");
    // The first 20 characters make no whole frame, so only 5051 is recorded so far.
    socket->Receive(MessageFrame(coder, 507, -1).substr(0, 20));
    EXPECT_EQ(answers, std::vector<int>{5051});
    // Completing the held frame gives 5069; Ident 600 reaches neither answer callback, so only
    // 5069 and then 5040 follow.
    socket->Receive(MessageFrame(coder, 507, -1).substr(20) + MessageFrame(coder, 600, 0) +
                    MessageFrame(coder, 504, 0));
    EXPECT_EQ(answers, (std::vector<int>{5051, 5069, 5040}));
}

TEST_F(Reachability, TheServersKeyKeysTheCoderAndABadKeyFallsBackToTheDefault) {
    const int keyed = AddServer("127.0.0.1", 7100, "1", EncryptWithSharedPhrase("server-pass-word"));
    const int bad = AddServer("127.0.0.1", 7101, "2", "%%% not base64 %%%");
    const int none = AddServer("127.0.0.1", 7102, "3");
    // A key stored encrypted with the shared phrase becomes the coder's password, a key that does
    // not decode falls back to the default, and a server without a key resets the password to the
    // default.
    check->ConnectServer(tree, keyed);
    EXPECT_EQ(coder.PassWord(), "server-pass-word");
    check->ConnectServer(tree, bad);
    EXPECT_EQ(coder.PassWord(), secrets::kCoderDefaultPassWord);
    check->ConnectServer(tree, keyed);
    check->ConnectServer(tree, none);
    EXPECT_EQ(coder.PassWord(), secrets::kCoderDefaultPassWord);
    EXPECT_EQ(check->Current().key, "");
}

TEST_F(Reachability, APeerThatNeverEndsAFrameCannotGrowTheBuffer) {
    Connect(AddServer("127.0.0.1", 7100));
    socket->Receive(ChallengeFrame("C1"));
    const std::string chunk(platform::kReadPiece, 'x');
    // Sixteen reads of kReadPiece bytes after "#" never close a frame, yet the buffer must stay
    // within kMaxUnframedBytes.
    for (int i = 0; i < 16; ++i) socket->Receive("#" + chunk);
    EXPECT_LE(check->BufferedBytes(), kMaxUnframedBytes);
    // Framing goes on once the flood has been dropped.
    socket->Receive("!" + MessageFrame(coder, 508, 0));
    EXPECT_EQ(answers, std::vector<int>{5080});
    // The same before the challenge has been answered.
    Connect(AddServer("127.0.0.1", 7101));
    // The same limit holds for unframed bytes while the challenge is still unanswered.
    for (int i = 0; i < 16; ++i) socket->Receive(chunk);
    EXPECT_LE(check->BufferedBytes(), kMaxUnframedBytes);
}

TEST_F(Reachability, TheServerComboboxConnectsWithoutTheCache) {
    // Only the class name and the item objects matter here; each object points at a TServerItem
    // from the tree.
    struct FakeCombo : IListControl {
        std::string ClassName() const override { return "TuServerCombobox"; }
        void SetItems(std::vector<std::string> i) override { items = std::move(i); }
        std::vector<std::string> Items() const override { return items; }
        int ItemIndex() const override { return index; }
        void SetItemIndex(int i) override { index = i; }
        std::string SelectedText() const override { return {}; }
        void* ItemObject(int i) const override {
            return i >= 0 && static_cast<std::size_t>(i) < objects.size() ? objects[static_cast<std::size_t>(i)]
                                                                          : nullptr;
        }
        std::vector<std::string> items;
        std::vector<void*> objects;
        int index = -1;
    } combo;
    for (int node : {AddServer("game.example", 7100, "5"), AddServer("10.9.8.7", 7101, "6")})
        combo.objects.push_back(tree.NodeData(node));

    // While a version check is running, a change is ignored and the buttons are not touched.
    checking_version = true;
    combo.index = 0;
    check->ServerComboboxChange(combo);
    EXPECT_TRUE(buttons.empty());
    checking_version = false;

    combo.index = -1;
    check->ServerComboboxChange(combo);
    EXPECT_EQ(prints.back(), "yellow: 请选择服务器...");

    // Choosing the same entry twice looks up the host and opens the socket each time, and leaves
    // the connect list empty, unlike choosing from the tree.
    for (int round = 0; round < 2; ++round) {
        combo.index = 0;
        check->ServerComboboxChange(combo);
        EXPECT_EQ(socket->address, "10.1.2.3");
        socket->Accept();
    }
    // Looked up each time, and connected again though already connected.
    EXPECT_EQ(lookups, (std::vector<std::string>{"game.example", "game.example"}));
    EXPECT_EQ(socket->opens, 2);
    EXPECT_EQ(check->ConnectList().Count(), 0);
    combo.index = 1;
    // A literal address is used as it is, without another lookup.
    check->ServerComboboxChange(combo);
    EXPECT_EQ(socket->address, "10.9.8.7");
    EXPECT_EQ(lookups.size(), 2u);
    EXPECT_EQ(selected_id, 6);
}

// Lookup matches either the host or FIP exactly, and case counts, so "GAME.EXAMPLE" is not found.
TEST(ServerConnectList, EntriesAreFoundByHostOrAddress) {
    TServerConnectList list;
    TServerConnectInfo& entry = list.AddDomain("game.example");
    EXPECT_EQ(list.GetServer("game.example"), &entry);
    EXPECT_EQ(list.GetServer("10.1.2.3"), nullptr);
    entry.FIP = "10.1.2.3";
    EXPECT_EQ(list.GetServer("10.1.2.3"), &entry);
    EXPECT_EQ(list.GetServer("GAME.EXAMPLE"), nullptr);
}

TEST(ServerConnectList, IPv4AddressesAreFoundAnywhereInTheText) {
    struct Case {
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {"127.0.0.1", true}, {"10.0.0.255", true}, {"s1.10.0.0.1.example", true}, {"game.example", false},
        {"1.2.3", false},    {"", false},          {"256.1.1.1", true},  // "56.1.1.1" is in it
        {"a.b.c.d", false},
    };
    // The check is a search for a dotted quad anywhere in the text, not a check of the whole text.
    for (const Case& c : cases) EXPECT_EQ(IsIPv4Address(c.text), c.found) << c.text;
}

}  // namespace
}  // namespace orlo
