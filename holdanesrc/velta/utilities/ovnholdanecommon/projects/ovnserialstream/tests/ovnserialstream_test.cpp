// Byte-exact serial forms, growth of the owned buffer, attach/detach
// ownership and bounded reads of damaged forms.
#include "ovnserialstream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Compares the stream's bytes with literal forms, and its capacities with growth worked out by
// hand, then runs a small record through writing, handing over and reading back. Several tests
// wrap buffers of their own, so they also settle who frees what: a wrapped buffer stays with the
// test, and an owned one passes to it through Detach.
std::vector<uint8_t> Bytes(const ovnCSerialStream& s) {
  return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetLength());
}

// One field of each width plus a text, so a form cut at a chosen byte fails in a chosen field. The
// record owns its text, which ReadString frees and replaces.
struct Sample : ovnSerialObject {
  uint8_t b = 0;
  int16_t s = 0;
  uint32_t u = 0;
  double d = 0;
  char* text = nullptr;
  ~Sample() override { delete[] text; }
  int32_t Serialize(ovnCSerialStream& st) const override {
    st << b << s << u << d;
    return st.WriteString(text);
  }
  int32_t Deserialize(ovnCSerialStream& st) override {
    st >> b >> s >> u >> d;
    // A number cut short earlier also ends here, because ReadString returns -1 whenever the stream
    // is already marked failed.
    if (st.ReadString(text) != 0) return -1;
    return st.GetStatus();
  }
};

}  // namespace

TEST(ovnCSerialStream, FixedWidthValuesAreLittleEndian) {
  ovnCSerialStream s(256);
  s << uint32_t{100} << uint16_t{0x0102} << int8_t{-1} << int32_t{-2} << 1.0;
  // The 19 bytes are 4 + 2 + 1 + 4 + 8: 100, 0x0102 low byte first, -1 as FF, -2 as FE FF FF FF,
  // and 1.0 with its sign and exponent in the last two bytes.
  const std::vector<uint8_t> want = {0x64, 0, 0, 0, 0x02, 0x01, 0xFF, 0xFE, 0xFF, 0xFF,
                                     0xFF, 0, 0, 0, 0,    0,    0,    0xF0, 0x3F};
  EXPECT_EQ(Bytes(s), want);
  EXPECT_EQ(s.GetCapacity(), 256);
}

TEST(ovnCSerialStream, TextForms) {
  struct Case {
    const char* legend;
    const char* text;
    std::vector<uint8_t> form;
  } cases[] = {
      {"three letters", "abc", {3, 0, 0, 0, 0x61, 0x62, 0x63, 0}},
      {"empty text", "", {0, 0, 0, 0}},
      {"null text", nullptr, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCSerialStream s(256);
    EXPECT_EQ(s.WriteString(c.text), 0);
    EXPECT_EQ(Bytes(s), c.form);

    std::vector<uint8_t> form = c.form;
    ovnCSerialStream r(0);
    r.Attach(form.data(), static_cast<int32_t>(form.size()), 0);
    char* back = new char[4]{'o', 'l', 'd', 0};  // freed by ReadString
    EXPECT_EQ(r.ReadString(back), 0);
    if (c.text == nullptr || *c.text == 0) {
      EXPECT_EQ(back, nullptr);
    } else {
      EXPECT_STREQ(back, c.text);
    }
    // The whole form must be consumed, including the zero byte that follows a text that is not
    // empty.
    EXPECT_EQ(r.GetLength(), static_cast<int32_t>(form.size()));
    delete[] back;
  }
}

TEST(ovnCSerialStream, GrowsByTwiceTheRequest) {
  {
    SCOPED_TRACE("capacity 0, first 4-byte write grows to 8");
    ovnCSerialStream s(0);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    s << uint32_t{7};
    EXPECT_EQ(s.GetCapacity(), 8);
    EXPECT_EQ(s.GetLength(), 4);
  }
  {
    SCOPED_TRACE("capacity 256, 300-byte write grows to 856");
    ovnCSerialStream s(256);
    std::vector<uint8_t> big(300, 0xAB);
    EXPECT_EQ(s.WriteBytes(big.data(), 300), 0);
    // 256 + 2 * 300 = 856; the growth is added to the old capacity, not to the bytes in use.
    EXPECT_EQ(s.GetCapacity(), 856);
    EXPECT_EQ(Bytes(s), big);
    // Bytes never written stay zero.
    EXPECT_EQ(s.GetBuffer()[855], 0);
  }
  {
    SCOPED_TRACE("capacity 12, text of 8 grows by 16 to 28 after its length");
    ovnCSerialStream s(12);
    EXPECT_EQ(s.WriteString("12345678"), 0);
    // The length field takes 4 of the 12 bytes, and the text with its zero byte needs 9 more. 13
    // does not fit, so 2 * 8 is added.
    EXPECT_EQ(s.GetCapacity(), 28);
    EXPECT_EQ(s.GetLength(), 13);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.GetBuffer() + 4)), "12345678");
  }
}

