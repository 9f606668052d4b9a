// Streams and TCP endpoints on 127.0.0.1 (each test on a free port): open
// counting, message cutting, reassembly across and within receives, peers
// that send bad lengths, relaying between peers in three processes, and the
// window notifications of servers.
#include <ce/module.h>
#include <ce/utf.h>
#include <ce/process.h>
#include <ce/winsock.h>
#include <gtest/gtest.h>
#include <link/stream.h>
#include <ce/bytes.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Builds a message as it travels: a 17-byte header, then the text. The length at offset 4 counts
// the header too, so "one" gives 20 bytes with 20 in that field. All numbers are little-endian;
// the sender is the single byte at offset 16.
Bytes Message(const std::string& text, LONG format = 0, BYTE sender = 0) {
  Bytes r(17 + text.size());
  ce::put_le32(r.data(), 0x40404040);
  ce::put_le32(r.data() + 4, static_cast<uint32_t>(r.size()));
  ce::put_le32(r.data() + 8, 109);
  ce::put_le32(r.data() + 12, static_cast<uint32_t>(format));
  r[16] = sender;
  std::memcpy(r.data() + 17, text.data(), text.size());
  return r;
}

struct Seen {
  std::string text;
  LONG format;
};

// Records what a stream (or any of its peers) receives.
struct Inbox {
  std::mutex m;
  std::condition_variable cv;
  std::vector<Seen> got;
  // The text is copied into a string of its own, so the entry does not depend on msg once the call
  // returns.
  void Add(const ovnCMessage* msg) {
    std::lock_guard lk(m);
    got.push_back({std::string(reinterpret_cast<const char*>(msg->GetData()), msg->GetLength()),
                   msg->GetFormat()});
    cv.notify_all();
  }
  // True as soon as at least n messages are there, so more than n passes as well; a test that
  // needs an exact count checks the snapshot afterwards. False when the time runs out first.
  bool WaitCount(size_t n, int ms = 5000) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return got.size() >= n; });
  }
  std::vector<Seen> Snapshot() {
    std::lock_guard lk(m);
    return got;
  }
};

class PeerStream : public ovnCStream {
 public:
  explicit PeerStream(Inbox* inbox) : ovnCStream(-1), inbox_(inbox) {}
  // Shutdown is called here and not left to the base destructor, because by then the OnMessage
  // override would no longer be in effect. The inbox is only borrowed and must outlive the stream.
  ~PeerStream() override { Shutdown(); }
  void OnMessage(const ovnCMessage* m) override { inbox_->Add(m); }

 private:
  Inbox* inbox_;
};

class ServerStream : public ovnCStream {
 public:
  explicit ServerStream(LONG number = -1) : ovnCStream(number) {}
  // Shutdown runs in the destructor body, before the members are destroyed, so inbox is still
  // there for peers that deliver into it until the end.
  ~ServerStream() override { Shutdown(); }
  // All peers of one server write into the same inbox, so entries from different peers are told
  // apart only by their content. A null result is how the test turns a peer away.
  ovnCStream* CreatePeerStream() override { return refuse ? nullptr : new PeerStream(&inbox); }
  // Null when there is no endpoint or it is not a server; Peers() and the port in Address() then
  // fall back to 0.
  ovnCServer* Server() { return dynamic_cast<ovnCServer*>(GetEndpoint()); }
  int Peers() { return Server() ? Server()->GetPeerCount() : 0; }
  // Waits for exactly n peers, looking every 5 ms. The last look after the loop catches a change
  // during the final sleep, and makes a limit of 0 still check once.
  bool WaitPeers(int n, int ms = 5000) {
    for (ovnCTimePickerLike t(ms); !t.Over(); Sleep(5))
      if (Peers() == n) return true;
    return Peers() == n;
  }
  std::string Address() {
    return "/dev/client/127.0.0.1/" + std::to_string(Server() ? Server()->GetPort() : 0);
  }
  Inbox inbox;
  bool refuse = false;

 private:
  struct ovnCTimePickerLike {
    explicit ovnCTimePickerLike(int ms) : start(GetTickCount()), limit(static_cast<DWORD>(ms)) {}
    // The unsigned subtraction stays right when the tick count wraps: from a start of 0xFFFFFFF0
    // to a reading of 0x10 it gives 0x20, that is 32 ms.
    bool Over() const { return GetTickCount() - start >= limit; }
    DWORD start, limit;
  };
};

