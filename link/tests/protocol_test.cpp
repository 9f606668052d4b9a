// The framed protocol between two threads over an in-memory line: frame
// layout, escaping, compression, write pieces, rejections, lost
// acknowledgements, aborts, and the handshake's responder.
#include <gtest/gtest.h>
#include <link/framing.h>
#include <link/protocol.h>

#include <ce/bytes.h>
#include <ce/serial.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the framed protocol between two threads joined by a pair of in-memory byte queues. Carry
// sends on the test thread and receives on a second one, then hands back both results. Each
// MemWire records its writes, and SplitFrames turns that record back into frames whose layout and
// escaping can be checked. Filters damage or drop bytes on the way, and the wait settings shorten
// silences the protocol would otherwise sit through. Filters and settings are shared between the
// threads without a lock, so they are set before Carry starts.
struct Line {
  std::mutex m;
  std::condition_variable cv;
  std::deque<uint8_t> q;
};

// One end of an in-memory line. Every write is recorded and may pass a
// filter first (false drops it); reads honour the limit in real time, or
// time out at once when told to.
class MemWire : public ovnCWire {
 public:
  MemWire(Line& in, Line& out) : m_In(in), m_Out(out) {}
  BOOL Configure(DWORD, DWORD, DWORD, DWORD) override { return 1; }
  BOOL SetReadTimeout(DWORD) override { return 1; }
  DWORD Write(const void* data, DWORD length, DWORD* written) override {
    Bytes b(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    {
      std::lock_guard<std::mutex> g(m_Lock);
      // Recorded before the filter sees it, so Writes shows what the protocol sent and not what
      // arrived. The filter changes only the local copy.
      m_Writes.push_back(b);
    }
    // A dropped write still reports full success, as on a real line, so the sender learns of the
    // loss only from the missing answer.
    if (written) *written = length;
    if (filter && !filter(b)) return 0;
    // The record's lock was released above, so the two locks are not held together and the filter
    // runs under neither.
    std::lock_guard<std::mutex> g(m_Out.m);
    m_Out.q.insert(m_Out.q.end(), b.begin(), b.end());
    m_Out.cv.notify_all();
    return 0;
  }
  DWORD Read(DWORD limitMs, void* buffer, DWORD capacity, DWORD* got) override {
    std::unique_lock<std::mutex> g(m_In.m);
    *got = 0;
    if (maxWaitMs && limitMs > maxWaitMs) limitMs = maxWaitMs;
    // With instant timeouts an empty queue is reported at once, but bytes already queued are still
    // delivered.
    if (!instantTimeouts)
      m_In.cv.wait_for(g, std::chrono::milliseconds(limitMs), [&] { return !m_In.q.empty(); });
    if (m_In.q.empty()) return ERROR_TIMEOUT;
    auto* out = static_cast<uint8_t*>(buffer);
    // Returns what is there, which can be less than the capacity. The caller must go by the count
    // and not assume a full buffer.
    while (*got < capacity && !m_In.q.empty()) {
      out[(*got)++] = m_In.q.front();
      m_In.q.pop_front();
    }
    return 0;
  }
  BOOL Purge() override {
    std::lock_guard<std::mutex> g(m_In.m);
    // Drops only bytes waiting to be read here. What this end has already written stays queued for
    // the other.
    m_In.q.clear();
    return 1;
  }
  BOOL SetDtr(bool) override { return 1; }
  BOOL Connect(DWORD) override { return 1; }

  // Everything written, one record per write.
  std::vector<Bytes> Writes() {
    std::lock_guard<std::mutex> g(m_Lock);
    return m_Writes;
  }
  Bytes AllWritten() {
    Bytes all;
    for (const auto& w : Writes()) all.insert(all.end(), w.begin(), w.end());
    return all;
  }
  std::function<bool(Bytes&)> filter;
  bool instantTimeouts = false;
  DWORD maxWaitMs = 0;  // shortens the protocol's long waits when set

 private:
  Line& m_In;
  Line& m_Out;
  std::mutex m_Lock;
  std::vector<Bytes> m_Writes;
};

// The queues are crossed: a writes into ab, from which b reads, and b answers through ba. Both
// wires hold references to them, so a Pair has to outlive every protocol object using it.
struct Pair {
  Line ab, ba;
  MemWire a{ba, ab}, b{ab, ba};
};

Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

Bytes RepeatedText(size_t n) {
  const std::string text = "Waypoint 0042, track log, elevation 1234 m. ";
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(text[i % text.size()]);
  return b;
}

// A frame as the sender wrote it: its end byte and its bytes unescaped
// (sequence to check).
struct Frame {
  uint8_t end;
  Bytes body;
  bool escapedOnly;  // special values appeared only behind the escape
};

std::vector<Frame> SplitFrames(const Bytes& wire) {
  std::vector<Frame> frames;
  for (size_t i = 0; i < wire.size(); ++i) {
    // Bytes between frames are skipped.
    if (wire[i] != linkwire::kFrameStart) continue;
    Frame f{0, {}, true};
    for (++i; i < wire.size(); ++i) {
      const uint8_t b = wire[i];
      if (b == linkwire::kFrameMore || b == linkwire::kFrameLast) {
        f.end = b;
        break;
      }
      if (b == linkwire::kEscape) {
        // The byte after an escape is restored by XOR with the escape value. If the result needed
        // no escape, or a raw byte did, the frame is marked as wrongly escaped.
        f.body.push_back(wire[++i] ^ linkwire::kEscape);
        if (!linkwire::NeedsEscape(f.body.back())) f.escapedOnly = false;
      } else {
        if (linkwire::NeedsEscape(b)) f.escapedOnly = false;
        f.body.push_back(b);
      }
    }
    frames.push_back(f);
  }
  return frames;
}

struct Transfer {
  BOOL sent = 0, received = 0;
  DWORD sentCount = 0, length = 0, receiveError = 0;
  Bytes out;
};

// The frame size applies to the sender alone. Capacity sizes the output and is also what the
// receiver is told it may fill, so a small value provokes a refusal.
Transfer Carry(Pair& p, const Bytes& message, DWORD frameSize = ovnCProtocol::kMaxFrame,
               DWORD capacity = 200000, DWORD idleRounds = 0) {
  Transfer t;
  t.out.resize(capacity);
  ovnCProtocol sender(&p.a, frameSize), receiver(&p.b);
  receiver.SetIdleRounds(idleRounds);
  std::thread rx([&] {
    t.received = receiver.Receive(t.out.data(), capacity, &t.length);
    // The last error is kept per thread, so it must be read here and not after the join.
    if (!t.received) t.receiveError = GetLastError();
  });
  t.sent = sender.Send(message.data(), static_cast<DWORD>(message.size()), &t.sentCount);
  // Until the receiving thread has ended, its fields in t may still change.
  rx.join();
  t.out.resize(t.received ? t.length : 0);
  return t;
}

size_t Count(const Bytes& b, uint8_t v) {
  return static_cast<size_t>(std::count(b.begin(), b.end(), v));
}

}  // namespace

