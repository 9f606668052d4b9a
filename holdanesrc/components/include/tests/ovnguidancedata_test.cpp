// Guidance records and the typed data objects that carry them: serial forms
// byte for byte, deep copies, refusal of damaged forms, and the copy rules
// between data objects of one type, of other kinds and of other IDs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ovndata.h"
#include "ovndataids.h"
#include "ovnguidancerecords.h"
#include "ovntest/serialform.h"

namespace {

using Bytes = ovntest::Bytes;

using ovntest::Form;
using ovntest::Read;

// Overwrites four bytes with v, lowest byte first, to build or damage a form at a known offset:
// 0xFFFFFFF0 at 32 puts F0 FF FF FF in bytes 32 to 35. The vector must already reach at + 4, since
// nothing here checks or grows it.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A data object that holds its record only as bytes, with a chosen kind.
class BlobSource : public ovnCData<> {
 public:
  // The kind is set in the body, after the base constructor, so that it replaces the tag the base
  // gave. The 64 passed as size is unrelated to the length of the form.
  BlobSource(ovnDataID_t id, int32_t kind, Bytes form)
      : ovnCData<>(id, 64, 0), m_form(std::move(form)) {
    m_nFormatTag = kind;
  }
  // Each call hands out a fresh new[] copy that the receiver must delete[]. An empty form still
  // returns 0, with a null buffer and length 0, so a consumer has to recognise emptiness from
  // these and not from the return code.
  int32_t GetSerialData(uint8_t** buffer, uint32_t* length, uint16_t* tag) override {
    *buffer = m_form.empty() ? nullptr : new uint8_t[m_form.size()];
    if (!m_form.empty()) std::memcpy(*buffer, m_form.data(), m_form.size());
    *length = static_cast<uint32_t>(m_form.size());
    *tag = 0;
    return 0;
  }

 private:
  Bytes m_form;
};

}  // namespace

TEST(GuidanceRecords, MapMatchingResultHasItsFixedLayout) {
  ovnMMResult_t mm;
  // A default record is zero in every byte but one, so a field that is added, widened or given
  // another default shows up here.
  Bytes expected(141, 0);
  expected[85] = 3;  // engine direction flag: no match yet
  EXPECT_EQ(Form(mm), expected);

  mm.m_Matched.m_nDirection = 1;
  mm.m_Matched.m_nDistAhead = 0x0102;
  mm.m_Engine.m_nRelPosition = 0x80;
  mm.m_Engine.m_nDirectionFlag = 0;
  mm.m_nLongitude = -1;
  // 4850000 is 0x004A0150, so it appears as 50 01 4A 00 in bytes 101 to 104, right behind the four
  // FF bytes of the longitude.
  mm.m_nLatitude = 4850000;
  mm.m_nGPSWeek = 0x1234;
  mm.m_nOutHeading = -2;
  mm.m_nStatus = OVN_MM_STATUS_ON_ROAD;
  mm.m_nStateByte = 7;
  mm.m_nMotion = 11;
  mm.m_nSpeed = 12;
  // 359 is 0x0167 and comes out as 67 01 at bytes 134 and 135; a one-byte field would lose the
  // high part.
  mm.m_nHeading = 359;
  mm.m_nFOM = 101;
  mm.m_nSignalLevel = 8;
  const Bytes form = Form(mm);
  ASSERT_EQ(form.size(), 141u);
  EXPECT_EQ(form[40], 1);
  EXPECT_EQ(form[44], 0x02);
  EXPECT_EQ(form[45], 0x01);
  EXPECT_EQ(form[84], 0x80);
  EXPECT_EQ(form[85], 0);
  EXPECT_EQ(Bytes(form.begin() + 97, form.begin() + 105),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x50, 0x01, 0x4A, 0x00}));
  EXPECT_EQ(form[109], 0x34);
  EXPECT_EQ(form[110], 0x12);
  EXPECT_EQ(form[123], 0xFE);
  EXPECT_EQ(form[124], 0xFF);
  EXPECT_EQ(form[125], 3);
  EXPECT_EQ(form[129], 7);
  EXPECT_EQ(form[130], 11);
  EXPECT_EQ(form[132], 12);
  EXPECT_EQ(form[134], 0x67);
  EXPECT_EQ(form[135], 0x01);
  EXPECT_EQ(form[136], 101);
  EXPECT_EQ(form[137], 8);

  ovnMMResult_t back;
  ASSERT_EQ(Read(back, form), 0);
  EXPECT_EQ(Form(back), form);
  // Dropping just the last byte must fail the read, so that a record cut short is not accepted
  // with a default in its final field.
  ovnMMResult_t shortRead;
  EXPECT_EQ(Read(shortRead, Bytes(form.begin(), form.end() - 1)), -1);
}

