// The fixed records keep the offsets that callers and the link read them at.
#include <ce/cedb.h>

#include <gtest/gtest.h>

// Pins record layouts by looking at raw memory, and wire forms by writing known values, then
// comparing the bytes or reading them back. The tests share no state, and the wire ones pass no
// data block, so pointer words are plain numbers.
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
  // 8 header bytes, 16 ids of 4 bytes and 16 flag words of 4 bytes make 136.
  EXPECT_EQ(reinterpret_cast<const BYTE*>(&info.infDatabase.rgSortSpecs[1]) -
                reinterpret_cast<const BYTE*>(&info.infDatabase.rgSortSpecs[0]),
            136);
}

#include <ce/cedb_wire.h>

TEST(CeDbWire, PropValRoundTripsFieldByField) {
  struct Row {
    const char* legend;
    CEPROPVAL v;
    uint8_t bytes[16];
  };
  CEPROPVAL i2{}, i4{}, r8{}, ft{};
  // CEDB_PROPNOTFOUND does not suppress a scalar: -2 is still written, as FE FF.
  i2.propid = 0x00040002, i2.wFlags = CEDB_PROPNOTFOUND, i2.val.iVal = -2;
  i4.propid = 0x00010003, i4.wLenData = 3, i4.val.lVal = 0x01020304;
  r8.propid = 0x00020005, r8.val.dblVal = 1.0;
  ft.propid = 0x00060040, ft.val.filetime = {0x11223344, 0x55667788};
  const Row rows[] = {
      {"16-bit", i2, {0x02, 0, 0x04, 0, 0, 0, 0, 1, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0}},
      {"32-bit", i4, {0x03, 0, 0x01, 0, 3, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0}},
      {"real", r8, {0x05, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"filetime",
       ft,
       {0x40, 0, 0x06, 0, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    BYTE out[16];
    WritePropVal32(out, r.v);
    EXPECT_EQ(0, std::memcmp(out, r.bytes, 16));
    CEPROPVAL back;
    ReadPropVal32(out, &back);
    EXPECT_EQ(back.propid, r.v.propid);
    EXPECT_EQ(back.wFlags, r.v.wFlags);
    EXPECT_EQ(back.wLenData, r.v.wLenData);
    // Eight bytes cover every scalar tested here; the union is wider on a 64-bit host because of
    // the blob's pointer.
    EXPECT_EQ(0, std::memcmp(&back.val, &r.v.val, 8));
  }
}

TEST(CeDbWire, PropSpecIsTwentyBytes) {
  CEPROPSPEC s{};
  s.wVersion = 1, s.propid = 0x00020005, s.dwFlags = 2, s.cchPropName = 3;
  BYTE out[20];
  WritePropSpec32(out, s, 0x40);
  CEPROPSPEC32 back;
  ReadPropSpec32(out, &back);
  EXPECT_EQ(back.wVersion, 1u);
  EXPECT_EQ(back.propid, 0x00020005u);
  EXPECT_EQ(back.dwFlags, 2u);
  EXPECT_EQ(back.pwszPropName, 0x40u);
  EXPECT_EQ(back.cchPropName, 3u);
  // A round trip alone would pass if writer and reader agreed on a wrong offset; this fixes the
  // name word at byte 12.
  EXPECT_EQ(out[12], 0x40);
}
