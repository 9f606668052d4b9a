// Binary frames: the bytes FillSBIN builds, ReadSBIN's checks, and the
// unstuffing of DecodeSBIN with its need-more and resynchronise answers.
#include <gtest/gtest.h>
#include <link/sbin.h>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Builds frames with FillSBIN, spoils chosen bytes, and checks the answers of the readers and the
// decoder. Frame returns the plain form and Stuff the form sent on the wire, so decoding the
// second must give back the first. An answer of 1 means a good frame throughout. The decoder alone
// also returns -1, when more bytes may still complete the frame, and 0, when the input cannot lead
// to one.
Bytes Frame(unsigned char type, const Bytes& data, unsigned char retry = 1,
            unsigned char status = 2, DWORD sender = 0) {
  // A frame is its data plus 15 bytes: 12 ahead of the data, then two of check sum and the end
  // byte.
  Bytes out(data.size() + 15);
  DWORD len = 0;
  const DWORD n = static_cast<DWORD>(data.size()), cap = static_cast<DWORD>(out.size());
  EXPECT_NE(
      ovnCSBINMessage::FillSBIN(type, retry, status, sender, data.data(), n, out.data(), cap, len),
      nullptr);
  return out;
}

// Stuffs the bytes between start and end byte as the wire carries them.
Bytes Stuff(const Bytes& f) {
  Bytes out{f.front()};
  for (size_t i = 1; i + 1 < f.size(); ++i) {
    // The three highest values are sent as FD and their distance from FD, so FE becomes FD 01. The
    // start and end bytes are left alone and so stay unique on the wire.
    if (f[i] >= 0xFD) {
      out.push_back(0xFD);
      out.push_back(static_cast<unsigned char>(f[i] - 0xFD));
    } else {
      out.push_back(f[i]);
    }
  }
  out.push_back(f.back());
  return out;
}

}  // namespace

TEST(ovnCSBINMessage, EmptyFrameIsTheFifteenBytesOfTheExample) {
  // The length field holds 0B, the data size plus 11. The check sum 0E is 0B plus the retry 1 and
  // the status 2.
  const Bytes expect = {0xFE, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x01, 0x02,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x0E, 0xFF};
  EXPECT_EQ(Frame(0, {}), expect);
  ovnCSBINMessage m;
  EXPECT_EQ(Bytes(static_cast<const unsigned char*>(m.Get()),
                  static_cast<const unsigned char*>(m.Get()) + m.GetLength()),
            expect);
  unsigned char type, retry, status;
  DWORD sender, size, len;
  const unsigned char* data;
  ASSERT_EQ(ovnCSBINMessage::ReadSBIN(expect.data(), type, retry, status, sender, data, size, len),
            1);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(retry, 1);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(sender, 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(len, 15u);
}

TEST(ovnCSBINMessage, FieldsAreBigEndianAndChecksumSkipsTheType) {
  // Two data bytes give a length field of 13. The sender fills bytes 8 to 11, high byte first, and
  // the data begins at byte 12.
  Bytes f = Frame(7, {0x10, 0x20}, 3, 4, 0x01020304);
  EXPECT_EQ(f[1], 7);
  EXPECT_EQ(f[5], 13);  // n + 11
  EXPECT_EQ(f[8], 1);
  EXPECT_EQ(f[11], 4);
  ovnCSBINMessage m;
  ASSERT_EQ(m.Set(f.data()), 1);
  EXPECT_EQ(m.GetSender(), 0x01020304u);
  EXPECT_EQ(m.GetDataSize(), 2u);
  Bytes t = f;
  t[1] = 99;  // the type is not summed
  EXPECT_EQ(ovnCSBINMessage::ReadSBIN(t.data()), 1);
  Bytes d = f;
  // Changes the first data byte without its sum, which gives answer 4.
  d[12] ^= 1;
  EXPECT_EQ(ovnCSBINMessage::ReadSBIN(d.data()), 4);
  EXPECT_EQ(m.Set(d.data()), 4);
  EXPECT_EQ(m.GetType(), 7);  // previous frame kept
}

TEST(ovnCSBINMessage, GetLengthReportsBadFrames) {
  Bytes f = Frame(0, {});
  // The frame length is this field plus 4, so 14, one below the smallest frame. It is still
  // reported although the frame is refused.
  f[5] = 10;  // frame length 14
  DWORD len = 0;
  EXPECT_EQ(ovnCSBINMessage::GetLength(f.data(), len), 3);
  EXPECT_EQ(len, 14u);
  Bytes g = Frame(0, {});
  g[0] = 0xFD;
  EXPECT_EQ(ovnCSBINMessage::GetLength(g.data(), len), 0);
  EXPECT_EQ(len, 0u);
  Bytes h = Frame(0, {1});
  h.back() = 0;
  EXPECT_EQ(ovnCSBINMessage::GetLength(h.data(), len), 3);
  // A huge stated length is refused before the end byte is looked for.
  Bytes big = Frame(0, {});
  // Sets the top byte of the length field. Looking for an end byte that far on would read well
  // outside these 15 bytes.
  big[2] = 0x7F;
  EXPECT_EQ(ovnCSBINMessage::GetLength(big.data(), len), 3);
}

TEST(ovnCSBINMessage, ReadSBINInStaysWithinTheBytesHeld) {
  Bytes f = Frame(1, {1, 2, 3});
  unsigned char t, r, s;
  DWORD sender, size, len;
  const unsigned char* d;
  // The frame is 18 bytes long. With 17 held it is cut short, and with 5 the length field, bytes 2
  // to 5, is itself incomplete, which gives the other answer.
  EXPECT_EQ(ovnCSBINMessage::ReadSBINIn(f.data(), 17, t, r, s, sender, d, size, len), 3);
  EXPECT_EQ(ovnCSBINMessage::ReadSBINIn(f.data(), 5, t, r, s, sender, d, size, len), 0);
  EXPECT_EQ(ovnCSBINMessage::ReadSBINIn(f.data(), 18, t, r, s, sender, d, size, len), 1);
}

TEST(ovnCSBINMessage, FillLimits) {
  // The largest data size, 0x1FFF1, plus 15 fills the 0x20000 bytes exactly. One more is refused.
  std::vector<unsigned char> data(0x1FFF2, 1), out(0x20000);
  DWORD len = 0;
  const unsigned char z = 0;
  const DWORD sender = 0, cap = 0x20000, ok = 0x1FFF1, tooMany = 0x1FFF2;
  EXPECT_NE(ovnCSBINMessage::FillSBIN(z, z, z, sender, data.data(), ok, out.data(), cap, len),
            nullptr);
  EXPECT_EQ(len, 0x20000u);
  EXPECT_EQ(ovnCSBINMessage::FillSBIN(z, z, z, sender, data.data(), tooMany, out.data(), cap, len),
            nullptr);
  // The refused call left the earlier frame in the output intact.
  EXPECT_EQ(ovnCSBINMessage::ReadSBIN(out.data()), 1);
}

TEST(ovnCSBINMessage, DecodeUnstuffsAndCountsTheEscapes) {
  Bytes f = Frame(5, {0xFE, 0x01, 0xFD, 0xFF});
  // Three data bytes need an escape, so the 19-byte frame takes 22 on the wire.
  Bytes wire = Stuff(f);
  wire.push_back(0xFE);  // the next frame's start is not consumed
  Bytes out(0x20000);
  DWORD used = 0, outLen = 0;
  const DWORD count = static_cast<DWORD>(wire.size());
  ASSERT_EQ(ovnCSBINMessage::DecodeSBIN(wire.data(), count, used, out.data(), outLen), 1);
  // The count is of wire bytes, escapes included, so the caller can step straight to the next
  // start byte.
  EXPECT_EQ(used, wire.size() - 1);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + outLen), f);
}

