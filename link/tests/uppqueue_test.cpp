// USB queue requests and their channel against a device double on an
// in-memory message port: message forms, transfer sizes, reply matching,
// pending replies, cancelling, device removal and the remote commands.
#include <gtest/gtest.h>
#include <link/uppqueue.h>

#include <ce/bytes.h>
#include <ce/kernel.h>
#include <ce/serial.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace linkwire::upp;

struct Queue {
  std::mutex m;
  std::condition_variable cv;
  std::deque<Bytes> q;
  void Push(Bytes b) {
    std::lock_guard<std::mutex> g(m);
    q.push_back(std::move(b));
    cv.notify_all();
  }
  bool Pop(Bytes& out, int ms) {
    std::unique_lock<std::mutex> g(m);
    if (!cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return !q.empty(); })) return false;
    out = std::move(q.front());
    q.pop_front();
    return true;
  }
};

// The PC's end: writes go to the device double, which answers on its own
// thread through the handler (one reply message per returned entry).
class DevicePort : public ovnCUppPort {
 public:
  using Handler = std::function<std::vector<Bytes>(const Bytes& request)>;
  explicit DevicePort(Handler h) : m_Handler(std::move(h)) {
    m_Device = std::thread([this] {
      Bytes req;
      while (!m_bQuit) {
        if (!m_ToDevice.Pop(req, 50)) continue;
        if (req.empty()) continue;  // the empty packet after a multiple of 64
        for (auto& r : m_Handler(req)) m_ToPc.Push(r);
      }
    });
  }
  ~DevicePort() override {
    m_bQuit = true;
    m_Device.join();
  }
  DWORD WriteMessage(const uint8_t* data, DWORD length) override {
    {
      std::lock_guard<std::mutex> g(m_Lock);
      writes.push_back(length);
    }
    m_ToDevice.Push(Bytes(data, data + length));
    return 0;
  }
  DWORD ReadMessage(uint8_t* buffer, DWORD capacity, DWORD* got, DWORD waitMs) override {
    *got = 0;
    if (gone) return ERROR_DEVICE_NOT_CONNECTED;
    Bytes m;
    if (!m_ToPc.Pop(m, static_cast<int>(waitMs))) return 0;
    *got = static_cast<DWORD>(std::min<size_t>(m.size(), capacity));
    std::memcpy(buffer, m.data(), *got);
    return 0;
  }
  std::vector<DWORD> Writes() {
    std::lock_guard<std::mutex> g(m_Lock);
    return writes;
  }
  void Inject(Bytes reply) { m_ToPc.Push(std::move(reply)); }
  std::atomic<bool> gone{false};

 private:
  Handler m_Handler;
  Queue m_ToDevice, m_ToPc;
  std::mutex m_Lock;
  std::vector<DWORD> writes;
  std::atomic<bool> m_bQuit{false};
  std::thread m_Device;
};

void Put32(Bytes& b, DWORD v) {
  uint8_t x[4];
  ce::put_le32(x, v);
  b.insert(b.end(), x, x + 4);
}

void Record(Bytes& b, DWORD tag, const Bytes& data) {
  Put32(b, tag);
  Put32(b, static_cast<DWORD>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
}

Bytes Le32s(std::initializer_list<DWORD> values) {
  Bytes b;
  for (DWORD v : values) Put32(b, v);
  return b;
}

// A reply message: the id record, the three values, and more records.
Bytes Reply(DWORD id, DWORD result, DWORD status = 0, const Bytes& more = {}) {
  Bytes body;
  Record(body, kTagReplyId, Le32s({id}));
  Record(body, kTagStatus, Le32s({status}));
  Record(body, kTagValues, Le32s({7, result, 9}));
  body.insert(body.end(), more.begin(), more.end());
  Bytes m = Le32s({0x50000000, static_cast<DWORD>(body.size())});
  m.insert(m.end(), body.begin(), body.end());
  return m;
}

// The records of a request, by tag (the last of each).
std::map<DWORD, Bytes> Records(const Bytes& m) {
  std::map<DWORD, Bytes> out;
  WalkRecords(m.data(), static_cast<DWORD>(m.size()),
              [&](DWORD tag, const uint8_t* d, DWORD n) { out[tag] = Bytes(d, d + n); });
  return out;
}

DWORD IdOf(const Bytes& request) { return ce::get_le32(Records(request)[kTagRequestId].data()); }

const GUID kIid = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

}  // namespace