TEST(GuidanceRecords, OnRoadRecordCarriesCountedTextsAndCopiesThemDeeply) {
  ovnOnRoadGuidanceData_t empty;
  Bytes form = Form(empty);
  ASSERT_EQ(form.size(), 53u);  // two zero text lengths close the form
  EXPECT_EQ(Bytes(form.begin() + 45, form.end()), Bytes(8, 0));

  ovnOnRoadGuidanceData_t r;
  r.m_First.m_nTime = 60;
  r.m_First.m_nDistance = 1200;
  r.m_Third.m_nDistance = -1;
  r.m_nFirstManeuver = 3;
  r.m_nSecondManeuver = 0xFFFF;
  r.m_nSecondType = 23;
  r.m_nFirstType = 4;
  r.m_nManeuverValue = 9;
  r.m_nFourthValue = -5;
  r.m_nManeuverByte = 0xAB;
  r.SetTexts(ovnrecords_detail::DupText("Elm S"), nullptr);
  form = Form(r);
  // The five characters of "Elm S" follow their count without a terminator, so the form grows from
  // 53 to 58 bytes and the second count moves from byte 49 to byte 54. In the expected bytes the
  // second type, 23, stands at 28, ahead of the first type, 4, at 32.
  ASSERT_EQ(form.size(), 58u);
  Bytes expected = {60, 0, 0, 0, 0xB0, 0x04, 0,    0,    0,    0, 0,    0,    0,    0,    0,
                    0,  0, 0, 0, 0,    0xFF, 0xFF, 0xFF, 0xFF, 3, 0,    0xFF, 0xFF, 23,   0,
                    0,  0, 4, 0, 0,    0,    9,    0,    0,    0, 0xFB, 0xFF, 0xFF, 0xFF, 0xAB,
                    5,  0, 0, 0, 'E',  'l',  'm',  ' ',  'S',  0, 0,    0,    0};
  EXPECT_EQ(form, expected);

  ovnOnRoadGuidanceData_t back;
  ASSERT_EQ(Read(back, form), 0);
  EXPECT_EQ(Form(back), form);
  ASSERT_NE(back.m_pszManeuverText, nullptr);
  EXPECT_STREQ(back.m_pszManeuverText, "Elm S");
  // A zero count comes back as a null pointer, not as an empty string, so code that uses the texts
  // must allow for null.
  EXPECT_EQ(back.m_pszSecondText, nullptr);

  ovnOnRoadGuidanceData_t copy(r);
  ovnOnRoadGuidanceData_t assigned;
  assigned = r;
  // Changed after both copies were made: if either shared r's buffer, it would now read "Xlm S".
  r.m_pszManeuverText[0] = 'X';
  EXPECT_STREQ(copy.m_pszManeuverText, "Elm S");
  EXPECT_STREQ(assigned.m_pszManeuverText, "Elm S");
  assigned = empty;
  EXPECT_EQ(assigned.m_pszManeuverText, nullptr);
}

TEST(GuidanceRecords, DamagedTextCountsLeaveTheRecordAsItWas) {
  ovnOnRoadGuidanceData_t r;
  r.m_nFirstType = 4;
  // With "Main" in bytes 49 to 52, the second count lies at 53 and four characters follow it. A
  // second count of 5 is therefore already one too many.
  r.SetTexts(ovnrecords_detail::DupText("Main"), ovnrecords_detail::DupText("Ramp"));
  const Bytes good = Form(r);

  struct Case {
    const char* what;
    size_t at;
    uint32_t count;
  } cases[] = {
      {"negative first count", 45, 0xFFFFFFFFu},
      {"first count past the bytes left", 45, 1000},
      {"second count past the bytes left", 53, 5},
      {"second count negative", 53, 0x80000000u},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    Put32(bad, c.at, c.count);
    // The target starts with values unlike those in the form. The first type lies at byte 32,
    // before both counts, so a reader that stored fields as it went would have replaced 99 by 4
    // before meeting the bad count. The second-count cases likewise catch a first text that is
    // swapped in too early.
    ovnOnRoadGuidanceData_t target;
    target.m_nFirstType = 99;
    target.SetTexts(ovnrecords_detail::DupText("kept"), nullptr);
    EXPECT_EQ(Read(target, bad), -1) << c.what;
    EXPECT_EQ(target.m_nFirstType, 99) << c.what;
    EXPECT_STREQ(target.m_pszManeuverText, "kept") << c.what;
  }

  ovnOffRoadTarget_t t;
  t.m_nTargetIndex = 2;
  t.m_pszTargetName = ovnrecords_detail::DupText("WP");
  Bytes bad = Form(t);
  // The name's count begins at byte 32, behind the fixed fields; 0xFFFFFFF0 reads as -16 there.
  Put32(bad, 32, 0xFFFFFFF0u);
  ovnOffRoadTarget_t kept;
  kept.m_nTargetIndex = 7;
  EXPECT_EQ(Read(kept, bad), -1);
  EXPECT_EQ(kept.m_nTargetIndex, 7);
  EXPECT_EQ(kept.m_pszTargetName, nullptr);
}

