// Segment list handles, segment comparison, attribute comparison, the
// traffic location list and the traffic event table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ovnmapdbrecords.h"
#include "ovnsegidlist.h"

namespace {

// Exercises the map database's free helper functions on hand-made values, with no map loaded. Seg
// builds an identifier marked valid, and Attr turns such an identifier into an attribute record,
// so the comparison tests can set one road piece against its reversed copy. The list tests take
// one handle from creation to deletion and then use it once more while it is null. Row copies a
// nine-byte event row into a vector, so that rows compare by content and not by address.
kxSegID_t Seg(uint32_t feature, uint16_t start, uint16_t end, uint16_t classWord = 0x0085) {
  kxSegID_t s;
  s.Reset();
  s.m_nFeature = feature;
  s.m_nPart = 0;
  s.m_nClassWord = classWord;
  s.m_nStartWord = start;
  s.m_nEndWord = end;
  s.m_StartPoint = kxPosition_t(10, 20);
  s.m_EndPoint = kxPosition_t(30, 40);
  s.m_nFlags = KX_SEG_FLAG_VALID;
  return s;
}

// The expected value tells the direction: 1 for the same way, 2 for the opposite way and 0 for no
// match. A reset identifier does not even match itself.
TEST(kxDbCompareSegID, DirectionTable) {
  const kxSegID_t base = Seg(7, 5, 9);
  kxSegID_t reversed = base;
  reversed.Reverse();
  kxSegID_t reset;
  reset.Reset();
  // The low 13 bits are still 5 and 9, as in the base: 0xE005 is 0xE000 + 5 and 0x6009 is 0x6000 +
  // 9.
  kxSegID_t highBits = Seg(7, 0xE005, 0x6009);  // bits 13-15 do not count
  // The exclusive or clears bit 7, so the class word becomes 0x0005 and differs in that bit alone.
  kxSegID_t otherLevel = Seg(7, 5, 9, 0x0085 ^ 0x0080);
  struct Case {
    const char* legend;
    kxSegID_t a, b;
    int32_t expected;
  } cases[] = {
      {"itself", base, base, 1},
      {"reversed copy", base, reversed, 2},
      {"same feature, indices 5 and 8", base, Seg(7, 5, 8), 0},
      {"only bits 13-15 of the index words differ", base, highBits, 1},
      {"other map level", base, otherLevel, 0},
      {"other feature", base, Seg(8, 5, 9), 0},
      {"reset against itself", reset, reset, 0},
  };
  // A session over a null handle will do, because the results here rest on the identifiers alone.
  kxCDbSession none(nullptr);
  EXPECT_FALSE(none.IsValid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.expected, kxDbCompareSegID(&none, &c.a, &c.b));
  }
}

TEST(kxSegIDListHandles, CreateAddCopyAndDelete) {
  kxISegIDList* a = nullptr;
  kxISegIDList* b = nullptr;
  ASSERT_EQ(1, kxCreateSegIDList(&a));
  ASSERT_EQ(1, kxCreateSegIDList(&b));
  for (uint32_t i = 0; i < 3; ++i) {
    const kxSegID_t s = Seg(i, 1, 2);
    EXPECT_EQ(1, kxSegIDListAdd(&a, &s));
  }
  // A null segment is refused with 0 and leaves the count at 3.
  EXPECT_EQ(0, kxSegIDListAdd(&a, nullptr));
  EXPECT_EQ(3, kxSegIDListGetCount(&a));
  EXPECT_EQ(nullptr, kxSegIDListGetAt(&a, 3));

  kxSegIDListCopy(&a, &a);  // same handle: not cleared
  EXPECT_EQ(3, kxSegIDListGetCount(&a));
  // This entry shows that a copy replaces the target's content: were it appended to, b would hold
  // four entries beginning with feature 99.
  const kxSegID_t old = Seg(99, 1, 2);
  kxSegIDListAdd(&b, &old);
  kxSegIDListCopy(&b, &a);
  ASSERT_EQ(3, kxSegIDListGetCount(&b));
  for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(i, kxSegIDListGetAt(&b, i)->m_nFeature);

  kxSegIDListClear(&a);
  EXPECT_EQ(0, kxSegIDListGetCount(&a));
  kxSegIDListDelete(&a);
  EXPECT_EQ(nullptr, a);
  kxSegIDListDelete(&a);  // null: nothing
  EXPECT_EQ(0, kxSegIDListGetCount(&a));
  EXPECT_EQ(nullptr, kxSegIDListGetAt(&a, 0));
  kxSegIDListDelete(&b);
}

ovnSegmentAttr_t Attr(const kxSegID_t& s) {
  // The empty braces zero the fields not set below, so two records built from one identifier agree
  // until a test changes one.
  ovnSegmentAttr_t a{};
  a.m_StartPoint = s.StartPoint();
  a.m_EndPoint = s.EndPoint();
  a.m_nRoadClass = static_cast<int16_t>(s.RoadClass());
  a.m_nClassValue = 4;
  a.m_nFeature = static_cast<int32_t>(s.m_nFeature);
  a.m_nPart = s.m_nPart;
  return a;
}

