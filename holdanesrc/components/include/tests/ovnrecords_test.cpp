/*
 * Checks that the positioning records keep their values and sizes through the serial form, and
 * that damaged forms are refused or limited. Form turns a record into bytes; RoundTrip sends those
 * bytes through an ovnCData object, writes the result again and compares the two forms, then tries
 * shortened ones. The later tests alter single bytes of a form to reach the count and length
 * limits, and the last one checks that a cloned line point owns its name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ovndata.h"
#include "ovndataids.h"
#include "ovnguidancerecords.h"
#include "ovnldprecords.h"
#include "ovnlinepoint.h"
#include "ovnsettingsrecords.h"

namespace {

template <typename T>
std::vector<uint8_t> Form(const T& record) {
  // The stream starts at 16 bytes, fewer than most records here need, so the writes also exercise
  // its growth.
  ovnCSerialStream s(16);
  EXPECT_EQ(record.Serialize(s), 0);
  return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetLength());
}

// Writes a record, reads it back through a data object and writes it again:
// both forms must match, and every shortened form must be refused.
template <typename T>
void RoundTrip(const T& record, int32_t size) {
  std::vector<uint8_t> form = Form(record);
  ASSERT_EQ(static_cast<int32_t>(form.size()), size);
  ovnCData<T> data(0x02000001u);
  ASSERT_EQ(data.SetSerialData(0x02000001u, form.data(), form.size(), 0), 0);
  T back;
  data.GetRecord(back);
  EXPECT_EQ(Form(back), form);
  // For a 94-byte record the cuts are 0, 47 and 93 bytes: nothing at all, a break in the middle,
  // and one byte missing.
  for (size_t cut : {size_t{0}, form.size() / 2, form.size() - 1}) {
    ovnCData<T> other(0x02000001u);
    EXPECT_EQ(other.SetSerialData(0x02000001u, form.data(), cut, 0), -1) << cut;
  }
}

TEST(PositioningRecords, SerialFormsRoundTripAtTheirSizes) {
  ovnDetailedPVTData_t pvt;
  EXPECT_STREQ(pvt.m_szStatus, "NA");
  EXPECT_EQ(pvt.m_nFixQuality, OVN_FIX_MODE_NONE);
  // Three bytes, so that the terminator of "3D" is copied as well.
  std::memcpy(pvt.m_szStatus, "3D", 3);
  pvt.m_PVT.m_Position.m_dLatitude = 51.5;
  pvt.m_PVT.m_Position.m_dLongitude = -0.125;
  pvt.m_PVT.m_Position.m_dAltitude = 12.25;
  pvt.m_PVT.m_Time.m_nYear = 2009;
  pvt.m_PVT.m_Time.m_nGPSSeconds = 604799;
  pvt.m_fDop[OVN_DOP_PDOP] = 1.6f;
  pvt.m_nSatsUsed = 7;
  RoundTrip(pvt, 94);
  RoundTrip(pvt.m_PVT, 57);
  RoundTrip(pvt.m_PVT.m_Position, 28);
  RoundTrip(pvt.m_PVT.m_Time, 17);

  // Latitude goes first on the wire.
  std::vector<uint8_t> pos = Form(pvt.m_PVT.m_Position);
  double first = 0;
  std::memcpy(&first, pos.data(), 8);
  EXPECT_EQ(first, 51.5);

  ovnLdpRequest_t request;
  request.m_szPath[0] = u'\\';
  request.m_szPath[1] = u'\x00e9';
  request.m_nMode = 3;
  request.m_nFlag = 1;
  RoundTrip(request, 555);

  ovnTrackSettings_t track;
  EXPECT_EQ(track.m_nMode, 1u);
  EXPECT_EQ(track.m_fInterval, 1.0f);
  EXPECT_EQ(track.m_nPointsBetweenSaves, 30);
  RoundTrip(track, 18);
  RoundTrip(ovnTripResetData_t{}, 4);

  ovnReceiverInfo_t info;
  EXPECT_EQ(info.m_nValue3, 1);
  std::strcpy(info.m_szText, "receiver 1.0");
  // 92 is three 4-byte values plus the whole 80-byte text buffer; the length of the string does
  // not change the form.
  RoundTrip(info, 92);

  ovnNMEASentence_t sentence;
  sentence.SetText("$GPGLL,5130.0000,N,00007.5000,W,123456.50,A*2F\r\n");
  RoundTrip(sentence, 258);

  ovnMMResult_t mm;
  EXPECT_EQ(mm.m_Matched.m_Segment.m_nFlags, 0u);
  mm.m_nStatus = OVN_MM_STATUS_OFF_ROAD;
  mm.m_nFOM = OVN_MM_FOM_NONE;
  mm.m_Engine.m_nRelPosition = 255;
  RoundTrip(mm, ovnMMResult_t::kSerialSize);

  ovnRouteSpot_t spot;
  EXPECT_EQ(spot.m_nOffRoad, 1);
  EXPECT_EQ(spot.m_Locus.m_nSide, 3);
}

TEST(PositioningRecords, SatelliteListsSerialiseByTheirCountsAndRefuseOverlongOnes) {
  ovnSatelliteStatusData_t status;
  status.m_Sats.m_nCount = 2;
  status.m_Sats.m_nInView = 3;
  status.m_Sats.m_UsedPRN[0] = 5;
  status.m_Sats.m_InViewPRN[2] = 31;
  status.m_Sats.m_Sats[2] = {31, 270, -3, 4500, 1};
  // Two count bytes, two used PRNs, three PRNs in view and three satellite entries of 7 bytes make
  // 28. Unused array slots are not sent.
  RoundTrip(status.m_Sats, 2 + 2 + 3 + 3 * 7);
  RoundTrip(status, 94 + 2 + 2 + 3 + 3 * 7);

  std::vector<uint8_t> form = Form(status.m_Sats);
  form[1] = OVN_MAX_SATELLITES + 1;
  form.resize(form.size() + 200, 0);
  ovnCData<ovnSatelliteList_t> data(LDP_SATELLITE_DATA_ID);
  EXPECT_EQ(data.SetSerialData(LDP_SATELLITE_DATA_ID, form.data(), form.size(), 0), -1);
  ovnSatelliteList_t kept;
  data.GetRecord(kept);
  EXPECT_EQ(kept.m_nInView, 0);
}

TEST(PositioningRecords, SentenceLengthNeverReachesPastItsText) {
  ovnNMEASentence_t sentence;
  std::vector<uint8_t> form = Form(sentence);
  // A length of 0xFFFF is not refused: Deserialize lowers it to 255 and the call still returns 0,
  // because the form itself is complete.
  form[0] = 0xFF;
  form[1] = 0xFF;
  ovnCData<ovnNMEASentence_t> data(NMEA_GGA_DATA_ID);
  ASSERT_EQ(data.SetSerialData(NMEA_GGA_DATA_ID, form.data(), form.size(), 0), 0);
  data.GetRecord(sentence);
  EXPECT_LT(sentence.m_nLength, OVN_NMEA_SENTENCE_SIZE);
}

TEST(PositioningRecords, LinePointClonesItsName) {
  auto point = std::make_unique<ovnCLinePoint>(51.5f, -0.125f, "CAMP");
  std::unique_ptr<ovnCLinePoint> copy(point->Clone());
  // The original goes first, so a clone that merely pointed at its name would be left with a
  // dangling pointer.
  point.reset();
  EXPECT_STREQ(copy->GetName(), "CAMP");
  EXPECT_EQ(copy->GetNameLength(), 4);
  EXPECT_EQ(copy->GetLatitude(), 51.5f);
  std::unique_ptr<ovnCLinePoint> unnamed(copy->Clone());
  ovnCLinePoint none(1.0f, 2.0f, nullptr);
  EXPECT_EQ(none.GetName(), nullptr);
  EXPECT_EQ(none.GetType(), 0);
}

}  // namespace
