// Point-of-interest alarm table over the in-memory map database's groups.
#include <gtest/gtest.h>

#include <vector>

#include "alarms/poialarmtable.h"
#include "ovntest/fakemapdb.h"

namespace {

using ovntest::FakeCategory;
using ovntest::FakeMapDb;

// Groups with 0, 1 and 4 subgroups; codes chosen so that order shows.
void ThreeGroups(FakeMapDb& db) {
  // The codes rise with the group index, so sorting by descending code visibly reverses the group
  // order. Subgroup B has code 0 to exercise the fallback to the group's code.
  db.m_Categories = {
      FakeCategory{"FOOD", 0x0100, {}, false},
      FakeCategory{"FUEL", 0x0200, {{"DIESEL", 0x0201}}, false},
      FakeCategory{
          "LODGING", 0x8000, {{"A", 0x8001}, {"B", 0}, {"C", 0x8003}, {"D", 0x8004}}, false},
  };
}

TEST(POIAlarmTable, EntriesOfGroupsAndTheirSubgroups) {
  FakeMapDb db;
  ThreeGroups(db);
  ovnCPOIAlarmTable table(db.Handle(), nullptr);
  // FOOD gives one row, FUEL also one because a lone subgroup gets no row of its own, and LODGING
  // gives its group row plus four: 1 + 1 + 5 = 7. Subgroup -1 marks the row of the group itself.
  ASSERT_EQ(7, table.GetCount());
  const int16_t expected[7][2] = {{0, -1}, {1, -1}, {2, -1}, {2, 0}, {2, 1}, {2, 2}, {2, 3}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(expected[i][0], table.Entries()[i].m_nGroup) << i;
    EXPECT_EQ(expected[i][1], table.Entries()[i].m_nSubgroup) << i;
    EXPECT_EQ(180, table.Entries()[i].m_nAngle2);
  }
  EXPECT_EQ(0x8000, table.Entries()[4].m_nCode);  // a subgroup without a code has its group's
  EXPECT_EQ(0x8004, table.Entries()[6].m_nCode);
  // Building the table takes one group search, and reading the entries adds none.
  EXPECT_EQ(1, db.m_nGroupSearchesMade);

  FakeMapDb notReady;
  ThreeGroups(notReady);
  notReady.m_bGroupSearchReady = false;
  // A search that is not ready gives an empty table, not an error, and so does the failing search
  // below.
  EXPECT_EQ(0, ovnCPOIAlarmTable(notReady.Handle(), nullptr).GetCount());
  notReady.m_bFailGroupSearch = true;
  EXPECT_EQ(0, ovnCPOIAlarmTable(notReady.Handle(), nullptr).GetCount());
}

TEST(POIAlarmTable, EnabledEntriesComeFirstByCodeDescending) {
  FakeMapDb db;
  ThreeGroups(db);
  ovnCPOIAlarmTable table(db.Handle(), nullptr);
  // The check gives -1 while nothing is enabled and 0 further down, once three entries have their
  // distances.
  EXPECT_EQ(-1, table.CheckRanges());
  EXPECT_EQ(-1, table.Enable(0, 0, -1));  // distances still 0
  ASSERT_EQ(0, table.SetRange(0, 50, 300, -1));
  // The larger distance comes first here. The call is still accepted and enables the entry, as the
  // count of 3 below shows.
  ASSERT_EQ(0, table.SetRange(2, 400, 100, 2));
  EXPECT_EQ(-1, table.SetRange(1, 10, 20, 0));  // one subgroup counts as none
  ASSERT_EQ(0, table.SetRange(1, 10, 20, -1));
  ASSERT_EQ(3, table.GetEnabledCount());
  // The entries were enabled in the order 0x0100, 0x8003, 0x0200 but stand by descending code.
  // Rows move when entries are enabled, so an index into Entries() must not be kept across such a
  // call.
  const uint16_t codes[3] = {0x8003, 0x0200, 0x0100};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(codes[i], table.Entries()[i].m_nCode) << i;
    EXPECT_TRUE(table.Entries()[i].IsEnabled());
    EXPECT_EQ(-1, table.Entries()[i].m_nFoundCount);
  }
  for (int i = 3; i < 7; ++i) EXPECT_FALSE(table.Entries()[i].IsEnabled()) << i;
  ovnPOIAlarmSetting_t s;
  // Group 0 has moved from row 0 to row 2 by now, so it is looked up by group and subgroup.
  ASSERT_EQ(0, table.GetEntry(0, -1, &s));
  EXPECT_EQ(300, s.m_nFarDistance);
  EXPECT_EQ(50, s.m_nNearDistance);
  EXPECT_EQ(0, table.CheckRanges());