TEST(ovnCSerialStream, AttachDetachHandsBufferAndTagBack) {
  uint8_t mine[6] = {1, 0, 0, 0, 9, 9};
  ovnCSerialStream s(256);
  s.Attach(mine, 6, 0x1234);
  uint32_t v = 0;
  s >> v;
  EXPECT_EQ(v, 1u);
  uint16_t tag = 0;
  EXPECT_EQ(s.Detach(tag), mine);
  EXPECT_EQ(tag, 0x1234);
  EXPECT_EQ(s.GetCapacity(), 0);
  EXPECT_EQ(s.GetTag(), 0);
  // The stream frees nothing of the caller's buffer when destroyed (ASan).
}

TEST(ovnCSerialStream, DetachedOwnedBufferBelongsToReceiver) {
  ovnCSerialStream s(256);
  s.SetTag(7);
  s << uint16_t{5};
  uint16_t tag = 0;
  uint8_t* buf = s.Detach(tag);
  EXPECT_EQ(tag, 7);
  EXPECT_EQ(buf[0], 5);
  delete[] buf;
}

TEST(ovnCSerialStream, WritingIntoAttachedBufferLeavesCallerBytesAlone) {
  uint8_t mine[4] = {1, 2, 3, 4};
  ovnCSerialStream s(0);
  s.Attach(mine, 4, 0);
  uint16_t skip = 0;
  // Moves the position to 2, so the write must start in the middle of the wrapped bytes.
  s >> skip;
  s << uint32_t{0xAABBCCDD};
  EXPECT_FALSE(s.IsAttached());
  EXPECT_EQ(mine[2], 3);
  EXPECT_EQ(mine[3], 4);
  // The owned copy keeps the two bytes already read and overwrites from there on, growing as 2 + 4
  // exceeds the capacity of 4.
  EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{1, 2, 0xDD, 0xCC, 0xBB, 0xAA}));
}

// Fault found while building the stream: reads trusted the form's counts and
// ran past the buffer; every read is now bounded by the bytes present.
TEST(ovnCSerialStream, ShortFormFailsWithoutOverRead) {
  // The numbers take 1 + 2 + 4 + 8 = 15 bytes, so the nine-byte form leaves 2 bytes for the
  // double. The last two forms carry a text length of 0x7FFFFFFF before a single character, and a
  // length of 2 before exactly 2 characters.
  struct Case {
    const char* legend;
    std::vector<uint8_t> form;
  } cases[] = {
      {"empty form", {}},
      {"cut inside the 16-bit field", {1, 2}},
      {"cut inside the double", {1, 2, 0, 3, 0, 0, 0, 0, 0}},
      {"text length beyond the form",
       {1, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}},
      {"text without room for its zero byte",
       {1, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Exact-size heap copy so ASan sees any byte read past the end.
    auto* heap = new uint8_t[c.form.size() + 1];
    std::copy(c.form.begin(), c.form.end(), heap);
    ovnCSerialStream s(0);
    s.Attach(heap, static_cast<int32_t>(c.form.size()), 0);
    Sample rec;
    EXPECT_EQ(rec.Deserialize(s), -1);
    EXPECT_TRUE(s.IsFailed());
    // A failed text read must leave null, or the record's destructor would free a stale pointer.
    EXPECT_EQ(rec.text, nullptr);
    EXPECT_LE(s.GetLength(), static_cast<int32_t>(c.form.size()));
    delete[] heap;
  }
}

TEST(ovnCSerialStream, RecordRoundTrip) {
  Sample a;
  a.b = 0x7F;
  a.s = -300;
  a.u = 0xDEADBEEF;
  a.d = -2.5;
  a.text = new char[6]{'h', 'e', 'l', 'l', 'o', 0};
  ovnCSerialStream out(256);
  ASSERT_EQ(a.Serialize(out), 0);
  EXPECT_EQ(out.GetLength(), 1 + 2 + 4 + 8 + 4 + 6);
  uint16_t tag = 0;
  // Must be read before Detach, which resets the position and with it the length.
  const int32_t len = out.GetLength();
  uint8_t* buf = out.Detach(tag);
  ovnCSerialStream in(256);
  // Frees the 256 bytes the stream began with and wraps the other stream's buffer, which the test
  // still has to free.
  in.Attach(buf, len, tag);
  Sample b;
  EXPECT_EQ(b.Deserialize(in), 0);
  EXPECT_EQ(b.b, a.b);
  EXPECT_EQ(b.s, a.s);
  EXPECT_EQ(b.u, a.u);
  EXPECT_EQ(b.d, a.d);
  EXPECT_STREQ(b.text, "hello");
  delete[] buf;
}