class ClientStream : public ovnCStream {
 public:
  ClientStream() : ovnCStream(-1) {}
  ~ClientStream() override { Shutdown(); }
  void OnMessage(const ovnCMessage* m) override { inbox.Add(m); }
  void OnConnectionLost() override {
    // lost is guarded by the inbox's mutex and signalled through its condition variable, so
    // WaitLost must wait on that same pair.
    std::lock_guard lk(inbox.m);
    lost = true;
    inbox.cv.notify_all();
  }
  bool WaitLost(int ms = 5000) {
    std::unique_lock lk(inbox.m);
    return inbox.cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return lost; });
  }
  Inbox inbox;
  bool lost = false;
};

// A raw socket client for bytes the library would never send.
class RawClient {
 public:
  // A constructor cannot return a failure, so the result of connect is kept for ok().
  explicit RawClient(uint16_t port) {
    s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = connect(s_, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0;
  }
  ~RawClient() { closesocket(s_); }
  bool ok() const { return ok_; }
  void Send(const Bytes& b) {
    // A short send counts as a failure. ASSERT_EQ leaves only this helper; the calling test runs
    // on with the failure recorded.
    ASSERT_EQ(send(s_, reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()), 0),
              static_cast<int>(b.size()));
  }
  // True when the server closed the connection within the time.
  bool Closed(int ms = 5000) {
    char c;
    // Zero bytes from recv on a readable socket means the other side closed in good order. A
    // timeout, a received byte or a recv error all give false.
    return ce::wait_readable(s_, nullptr, static_cast<DWORD>(ms)) == 1 && recv(s_, &c, 1, 0) == 0;
  }

 private:
  SOCKET s_;
  bool ok_ = false;
};

// An endpoint that hands out fixed bytes, for the stream's cutting rules.
class FixedEndpoint : public ovnCStreamIO {
 public:
  // framed picks which of the stream's two ways of cutting the bytes is tried.
  FixedEndpoint(Bytes b, bool framed) : bytes_(std::move(b)) { SetFramed(framed); }
  // Hands out its bytes once: the buffer is cleared after the first call, so the next one returns
  // 0 and a reader that loops comes to an end. Anything beyond size would be lost, so the test
  // data must fit into one read.
  DWORD Read(unsigned char* out, DWORD size) override {
    DWORD n = static_cast<DWORD>(std::min<size_t>(size, bytes_.size()));
    std::memcpy(out, bytes_.data(), n);
    bytes_.clear();
    return n;
  }
  bool IsOpen() const override { return true; }
  int Close() override { return 0; }

 private:
  Bytes bytes_;
};

}  // namespace

TEST(ovnCStream, OpenCountsAndReopensNothing) {
  ServerStream s;
  ASSERT_EQ(s.Open("/dev/server/0"), 0);
  ovnCStreamIO* endpoint = s.GetEndpoint();
  std::string address = s.GetAddress();
  EXPECT_EQ(s.Open("/dev/server/1"), 0);  // counts up only
  // The same pointer and the same address show that the second Open left the running endpoint
  // alone, although it named another port.
  EXPECT_EQ(s.GetEndpoint(), endpoint);
  EXPECT_EQ(address, s.GetAddress());
  EXPECT_EQ(s.GetOpenCount(), 2u);
  // Two opens need two closes: the first only lowers the count, and the endpoint goes with the
  // second.
  EXPECT_EQ(s.Close(), 0);
  EXPECT_NE(s.GetEndpoint(), nullptr);
  s.Close();
  EXPECT_EQ(s.GetEndpoint(), nullptr);
}

TEST(ovnCStream, AddressesWithoutATransportFailWithoutAnEndpoint) {
  ovnCStream s(-1);
  // One stream is used for all the addresses, so each failed Open must also leave it fit for the
  // next try. The last address has a part above 255 and is no valid IPv4 address.
  for (const char* a : {"/dev/BT/1", "/dev/serial/3", "/dev/usbksd", "/dev/serial/3/9600/8/1/N",
                        "/dev/client/256.0.0.1/80"}) {
    SCOPED_TRACE(a);
    EXPECT_EQ(s.Open(a), -1);
    EXPECT_EQ(s.GetEndpoint(), nullptr);
  }
}