TEST(ovnCProtocol, SmallFramesCarryAMessageInSequenceAndEscaped) {
  Pair p;
  Bytes message = RandomBytes(3000, 7);
  // Plants every byte value at steps of 11, the last at 2805, so each value that needs escaping is
  // sure to occur.
  for (int v = 0; v < 256; ++v) message[static_cast<size_t>(v) * 11] = static_cast<uint8_t>(v);
  const Transfer t = Carry(p, message, ovnCProtocol::kSmallFrame);
  ASSERT_TRUE(t.sent);
  ASSERT_TRUE(t.received);
  EXPECT_EQ(message, t.out);
  EXPECT_EQ(3000u, t.sentCount);

  const auto frames = SplitFrames(p.a.AllWritten());
  ASSERT_GE(frames.size(), 3u);
  Bytes data;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    EXPECT_EQ(i, f.body[0]) << "sequence of frame " << i;
    EXPECT_EQ(i + 1 == frames.size() ? linkwire::kFrameLast : linkwire::kFrameMore, f.end);
    EXPECT_TRUE(f.escapedOnly) << "frame " << i;
    // The check is the last two bytes, high byte first, and covers everything before it from the
    // sequence byte on.
    const uint16_t check = ce::get_be16(f.body.data() + f.body.size() - 2);
    EXPECT_EQ(linkwire::Crc16(f.body.data(), f.body.size() - 2), check);
    // The first frame carries a sequence byte, a flag byte and a four-byte total before its data.
    // Later frames have only the sequence byte.
    const size_t at = i == 0 ? 6 : 1;
    if (i == 0) {
      EXPECT_EQ(0, f.body[1]) << "not compressed";
      EXPECT_EQ(3000u, ce::get_be32(f.body.data() + 2));
    }
    data.insert(data.end(), f.body.begin() + static_cast<std::ptrdiff_t>(at), f.body.end() - 2);
  }
  EXPECT_EQ(message, data);
  // Every frame acknowledged once, nothing else said.
  EXPECT_EQ(Bytes(frames.size(), linkwire::kFrameAccepted), p.b.AllWritten());
}

