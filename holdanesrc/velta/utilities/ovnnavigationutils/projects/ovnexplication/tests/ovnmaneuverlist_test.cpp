// Maneuver lists: deep copies in and out, the index rules and their debug
// lines, destination texts, and the serial form that appends.
#include "explication/ovnmaneuverlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/debug.h"
#include "ovntest/serialform.h"

namespace {

// The segment is a local, so the record returned must hold its own copy of it and of the name
// "in".
ovnCManListElement Maneuver(int32_t type, const char* road) {
  ovnCManListElement m;
  m.SetManeuverType(type);
  m.SetRoadName(road);
  ovnManeuverSegment_t seg;
  seg.SetName("in");
  m.SetSegments(&seg, 1);
  m.SetSegmentCount(1);
  return m;
}

using ovntest::Form;
using ovntest::Read;

}  // namespace

TEST(ManeuverList, DeepCopiesAndIndexRules) {
  ovnCManeuverList list;
  EXPECT_EQ(list.GetMaxSize(), 500);
  EXPECT_EQ(list.IsEmpty(), 1);
  {
    ovnCManListElement m = Maneuver(5, "High St");
    ASSERT_EQ(list.AddManeuver(m), 0);
  }  // the caller's record is gone; the list holds its own
  list.AddManeuver(Maneuver(OVN_MANEUVER_DESTINATION, "End Rd"));
  ASSERT_EQ(list.GetSize(), 2u);

  ovnCManListElement out;
  // Fetching replaces the whole output record, so this text must be gone afterwards and not mix
  // with the fetched maneuver.
  out.SetSignText("stale");
  ASSERT_EQ(list.GetManeuver(&out, 0), 0);
  EXPECT_STREQ(out.GetRoadName(), "High St");
  EXPECT_EQ(out.GetSignText(), nullptr);
  // Equal text at different addresses shows that the caller received a copy, not the list's own
  // string.
  EXPECT_NE(out.GetRoadName(), list.GetManeuverPtr(0)->GetRoadName());
  EXPECT_STREQ(out.GetSegments()[0].GetName(), "in");
  EXPECT_EQ(list.GetManeuverPtr(2), nullptr);

  ce::DebugCapture capture;
  // Both indexes are refused, but 0xFFFFFFFF leaves no debug line while 2, one past the end,
  // reports a bad index.
  EXPECT_EQ(list.GetManeuver(&out, 0xFFFFFFFFu), -1);
  EXPECT_TRUE(capture.text().empty());
  EXPECT_EQ(list.GetManeuver(&out, 2), -1);
  EXPECT_NE(capture.text().find(u"Bad Index"), std::u16string::npos);
  EXPECT_EQ(list.GetManeuver(nullptr, 0), -1);

  // The node and its record are allocated here and not deleted here: once added, they belong to
  // the list.
  auto* node = new ovnCManeuverList::Node{{}, new ovnCManListElement(Maneuver(1, "First"))};
  ASSERT_EQ(list.AddManeuverNodeAtHead(node), 0);
  EXPECT_STREQ(list.GetManeuverPtr(0)->GetRoadName(), "First");
  // The order is now First, High St, destination, so removing index 1 moves the destination into
  // its place.
  list.RemoveManeuver(1);
  EXPECT_EQ(list.GetManeuverPtr(1)->GetManeuverType(), OVN_MANEUVER_DESTINATION);
}

TEST(ManeuverList, DestinationTexts) {
  ovnCManeuverList list;
  // Null is accepted for all three place texts, while a null road name is an error.
  EXPECT_EQ(list.SetDestPOI(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(list.GetDestInfo().poiName, nullptr);
  EXPECT_EQ(list.SetDestRoadName(nullptr), -1);
  list.SetDestRoadName("Mill Ln");
  list.SetDestRoadPhoneme("mIl");
  list.SetDestPOI("12", "Mill", nullptr);
  ovnDestInfo_t info = list.GetDestInfo();
  EXPECT_STREQ(info.houseNumber, "12");
  EXPECT_STREQ(info.poiName, "Mill");
  EXPECT_EQ(info.poiPhoneme, nullptr);
  EXPECT_STREQ(info.roadName, "Mill Ln");
  // The three texts are replaced together, so a null house number erases "12" instead of keeping
  // it.
  list.SetDestPOI(nullptr, "Other", nullptr);
  EXPECT_EQ(list.GetDestInfo().houseNumber, nullptr);
  list.Clear();
  // Clearing twice checks that the first call left no pointer to free again.
  list.Clear();
  EXPECT_EQ(list.GetDestInfo().roadName, nullptr);
}

TEST(ManeuverList, SerialFormAppendsAndRefusesDamagedCounts) {
  ovnCManeuverList list;
  list.AddManeuver(Maneuver(5, "High St"));
  list.AddManeuver(Maneuver(24, nullptr));
  const std::vector<uint8_t> form = Form(list);
  // 8 header bytes, then 100 for the first maneuver and 93 for the second, whose null road name
  // takes only its length field: 201.
  ASSERT_EQ(form.size(), 8u + (52 + 39 + 2 + 7) + (52 + 39 + 2));

  ovnCManeuverList back;
  back.SetDestRoadName("kept");
  back.AddManeuver(Maneuver(1, "Before"));
  ASSERT_EQ(Read(back, form), 0);
  ASSERT_EQ(back.GetSize(), 3u);
  EXPECT_STREQ(back.GetManeuverPtr(1)->GetRoadName(), "High St");
  EXPECT_STREQ(back.GetDestInfo().roadName, "kept");
  // With the earlier maneuver gone the forms match, although this list has a destination road
  // name: those texts are not part of the form.
  back.RemoveManeuver(0);
  EXPECT_EQ(Form(back), form);

  // The count fills bytes 4 to 7, low byte first. 0x80 in byte 7 makes it negative, and 50 in byte
  // 4 asks for 50 maneuvers of at least 52 bytes from a 201-byte form.
  for (size_t at : {size_t{7}, size_t{4}}) {
    std::vector<uint8_t> bad = form;
    bad[at] = at == 7 ? 0x80 : 50;  // negative, then past the form
    ovnCManeuverList kept;
    kept.AddManeuver(Maneuver(1, "x"));
    EXPECT_EQ(Read(kept, bad), -1) << at;
    EXPECT_EQ(kept.GetSize(), 1u) << at;
  }
  // A maneuver cut short: nothing appended.
  ovnCManeuverList kept;
  // The first maneuver is still complete here, so a reader that appended as it went would leave
  // one behind.
  EXPECT_EQ(Read(kept, std::vector<uint8_t>(form.begin(), form.end() - 1)), -1);
  EXPECT_EQ(kept.GetSize(), 0u);
}