TEST(ovnCStreamRegistry, NumbersAboveTheTableAreFoundByNameOnly) {
  auto& reg = ovnCStreamRegistry::Get();
  // The two numbers lie on either side of the table's end. low is found by number below without
  // any AddOpen, so constructing it is enough to enter it.
  ovnCStream high(300), low(17);
  high.SetName("high-one");
  reg.AddOpen(&high);
  reg.AddOpen(&high);  // once only
  EXPECT_EQ(reg.OpenByName("high-one"), &high);
  EXPECT_EQ(reg.ByNumber(300), nullptr);
  EXPECT_EQ(reg.ByNumber(17), &low);
  // A single removal must be enough although AddOpen was called twice; a second entry would still
  // be found by name.
  reg.RemoveOpen(&high);
  EXPECT_EQ(reg.OpenByName("high-one"), nullptr);
  char mode[16];
  // The letters are read back in a fixed order, not the order given, and the unknown x is dropped.
  // The four known letters make up 0x0F, and SetFlag10 adds 0x10, which gives 0x1F.
  low.SetMode("rwCxS");
  low.SetFlag10(true);
  low.GetMode(mode, sizeof mode);
  EXPECT_STREQ(mode, "SCrw");
  EXPECT_EQ(low.GetFlags(), 0x1Fu);
  low.SetMode("B");
  // A new mode replaces the earlier letters but keeps the bit from SetFlag10: 0x200 for B plus
  // 0x10.
  EXPECT_EQ(low.GetFlags(), 0x210u);
}

TEST(ovnCStream, FramedReadsDeliverWholeMessagesAndDropAFragment) {
  Bytes all = Message("one");
  Bytes two = Message("two", 1);
  all.insert(all.end(), two.begin(), two.end());
  Bytes three = Message("three");
  // The header of the third message still states 22 bytes, but only 20 follow, so it can never be
  // completed from this read.
  all.insert(all.end(), three.begin(), three.end() - 2);  // cut short
  Inbox inbox;
  PeerStream s(&inbox);
  auto* e = new FixedEndpoint(all, true);
  s.AttachEndpoint(e);
  // Called by hand on the test's own thread; the messages are in the inbox when it returns, so a
  // snapshot without waiting will do.
  e->OnDataReady();
  auto got = inbox.Snapshot();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "one");
  EXPECT_EQ(got[1].text, "two");
  EXPECT_EQ(got[1].format, 1);
}

TEST(ovnCStream, UnframedReadsAreTextOnlyAsOneWholeSentence) {
  // Format 0 is expected only when the bytes are one sentence from '$' to the closing CR LF. A
  // second sentence begun behind it, a missing '$' or a control byte such as 0x01 gives 1, while
  // UTF-8 letters inside quotes are still text.
  struct Case {
    const char* bytes;
    LONG format;
  } cases[] = {
      {"$PDAS,UNIT\r\n", 0}, {"$PDAS,UNIT\r\n$PDAS", 1},  // more than one sentence
      {"PDAS,UNIT\r\n", 1},  {"$PDAS\x01\r\n", 1},       {"$PDAS,\"\xC3\xA9\"\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    Inbox inbox;
    PeerStream s(&inbox);
    auto* e = new FixedEndpoint(Bytes(c.bytes, c.bytes + std::strlen(c.bytes)), false);
    s.AttachEndpoint(e);
    e->OnDataReady();
    auto got = inbox.Snapshot();
    // Without framing, one read makes one message, and its bytes arrive unchanged whichever format
    // it gets.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].format, c.format);
    EXPECT_EQ(got[0].text, c.bytes);
  }
}

TEST(ovnCServer, ReassemblesMessagesAcrossAndWithinReceives) {
  ServerStream server;
  ASSERT_EQ(server.Open("/dev/server/0"), 0);
  RawClient c(server.Server()->GetPort());
  ASSERT_TRUE(c.ok());
  Bytes both = Message("first");
  Bytes second = Message("second");
  both.insert(both.end(), second.begin(), second.end());
  // Two messages in one send, 22 + 23 = 45 bytes: the server must find the second one behind the
  // end of the first.
  c.Send(both);
  ASSERT_TRUE(server.inbox.WaitCount(2));
  Bytes split = Message(std::string(5000, 'x'));
  // The message is 5017 bytes long and goes out as 9 + 2991 + 2017. The first cut lies inside the
  // 17-byte header, just after the length field, and the second inside the text. TCP may still
  // join the pieces, so the sends do not fix how the server receives them.
  c.Send(Bytes(split.begin(), split.begin() + 9));
  c.Send(Bytes(split.begin() + 9, split.begin() + 3000));
  c.Send(Bytes(split.begin() + 3000, split.end()));
  ASSERT_TRUE(server.inbox.WaitCount(3));
  auto got = server.inbox.Snapshot();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].text, "first");
  EXPECT_EQ(got[1].text, "second");
  EXPECT_EQ(got[2].text.size(), 5000u);
}