TEST(ovnCProtocol, LargeRepeatedTextGoesCompressedRandomDataDoesNot) {
  // The same text compresses at 10000 bytes but goes plain at exactly 4096, so length alone can
  // rule compression out. Random data stays plain despite its length because it does not shrink.
  struct Case {
    const char* name;
    Bytes message;
    uint8_t flags;
  } cases[] = {
      {"repeated text", RepeatedText(10000), 1},
      {"random", RandomBytes(10000, 3), 0},
      {"text of exactly 4096 bytes", RepeatedText(4096), 0},
  };
  for (const auto& c : cases) {
    Pair p;
    const Transfer t = Carry(p, c.message);
    ASSERT_TRUE(t.sent && t.received) << c.name;
    EXPECT_EQ(c.message, t.out) << c.name;
    EXPECT_EQ(c.message.size(), t.sentCount) << c.name;
    const auto frames = SplitFrames(p.a.AllWritten());
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(c.flags, frames[0].body[1]) << c.name;
    // The stated total is the size before compression, even when the flag is set.
    EXPECT_EQ(c.message.size(), ce::get_be32(frames[0].body.data() + 2)) << c.name;
    if (c.flags) {
      EXPECT_LT(p.a.AllWritten().size(), c.message.size() / 2) << c.name;
    }
  }
}

TEST(ovnCProtocol, AFrameEndsWithAShortWrite) {
  struct Case {
    size_t message;
    std::vector<size_t> pieces;  // expected write sizes of the first frame, 0 = any of 1 or 2
  } cases[] = {
      {10, {}},        // under 64 bytes: one write
      {3000, {0, 0}},  // one write and then 1 or 2 bytes
      {10000, {4096, 4096, 0, 0}},
      {15000, {4096, 4096, 4096, 0, 0}},
  };
  for (const auto& c : cases) {
    Pair p;
    const Bytes message = RandomBytes(c.message, 11);
    const Transfer t = Carry(p, message);
    ASSERT_TRUE(t.sent && t.received);
    const auto writes = p.a.Writes();
    if (c.pieces.empty()) {
      EXPECT_EQ(1u, writes.size());
      continue;
    }
    // Only the first frame's writes are examined, and more may follow.
    ASSERT_GE(writes.size(), c.pieces.size());
    size_t frameBytes = 0;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      frameBytes += writes[i].size();
      // A zero entry goes unchecked here. Only the last piece is held to one or two bytes, below.
      if (c.pieces[i]) {
        EXPECT_EQ(c.pieces[i], writes[i].size()) << c.message << " piece " << i;
      }
    }
    const size_t last = writes[c.pieces.size() - 1].size();
    EXPECT_TRUE(last == 1 || last == 2) << c.message;
    // All pieces before the last add up to an even count: 3001 wire bytes would go as 3000 and 1,
    // and 3002 as 3000 and 2.
    EXPECT_EQ(frameBytes % 2 ? 1u : 2u, last) << "odd frames end with 1 byte, even with 2";
  }
}

TEST(ovnCProtocol, ADamagedFrameIsRejectedResentAndTaken) {
  Pair p;
  bool flipped = false;
  p.a.filter = [&](Bytes& w) {
    // Hits the first large write once. The flag then lets the repeated frame through unharmed, so
    // exactly one rejection and one acceptance are expected.
    if (!flipped && w.size() > 100) {
      w[50] ^= 0x01;  // raw bytes never become control bytes this way
      flipped = true;
    }
    return true;
  };
  const Bytes message = RandomBytes(2000, 5);
  const Transfer t = Carry(p, message);
  ASSERT_TRUE(t.sent && t.received);
  EXPECT_EQ(message, t.out);
  EXPECT_EQ((Bytes{linkwire::kFrameRejected, linkwire::kFrameAccepted}), p.b.AllWritten());
}

TEST(ovnCProtocol, ALostAcknowledgementIsAnsweredAgainNotAborted) {
  Pair p;
  int acks = 0;
  p.b.filter = [&](Bytes& w) {
    // The counter sits last in the condition, so only acknowledgements advance it, and the second
    // one is dropped.
    return !(w.size() == 1 && w[0] == linkwire::kFrameAccepted && ++acks == 2);
  };
  const Bytes message = RandomBytes(3000, 9);
  const Transfer t = Carry(p, message, ovnCProtocol::kSmallFrame);
  ASSERT_TRUE(t.sent);
  ASSERT_TRUE(t.received);
  // Equality also shows that a frame arriving twice is stored once.
  EXPECT_EQ(message, t.out);
  const Bytes said = p.b.AllWritten();
  EXPECT_EQ(0u, Count(said, linkwire::kAbort));
  EXPECT_EQ(1u, Count(said, linkwire::kFrameRejected)) << "one silent wait asked for the frame";
}

