// The fixed records keep the offsets that callers and the link read them at.
#include <ce/cedb.h>

#include <gtest/gtest.h>

TEST(CeDbRecords, PropertyIdCarriesTypeInLowWord) {
  CEPROPVAL v{};
  v.propid = (7u << 16) | CEVT_UI4;
  EXPECT_EQ(TypeFromPropID(v.propid), CEVT_UI4);
  EXPECT_EQ(v.propid >> 16, 7u);
}

TEST(CeDbRecords, ObjectInfoNameSitsAtByte12) {
  CEOIDINFOEX info{};
  info.infDatabase.szDbaseName[0] = u'X';
  const BYTE* raw = reinterpret_cast<const BYTE*>(&info);
  EXPECT_EQ(raw[12], 'X');
  EXPECT_EQ(reinterpret_cast<const BYTE*>(&info.infDatabase.rgSortSpecs[1]) -
                reinterpret_cast<const BYTE*>(&info.infDatabase.rgSortSpecs[0]),
            136);
}