  ASSERT_EQ(0, table.Disable(2, 2));
  EXPECT_EQ(2, table.GetEnabledCount());
  // Disabling the first row closes the gap: 0x0200 moves up from row 1 to row 0.
  EXPECT_EQ(0x0200, table.Entries()[0].m_nCode);
  EXPECT_EQ(0, table.Disable(2, 3));  // not enabled: nothing changes
  EXPECT_EQ(2, table.GetEnabledCount());
  EXPECT_EQ(-1, table.Disable(9, 9));
  EXPECT_EQ(-1, table.GetEntry(9, 9, &s));
  // The record still held group 0 from the lookup above, so these values prove that a miss
  // overwrites both keys with -1.
  EXPECT_EQ(-1, s.m_nGroup);
  EXPECT_EQ(-1, s.m_nSubgroup);
}

TEST(POIAlarmTable, SetEntryCountsOnlyRecordsThatEnable) {
  FakeMapDb db;
  ThreeGroups(db);
  ovnCPOIAlarmTable table(db.Handle(), nullptr);
  ovnPOIAlarmSetting_t on{2, 1, 100, 500, 30, 90, 0x07, 0};
  ASSERT_EQ(0, table.SetEntry(on));
  EXPECT_EQ(1, table.GetEnabledCount());
  const ovnPOIAlarmEntry_t* e = table.Find(2, 1);
  EXPECT_EQ(500, e->m_nFarDistance);
  EXPECT_EQ(100, e->m_nNearDistance);
  // The angle is still the 180 that the rows start with; neither the 30 nor the 90 of the record
  // has reached it.
  EXPECT_EQ(180, e->m_nAngle2);
  EXPECT_EQ(0x8000, e->m_nCode);  // the record does not replace the code
  // With 0x00 where the first record has 0x07, the call succeeds but the entry is not enabled, so
  // the count stays 1 and group 2 stays in front.
  ovnPOIAlarmSetting_t off{0, -1, 100, 500, 0, 0, 0x00, 0};
  ASSERT_EQ(0, table.SetEntry(off));
  EXPECT_EQ(1, table.GetEnabledCount());
  EXPECT_EQ(2, table.Entries()[0].m_nGroup);
  EXPECT_EQ(-1, table.SetEntry({7, 7, 1, 1, 0, 0, 3, 0}));

  ovnCPOIAlarmTable one(db.Handle(), nullptr);
  // One row, with its key filled in by hand, is the smallest table that a single enabled record
  // can use up.
  one.Allocate(1);
  one.Entries()[0].m_nGroup = 5;
  one.Entries()[0].m_nSubgroup = -1;
  ASSERT_EQ(0, one.SetEntry({5, -1, 10, 20, 0, 0, 3, 0}));
  // The only row is already enabled, so the same key a second time is answered with the full
  // result and not taken as an update.
  EXPECT_EQ(OVN_ALARM_TABLE_FULL, one.SetEntry({5, -1, 10, 20, 0, 0, 3, 0}));
}

TEST(POIAlarmTable, AnglesAreNormalised) {
  FakeMapDb db;
  ThreeGroups(db);
  ovnCPOIAlarmTable table(db.Handle(), nullptr);
  // The sign is dropped first, then whole turns are removed from values above 360: -361 becomes
  // 361 and then 1, and 720 becomes 0. Exactly 360 is not above the limit and stays 360.
  const int16_t cases[][2] = {{-30, 30}, {400, 40}, {360, 360}, {720, 0}, {-361, 1}};
  for (const auto& c : cases) {
    ASSERT_EQ(0, table.SetAngle1(1, c[0], -1));
    EXPECT_EQ(c[1], table.Find(1, -1)->m_nAngle1) << c[0];
    ASSERT_EQ(0, table.SetAngle2(1, c[0], -1));
    EXPECT_EQ(c[1], table.Find(1, -1)->m_nAngle2) << c[0];
  }
  // Group 1 has no row for subgroup 5, so there is nothing to set.
  EXPECT_EQ(-1, table.SetAngle1(1, 10, 5));
}

TEST(POIAlarmItem, ResetAndEmpty) {
  ovnPOIAlarmItem_t item;
  EXPECT_TRUE(item.IsEmpty());
  item.m_nKind = 250;
  item.m_nId = 12;
  // A value inside the array is changed too, so that a Reset which cleared only the leading fields
  // would fail below.
  item.m_nValues[3] = 9;
  EXPECT_FALSE(item.IsEmpty());
  item.Reset();
  EXPECT_EQ(0, item.m_nKind);
  EXPECT_EQ(0, item.m_nValues[3]);
  EXPECT_TRUE(item.IsEmpty());
}

}  // namespace