TEST(ovnCUppIORequest, MessageFormOfOpenAndExecute) {
  ovnCUppOpen open(kIid);
  open.m_dwId = 5;
  uint8_t buf[256];
  DWORD n = 0;
  ASSERT_TRUE(open.Serialize(buf, sizeof buf, &n));
  Bytes want = Le32s({kCodeOpen, 36, kTagRequestId, 4, 5, kTagInterfaceId, 16});
  want.insert(want.end(), {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(want, Bytes(buf, buf + n));

  ovnCUppExecute exec(0xABCD);
  exec.m_dwId = 6;
  const uint8_t cmd[3] = {1, 2, 3};
  exec.SetCommand(cmd, 3);
  ASSERT_TRUE(exec.Serialize(buf, sizeof buf, &n));
  want =
      Le32s({kCodeExecute, 35, kTagRequestId, 4, 6, kTagExtensionHandle, 4, 0xABCD, kTagBlob, 3});
  want.insert(want.end(), {1, 2, 3});
  EXPECT_EQ(want, Bytes(buf, buf + n));
  EXPECT_FALSE(exec.Serialize(buf, 40, &n)) << "a request that does not fit is refused";
}

TEST(ovnCUppIORequest, ReplyRecordsAreReadOnlyWithinTheBytes) {
  ovnCUppExecute exec(1);
  uint8_t reply[4] = {};
  exec.SetReplyBuffer(reply, sizeof reply);
  Bytes more;
  Record(more, kTagReplyData, {10, 20, 30, 40, 50, 60});
  Bytes m = Reply(1, 0, 0, more);
  exec.ParseReply(m.data(), static_cast<DWORD>(m.size()));
  EXPECT_EQ(4u, exec.m_dwReplyLength) << "reply data is cut to the buffer";
  EXPECT_EQ(40, reply[3]);
  EXPECT_EQ(0u, exec.m_dwResult);

  // A record claiming more bytes than the message holds is not read.
  ovnCUppOpen open(kIid);
  Bytes bad = Le32s({0x50000000, 100, kTagReplyHandle, 64, 0x1234});
  open.ParseReply(bad.data(), static_cast<DWORD>(bad.size()));
  EXPECT_EQ(0u, open.m_dwHandle);
}

TEST(ovnCUppChannel, TransferSizesAroundPacketBoundaries) {
  DevicePort port([](const Bytes& r) { return std::vector<Bytes>{Reply(IdOf(r), 0)}; });
  ovnCUppChannel ch;
  ASSERT_TRUE(ch.Start(&port));
  struct Case {
    DWORD command;  // an execute request is 40 bytes plus its command
    std::vector<DWORD> writes;
  } cases[] = {
      {983, {1025}},     // 1023 bytes go out as 1025
      {984, {1024, 0}},  // a multiple of 64 is followed by an empty packet
      {100, {140}},
  };
  for (const auto& c : cases) {
    const size_t before = port.Writes().size();
    Bytes cmd(c.command, 0x5A);
    auto* r = new ovnCUppExecute(1);
    r->AddRef();
    r->SetCommand(cmd.data(), c.command);
    ASSERT_TRUE(ch.Submit(r));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(r->m_hDone, 5000));
    const auto writes = port.Writes();
    EXPECT_EQ(c.writes, std::vector<DWORD>(writes.begin() + static_cast<std::ptrdiff_t>(before),
                                           writes.end()))
        << c.command;
    r->Release();
  }
  ch.Stop();
}

TEST(ovnCUppChannel, RepliesMatchByIdAndPendingRepliesWait) {
  std::vector<Bytes> seen;
  std::mutex m;
  DevicePort port([&](const Bytes& r) {
    std::lock_guard<std::mutex> g(m);
    seen.push_back(r);
    return std::vector<Bytes>{};  // the test answers by hand
  });
  ovnCUppChannel ch;
  ASSERT_TRUE(ch.Start(&port));
  auto* r = new ovnCUppOpen(kIid);
  r->AddRef();
  ASSERT_TRUE(ch.Submit(r));
  const DWORD id = r->m_dwId;
  port.Inject(Reply(id + 100, 0));  // nobody asked
  port.Inject(Reply(id, ERROR_IO_PENDING));
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(r->m_hDone, 300));
  EXPECT_EQ(1u, ch.PendingCount());
  Bytes more;
  Record(more, kTagReplyHandle, Le32s({0x77}));
  port.Inject(Reply(id, 0, 0, more));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(r->m_hDone, 5000));
  EXPECT_EQ(0x77u, r->m_dwHandle);
  EXPECT_EQ(7u, r->m_dwValue1);
  EXPECT_EQ(9u, r->m_dwValue3);
  EXPECT_EQ(0u, ch.PendingCount());
  r->Release();

  // Cancelling completes with 1223 and leaves nothing pending.
  auto* c = new ovnCUppOpen(kIid);
  c->AddRef();
  c->AddRef();  // kept to look at it after Cancel drops the caller's reference
  ASSERT_TRUE(ch.Submit(c));
  ch.Cancel(c);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(c->m_hDone, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CANCELLED), c->m_dwResult);
  EXPECT_EQ(0u, ch.PendingCount());
  c->Release();
  ch.Stop();
}

