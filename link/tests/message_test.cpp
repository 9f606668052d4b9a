// Link buffers and messages as the endpoints and the remote API use them:
// bounded appends and reads, owned and wrapped storage, and the parsing of
// received messages, which refuses anything its length cannot vouch for.
#include <gtest/gtest.h>
#include <ce/bytes.h>
#include <link/buffer.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Tests the byte buffer and the message class built around a 17-byte header. Raw assembles a
// received message by hand, writing the stated total exactly as given, so a test can make it
// disagree with the bytes that follow. The buffer tests cover what happens when space or data runs
// out, and the message tests cover copying, wrapping and the checks on received lengths. Wrapped
// data stays in the caller's memory, so the vectors and arrays here must outlive their use through
// the message.
std::vector<unsigned char> Raw(DWORD total, LONG status, LONG format, BYTE sender,
                               const std::vector<unsigned char>& data) {
  // Four little-endian 32-bit fields, at offsets 0, 4, 8 and 12, then one sender byte at 16. Data
  // starts at offset 17.
  std::vector<unsigned char> r(17);
  ce::put_le32(r.data(), 0x40404040);
  ce::put_le32(r.data() + 4, total);
  ce::put_le32(r.data() + 8, static_cast<uint32_t>(status));
  ce::put_le32(r.data() + 12, static_cast<uint32_t>(format));
  r[16] = sender;
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

}  // namespace

TEST(ovnCBuffer, WrappedMemoryKeepsItsLengthRule) {
  unsigned char mem[16] = {};
  ovnCBuffer whole(mem, 16);
  EXPECT_EQ(whole.GetLength(), 16u);
  EXPECT_FALSE(whole.IsOwner());
  // The third argument sets how much already counts as content. Without it the whole 16 bytes do.
  ovnCBuffer empty(mem, 16, 0);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.GetDepth(), 16u);
}

