// Typed value: type mapping, typed stores and reads, copying, taking a
// property value, and ownership of text and blob memory.
#include <gtest/gtest.h>

#include <cstring>

#include "ovnvariant.h"
#include "variantutil.h"

namespace {

// Null is a matter of wFlags, not of a storage type of its own. The storage half of propid still
// names a type, so ask VariantGetType rather than GetStorageType whether a value is present.
TEST(VariantType, DefaultValueIsNullWithDoubleStorage) {
  Var v;
  EXPECT_EQ(v.VariantGetType(), stdvt_null);
  EXPECT_EQ(v.GetStorageType(), CEVT_R8);
  EXPECT_EQ(v.wFlags, CEDB_PROPDELETE);
  EXPECT_EQ(v.wLenData, 0);
  EXPECT_EQ(v.propid >> 16, 0u);
}

TEST(VariantType, StorageTypeToCode) {
  struct Row {
    uint16_t storage;
    uint16_t flags;
    int32_t code;
  };
  // Storage 100 and 101 are the value's own marks for blob and GUID, and CEVT_BLOB itself counts
  // as unsupported (1). Any flag in the table turns the result into null, even for the unknown
  // storage 77.
  const Row rows[] = {
      {CEVT_I2, 0, 10}, {CEVT_I4, 0, 9},     {CEVT_R8, 0, 4},         {CEVT_BOOL, 0, 12},
      {CEVT_UI2, 0, 7}, {CEVT_UI4, 0, 6},    {CEVT_LPWSTR, 0, 3},     {CEVT_FILETIME, 0, 13},
      {100, 0, 14},     {101, 0, 15},        {CEVT_BLOB, 0, 1},       {0, 0, 1},
      {77, 0, 1},       {CEVT_I4, 0x100, 0}, {CEVT_LPWSTR, 0x200, 0}, {77, 0x300, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "storage " << r.storage << " flags " << r.flags);
    Var v;
    v.propid = 0x00070000u | r.storage;
    v.wFlags = r.flags;
    EXPECT_EQ(v.VariantGetType(), r.code);
    v.wFlags = 0;
    v.propid = 0;  // leave nothing for the destructor to free
  }
}

TEST(VariantType, SetTypeWritesStorageAndKeepsFieldOrdinal) {
  struct Row {
    int32_t code;
    uint16_t storage;
  };
  // Narrow and unknown codes share storage: 5 is held as a double, while 8 and 11 as well as 1, 2
  // and 16 fall to CEVT_I4. Reading the code back after setting 8 therefore gives 9.
  const Row rows[] = {{3, 31}, {4, 5},   {5, 5},   {6, 19},   {7, 18},   {8, 3}, {9, 3}, {10, 2},
                      {11, 3}, {12, 11}, {13, 64}, {14, 100}, {15, 101}, {1, 3}, {2, 3}, {16, 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    Var v;
    // Ordinal 7 with storage 19 (hex 13), so one comparison of propid checks both halves.
    v.propid = 0x00070013u;
    v.wFlags = 0x200;
    v.VariantSetType(r.code);
    EXPECT_EQ(v.propid, 0x00070000u | r.storage);
    EXPECT_EQ(v.wFlags, 0);
    v.VariantSetType(stdvt_int32);  // nothing owned
  }
  Var zero;
  zero.propid = 0x00050000u;
  // Setting null only sets the flag and leaves existing storage alone, as the double below shows.
  // Storage 0 is the exception and becomes CEVT_I4.
  zero.VariantSetType(stdvt_null);
  EXPECT_EQ(zero.propid, 0x00050000u | CEVT_I4);
  EXPECT_EQ(zero.wFlags, 0x200);
  Var dbl = VDouble(1.5);
  dbl.VariantSetType(stdvt_null);
  EXPECT_EQ(dbl.GetStorageType(), CEVT_R8);
}

TEST(VariantStores, TypedStoresAndReads) {
  Var v;
  v.propid = 0x00070013u;  // field 7, CEVT_UI4
  v.wFlags = 0;
  // Only the lower half changes, from hex 13 to 2.
  v.VariantSetInt16(3);
  EXPECT_EQ(v.propid, 0x00070002u);

  // The two 8-bit stores widen to int32 by their own sign rules: uint8 200 stays 200 and int8 -5
  // stays -5.
  v.VariantSetUInt8(200);
  EXPECT_EQ(v.VariantGetType(), stdvt_int32);
  EXPECT_EQ(v.VariantGetAs<int32_t>(), 200);
  v.VariantSetInt8(-5);
  EXPECT_EQ(v.VariantGetType(), stdvt_int32);
  EXPECT_EQ(v.VariantGetAs<int32_t>(), -5);
  v.VariantSetUInt32(4294967295u);
  EXPECT_EQ(v.VariantGetType(), stdvt_uint32);
  EXPECT_EQ(v.VariantGetAs<uint32_t>(), 4294967295u);
  // Reading in another integer type reinterprets the same bits and leaves the stored code as it
  // is.
  EXPECT_EQ(v.VariantGetAs<int32_t>(), -1);
  v.VariantSetInt16(-1);
  EXPECT_EQ(v.VariantGetAs<uint16_t>(), 65535);
  EXPECT_EQ(v.VariantGetType(), stdvt_int16);
  v.VariantSetBool(1);
  EXPECT_EQ(v.GetStorageType(), CEVT_BOOL);
  EXPECT_EQ(v.val.boolVal, 1);
  // A true bool reads as -1 through the numeric getters, hence 255 for uint8 and -1.0 for float.
  // Use GetBool or a conversion where 1 is wanted.
  EXPECT_EQ(v.VariantGetAs<uint8_t>(), 255);
  EXPECT_EQ(v.VariantGetAs<float>(), -1.0f);
  EXPECT_EQ(v.VariantGetAs<int8_t>(), -1);
  EXPECT_EQ(v.propid >> 16, 7u);
}

// Mended: a float keeps its fraction (it is held as a double) instead of
// being truncated into a 32-bit integer.
TEST(VariantStores, FloatKeepsItsFraction) {
  struct Row {
    float in;
    double out;
  };
  // These fractions are exact in binary, so the doubles can be compared without a tolerance.
  for (const Row& r : {Row{2.75f, 2.75}, Row{-2.75f, -2.75}, Row{0.5f, 0.5}}) {
    SCOPED_TRACE(r.in);
    Var v;
    v.VariantSetFloat(r.in);
    EXPECT_EQ(v.VariantGetType(), stdvt_double);
    EXPECT_EQ(v.VariantGetAs<double>(), r.out);
  }
}

TEST(VariantStores, GuidIsAnOwnCopy) {
  CEGUID g{1, 2, 3, 4};
  Var v;
  v.VariantSetFrom<CEGUID>(&g, true);
  // Changing the source afterwards shows that the 16 bytes were copied and not referred to.
  g.Data1 = 99;
  EXPECT_EQ(v.VariantGetType(), stdvt_guid);
  EXPECT_EQ(v.GetBlobCount(), 16u);
  EXPECT_EQ(v.GetBlobBytes()[0], 1);
  EXPECT_EQ(v.GetStorageType(), 101);
}

TEST(VariantCopy, AssignAndCopyOwnTheirContent) {
  Var text = VText(u"abc");
  Var copy(text);
  // Sharing one pointer would free the same text twice when both values are destroyed.
  ASSERT_NE(copy.GetText(), text.GetText());
  text.VariantSetString(u"changed", true);
  EXPECT_EQ(TextOf(copy), u"abc");

  Var blob = VBlob({1, 2, 3});
  Var b2;
  b2 = blob;
  EXPECT_NE(b2.GetBlobBytes(), blob.GetBlobBytes());
  EXPECT_EQ(b2.GetBlobCount(), 3u);

  Var withId;
  withId.propid = 0x00090000u | CEVT_I4;
  withId.wFlags = 0;
  withId.VariantSetInt32(5);
  Var target = VText(u"old text is released");
  // Plain assignment takes over the entire propid, ordinal included, whereas Load and VariantClear
  // keep the ordinal of the target.
  target = withId;
  EXPECT_EQ(target.propid, withId.propid);
  EXPECT_EQ(target.VariantGetAs<int32_t>(), 5);

  Var self = VText(u"self");
  // Releasing the old text before copying would lose it here, so self-assignment has to be
  // recognized or the copy made first.
  self = self;
  EXPECT_EQ(TextOf(self), u"self");
  self.VariantAssign(self, true);
  EXPECT_EQ(TextOf(self), u"self");

  Var fromNull = VText(u"x");
  fromNull.VariantAssign(VNull(), true);
  EXPECT_TRUE(fromNull.IsNull());
  Var unsupported = VUnsupported();
  Var keep = VI32(4);
  // An unsupported source leaves the target as it was, while a null source does clear it. The
  // target may thus still hold its old value after an assignment.
  keep.VariantAssign(unsupported, true);
  EXPECT_EQ(keep.VariantGetAs<int32_t>(), 4);
}

TEST(VariantCopy, BoolWordIsKept) {
  Var v;
  v.VariantSetBool(5);
  Var c(v);
  // Copying keeps the word 5 as it is; only saving turns it into 1.
  EXPECT_EQ(c.val.boolVal, 5);
  EXPECT_TRUE(c.GetBool());
}

TEST(VariantClear, ReleasesAndKeepsTheFieldOrdinal) {
  Var v = VText(u"owned");
  v.propid |= 0x00030000u;
  // The ordinal survives so that the cleared value still refers to the same field, now with the
  // default double storage.
  v.VariantClear();
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.propid, 0x00030000u | CEVT_R8);
  Var g = VGuid(1);
  g.VariantClear();  // released as the blob it is (ASan reports a leak otherwise)
  EXPECT_TRUE(g.IsNull());
}

// Property values belong to whoever supplied them, so text and bytes must be copied before that
// buffer goes away.
TEST(VariantTakePropVal, CopiesContentAndMapsFlags) {
  char16_t text[] = u"stored";
  CEPROPVAL pv{};
  pv.propid = 0x00040000u | CEVT_LPWSTR;
  pv.val.lpwstr = text;
  Var v;
  ASSERT_TRUE(v.VariantTakePropVal(pv));
  EXPECT_NE(v.GetText(), text);
  EXPECT_EQ(TextOf(v), u"stored");
  EXPECT_EQ(v.propid, pv.propid);

  uint8_t bytes[3] = {7, 8, 9};
  // CEVT_BLOB is turned into the value's own blob storage on the way in; copied unchanged, it
  // would read as unsupported.
  pv.propid = 0x00040000u | CEVT_BLOB;
  pv.val.blob.dwCount = 3;
  pv.val.blob.lpb = bytes;
  ASSERT_TRUE(v.VariantTakePropVal(pv));
  EXPECT_EQ(v.VariantGetType(), stdvt_blob);
  EXPECT_NE(v.GetBlobBytes(), bytes);

  pv = CEPROPVAL{};
  pv.propid = 0x00040000u | CEVT_I4;
  pv.wFlags = CEDB_PROPNOTFOUND;
  pv.val.lVal = 42;
  ASSERT_TRUE(v.VariantTakePropVal(pv));
  // Not found becomes the delete flag, the same mark a default value carries for null, and the 42
  // stays hidden.
  EXPECT_EQ(v.wFlags, CEDB_PROPDELETE);
  EXPECT_TRUE(v.IsNull());

  // With the flag gone, the same input gives 42, so the earlier null did not stick to the target.
  pv.wFlags = 0;
  ASSERT_TRUE(v.VariantTakePropVal(pv));
  EXPECT_EQ(v.VariantGetAs<int32_t>(), 42);
}

TEST(VariantAssignInt, ClearsWhenAsked) {
  Var v = VText(u"t");
  const int32_t seven = 7;
  // The old text has to be released here, because the int32 overwrites the place that held its
  // pointer.
  EXPECT_TRUE(v.VariantAssignInt(&seven, true));
  EXPECT_EQ(v.VariantGetType(), stdvt_int32);
  EXPECT_EQ(v.VariantGetAs<int32_t>(), 7);
  // Without a number to store the call reports failure.
  EXPECT_FALSE(v.VariantAssignInt(nullptr, true));
}

TEST(VariantArray, ValuesAreAnArrayOfPropertyValues) {
  Var fields[3];
  fields[1].VariantSetInt32(11);
  // Indexing through the base pointer steps by sizeof(CEPROPVAL). An added data member or virtual
  // function in the value class would make raw[1] point into the wrong element.
  CEPROPVAL* raw = fields;
  EXPECT_EQ(raw[1].val.lVal, 11);
  EXPECT_EQ(sizeof(Var), sizeof(CEPROPVAL));
}

}  // namespace