TEST(ovnCUppChannel, DeviceRemovalAbortsEveryWaitingRequest) {
  DevicePort port([](const Bytes&) { return std::vector<Bytes>{}; });
  ovnCUppChannel ch;
  ASSERT_TRUE(ch.Start(&port));
  std::vector<ovnCUppIORequest*> rs;
  for (int i = 0; i < 3; ++i) {
    rs.push_back(new ovnCUppOpen(kIid));
    rs.back()->AddRef();
    ASSERT_TRUE(ch.Submit(rs.back()));
  }
  port.gone = true;
  for (auto* r : rs) {
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(r->m_hDone, 5000));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CANCELLED), r->m_dwStatus);
    r->Release();
  }
  EXPECT_EQ(0u, ch.PendingCount());
}

TEST(ovnCUppRemote, FileCommandsAndPiecesOfAWrite) {
  std::vector<Bytes> commands;
  std::mutex m;
  DevicePort port([&](const Bytes& r) {
    Bytes cmd = Records(r)[kTagBlob];
    {
      std::lock_guard<std::mutex> g(m);
      commands.push_back(cmd);
    }
    Bytes data(24, 0);
    const DWORD op = ce::get_le32(cmd.data());
    if (op == 2) ce::put_le32(data.data() + 8, 0x4242);                        // file handle
    if (op == 4) ce::put_le32(data.data() + 8, ce::get_le32(cmd.data() + 8));  // all written
    if (op == 7)
      for (int i = 0; i < 4; ++i) ce::put_le32(data.data() + 8 + 4 * i, 100u + i);  // process
    Bytes more;
    Record(more, kTagReplyData, data);
    return std::vector<Bytes>{Reply(IdOf(r), 0, 0, more)};
  });
  ovnCUppChannel ch;
  ASSERT_TRUE(ch.Start(&port));
  std::vector<uint8_t> reply(kMessageMax);
  ovnCUppRemote remote(ch, 3, reply.data(), kMessageMax);

  EXPECT_EQ(0x4242u, remote.OpenRemoteFile(u"\\Module.dll", GENERIC_WRITE, 0, CREATE_ALWAYS, 0));
  Bytes data(130000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
  EXPECT_TRUE(remote.WriteRemoteFile(0x4242, data.data(), 130000));
  DWORD values[4] = {};
  EXPECT_TRUE(remote.LaunchRemoteProcess(u"\\Module.exe", u"-x", 0, values));
  EXPECT_EQ(103u, values[3]);
  EXPECT_TRUE(remote.CloseRemoteFile(0x4242));
  ch.Stop();

  ASSERT_EQ(6u, commands.size());
  const Bytes& open = commands[0];
  ASSERT_EQ(1048u, open.size());
  EXPECT_EQ(u'\\', ce::get_le16(open.data() + 4));
  EXPECT_EQ(u'M', ce::get_le16(open.data() + 6));
  EXPECT_EQ(static_cast<DWORD>(GENERIC_WRITE), ce::get_le32(open.data() + 524));
  EXPECT_EQ(static_cast<DWORD>(CREATE_ALWAYS), ce::get_le32(open.data() + 532));
  const DWORD pieces[3] = {64500, 64500, 1000};
  size_t offset = 0;
  for (int i = 0; i < 3; ++i) {
    const Bytes& w = commands[1 + i];
    EXPECT_EQ(4u, ce::get_le32(w.data()));
    EXPECT_EQ(pieces[i], ce::get_le32(w.data() + 8));
    ASSERT_EQ(12u + pieces[i], w.size());
    EXPECT_TRUE(
        std::equal(w.begin() + 12, w.end(), data.begin() + static_cast<std::ptrdiff_t>(offset)))
        << "piece " << i;
    offset += pieces[i];
  }
  const Bytes& launch = commands[4];
  EXPECT_EQ(7u, ce::get_le32(launch.data()));
  EXPECT_EQ(u'-', ce::get_le16(launch.data() + 524));
}