// Found by review: a stated length below the header never completed and
// kept the peer's thread receiving for ever; bad headers now drop the peer.
TEST(ovnCServer, APeerWithABadLengthIsDroppedAndTheOthersGoOn) {
  ServerStream server;
  ASSERT_EQ(server.Open("/dev/server/0"), 0);
  const uint16_t port = server.Server()->GetPort();
  struct Case {
    const char* legend;
    Bytes bytes;
  } cases[] = {
      {"tiny length",
       [] {
         Bytes b = Message("abc");
         // 3 is less than the 17 bytes of the header alone.
         ce::put_le32(b.data() + 4, 3);
         return b;
       }()},
      {"length above the limit",
       [] {
         Bytes b = Message("abc");
         // Only 20 bytes are sent, so the server must act on the stated length and not on the
         // amount received.
         ce::put_le32(b.data() + 4, 131201);
         return b;
       }()},
      {"no magic",
       [] {
         Bytes b = Message("abc");
         // Breaks the second byte of the leading 0x40404040; the length field keeps its correct
         // value of 20.
         b[1] = 0;
         return b;
       }()},
  };
  RawClient good(port);
  // The good client must be listed before the loop, since the counts of 2 and 1 below are taken
  // with it included.
  ASSERT_TRUE(server.WaitPeers(1));
  for (auto& c : cases) {
    SCOPED_TRACE(c.legend);
    RawClient bad(port);
    ASSERT_TRUE(server.WaitPeers(2));
    bad.Send(c.bytes);
    // The closed socket and the shorter peer list are checked separately. Waiting for 1 again also
    // gives the next round a known start.
    EXPECT_TRUE(bad.Closed());
    EXPECT_TRUE(server.WaitPeers(1));
  }
  good.Send(Message("still here"));
  ASSERT_TRUE(server.inbox.WaitCount(1));
  // This must be the first entry in the shared inbox, which shows that nothing from the three bad
  // peers was delivered before it.
  EXPECT_EQ(server.inbox.Snapshot()[0].text, "still here");
}

TEST(ovnCServer, RefusedPeersAreClosedAndNeverListed) {
  ServerStream server;
  server.refuse = true;
  ASSERT_EQ(server.Open("/dev/server/0"), 0);
  RawClient c(server.Server()->GetPort());
  // The connection itself may succeed, since TCP can complete it before the server decides about
  // the peer. So the test looks for the close and does not check ok().
  EXPECT_TRUE(c.Closed());
  EXPECT_EQ(server.Peers(), 0);
}

TEST(ovnCServer, WindowsHearOfPeersComingAndGoingOnce) {
  HWND w = ce::create_message_window();
  auto& reg = ovnCStreamRegistry::Get();
  ServerStream server;
  // The window is added before the server opens, so no connection can come in unannounced.
  server.AddWindow(w);
  ASSERT_EQ(server.Open("/dev/server/0"), 0);
  {
    // The inner block ends the client's life: its destructor shuts the stream down, and that is
    // the disconnect awaited below.
    ClientStream client;
    ASSERT_EQ(client.Open(server.Address().c_str()), 0);
    ce::PostedMessage m{};
    ASSERT_TRUE(ce::take_posted_message(w, &m, 5000));
    EXPECT_EQ(m.message, reg.MsgConnect());
    EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(&server));
    EXPECT_NE(m.wParam, 0u);
  }
  ce::PostedMessage m{};
  ASSERT_TRUE(ce::take_posted_message(w, &m, 5000));
  EXPECT_EQ(m.message, reg.MsgDisconnect());
  EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(&server));
  server.Close();
  // Waits 100 ms for a message that must not come; closing the server may not report the departed
  // peer again.
  EXPECT_FALSE(ce::take_posted_message(w, &m, 100));  // no second disconnect
  ce::destroy_message_window(w);
}

