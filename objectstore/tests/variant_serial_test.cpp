// Serialized values byte for byte, round trips and damaged records.
#include <gtest/gtest.h>

#include "testutil.h"
#include "variantutil.h"

namespace {

// The bytes are written as hex pairs in stream order, so multi-byte numbers appear with the low
// byte first.
struct SaveRow {
  const char* legend;
  Var value;
  std::string bytes;
};

TEST(VariantSerial, SavedBytes) {
  Var boolFive;
  // Any nonzero word means true. In memory the 5 is kept, but the stream gets a 1.
  boolFive.VariantSetBool(5);
  // A record starts with its code in four bytes. Text and blob then give a byte count, which for
  // text includes the terminator: "AB" counts 6 and an empty text 2, while 0 marks a text without
  // characters. A GUID has a fixed size and therefore no count.
  const SaveRow rows[] = {
      {"null", VNull(), "00 00 00 00"},
      {"text AB", VText(u"AB"), "03 00 00 00 06 00 00 00 41 00 42 00 00 00"},
      {"empty text", VText(u""), "03 00 00 00 02 00 00 00 00 00"},
      {"text without characters", VText(nullptr), "03 00 00 00 00 00 00 00"},
      {"double 1.5", VDouble(1.5), "04 00 00 00 00 00 00 00 00 00 F8 3F"},
      {"uint32", VU32(0x01020304u), "06 00 00 00 04 03 02 01"},
      {"uint16", VU16(0xBEEF), "07 00 00 00 EF BE"},
      {"int32 -2", VI32(-2), "09 00 00 00 FE FF FF FF"},
      {"int16 -2", VI16(-2), "0A 00 00 00 FE FF"},
      {"bool true", VBool(true), "0C 00 00 00 01"},
      {"bool word 5 writes 1", boolFive, "0C 00 00 00 01"},
      {"bool false", VBool(false), "0C 00 00 00 00"},
      {"file time", VTime(1, 2), "0D 00 00 00 01 00 00 00 02 00 00 00"},
      {"blob", VBlob({0xAA, 0xBB}), "0E 00 00 00 02 00 00 00 AA BB"},
      {"empty blob", VBlob({}), "0E 00 00 00 00 00 00 00"},
      {"GUID", VGuid(0x11), "0F 00 00 00 11 00 00 00 00 00 00 00 00 00 00 00 00 00 00 5A"},
  };
  for (const SaveRow& r : rows) {
    SCOPED_TRACE(r.legend);
    VectorStream out;
    ASSERT_TRUE(r.value.Save(out));
    EXPECT_EQ(Hex(out.data), r.bytes);

    // Round trip: the loaded value saves the same bytes and keeps its ordinal.
    Var back = VText(u"previous");
    // The field ordinal is not part of the record. Load must replace the old text and its storage
    // type but leave ordinal 4 in place.
    back.propid = (back.propid & 0xFFFFu) | 0x00040000u;
    VectorStream in(out.data);
    ASSERT_TRUE(back.Load(in));
    // Values follow one another without separators, so reading a byte too few or too many would
    // spoil the next one.
    EXPECT_EQ(in.pos, out.data.size());
    EXPECT_EQ(back.propid >> 16, 4u);
    EXPECT_EQ(back.VariantGetType(), r.value.VariantGetType());
    VectorStream again;
    ASSERT_TRUE(back.Save(again));
    // Comparing the saved bytes checks the content for every code at once, including those
    // VariantCompare refuses, such as blobs.
    EXPECT_EQ(again.data, out.data);
  }
}

TEST(VariantSerial, NotFoundValueWritesNull) {
  Var v = VI32(9);
  // The flag outranks the storage type, so the 9 is not written and the record consists of the
  // null code alone.
  v.wFlags = CEDB_PROPNOTFOUND;
  VectorStream out;
  ASSERT_TRUE(v.Save(out));
  EXPECT_EQ(Hex(out.data), "00 00 00 00");
}

TEST(VariantSerial, TextWithoutCharactersStaysOne) {
  VectorStream in(Bytes({3, 0, 0, 0, 0, 0, 0, 0}));
  Var v = VI32(1);
  ASSERT_TRUE(v.Load(in));
  EXPECT_EQ(v.VariantGetType(), stdvt_text);
  EXPECT_EQ(v.GetText(), nullptr);
  VectorStream empty(Bytes({3, 0, 0, 0, 2, 0, 0, 0, 0, 0}));
  // Loading into the same value also shows that a null text pointer is replaced by a real, empty
  // text.
  ASSERT_TRUE(v.Load(empty));
  ASSERT_NE(v.GetText(), nullptr);
  EXPECT_EQ(TextOf(v), u"");
}

// Codes 5, 8 and 11 are accepted on reading but turn into wider storage at once, so a loaded
// record of this sort is saved again with a different code and length.
TEST(VariantSerial, KindsTheWriterNeverProduces) {
  struct Row {
    const char* legend;
    std::vector<uint8_t> bytes;
    std::string resaved;
  };
  const Row rows[] = {
      // Mended: a float keeps its fraction; it is written back as a double.
      {"float 2.75", Bytes({5, 0, 0, 0, 0x00, 0x00, 0x30, 0x40}),
       "04 00 00 00 00 00 00 00 00 00 06 40"},
      {"float -2.75", Bytes({5, 0, 0, 0, 0x00, 0x00, 0x30, 0xC0}),
       "04 00 00 00 00 00 00 00 00 00 06 C0"},
      {"uint8 FF zero-extends", Bytes({8, 0, 0, 0, 0xFF}), "09 00 00 00 FF 00 00 00"},
      {"int8 FF sign-extends", Bytes({11, 0, 0, 0, 0xFF}), "09 00 00 00 FF FF FF FF"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    VectorStream in(r.bytes);
    Var v;
    ASSERT_TRUE(v.Load(in));
    VectorStream out;
    ASSERT_TRUE(v.Save(out));
    EXPECT_EQ(Hex(out.data), r.resaved);
  }
  VectorStream in(Bytes({5, 0, 0, 0, 0x00, 0x00, 0x30, 0x40}));
  Var f;
  ASSERT_TRUE(f.Load(in));
  EXPECT_EQ(f.VariantGetAs<double>(), 2.75);
  VectorStream b(Bytes({12, 0, 0, 0, 5}));
  ASSERT_TRUE(f.Load(b));
  // Load keeps the byte unchanged, and only Save reduces it to 1, so a record holding 5 is not
  // reproduced byte for byte.
  EXPECT_EQ(f.val.boolVal, 5);  // the byte as read
}

TEST(VariantSerial, DamagedRecordsFailAndKeepTheValue) {
  struct Row {
    const char* legend;
    std::vector<uint8_t> bytes;
  };
  // Three sorts of damage: unusable codes, counts that are negative or larger than the data left,
  // and fixed-size content cut short. A count has to be checked before memory is reserved for it,
  // as 7FFFFFFF would ask for about 2 GB.
  const Row rows[] = {
      {"kind 2", Bytes({2, 0, 0, 0, 1, 2, 3, 4})},
      {"kind 16", Bytes({16, 0, 0, 0, 1, 2, 3, 4})},
      {"kind 1", Bytes({1, 0, 0, 0})},
      {"negative kind", Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"short kind", Bytes({3, 0})},
      {"text count beyond data", Bytes({3, 0, 0, 0, 10, 0, 0, 0, 0x41, 0})},
      {"text huge count", Bytes({3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x41, 0})},
      {"text negative count", Bytes({3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x41, 0})},
      {"text short count", Bytes({3, 0, 0, 0, 2, 0})},
      {"blob count beyond data", Bytes({14, 0, 0, 0, 5, 0, 0, 0, 1, 2})},
      {"blob negative count", Bytes({14, 0, 0, 0, 0, 0, 0, 0x80})},
      {"double short", Bytes({4, 0, 0, 0, 1, 2, 3})},
      {"time short", Bytes({13, 0, 0, 0, 1, 0, 0, 0, 2})},
      {"GUID short", Bytes({15, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})},
      {"bool missing byte", Bytes({12, 0, 0, 0})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    VectorStream in(r.bytes);
    // An owned text shows whether Load released the old content too early; it may do so only once
    // the whole record has been read.
    Var v = VText(u"kept");
    v.propid |= 0x00030000u;
    EXPECT_FALSE(v.Load(in));
    EXPECT_EQ(TextOf(v), u"kept");
    EXPECT_EQ(v.propid, 0x00030000u | CEVT_LPWSTR);
  }
}

TEST(VariantSerial, TextWithoutTerminatorStopsAtItsBytes) {
  // The count is 5, so 43 is half a unit and EE already belongs to whatever follows. Reading ends
  // at 4 + 4 + 5 = 13.
  VectorStream in(Bytes({3, 0, 0, 0, 5, 0, 0, 0, 0x41, 0, 0x42, 0, 0x43, 0xEE}));
  Var v;
  ASSERT_TRUE(v.Load(in));
  EXPECT_EQ(TextOf(v), u"AB");  // the odd last byte is no whole unit
  EXPECT_EQ(in.pos, 13u);
}

TEST(VariantSerial, WriterFailures) {
  VectorStream out;
  // The code is written before the content is found to be unsupported, so a failed Save can leave
  // four bytes behind. The caller has to discard the output.
  EXPECT_FALSE(VUnsupported().Save(out));
  EXPECT_EQ(Hex(out.data), "01 00 00 00");
  VectorStream shortOut;
  // Nine bytes take the code, the count and one of the six text bytes, so the failure comes in the
  // middle of the content and must still be reported.
  shortOut.limit = 9;
  EXPECT_FALSE(VText(u"AB").Save(shortOut));
}

TEST(VariantSerial, FieldArrayStyleSequenceRoundTrips) {
  // A count and several values, as a record's field array writes them.
  const Var fields[] = {VI32(7),       VText(u"name"), VNull(),
                        VDouble(-0.5), VTime(9, 8),    VBlob({1, 2, 3})};
  uint8_t block[256];
  ovnCStreamOnBuffer w(block, sizeof(block));
  for (const Var& f : fields) ASSERT_TRUE(f.Save(w));
  // The reader covers only what was written, not the whole block, so that the extra Load at the
  // end finds no data.
  ovnCStreamOnBuffer r(block, w.GetPosition());
  for (const Var& f : fields) {
    Var back;
    ASSERT_TRUE(back.Load(r));
    // VariantCompare would give 0, meaning not comparable, for the null and blob fields. The sort
    // comparison returns 0 for equal values of any code.
    EXPECT_EQ(VariantSortCompare(back, f), 0);
  }
  Var extra;
  EXPECT_FALSE(extra.Load(r));
}

}  // namespace
