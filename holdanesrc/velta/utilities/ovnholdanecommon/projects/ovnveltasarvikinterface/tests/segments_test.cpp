// Segment records and attribute queries over the in-memory map database.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ce/debug.h"
#include "ovntest/fakemapdb.h"
#include "vsi/segments.h"

namespace {

using ovntest::FakeMapDb;
using ovntest::SegmentDesc;

// Adds a new segment on every call and reads its name into a buffer of exactly the given size. The
// buffer is filled with 'x' beforehand, so the text ends correctly only if the query writes its
// own terminator.
std::string Name(FakeMapDb& db, const std::vector<std::string>& names, int32_t size) {
  SegmentDesc desc;
  desc.names = names;
  const kxSegID_t id = db.AddSegment({{0, 0}, {100, 0}}, desc);
  std::vector<char> buffer(static_cast<size_t>(size), 'x');
  EXPECT_EQ(0, ovnDbGetSegmentName(id, buffer.data(), size, db.Session()));
  return buffer.data();
}

TEST(SegmentNames, JoinedCutAndCleaned) {
  FakeMapDb db;
  // A size of 16 leaves 15 characters. Thirteen letters plus ", " fill it, so the separator is
  // dropped too; twelve letters leave room for one letter of the next name. Repeated names, and
  // names contained in an earlier one, are left out. In the cleaning a leading 0xA0 byte goes, "|"
  // turns into "/" and "$" into a space, except in first place.
  struct Case {
    std::vector<std::string> names;
    int32_t size;
    const char* expected;
  } cases[] = {
      {{"A", "A", "C"}, 40, "A, C"},
      {{"MAIN ST", "MAIN", "ELM ST"}, 40, "MAIN ST, ELM ST"},  // part of a longer name
      {{"ABCDEFGHIJKLMNOPQRST", "ZED"}, 16, "ABCDEFGHIJKLMNO"},
      {{"ABCDEFGHIJKLM", "XY"}, 16, "ABCDEFGHIJKLM"},  // no room for ", "
      {{"ABCDEFGHIJKL", "XY"}, 16, "ABCDEFGHIJKL, X"},
      {{"ABCDEFGHIJ", "XYZW"}, 16, "ABCDEFGHIJ, XYZ"},
      {{"\xA0US-1|A$B"}, 40, "US-1/A B"},
      {{"|X$"}, 40, "|X "},  // the first character stays
      {{}, 40, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Name(db, c.names, c.size)) << c.expected;
}

TEST(SegmentNames, FailedQueryKeepsDeliveredNamesOrFails) {
  FakeMapDb db;
  SegmentDesc desc;
  desc.names = {"FIRST", "SECOND"};
  const kxSegID_t id = db.AddSegment({{0, 0}, {100, 0}}, desc);
  db.Find(id)->failNames = true;
  // The query fails after it has delivered one name. That name is kept and the call still
  // succeeds; only a failure with no name at all, set up below, gives -1.
  db.Find(id)->namesBeforeFailure = 1;
  char text[40];
  EXPECT_EQ(0, ovnDbGetSegmentName(id, text, sizeof text, db.Session()));
  EXPECT_STREQ("FIRST", text);
  db.Find(id)->namesBeforeFailure = 0;
  // The trace mask is global to the process, so it is set just for the failing call and cleared
  // again afterwards; otherwise later tests would trace as well.
  kxEngineTraceMask = KX_TRACE_MAPINTERFACE;
  ce::DebugCapture capture;
  EXPECT_EQ(-1, ovnDbGetSegmentName(id, text, sizeof text, db.Session()));
  kxEngineTraceMask = 0;
  const std::u16string out = capture.text();
  EXPECT_NE(std::u16string::npos, out.find(u"GetNames Failed.\r\n\n"));
  EXPECT_NE(std::u16string::npos, out.find(u"Number of names returned is 0."));
  // The line number that follows "Ln:" is not compared, so the traced source can move without
  // breaking this test.
  EXPECT_NE(std::u16string::npos, out.find(u"ovnveltasarvikinterface Ln:"));
}

TEST(SegmentInfo, ReadsPositionsLengthAndFailsQuietlyOnAttributes) {
  FakeMapDb db;
  SegmentDesc desc;
  // The length is a stored value of the record and is not worked out from the two end points.
  desc.length = 1234;
  const kxSegID_t id = db.AddSegment({{-7400000, 4070000}, {-7400100, 4070050}}, desc);
  ovnSegmentInfo_t info;
  ASSERT_EQ(0, ovnGetSegmentInfo(id, &info, db.Session()));
  EXPECT_EQ(kxPosition_t(-7400000, 4070000), info.m_Attr.m_StartPos);
  EXPECT_EQ(kxPosition_t(-7400100, 4070050), info.m_Attr.m_EndPos);
  EXPECT_EQ(1234u, info.GetLength());
  EXPECT_EQ(1234u, GetSegLength(id, db.Session()));

  db.Find(id)->failAttributes = true;
  kxEngineTraceMask = KX_TRACE_MAPINTERFACE;
  ce::DebugCapture capture;
  EXPECT_EQ(-1, ovnGetSegmentInfo(id, &info, db.Session()));
  // The basic query fails without a trace even with the trace bit set. The functions built on it,
  // tested next, post their own messages.
  EXPECT_TRUE(capture.text().empty());
  // A failure is returned as length 0, so callers must not read 0 as a measured length.
  EXPECT_EQ(0u, GetSegLength(id, db.Session()));
  EXPECT_NE(std::u16string::npos, capture.text().find(u"GetSegLength failed to get SegInfo"));
  // Emptied so that the next search can match only text written by the next call.
  capture.clear();
  ovnSegmentInfoMapUnits_t units;
  EXPECT_EQ(-1, ovnGetSegmentInfoMapUnits(id, &units, db.Session()));
  EXPECT_NE(std::u16string::npos, capture.text().find(u"Failed to get segment info"));
  kxEngineTraceMask = 0;
  capture.clear();
  EXPECT_EQ(0u, GetSegLength(id, db.Session()));
  EXPECT_TRUE(capture.text().empty());  // no trace without the bit
}

TEST(SegmentAttributes, MasksRanksAndDirections) {
  FakeMapDb db;
  struct Case {
    SegmentDesc desc;
    uint16_t mask;
  };
  std::vector<Case> cases(5);
  cases[0].desc.ramp = cases[0].desc.controlledAccess = true;
  cases[0].mask = 0x0005;
  // A ferry adds no bit of its own, so its mask equals that of the plain segment in the last case.
  cases[1].desc.ferry = true;
  cases[1].mask = 0;
  cases[2].desc.freeway = cases[2].desc.toll = true;
  cases[2].mask = 0x1001;
  cases[3].desc.roundabout = cases[3].desc.maneuver = true;
  cases[3].mask = 0x0018;
  cases[4].mask = 0;
  for (const Case& c : cases) {
    const kxSegID_t id = db.AddSegment({{0, 0}, {10, 10}}, c.desc);
    ovnSegmentInfo_t info;
    ASSERT_EQ(0, ovnGetSegmentInfo(id, &info, db.Session()));
    // Starts with all bits set to show that the function assigns the mask and does not merely add
    // bits to it.
    uint16_t mask = 0xFFFF;
    EXPECT_EQ(0, ovnSetSegmentAttributes(&mask, info));
    EXPECT_EQ(c.mask, mask);
  }
  // The rank is 4 minus the level, from level 0 with rank 4 down to level 3 with rank 1. Level 5
  // gives 0 and not -1, so the rank does not go negative.
  const int32_t ranks[][2] = {{0, 4}, {1, 3}, {2, 2}, {3, 1}, {5, 0}};
  for (const auto& r : ranks) {
    SegmentDesc s;
    s.level = static_cast<uint16_t>(r[0]);
    const kxSegID_t id = db.AddSegment({{0, 0}, {10, 10}}, s);
    ovnSegmentInfo_t info;
    ovnGetSegmentInfo(id, &info, db.Session());
    EXPECT_EQ(r[1], ovnGetSegmentRoadRank(info)) << r[0];
    // This overload reads the segment record itself and must agree with the one that is given a
    // record already read.
    EXPECT_EQ(r[1], ovnGetSegmentRoadRank(id, db.Session())) << r[0];
  }
  SegmentDesc oneWay;
  oneWay.travelDirection = 0;
  oneWay.speedCategory = 6;
  oneWay.notDetailed = true;
  const kxSegID_t id = db.AddSegment({{0, 0}, {10, 10}}, oneWay);
  ovnSegmentInfo_t info;
  ovnGetSegmentInfo(id, &info, db.Session());
  EXPECT_EQ(0, ovnIsTwoWaySegment(info));
  uint8_t category = 0;
  EXPECT_EQ(0, ovnGetSegmentSpeedCategory(id, &category, db.Session()));
  EXPECT_EQ(6, category);
  EXPECT_EQ(1, ovnIsSegmentOutsideDetailedMap(id, db.Session()));
}

TEST(SegmentAttributes, AccessMaskFromTheAccessBytes) {
  FakeMapDb db;
  SegmentDesc desc;
  // Six bytes are set but the expected mask, 0x5B, has five bits, so a byte's place in the array
  // is not the number of its bit.
  desc.access = {1, 1, 1, 1, 0, 0, 1, 0, 1};
  const kxSegID_t id = db.AddSegment({{0, 0}, {10, 10}}, desc);
  EXPECT_EQ(0x01 | 0x10 | 0x08 | 0x02 | 0x40, ovnGetSegmentAccessMask(id, db.Session()));
  // A failed access query gives the empty mask, the same answer as a segment with no access at
  // all.
  db.Find(id)->failAccess = true;
  EXPECT_EQ(0, ovnGetSegmentAccessMask(id, db.Session()));
}

TEST(SegmentAddress, HouseRangesAndParity) {
  struct Case {
    const char* first;
    const char* last;
    // The lower number comes first whichever way the range is stored, so "100" to "2" becomes 2 to
    // 100. Parity is 0 when both ends are even, 1 when both are odd and 2 when they differ.
    // Reading stops at the first letter, so "12A" is 12; a number too large for 32 bits is held at
    // 2147483647, and empty texts count as 0.
    int32_t low, high, parity;
  } cases[] = {{"100", "2", 2, 100, 0},  {"1", "99", 1, 99, 1},
               {"2", "99", 2, 99, 2},    {"", "", 0, 0, 0},
               {"12A", "-3", -3, 12, 2}, {"99999999999", "1", 1, 2147483647, 1}};
  for (const Case& c : cases) {
    // The parser expects both texts in one block, the second starting exactly KX_SEG_TEXT_SIZE
    // characters after the first.
    char texts[2 * KX_SEG_TEXT_SIZE] = {};
    std::strcpy(texts, c.first);
    std::strcpy(texts + KX_SEG_TEXT_SIZE, c.last);
    ovnAddressRange_t r;
    ovnParseAddressRange(&r, texts);
    EXPECT_EQ(c.low, r.m_nLow) << c.first;
    EXPECT_EQ(c.high, r.m_nHigh) << c.first;
    EXPECT_EQ(c.parity, r.m_nParity) << c.first;
  }
  ovnAddressRange_t even{2, 100, 0, {}}, odd{1, 99, 1, {}}, mixed{2, 99, 2, {}};
  EXPECT_EQ(1, ovnIsNumberInAddressRange(50, even));
  // A number has to pass both tests: 51 lies within 2 to 100 but has the wrong parity, while 101
  // below has the right parity but lies past 99.
  EXPECT_EQ(0, ovnIsNumberInAddressRange(51, even));
  EXPECT_EQ(0, ovnIsNumberInAddressRange(101, odd));
  EXPECT_EQ(1, ovnIsNumberInAddressRange(51, mixed));
  EXPECT_EQ(0, ovnIsNumberInAddressRange(102, even));
}

TEST(SegmentAddress, SidesFollowTheNodeOrderAndAreaTextsJoin) {
  FakeMapDb db;
  SegmentDesc desc;
  desc.address[0] = {"1", "99", "OLATHE", "66061", "KANSAS", "US"};
  desc.address[1] = {"2", "100", "LENEXA", "66061", "KANSAS", "US"};
  // Three points give the end nodes the numbers 0 and 2; comparing these two decides which stored
  // side is the left one.
  const kxSegID_t forward = db.AddSegment({{0, 0}, {10, 0}, {20, 0}}, desc);
  kxSegID_t backward = forward;
  backward.Reverse();  // first node 2 above second node 0
  ovnAddressRange_t left, right;
  ASSERT_EQ(0, ovnDbGetAddressRangeInfo(backward, &left, &right, db.Session()));
  EXPECT_EQ(1, left.m_nLow);
  EXPECT_EQ(100, right.m_nHigh);
  ASSERT_EQ(0, ovnDbGetAddressRangeInfo(forward, &left, &right, db.Session()));
  EXPECT_EQ(2, left.m_nLow);  // first node below the second: sides swap
  EXPECT_EQ(99, right.m_nHigh);

  char text[32];
  // Both sides hold the same postcode, so it appears once. The area names below differ and are
  // joined with a slash.
  EXPECT_EQ(0, ovnDbGetSegmentPostcode(forward, text, sizeof text, db.Session()));
  EXPECT_STREQ("66061", text);
  EXPECT_EQ(0, ovnDbGetSegmentAreaName(forward, text, sizeof text, db.Session()));
  EXPECT_STREQ("OLATHE/LENEXA", text);
  // Nine bytes hold eight characters and the terminator, so the second name is cut after its first
  // letter.
  EXPECT_EQ(0, ovnDbGetSegmentAreaName(forward, text, 9, db.Session()));
  EXPECT_STREQ("OLATHE/L", text);
  EXPECT_EQ(0, ovnDbGetSegmentRegionName(forward, text, sizeof text, db.Session()));
  EXPECT_STREQ("KANSAS", text);
  db.Find(forward)->failAddress = true;
  EXPECT_EQ(-1, ovnDbGetSegmentAreaName(forward, text, sizeof text, db.Session()));
  // On failure the buffer is emptied, so no text from the call before is left in it.
  EXPECT_STREQ("", text);
  EXPECT_EQ(-1, ovnDbGetAddressRangeInfo(forward, &left, &right, db.Session()));
}

TEST(SegmentIdentity, SameSegmentByIdentifierOrByEndPoints) {
  FakeMapDb db;
  const kxSegID_t a = db.AddSegment({{0, 0}, {50, 50}});
  const kxSegID_t twin = db.AddSegment({{0, 0}, {50, 50}});  // another record, same ends
  const kxSegID_t other = db.AddSegment({{0, 0}, {60, 50}});
  kxSegID_t back = a;
  back.Reverse();
  EXPECT_EQ(1, ovnIsSameSegment(a, back, db.Session()));
  // Two records with different identifiers count as the same segment when both ends match. One
  // shared end, as with the third segment, is not enough.
  EXPECT_EQ(1, ovnIsSameSegment(a, twin, db.Session()));
  EXPECT_EQ(0, ovnIsSameSegment(a, other, db.Session()));

  // Here the answer rests on the list of detailed segments that the first one translates to. Once
  // the list is empty the result is 0, although the two still share both ends.
  db.Find(a)->detailed = {twin};
  EXPECT_EQ(1, ovnIsSameSegmentInDetailedMap(a, twin, db.Session()));
  db.Find(a)->detailed.clear();
  EXPECT_EQ(0, ovnIsSameSegmentInDetailedMap(a, twin, db.Session()));
  // A failed translation also reads as not the same and is not reported as an error.
  db.Find(a)->failTranslate = true;
  EXPECT_EQ(0, ovnIsSameSegmentInDetailedMap(a, twin, db.Session()));
}

TEST(SegmentUnits, PositionsAndMapUnitsInBothHemispheres) {
  FakeMapDb db;
  // Covers both signs of each coordinate; the last latitude, -1, is the smallest step south of the
  // equator, where a sign or rounding slip would show first.
  const kxPosition_t positions[] = {{1234567, 5147000}, {15120000, -3386000}, {-4500, -1}};
  for (const kxPosition_t& p : positions) {
    kxPosition_t map(0, 0), back(0, 0);
    ovnPositionToMapUnits(p.x, p.y, &map, db.Session());
    EXPECT_NEAR(p.y, map.y, 1) << p.y;  // map Y is north positive
    ovnGetNodePosition(map, &back, db.Session());
    EXPECT_NEAR(p.x, back.x, 1);
    EXPECT_NEAR(p.y, back.y, 1);
  }
  // Single precision on the way: near 180 degrees the longitude may move.
  kxPosition_t map(0, 0), back(0, 0);
  // A 32-bit float cannot hold every whole number above 16777216, and 17999999 is one it cannot
  // hold, hence the wider tolerance of 3.
  ovnPositionToMapUnits(17999999, 0, &map, db.Session());
  ovnGetNodePosition(map, &back, db.Session());
  EXPECT_NEAR(17999999, back.x, 3);
  EXPECT_EQ(0, ovnIsNonZeroPosition(kxPosition_t(0, 0), db.Session()));
  // One coordinate other than zero is enough, and a negative one counts.
  EXPECT_EQ(1, ovnIsNonZeroPosition(kxPosition_t(0, -1), db.Session()));
  EXPECT_EQ(0, ovnDbUseUnnamedRoadText());
}

TEST(SegmentFeatureText, MarksTextsOfOtherCodes) {
  FakeMapDb db;
  SegmentDesc desc;
  desc.names = {"PARK"};
  const kxSegID_t named = db.AddSegment({{0, 0}, {10, 0}}, desc);
  const kxSegID_t unnamed = db.AddSegment({{0, 0}, {10, 0}});
  // The call takes no buffer size, so the caller must always provide OVN_FEATURE_TEXT_SIZE
  // characters.
  char text[OVN_FEATURE_TEXT_SIZE];
  int32_t code = 0;
  EXPECT_EQ(0, ovnDbGetSegmentFeatureText(named, text, &code, db.Session()));
  EXPECT_STREQ("PARK", text);
  EXPECT_EQ(0x55, code);
  EXPECT_EQ(0, ovnDbGetSegmentFeatureText(unnamed, text, &code, db.Session()));
  // Without a name only the mark is left, and the code is 255. The named segment above, with code
  // 0x55, gets its text unmarked.
  EXPECT_STREQ("!", text);
  EXPECT_EQ(255, code);
}

}  // namespace