TEST(GuidanceRecords, RerouteAndOffRoadRecordsDefaultsAndForms) {
  ovnRerouteParamData_t reroute;
  Bytes expected(20, 0);
  Put32(expected, 0, 0xFFFFFFFFu);
  EXPECT_EQ(Form(reroute), expected);
  reroute.m_nElementIndex = 4;
  reroute.m_nManeuverIndex = 2;
  reroute.m_fSpeed = 1.5f;
  reroute.m_Position = kxPosition_t(-12500, 5150000);
  ovnRerouteParamData_t back;
  ASSERT_EQ(Read(back, Form(reroute)), 0);
  EXPECT_EQ(back.m_nElementIndex, 4);
  EXPECT_EQ(back.m_fSpeed, 1.5f);
  EXPECT_EQ(back.m_Position, reroute.m_Position);

  ovnOffRoadTarget_t target;
  expected.assign(36, 0);
  Put32(expected, 8, 0xFFFFFFFFu);  // no times yet
  Put32(expected, 12, 0xFFFFFFFFu);
  EXPECT_EQ(Form(target), expected);

  target.m_Data.m_nCrossTrack = 42;
  target.m_nTargetIndex = 3;
  target.m_pszTargetName = ovnrecords_detail::DupText("Top");
  const Bytes form = Form(target);
  // The 36 bytes of a record without a name plus the three letters of "Top" give 39. Byte 28 holds
  // the target index, byte 32 the name's count.
  ASSERT_EQ(form.size(), 39u);
  EXPECT_EQ(form[24], 42);
  EXPECT_EQ(form[28], 3);
  EXPECT_EQ(form[32], 3);
  EXPECT_EQ(std::string(form.begin() + 36, form.end()), "Top");
  ovnOffRoadTarget_t read;
  ASSERT_EQ(Read(read, form), 0);
  EXPECT_EQ(Form(read), form);

  // Assignment: an equal name keeps its buffer, a different one is copied,
  // a source without one releases it.
  ovnOffRoadTarget_t copy;
  copy = target;
  const char* buffer = copy.m_pszTargetName;
  EXPECT_NE(buffer, target.m_pszTargetName);
  // The record read back holds the same name in a buffer of its own, so an unchanged pointer shows
  // that equality is decided by the characters and not by the address.
  copy = read;
  EXPECT_EQ(copy.m_pszTargetName, buffer);
  copy = ovnOffRoadTarget_t();
  EXPECT_EQ(copy.m_pszTargetName, nullptr);
  EXPECT_EQ(copy.m_Data.m_nTimeToTarget, OVN_NO_TIME);
}