TEST(ovnCSBINMessage, DecodeAnswers) {
  Bytes out(0x20000);
  DWORD used = 0, len = 0;
  auto decode = [&](const Bytes& in) {
    const DWORD n = static_cast<DWORD>(in.size());
    return ovnCSBINMessage::DecodeSBIN(in.data(), n, used, out.data(), len);
  };
  Bytes base = Frame(5, {0xFE, 1, 2, 3});
  Bytes stuffed = Stuff(base);  // FE 05 .. FD 01 01 02 03 .. FF
  struct Case {
    const char* legend;
    Bytes in;
    int16_t result;
  } cases[] = {
      {"14 bytes", Bytes(14, 0xFE), -1},
      {"no end byte yet",
       [] {
         Bytes b(20, 0);
         b[0] = 0xFE;
         return b;
       }(),
       -1},
      {"no start byte", Bytes(20, 0), 0},
      {"escape 03",
       [&] {
         Bytes b = stuffed;
         // Only 00, 01 and 02 may follow an escape.
         b[13] = 0x03;  // FD 01 becomes FD 03
         return b;
       }(),
       0},
      {"escape before the end byte",
       [&] {
         Bytes b = stuffed;
         b.insert(b.end() - 1, 0xFD);
         b.insert(b.begin() + 1, 15, 0x00);
         return b;
       }(),
       -1},
      {"early end byte",
       [&] {
         Bytes b = stuffed;
         // Fifteen wire bytes with one escape pair unstuff to only 14, too few for a frame.
         b.resize(15);
         b.back() = 0xFF;
         b.push_back(0xFE);
         return b;
       }(),
       5},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(decode(c.in), c.result);
  }
  // The same missing end byte gave -1 for 20 bytes. At 0x20000, the size of the largest frame,
  // waiting for more is pointless and the answer turns to 0.
  Bytes many(0x20000, 0);
  many[0] = 0xFE;
  EXPECT_EQ(decode(many), 0);
  Bytes bad = Frame(5, {1, 2, 3});
  // No byte of this frame needs stuffing, so it can be decoded as built. Changing the data byte 2
  // to 3 leaves the sum wrong by one.
  bad[13] ^= 1;
  EXPECT_EQ(decode(bad), 4);
}
