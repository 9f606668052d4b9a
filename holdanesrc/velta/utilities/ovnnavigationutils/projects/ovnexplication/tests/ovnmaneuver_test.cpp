// Maneuver records: setters' null and empty rules, Clear, deep copies and
// the serial form with its segments and road name.
#include "explication/ovnmaneuver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include "ovntest/serialform.h"

namespace {

using Bytes = ovntest::Bytes;

using ovntest::Form;
using ovntest::Read;

// A roundabout with two junction roads and three text entries.
std::unique_ptr<ovnCManListElement> Roundabout() {
  // Fills fields the serial form carries and others it drops (sign text, phoneme, texts), so the
  // round-trip test can tell the two apart.
  auto m = std::make_unique<ovnCManListElement>();
  m->SetManeuverType(7);
  m->SetManeuverDetail(6);
  m->SetDistance(1200);
  m->SetTime(90);
  m->SetRouteIndex(0x0102);
  m->SetFlags(2);
  m->SetValue(2, 0xBEEF);
  m->SetManeuverByte(0x11);
  m->SetExitNumber(3);
  m->SetAdvisory(1);
  m->SetRoadName("Ring Rd");
  m->SetSignText("Centre");
  m->SetRoadPhoneme("rIN", 4);
  m->SetPosition(-12500, 5150000);
  m->SetSecondPosition(kxPosition_t(1, 2));
  ovnManeuverSegment_t segs[2];
  segs[0].SetValue(1);
  segs[0].SetAngle(180);
  segs[0].SetName("Elm");
  // This segment stays unnamed so that a null name is copied and serialized too.
  segs[1].SetAngle(270);
  // The array is local to this function, so the returned record is usable only because the setter
  // copies the entries and their names.
  m->SetSegments(segs, 2);
  m->SetSegmentCount(2);
  ovnManeuverText_t texts[3];
  for (int i = 0; i < 3; ++i) {
    texts[i].SetValue(i);
    texts[i].SetText("t");
  }
  m->SetTexts(texts, 3);
  m->SetTextCount(3);
  return m;
}

}  // namespace

TEST(ManeuverRecord, NewRecordSettersAndClear) {
  ovnCManListElement m;
  // An empty record still takes 48 fixed bytes and a 4-byte road name length of zero.
  EXPECT_EQ(Form(m), Bytes(52, 0));
  EXPECT_EQ(m.GetRoadName(), nullptr);

  m.SetSignText("Exit 4");
  // An empty text reports success but does not erase the old one.
  EXPECT_EQ(m.SetSignText(""), 0);
  EXPECT_STREQ(m.GetSignText(), "Exit 4");
  EXPECT_EQ(m.SetRoadName(nullptr), 0);
  EXPECT_EQ(m.GetRoadName(), nullptr);
  m.SetRoadPhoneme("a", 3);
  // A null phoneme is ignored along with its language, so 3 stays and 9 is dropped.
  EXPECT_EQ(m.SetRoadPhoneme(nullptr, 9), 0);
  EXPECT_EQ(m.GetPhonemeLanguage(), 3);

  auto r = Roundabout();
  r->Clear();
  EXPECT_EQ(r->GetPhonemeLanguage(), 4);  // kept
  // The phoneme language sits at byte 4 and is the one value here that outlives Clear.
  EXPECT_EQ(Form(*r), ([] {
              Bytes b(52, 0);
              b[4] = 4;
              return b;
            }()));
  EXPECT_EQ(r->GetSegments(), nullptr);
  EXPECT_EQ(r->GetTexts(), nullptr);
  EXPECT_EQ(r->GetSignText(), nullptr);
  EXPECT_EQ(r->GetExitNumber(), 0);
}

