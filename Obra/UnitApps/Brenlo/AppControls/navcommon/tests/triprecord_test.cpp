// The trip computer record as the screens receive it: its 66-byte serial
// form and the data object that carries it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ce/bytes.h"
#include "ovndata.h"
#include "ovndataids.h"
#include "ovntripdatarecord.h"

namespace {

ovnTripData_t Sample() {
  ovnTripData_t t;
  t.SetStartTime(1000);
  t.SetLastTime(0xFFFFFFFFu);
  t.SetElapsedTime(3600);
  t.SetDistance(12345.5f);
  t.SetMaxSpeed(31.25f);
  t.SetAverageSpeed(3.4291666f);
  t.SetFlags(4);
  std::memset(t.m_szText, 'A', sizeof t.m_szText);  // 40 characters, no terminator
  t.m_szText[39] = 'Z';
  return t;
}

std::vector<uint8_t> Serial(const ovnTripData_t& t) {
  ovnCSerialStream s(256);
  t.Serialize(s);
  return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetLength());
}

// A name of exactly 40 characters lost its last character when read back;
// all 40 bytes come back now.
TEST(TripRecord, SerialFormAndAFullNameRoundTrip) {
  const ovnTripData_t t = Sample();
  const std::vector<uint8_t> form = Serial(t);
  ASSERT_EQ(form.size(), 66u);
  EXPECT_EQ(ce::get_le32(&form[0]), 1000u);
  EXPECT_EQ(ce::get_le32(&form[4]), 0xFFFFFFFFu);
  EXPECT_EQ(ce::get_le32(&form[8]), 3600u);
  EXPECT_EQ(ce::get_le_f32(&form[12]), 12345.5f);
  EXPECT_EQ(ce::get_le_f32(&form[16]), 31.25f);
  EXPECT_EQ(ce::get_le_f32(&form[20]), 3.4291666f);
  EXPECT_EQ(ce::get_le16(&form[24]), 4u);
  EXPECT_EQ(std::memcmp(&form[26], t.m_szText, 40), 0);

  std::vector<uint8_t> copy = form;
  ovnCSerialStream in(0);
  in.Attach(copy.data(), static_cast<int32_t>(copy.size()), 0);
  ovnTripData_t back;
  ASSERT_EQ(back.Deserialize(in), 0);
  uint16_t tag;
  in.Detach(tag);
  EXPECT_EQ(Serial(back), form);
  EXPECT_EQ(back.m_szText[39], 'Z');

  // A form cut short changes nothing.
  std::vector<uint8_t> shortForm(form.begin(), form.begin() + 60);
  ovnCSerialStream cut(0);
  cut.Attach(shortForm.data(), 60, 0);
  ovnTripData_t kept;
  EXPECT_EQ(kept.Deserialize(cut), -1);
  cut.Detach(tag);
  EXPECT_EQ(Serial(kept), Serial(ovnTripData_t()));
}

TEST(TripRecord, DataObjectCopiesByTypeOrSerialFormAndRefusesOtherIds) {
  ovnCData<ovnTripData_t> source(NAVINFO_TRIP_COMPUTER_DATA_ID);
  source.Store(Sample());
  ovnCData<ovnTripData_t> screen(NAVINFO_TRIP_COMPUTER_DATA_ID);
  ASSERT_EQ(screen.SetData(&source), 0);
  ovnTripData_t got;
  screen.Load(got);
  EXPECT_EQ(Serial(got), Serial(Sample()));

  // Another data ID is refused and the record stays.
  ovnCData<ovnTripData_t> other(NAVINFO_TRIP_COMPUTER_DATA_ID + 1);
  ovnTripData_t blank;
  other.Store(blank);
  EXPECT_EQ(screen.SetData(&other), -1);
  screen.Load(got);
  EXPECT_EQ(Serial(got), Serial(Sample()));

  // Serial bytes in and out.
  std::vector<uint8_t> form = Serial(Sample());
  ovnCData<ovnTripData_t> fromBytes(NAVINFO_TRIP_COMPUTER_DATA_ID);
  EXPECT_EQ(fromBytes.SetSerialData(NAVINFO_TRIP_COMPUTER_DATA_ID, form.data(), 66, 0), 0);
  EXPECT_EQ(fromBytes.SetSerialData(NAVINFO_TRIP_COMPUTER_DATA_ID + 1, form.data(), 66, 0), -1);
  uint8_t* out = nullptr;
  uint32_t length = 0;
  uint16_t tag = 0;
  ASSERT_EQ(fromBytes.GetSerialData(&out, &length, &tag), 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + length), form);
  delete[] out;
}

}  // namespace