TEST(ovnCProtocol, ThirdRejectionEndsTheSend) {
  Pair p;
  size_t frames = 0;
  p.a.filter = [&](Bytes& w) {
    for (auto& b : w) {
      // The message fits one frame, and this value appears raw only as its end byte, so each one
      // counted is one sending. Counting comes before the damage below.
      if (b == linkwire::kFrameLast) ++frames;
    }
    if (w.size() > 10) w[5] ^= 0x01;  // every copy arrives damaged
    return true;
  };
  // After the sender gives up, the receiver would go on waiting. Waits cut to 200 ms and two idle
  // rounds let it end soon, so that the join returns.
  p.b.maxWaitMs = 200;
  const Transfer t = Carry(p, RandomBytes(500, 2), ovnCProtocol::kMaxFrame, 200000, 2);
  EXPECT_FALSE(t.sent);
  EXPECT_FALSE(t.received);
  EXPECT_EQ(3u, frames) << "a frame goes out at most three times";
}

TEST(ovnCProtocol, StatedTotalBeyondTheBufferIsRefusedBeforeAllocating) {
  Pair p;
  const Bytes message = RandomBytes(3000, 4);
  // The first frame states 3000 bytes against room for 1000, which the receiver answers with a
  // single abort.
  const Transfer t = Carry(p, message, ovnCProtocol::kMaxFrame, 1000);
  EXPECT_FALSE(t.received);
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), t.receiveError);
  EXPECT_FALSE(t.sent) << "the sender sees the abort";
  EXPECT_EQ(Bytes{linkwire::kAbort}, p.b.AllWritten());
}

TEST(ovnCProtocol, AbortByteAndIdleRoundsEndAReceive) {
  {
    Pair p;
    const uint8_t abort = linkwire::kAbort;
    // The abort byte is queued before Receive starts, so no second thread is needed.
    p.a.Write(&abort, 1, nullptr);
    ovnCProtocol receiver(&p.b);
    Bytes out(100);
    DWORD n = 0;
    EXPECT_FALSE(receiver.Receive(out.data(), 100, &n));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CANCELLED), GetLastError());
  }
  {
    Pair p;
    p.b.instantTimeouts = true;
    ovnCProtocol receiver(&p.b);
    // Each silent round sends one idle byte. After the third the receive fails, with no real time
    // spent.
    receiver.SetIdleRounds(3);
    Bytes out(100);
    DWORD n = 0;
    EXPECT_FALSE(receiver.Receive(out.data(), 100, &n));
    EXPECT_EQ(static_cast<DWORD>(ERROR_WRITE_FAULT), GetLastError());
    EXPECT_EQ(Bytes(3, linkwire::kReceiverIdle), p.b.AllWritten());
  }
}

TEST(ovnCProtocol, EmptyMessageSendsNothing) {
  Pair p;
  ovnCProtocol sender(&p.a);
  // Starts at a value other than zero, so the check below proves that Send writes the count even
  // when there is nothing to send.
  DWORD n = 99;
  EXPECT_TRUE(sender.Send("", 0, &n));
  EXPECT_EQ(0u, n);
  EXPECT_TRUE(p.a.Writes().empty());
}

TEST(LinkSyncResponder, AnswersOnlyTheFirstEnqAfterTheWholeSyncWord) {
  struct Case {
    const char* name;
    // One literal below is split after its 05 because the next letter, A, is a hex digit and would
    // be read as part of the escape. In the first case the enq lands before the final X and breaks
    // the word, so matching has to start over.
    std::string input;
    bool answers;
  } cases[] = {
      {"enq before, inside and after", "\x05TOLVANE\x05TOLVANEX\x05", true},
      {"sync word split by an enq",
       "TOLV\x05"
       "ANEX\x05",
       false},
      {"reversed word", "XENAVLOT\x05", false},
  };
  for (const auto& c : cases) {
    Pair p;
    // Once the input is used up, the next read times out at once, so the cases without an answer
    // end quickly.
    p.b.instantTimeouts = true;
    p.a.Write(c.input.data(), static_cast<DWORD>(c.input.size()), nullptr);
    EXPECT_EQ(c.answers, linkwire::RespondToSync(p.b)) << c.name;
    EXPECT_EQ(c.answers ? Bytes{linkwire::kAck} : Bytes{}, p.b.AllWritten()) << c.name;
  }
}