TEST(ovnIsSameSegmentAttr, OppositeDirectionsAreNotTheSame) {
  const kxSegID_t s = Seg(3, 1, 4);
  kxSegID_t r = s;
  r.Reverse();
  const ovnSegmentAttr_t a = Attr(s);
  ovnSegmentAttr_t b = Attr(s);
  b.m_nSpeedCategory = 5;  // not compared
  EXPECT_TRUE(ovnIsSameSegmentAttr(&a, &b));
  const ovnSegmentAttr_t c = Attr(r);
  EXPECT_FALSE(ovnIsSameSegmentAttr(&a, &c));
  // The class value does count: 4 against 5 is enough to tell the records apart.
  b.m_nClassValue = 5;
  EXPECT_FALSE(ovnIsSameSegmentAttr(&a, &b));
  EXPECT_FALSE(ovnIsSameSegmentAttr(&a, nullptr));
}

TEST(kxTrafficLocList, GrowsByTenAndRefusesIndexesPastTheCount) {
  kxTrafficLocArray* list = nullptr;
  ASSERT_EQ(1, kxCreateTrafficLocList(&list));
  for (uint32_t i = 0; i < 11; ++i) {
    ASSERT_EQ(1, kxTrafficLocArray::Add(list, {1000 + i, static_cast<uint16_t>(i)}));
  }
  // The eleventh entry no longer fits the first ten, so a second step of ten is added.
  EXPECT_EQ(20, list->m_nCapacity);
  EXPECT_EQ(11, kxTrafficLocListGetCount(&list));
  EXPECT_EQ(1010u, kxTrafficLocListGetAt(&list, 10)->m_nCode);
  EXPECT_EQ(nullptr, kxTrafficLocListGetAt(&list, 11));
  kxTrafficLocArray::Clear(list);
  EXPECT_EQ(0, kxTrafficLocListGetCount(&list));
  // Clear gives up the array but keeps the list object, which is still read here and needs its own
  // delete.
  EXPECT_EQ(nullptr, list->m_pData);
  kxTrafficLocListDelete(&list);
  EXPECT_EQ(nullptr, list);
  kxTrafficLocListDelete(&list);
}

std::vector<uint8_t> Row(uint32_t code) {
  const uint8_t* r = ovnGetTrafficEventInfo(code);
  // A missing row becomes an empty vector, which cannot equal a nine-byte expectation.
  return r != nullptr ? std::vector<uint8_t>(r, r + 9) : std::vector<uint8_t>{};
}

TEST(ovnTrafficEvents, TellingRowsLookupsAndImpactCounts) {
  struct Case {
    uint32_t code;
    std::vector<uint8_t> row;
  } cases[] = {
      {1, {0x10, 0, 0, 1, 0, 0, 1, 0, 6}}, {2, {0x0f, 3, 0, 2, 0, 0, 1, 0, 5}},
      {101, {1, 0, 0, 2, 0, 0, 2, 0, 2}},  {102, {2, 0, 0, 2, 3, 1, 2, 0, 2}},
      {103, {2, 0, 0, 2, 3, 2, 2, 0, 2}},  {104, {2, 0, 0, 2, 3, 4, 2, 0, 2}},
      {105, {2, 0, 0, 2, 3, 6, 2, 0, 2}},  {106, {2, 0, 0, 2, 3, 0x0a, 2, 0, 2}},
      {108, {3, 0, 0, 2, 0, 0, 1, 0, 5}},  {0, {0, 0, 0, 99, 0, 0, 0, 0, 0}},  // no event
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.row, Row(c.code));
  }
  // 0x10065 without its high half is 0x65, which is 101.
  EXPECT_EQ(Row(101), Row(0x10065));  // only the low 16 bits count
  EXPECT_NE(nullptr, ovnGetTrafficEventInfo(2047));
  // The rows lie back to back, nine bytes apart, so row 2047 starts 18423 bytes after row 0.
  EXPECT_EQ(ovnGetTrafficEventInfo(0) + 2047 * 9, ovnGetTrafficEventInfo(2047));
  EXPECT_EQ(nullptr, ovnGetTrafficEventInfo(2048));
  EXPECT_EQ(nullptr, ovnGetTrafficEventInfo(0xFFFF));

  int32_t counts[8] = {};
  for (uint32_t code = 0; code < 2048; ++code) {
    const uint8_t* r = ovnGetTrafficEventInfo(code);
    // The last byte indexes counts on the next line, so a value of 8 or more has to end the test
    // first.
    ASSERT_LT(r[8], 8);
    ++counts[r[8]];
    if (r[3] == 99) {  // codes without an event hold nothing else
      // The bytes joined by or give 0 just when all eight of them are 0.
      EXPECT_EQ(0, r[0] | r[1] | r[2] | r[4] | r[5] | r[6] | r[7] | r[8]) << code;
    }
  }
  // The numbers add up to 2048, one per code. Codes without an event have impact 0 and so are part
  // of the 1282.
  const int32_t expected[8] = {1282, 52, 108, 5, 12, 331, 258, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], counts[i]) << "impact " << i;
}

}  // namespace