TEST(ovnCClient, TalksToAServerAndHearsItGo) {
  // Held by a pointer so that the server can be destroyed in the middle of the test while the
  // client lives on.
  auto server = std::make_unique<ServerStream>();
  ASSERT_EQ(server->Open("/dev/server/0"), 0);
  ClientStream client;
  ASSERT_EQ(client.Open(server->Address().c_str()), 0);
  EXPECT_TRUE(client.IsClient());
  ovnCMessage m(109, 0, 0);
  m.Set("hello", 5);
  EXPECT_EQ(client.WriteMessage(&m), 0);
  ASSERT_TRUE(server->inbox.WaitCount(1));
  EXPECT_EQ(server->inbox.Snapshot()[0].text, "hello");
  // The server answers on the peer's stream.
  ASSERT_TRUE(server->WaitPeers(1));
  {
    // The lock is held for as long as the peer taken from the list is in use. WaitPeers(1) before
    // it makes sure that the list is not empty.
    ovnCLockGuard g(server->Server()->GetPeerLock());
    ovnCStream* peerStream = server->Server()->GetPeers()->GetOwner();
    ovnCMessage r(109, 0, 1);
    r.Set("back", 4);
    EXPECT_EQ(peerStream->WriteMessage(&r), 0);
  }
  ASSERT_TRUE(client.inbox.WaitCount(1));
  EXPECT_EQ(client.inbox.Snapshot()[0].text, "back");
  server.reset();
  EXPECT_TRUE(client.WaitLost());
  EXPECT_EQ(client.WriteMessage(&m), 0);  // nothing written on a closed endpoint
}

TEST(ovnCThread, PriorityMapping) {
  EXPECT_EQ(ovnCThread::PriorityFor(1.0), THREAD_PRIORITY_TIME_CRITICAL);
  // Only a full 1.0 reaches the time-critical level; just below it the result is already one step
  // lower. Values under 0 are treated like 0.
  EXPECT_EQ(ovnCThread::PriorityFor(0.99), THREAD_PRIORITY_HIGHEST);
  EXPECT_EQ(ovnCThread::PriorityFor(0.5), THREAD_PRIORITY_NORMAL);
  EXPECT_EQ(ovnCThread::PriorityFor(0.0), THREAD_PRIORITY_IDLE);
  EXPECT_EQ(ovnCThread::PriorityFor(-3), THREAD_PRIORITY_IDLE);
}

// Three processes: this one serves, two test peers each send a chunk and
// must get the other's and never their own.
TEST(ovnCServer, RelaysEachPeersChunkToTheOthersOnly) {
  ServerStream server;
  ASSERT_EQ(server.Open("/dev/server/0"), 0);
  server.Server()->SetRelay(true);
  const std::string port = std::to_string(server.Server()->GetPort());
  PROCESS_INFORMATION a{}, b{};
  // CreateProcessW may write into its command line, so each line is a string of its own that can
  // be changed. The last two words are swapped between the peers.
  std::u16string lineA = ce::from_utf8("link_test_peer " + port + " alpha beta");
  std::u16string lineB = ce::from_utf8("link_test_peer " + port + " beta alpha");
  ASSERT_TRUE(CreateProcessW(nullptr, lineA.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &a));
  ASSERT_TRUE(CreateProcessW(nullptr, lineB.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &b));
  // Both peers must be listed before GO is sent; otherwise one could send its chunk before the
  // other is there to receive it.
  ASSERT_TRUE(server.WaitPeers(2, 10000));
  {
    ovnCLockGuard g(server.Server()->GetPeerLock());
    Bytes go = Message("GO");
    for (ovnCPeer* p = server.Server()->GetPeers(); p; p = p->m_pNext)
      EXPECT_EQ(p->Write(go.data(), static_cast<DWORD>(go.size()), 0, 20),
                static_cast<int>(go.size()));
  }
  // Starts at a value other than 0, so an exit code that was never fetched cannot pass for
  // success.
  DWORD codeA = 99, codeB = 99;
  ASSERT_EQ(WaitForSingleObject(a.hProcess, 20000), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(b.hProcess, 20000), WAIT_OBJECT_0);
  GetExitCodeProcess(a.hProcess, &codeA);
  GetExitCodeProcess(b.hProcess, &codeB);
  // The relayed chunks are checked inside the peer processes; this side learns the result only
  // from their exit codes.
  EXPECT_EQ(codeA, 0u);
  EXPECT_EQ(codeB, 0u);
  for (auto* pi : {&a, &b}) {
    CloseHandle(pi->hThread);
    CloseHandle(pi->hProcess);
  }
  EXPECT_TRUE(server.inbox.Snapshot().empty());  // relayed, not delivered
}