TEST(GuidanceDataObjects, OneValueItemsSerialiseAtTheirWidth) {
  ovnCData<ovnTSerialValue<int32_t>> state(GUIDANCE_PUBLISH_STATE_ID);
  state.Store(6);
  ovnCData<ovnTSerialValue<float>> smg(GUIDANCE_PTP_SPEED_MADE_GOOD_ID);
  smg.Store(1.0f);
  ovnCData<ovnTSerialValue<uint8_t>> pause(GUIDANCE_PAUSE_ID);
  pause.Store(1);
  ovnCData<ovnTSerialValue<uint32_t>> threshold(0x0D000500u);
  threshold.Store(100);

  // Base pointers let one loop drive objects of four different types. The bytes are little-endian:
  // 1.0f is 0x3F800000, hence 00 00 80 3F.
  struct Case {
    ovnCData<>* object;
    Bytes form;
  } cases[] = {
      {&state, {6, 0, 0, 0}},
      {&smg, {0, 0, 0x80, 0x3F}},
      {&pause, {1}},
      {&threshold, {100, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    uint16_t tag = 0;
    ASSERT_EQ(c.object->GetSerialData(&buffer, &length, &tag), 0);
    EXPECT_EQ(Bytes(buffer, buffer + length), c.form) << std::hex << c.object->GetDataID();
    delete[] buffer;
    EXPECT_EQ(c.object->Reserved(), -1);
    EXPECT_EQ(c.object->GetFormatTag(), OVN_DATA_FORMAT_TYPED);
  }
  // Object sizes are those of the instances: one type, one size.
  EXPECT_EQ(state.GetSize(), sizeof(ovnCData<ovnTSerialValue<int32_t>>));
  ovnCData<ovnOffRoadTarget_t> offroad(GUIDANCE_OFFROAD_DATA_ID);
  EXPECT_EQ(offroad.GetSize(), sizeof(ovnCData<ovnOffRoadTarget_t>));
}

TEST(GuidanceDataObjects, SetDataCopiesSameTypeTakesBlobsAndRefusesOtherIds) {
  // Same instance: the record is copied, texts deeply.
  ovnCData<ovnOnRoadGuidanceData_t> source(GUIDANCE_ONROAD_DATA_ID);
  ovnOnRoadGuidanceData_t r;
  r.m_nFirstType = 12;
  r.SetTexts(ovnrecords_detail::DupText("High St"), nullptr);
  source.Store(r);
  ovnCData<ovnOnRoadGuidanceData_t> dest(GUIDANCE_ONROAD_DATA_ID);
  ASSERT_EQ(dest.SetData(&source), 0);
  ovnOnRoadGuidanceData_t got;
  dest.Load(got);
  EXPECT_EQ(got.m_nFirstType, 12);
  ovnOnRoadGuidanceData_t fromSource;
  source.Load(fromSource);
  EXPECT_STREQ(got.m_pszManeuverText, "High St");
  EXPECT_NE(got.m_pszManeuverText, fromSource.m_pszManeuverText);

  // A saved-settings blob of another kind and size deserialises.
  ovnCData<ovnTSerialValue<uint32_t>> approach(0x0D000600u);
  BlobSource blob(0x0D000600u, OVN_DATA_FORMAT_SAVED_SETTING, {35, 0, 0, 0});
  ASSERT_EQ(approach.SetData(&blob), 0);
  ovnTSerialValue<uint32_t> value;
  approach.Load(value);
  EXPECT_EQ(value.m_Value, 35u);
  // An empty saved setting is an error, unlike the empty kind-4 source further down, which gives
  // 0. The 35 stored before must survive this call too, as the check after the next refusal shows.
  BlobSource emptyBlob(0x0D000600u, OVN_DATA_FORMAT_SAVED_SETTING, {});
  EXPECT_EQ(approach.SetData(&emptyBlob), -1);

  // Another data ID: -1 and nothing changes.
  ovnCData<ovnTSerialValue<uint32_t>> other(0x0D000500u);
  other.Store(7);
  EXPECT_EQ(approach.SetData(&other), -1);
  approach.Load(value);
  EXPECT_EQ(value.m_Value, 35u);

  // Not a saved setting: only a kind-4 source is taken; an empty one
  // changes nothing.
  ovnCData<ovnTSerialValue<int32_t>> mode(GUIDANCE_MODE_ID);
  // The four bytes would fit the value, so the refusal comes from the kind: this ID does not take
  // kind 2, while 0x0D000600 above did.
  BlobSource kind2(GUIDANCE_MODE_ID, OVN_DATA_FORMAT_SAVED_SETTING, {1, 0, 0, 0});
  EXPECT_EQ(mode.SetData(&kind2), -1);
  BlobSource kind4(GUIDANCE_MODE_ID, OVN_DATA_FORMAT_SERIAL, {2, 0, 0, 0});
  EXPECT_EQ(mode.SetData(&kind4), 0);
  BlobSource emptyKind4(GUIDANCE_MODE_ID, OVN_DATA_FORMAT_SERIAL, {});
  EXPECT_EQ(mode.SetData(&emptyKind4), 0);
  ovnTSerialValue<int32_t> m;
  mode.Load(m);
  // Reading 2 shows three results at once: the kind-2 source stored nothing, the kind-4 source was
  // taken, and the empty one did not reset the value.
  EXPECT_EQ(m.m_Value, 2);
}

TEST(GuidanceDataObjects, CopyRecordFromAndUnlockedCopies) {
  ovnCData<ovnRerouteParamData_t> a(GUIDANCE_REROUTE_PARAM_DATA_ID);
  ovnCData<ovnRerouteParamData_t> b(GUIDANCE_REROUTE_PARAM_DATA_ID, 0);
  ovnRerouteParamData_t r;
  r.m_nElementIndex = 9;
  a.SetRecord(r);
  EXPECT_EQ(b.CopyRecordFrom(&a), 0);
  ovnRerouteParamData_t got;
  b.GetRecord(got);
  EXPECT_EQ(got.m_nElementIndex, 9);
  // A destination built without locking still copies.
  r.m_nElementIndex = 10;
  // 10 in place of 9 tells this copy from the earlier one, which b still holds.
  a.Store(r);
  EXPECT_EQ(b.SetData(&a), 0);
  b.GetRecord(got);
  EXPECT_EQ(got.m_nElementIndex, 10);
}
