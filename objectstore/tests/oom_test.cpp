// Pool exhaustion: operations that need memory fail cleanly and leave
// what they were given intact.
#include <gtest/gtest.h>

#include "ovnpool.h"
#include "ovnstring.h"
#include "testutil.h"
#include "variantutil.h"

namespace {

class OutOfMemory : public ::testing::Test {
 protected:
  void TearDown() override { ovnPoolFailNextAllocations(0); }
};

TEST_F(OutOfMemory, StringKeepsItsValue) {
  ovnstring_t s(u"ab");
  ovnPoolFailNextAllocations(1);
  s = u"a longer text";
  EXPECT_EQ(U16(s), u"ab");
  ovnPoolFailNextAllocations(1);
  s.append(u"0123456789", -1);
  EXPECT_EQ(U16(s), u"ab");
  ovnPoolFailNextAllocations(1);
  s.resize(100);
  EXPECT_EQ(U16(s), u"ab");
}

TEST_F(OutOfMemory, ValueStoresReportFailure) {
  Var v = VI32(5);
  ovnPoolFailNextAllocations(1);
  EXPECT_FALSE(v.VariantSetString(u"text", false));
  EXPECT_EQ(v.VariantGetAs<int32_t>(), 5);
  const uint8_t bytes[2] = {1, 2};
  ovnPoolFailNextAllocations(1);
  EXPECT_FALSE(v.VariantSetBlob(2, bytes, false));
  EXPECT_EQ(v.VariantGetType(), stdvt_int32);
  Var text = VText(u"abc");
  Var dest = VI32(1);
  ovnPoolFailNextAllocations(1);
  EXPECT_FALSE(text.VariantConvertTo(stdvt_text, &dest));
  EXPECT_EQ(dest.VariantGetAs<int32_t>(), 1);
}

TEST_F(OutOfMemory, LoadOfAStringFailsWithoutChange) {
  VectorStream in(Bytes({2, 0, 0, 0, 2, 0x61, 0, 0x62, 0}));
  ovnstring_t s(u"old");
  ovnPoolFailNextAllocations(1);
  EXPECT_FALSE(s.load(in));
  EXPECT_EQ(U16(s), u"old");
}

}  // namespace