TEST(ManeuverRecord, CopiesAreIndependent) {
  auto source = Roundabout();
  ovnCManListElement copy(*source);
  ovnCManListElement assigned;
  assigned = *source;
  // The source goes before the checks, so a copy that shared its strings or arrays would now read
  // freed memory.
  source.reset();
  for (const ovnCManListElement* m : {&copy, &assigned}) {
    EXPECT_STREQ(m->GetRoadName(), "Ring Rd");
    EXPECT_STREQ(m->GetSignText(), "Centre");
    EXPECT_STREQ(m->GetRoadPhoneme(), "rIN");
    ASSERT_EQ(m->GetSegmentCount(), 2);
    EXPECT_STREQ(m->GetSegments()[0].GetName(), "Elm");
    EXPECT_EQ(m->GetSegments()[1].GetAngle(), 270);
    ASSERT_EQ(m->GetTextCount(), 3);
    EXPECT_EQ(m->GetTexts()[2].GetValue(), 2);
    EXPECT_STREQ(m->GetTexts()[2].GetText(), "t");
  }
}

TEST(ManeuverRecord, SerialFormRoundTripsCarriedFieldsOnly) {
  auto m = Roundabout();
  const Bytes form = Form(*m);
  // 48 fixed bytes, two segments of 39 with the 3 letters of "Elm", a 4-byte length and the 7
  // letters of "Ring Rd": 140 in all.
  ASSERT_EQ(form.size(), 48u + 2 * 39 + 3 + 4 + 7);
  // Numbers are little-endian: four bytes of type, one of phoneme language, then longitude -12500
  // as 2C CF FF FF and latitude 5150000 as 30 95 4E 00.
  EXPECT_EQ(Bytes(form.begin(), form.begin() + 14),
            (Bytes{7, 0, 0, 0, 4, 0x2C, 0xCF, 0xFF, 0xFF, 0x30, 0x95, 0x4E, 0, 1}));
  EXPECT_EQ(form[21], 2);  // segment count, then again after the spare byte
  EXPECT_EQ(form[47], 2);

  ovnCManListElement back;
  // Reading must replace the whole record, so a text the form does not carry has to end up null
  // instead of keeping "old".
  back.SetSignText("old");
  ASSERT_EQ(Read(back, form), 0);
  EXPECT_EQ(Form(back), form);
  EXPECT_STREQ(back.GetRoadName(), "Ring Rd");
  EXPECT_EQ(back.GetSignText(), nullptr);
  EXPECT_EQ(back.GetRoadPhoneme(), nullptr);
  EXPECT_EQ(back.GetTexts(), nullptr);
  EXPECT_EQ(back.GetPhonemeLanguage(), 4);
  EXPECT_EQ(back.GetValue(2), 0xBEEF);
  EXPECT_STREQ(back.GetSegments()[0].GetName(), "Elm");
  EXPECT_EQ(back.GetSegments()[1].GetName(), nullptr);

  // Damaged counts: refused, the record stays as it was.
  struct Case {
    const char* what;
    // Byte 47 is the count the reader goes by. A segment's name length fills its bytes 35 to 38,
    // low byte first, so 0x80 in the last one makes it negative. The road name length follows both
    // segments and the 3 letters of "Elm".
    size_t at;
    uint8_t byte;
  } cases[] = {
      {"segment count past the form", 47, 200},
      {"segment name length negative", 48 + 35 + 3, 0x80},
      {"segment name length past the form", 48 + 35, 0x7F},
      {"road name length past the form", 48 + 2 * 39 + 3, 0x40},
  };
  for (const Case& c : cases) {
    Bytes bad = form;
    bad[c.at] = c.byte;
    // A fresh record with known content for each case shows that a refused read changes nothing,
    // even when the damage comes after fields that read well.
    ovnCManListElement kept;
    kept.SetManeuverType(5);
    kept.SetRoadName("kept");
    EXPECT_EQ(Read(kept, bad), -1) << c.what;
    EXPECT_EQ(kept.GetManeuverType(), 5) << c.what;
    EXPECT_STREQ(kept.GetRoadName(), "kept") << c.what;
  }
}