TEST(ovnCBuffer, WritesAreAllOrNothingAndReadsArePartial) {
  ovnCBuffer b(8);
  const unsigned char five[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(b.Write(five, 4), 4u);
  EXPECT_EQ(b.Write(five, 5), 0u);  // 4 free bytes
  EXPECT_EQ(b.GetLength(), 4u);
  EXPECT_EQ(b.Write(nullptr, 1), 0u);
  const DWORD v = 0x11223344;
  // Adding to a buffer changes it in place. The length, 4, is appended as four bytes, which brings
  // the total to 8 and puts the value 4 at index 4.
  b + b.GetLength();  // 4 free: fits
  b + v;              // 0 free: dropped silently
  EXPECT_EQ(b.GetLength(), 8u);
  unsigned char out[10] = {};
  EXPECT_EQ(b.Read(out, 10), 8u);
  EXPECT_EQ(b.Read(out, 10), 0u);
  EXPECT_EQ(out[4], 4u);  // little-endian length value appended

  ovnCBuffer c(7);
  const DWORD big = 0xAABBCCDD;
  // The casts choose the one-byte and two-byte appends, since a bare literal would be an int.
  c + static_cast<unsigned char>(1) + static_cast<unsigned short>(0x0302);
  c + big;  // 3 bytes used, 4 free: fits
  EXPECT_EQ(c.GetLength(), 7u);
  ovnCBuffer d(6);
  d + static_cast<unsigned char>(1) + static_cast<unsigned short>(0x0302);
  d + big;  // 3 free: nothing
  EXPECT_EQ(d.GetLength(), 3u);
}

TEST(ovnCBuffer, TextAppendKeepsItsNulOutOfTheLength) {
  ovnCBuffer b(8);
  b + "abc";
  b + "de";
  EXPECT_EQ(b.GetLength(), 5u);
  // Comparing six bytes includes the NUL behind the text. The second append started on top of the
  // first one's NUL, so none is left in the middle.
  EXPECT_EQ(std::memcmp(b.GetData(), "abcde", 6), 0);
  b + "xyz";  // 3 + NUL do not fit in 3 free bytes
  EXPECT_EQ(b.GetLength(), 5u);
}

TEST(ovnCBuffer, ExtractionLeavesTheRestOnAShortRead) {
  const unsigned char bytes[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  ovnCBuffer b(bytes, 6);
  DWORD v = 0;
  unsigned short s = 0;
  b >> v >> s;
  EXPECT_EQ(v, 0x04030201u);
  EXPECT_EQ(s, 0x0605);
  // Starting from all ones shows which bytes a short read touches: only the lowest is replaced, by
  // 7A.
  DWORD keep = 0xFFFFFFFF;
  const unsigned char one[1] = {0x7A};
  ovnCBuffer shortb(one, 1);
  shortb >> keep;
  EXPECT_EQ(keep, 0xFFFFFF7Au);
}

TEST(ovnCBuffer, RemoveAndFill) {
  ovnCBuffer b(8);
  const unsigned char d[4] = {1, 2, 3, 4};
  b.Write(d, 4);
  unsigned char x;
  // Moves the read position to 1, so the next lines can tell a removal of nothing, which keeps it,
  // from a real one, which rewinds it to 0.
  b.Read(&x, 1);
  b.Remove(0);
  EXPECT_EQ(b.GetPosition(), 1u);  // nothing changed
  b.Remove(1);
  EXPECT_EQ(b.GetLength(), 3u);
  EXPECT_EQ(b.GetPosition(), 0u);
  EXPECT_EQ(b.GetData()[0], 2);
  // Removing more than is held empties the buffer.
  b.Remove(100);
  EXPECT_TRUE(b.IsEmpty());

  unsigned char mem[4] = {9, 9, 9, 9};
  ovnCBuffer w(mem, 4);
  // Fill drops the wrapped memory for an owned copy. Its depth is 3, yet one more byte exists
  // behind it for the NUL.
  EXPECT_EQ(w.Fill(d, 3), 1);
  EXPECT_TRUE(w.IsOwner());
  EXPECT_EQ(w.GetDepth(), 3u);
  EXPECT_EQ(w.GetData()[3], 0);  // NUL after the copy
  EXPECT_EQ(mem[0], 9);          // the caller's memory is untouched
  // A null source fails and also empties the buffer, unlike a message's refused Fill, which keeps
  // the old data.
  EXPECT_EQ(w.Fill(nullptr, 5), 0);
  EXPECT_EQ(w.GetLength(), 0u);
}

TEST(ovnCMessage, DefaultsAndHeaderImage) {
  ovnCMessage m;
  EXPECT_EQ(m.GetStatus(), 101);
  EXPECT_EQ(m.GetFormat(), 99);
  EXPECT_EQ(m.GetSender(), 255);
  EXPECT_EQ(m.GetHeaderLength(), 17u);
  const char text[] = "$PDAS,UNIT\r\n";
  // Twelve characters without the literal's NUL. With the 17-byte header that makes the stated
  // total of 29.
  ASSERT_TRUE(m.Fill(text, 12));
  m.SetStatus(109);
  m.SetFormat(0);
  m.SetSender(1);
  const unsigned char expect[17] = {0x40, 0x40, 0x40, 0x40, 29, 0, 0, 0, 109,
                                    0,    0,    0,    0,    0,  0, 0, 1};
  EXPECT_EQ(std::memcmp(m.GetHeader(), expect, 17), 0);
  EXPECT_TRUE(m.IsValid() && m.IsNMEA() && m.IsFromUnit());
}

TEST(ovnCMessage, FillAndSetRespectTheDataLimit) {
  // One byte over the data limit of 0x20000. The largest message is that limit plus the 17-byte
  // header, 0x20011.
  std::vector<unsigned char> big(0x20001, 0x5A);
  ovnCMessage m;
  ASSERT_TRUE(m.Fill(big.data(), 0x20000));
  EXPECT_EQ(m.GetRawSize(), 0x20011u);
  EXPECT_FALSE(m.Fill(big.data(), 0x20001));
  EXPECT_EQ(m.GetLength(), 0x20000u);  // previous data kept
  EXPECT_FALSE(m.Set(big.data(), 0x20001));
  ASSERT_TRUE(m.Set(big.data(), 4));
  EXPECT_EQ(m.GetData(), big.data());  // wrapped, not copied
}

TEST(ovnCMessage, CopiesOwnTheirData) {
  unsigned char data[3] = {1, 2, 3};
  ovnCMessage a(109, 1, 0);
  a.Set(data, 3);
  ovnCMessage b(a);
  // The source only wraps the array, but the copy must have storage of its own.
  EXPECT_NE(b.GetData(), a.GetData());
  EXPECT_EQ(b.GetLength(), 3u);
  // The caller owns the clone, so it goes straight into a unique_ptr.
  std::unique_ptr<ovnCMessage> c(a.Clone());
  EXPECT_EQ(c->GetStatus(), 109);
  EXPECT_EQ(std::memcmp(c->GetData(), data, 3), 0);
  // Self-assignment must not release the data before copying it.
  b = b;
  EXPECT_EQ(b.GetLength(), 3u);
  a.Clear();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.GetLength(), 0u);
}

TEST(ovnCMessage, SetMessageChecksWhatItIsGiven) {
  auto raw = Raw(20, 109, 1, 0, {7, 8, 9});
  ovnCMessage m;
  const DWORD n20 = 20;
  ASSERT_TRUE(m.SetMessage(reinterpret_cast<const char*>(raw.data()), n20));
  EXPECT_EQ(m.GetStatus(), 109);
  EXPECT_EQ(m.GetFormat(), 1);
  EXPECT_EQ(m.GetSender(), 0);
  EXPECT_EQ(m.GetLength(), 3u);
  EXPECT_EQ(m.GetData(), raw.data() + 17);

  // Some vectors are far shorter than the length given: the one passed as 131201 holds 17 bytes,
  // so it must be refused on the number alone. With kNoLength the total in the header is used, and
  // 16 is less than a header.
  struct Case {
    const char* legend;
    std::vector<unsigned char> raw;
    DWORD length;
  } cases[] = {
      {"given length 16", Raw(16, 0, 0, 0, {}), 16},
      {"given length 131201", Raw(17, 0, 0, 0, {}), 131201},
      {"given 40, stated 41", Raw(41, 0, 0, 0, std::vector<unsigned char>(23)), 40},
      {"bad magic",
       [] {
         auto r = Raw(17, 0, 0, 0, {});
         r[0] = 0x41;
         return r;
       }(),
       17},
      {"no length, stated 16", Raw(16, 0, 0, 0, {}), linkwire::kNoLength},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCMessage x;
    EXPECT_FALSE(x.SetMessage(reinterpret_cast<const char*>(c.raw.data()), c.length));
  }
  EXPECT_FALSE(m.SetMessage(nullptr, n20));
}

TEST(ovnCMessage, SetMessageInNeverReadsPastTheBytesHeld) {
  // The total is 17 plus 13, so 30. Holding 29 bytes is one short of that, and 16 cannot even hold
  // the header.
  auto raw = Raw(30, 109, 1, 0, std::vector<unsigned char>(13, 1));
  ovnCMessage m;
  EXPECT_FALSE(m.SetMessageIn(reinterpret_cast<const char*>(raw.data()), 29));
  EXPECT_FALSE(m.SetMessageIn(reinterpret_cast<const char*>(raw.data()), 16));
  EXPECT_TRUE(m.SetMessageIn(reinterpret_cast<const char*>(raw.data()), 30));
}
