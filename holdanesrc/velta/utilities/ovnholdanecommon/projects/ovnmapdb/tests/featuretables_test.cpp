// Feature tables opened on first use, the engine's address query through
// them, and the extended name record of a segment's first name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "kx/maps/mapset.h"
#include "kxdb/engineroads.h"
#include "kxdb/roadnetwork.h"
#include "ovntest/fakemapdb.h"
#include "ovntest/placemap.h"

namespace {

// One address record, for feature 42.
class OneAddress : public kxIFeatureTable {
 public:
  // Record 42 sits at position 0 and every other record gives -1. The address query must turn that
  // negative position into KX_DB_FAILED, as the case with feature 43 checks.
  int32_t Position(uint32_t record) override { return record == 42 ? 0 : -1; }
  // Answers only for position 0, the one Position can find. The block is zeroed before two texts
  // are filled, so the other texts read as empty strings and the flag is the only number set.
  int32_t ReadAddress(int32_t position, kxSegAddress_t* address) override {
    if (position != 0) return static_cast<int32_t>(KX_DB_FAILED);
    std::memset(address, 0, sizeof *address);
    address->m_nFlag = 1;
    std::strcpy(address->m_Texts[0], "101");
    std::strcpy(address->m_Texts[6], "100");
    return KX_DB_OK;
  }
};

// The engine's road network with a secondary table for class 5 only.
class TabledNetwork : public kxCEngineRoadNetwork {
 public:
  // The base gets no handle: the tables come from the override below, so these tests need no
  // loaded map.
  TabledNetwork() : kxCEngineRoadNetwork(nullptr) {}
  std::unique_ptr<kxIFeatureTable> OpenFeatureTable(uint16_t classIndex) override {
    // Counted before the class is looked at, so an open that yields no table counts too. The tests
    // rely on this to see whether a null result is remembered.
    ++opens;
    if (classIndex != 5) return nullptr;
    return std::make_unique<OneAddress>();
  }
  int opens = 0;
};

// Reset comes first so that the fields not set here hold its values. The valid flag is set
// explicitly, because the address query refuses a segment without it.
kxSegID_t Segment(uint16_t classIndex, uint32_t feature) {
  kxSegID_t s;
  s.Reset();
  s.m_nFeature = feature;
  s.m_nClassWord = classIndex;
  s.SetValid(true);
  return s;
}

TEST(FeatureTables, OpenedOnceOnFirstUseAndKept) {
  TabledNetwork net;
  // Both features carry number 42 and differ only in class, so the class alone decides whether a
  // table is found.
  kxCDbFeature withTable(&net, 5, 42), without(&net, 6, 42);
  EXPECT_EQ(nullptr, kxGetLazyTable(nullptr));
  // The first call opens the table through the network. The second must return the same pointer
  // without another open, which the count of 1 confirms.
  kxIFeatureTable* table = kxGetLazyTable(&withTable);
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(table, kxGetLazyTable(&withTable));
  EXPECT_EQ(1, net.opens);
  EXPECT_EQ(nullptr, kxGetLazyTable(&without));
  EXPECT_EQ(nullptr, kxGetLazyTable(&without)) << "not opened again";
  // One open for class 5 and one for class 6. A third would mean that the null answer for class 6
  // was not kept and the network was asked again.
  EXPECT_EQ(2, net.opens);
}

TEST(FeatureTables, TheEnginesAddressQueryReadsTheFeaturesRecord) {
  TabledNetwork net;
  struct Case {
    const char* legend;
    uint16_t classIndex;
    uint32_t feature;
    int32_t want;
  } cases[] = {
      {"a feature of the table", 5, 42, KX_DB_OK},
      {"a feature the table does not hold", 5, 43, static_cast<int32_t>(KX_DB_FAILED)},
      {"a class without a table", 6, 42, static_cast<int32_t>(KX_DB_FAILED)},
  };
  for (const Case& c : cases) {
    kxSegAddress_t address{};
    // The query starts from the segment's class word and feature number: the class selects the
    // table, then Position looks up the feature in it. The second case fails at the position, the
    // third already at the table.
    EXPECT_EQ(c.want, net.GetAddress(Segment(c.classIndex, c.feature), &address)) << c.legend;
    if (c.want == KX_DB_OK) {
      EXPECT_EQ(1, address.m_nFlag);
      EXPECT_STREQ("101", address.m_Texts[0]);
      EXPECT_STREQ("100", address.m_Texts[6]);
    }
  }
  // Class 5 with feature 42 succeeds above, so the cleared valid flag is the only reason for this
  // failure.
  kxSegID_t invalid = Segment(5, 42);
  invalid.SetValid(false);
  kxSegAddress_t address{};
  EXPECT_EQ(static_cast<int32_t>(KX_DB_FAILED), net.GetAddress(invalid, &address));
}

TEST(SegmentNameData, TheFirstNamesRecordCutAt180Bytes) {
  ovntest::FakeMapDb db;
  ovntest::SegmentDesc named;
  named.names = {"MAIN ST", "RT 9"};
  const kxSegID_t a = db.AddSegment({{0, 0}, {100, 0}}, named);
  const kxSegID_t unnamed = db.AddSegment({{100, 0}, {200, 0}});
  // Described with the same names as the first segment, yet its query below must find no record.
  // The test therefore depends on the two first names having different ids.
  const kxSegID_t noData = db.AddSegment({{200, 0}, {300, 0}}, named);
  kxSegNames_t names;
  ASSERT_EQ(KX_DB_OK, kxDbGetSegmentNames(db.Session(), &a, &names));
  // The extended record is stored under the id of the first name, so the id is read back from a
  // name query and not assumed.
  const int32_t first = names.m_nIds[0];
  std::vector<uint8_t> record(300);
  // Each byte equals its index modulo 256. Index 180 holds 180, which differs from the 0xEE fill
  // used below, so one byte copied too many would show.
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i);
  struct Case {
    const char* legend;
    size_t bytes;  // of the stored record
    uint32_t want;
  } cases[] = {{"a short record whole", 20, 20},
               {"exactly 180", 180, 180},
               {"a longer record cut", 300, 180}};
  for (const Case& c : cases) {
    db.m_NameData[first].assign(record.begin(), record.begin() + c.bytes);
    // Eight bytes more than the query may write. They keep the 0xEE fill and reveal a write past
    // the limit, most of all in the 300-byte case.
    uint8_t buffer[KX_SEG_NAME_DATA_SIZE + 8];
    std::memset(buffer, 0xEE, sizeof buffer);
    uint32_t length = 0;
    ASSERT_EQ(KX_DB_OK, kxDbGetSegmentNameData(db.Session(), &a, buffer, &length)) << c.legend;
    EXPECT_EQ(c.want, length) << c.legend;
    // Compares only the reported length: 20 bytes for the short record, and the first 180 for the
    // 300-byte one.
    EXPECT_EQ(0, std::memcmp(buffer, record.data(), length)) << c.legend;
    EXPECT_EQ(0xEE, buffer[KX_SEG_NAME_DATA_SIZE]) << c.legend << ": nothing past 180 bytes";
  }
  uint8_t buffer[KX_SEG_NAME_DATA_SIZE];
  // Starts at a nonzero value so that the check for 0 proves the failing query cleared it.
  uint32_t length = 7;
  EXPECT_EQ(KX_DB_FAILED,
            static_cast<uint32_t>(kxDbGetSegmentNameData(db.Session(), &unnamed, buffer, &length)))
      << "no first name";
  EXPECT_EQ(0u, length);
  EXPECT_EQ(KX_DB_FAILED,
            static_cast<uint32_t>(kxDbGetSegmentNameData(db.Session(), &noData, buffer, &length)))
      << "no record for the name";
  EXPECT_EQ(KX_DB_FAILED,
            static_cast<uint32_t>(kxDbGetSegmentNameData(db.Session(), &a, nullptr, &length)));
}

}  // namespace

namespace {

class TrafficData : public kxITrafficLocationData {
 public:
  // Five fixed entries for feature 42, each a code, a value and the two ends of a shape range.
  // 1002 (5 to 3) and 1005 (12 to 10) are written backwards, so the overlap test has to order the
  // ends itself. False for any other feature stands for data that can't be read.
  bool GetEntries(const kxSegID_t& seg, std::vector<kxTrafficLocationEntry_t>* out) override {
    if (seg.m_nFeature != 42) return false;
    *out = {{1001, 1, 0, 2}, {1002, 2, 5, 3}, {1003, 3, 8, 9}, {1004, 4, 7, 7}, {1005, 5, 12, 10}};
    return true;
  }
};

TEST(TrafficLocations, EntriesOverlappingTheSegmentsShapeRange) {
  ovntest::FakeMapDb db;
  kxTrafficLocArray* list = nullptr;
  ASSERT_EQ(1, kxCreateTrafficLocList(&list));
  kxSegID_t seg = Segment(5, 42);
  seg.m_nStartWord = 3;
  seg.m_nEndWord = 7;
  EXPECT_EQ(0, kxHasTrafficLocations());
  // With no data installed the query returns 0, unlike a readable segment without matches, which
  // returns 1 and an empty list.
  EXPECT_EQ(0, kxDbGetSegmentTrafficLocations(db.Session(), &seg, &list)) << "no data loaded";

  TrafficData data;
  // The installed object is local to this test, so the previous one is kept and put back before
  // the test ends.
  kxITrafficLocationData* old = kxInstallTrafficLocationData(&data);
  EXPECT_EQ(1, kxHasTrafficLocations());
  struct Case {
    const char* legend;
    uint16_t start, end;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"3 to 7: the ranges touching its ends", 3, 7, {1002, 1004}},
      {"the same reversed", 7, 3, {1002, 1004}},
      {"2 to 3 touches the first two", 2, 3, {1001, 1002}},
      {"13 to 20: none", 13, 20, {}},
      {"9 to 11: the range ending at 9 and the one written backwards", 11, 9, {1003, 1005}},
  };
  // All cases share one list, so codes left from the case before would make the comparison fail.
  // In the first case 3 to 7 meets 1002 (3 to 5) at 3 and 1004 (7 to 7) at 7, while 1003 begins at
  // 8 and stays out.
  for (const Case& c : cases) {
    seg.m_nStartWord = c.start;
    seg.m_nEndWord = c.end;
    ASSERT_EQ(1, kxDbGetSegmentTrafficLocations(db.Session(), &seg, &list)) << c.legend;
    std::vector<uint32_t> got;
    for (uint16_t i = 0; i < kxTrafficLocListGetCount(&list); ++i)
      got.push_back(kxTrafficLocListGetAt(&list, i)->m_nCode);
    EXPECT_EQ(c.codes, got) << c.legend;
  }
  // The list still holds the last case, 1003 and 1005, so index 1 is 1005 with value 5.
  EXPECT_EQ(5, kxTrafficLocListGetAt(&list, 1)->m_nValue) << "the value travels with its code";
  const kxSegID_t other = Segment(5, 43);
  // The data source returns false for feature 43. The query must report 0 and also drop the two
  // entries left in the list.
  EXPECT_EQ(0, kxDbGetSegmentTrafficLocations(db.Session(), &other, &list)) << "unreadable";
  EXPECT_EQ(0, kxTrafficLocListGetCount(&list)) << "emptied first";
  kxInstallTrafficLocationData(old);
  kxTrafficLocListDelete(&list);
}

}  // namespace

namespace {

// Names and addresses compare under the collation of the segment's class,
// not the engine's default one (kind 1).
TEST(SegmentComparers, BoundToTheClassCollationOnSuccessOnly) {
  ovntest::FakeMapDb db;
  kxCCollation plain;
  plain.Select(kxCCollation::kCase);
  // The fake hands out this pointer as the class collation, so the object must live as long as
  // queries may use it.
  db.m_pClassCollation = &plain;
  ovntest::SegmentDesc named;
  named.names = {"MAIN ST"};
  named.address[0][0] = "101";
  const kxSegID_t a = db.AddSegment({{0, 0}, {100, 0}}, named);

  kxSegNames_t names;
  // A new names block starts with the default collation, which makes the change after the query
  // visible.
  EXPECT_EQ(kxCCollation::GetDefault().Kind(), names.m_Comparer.Collation().Kind());
  ASSERT_EQ(KX_DB_OK, kxDbGetSegmentNames(db.Session(), &a, &names));
  EXPECT_EQ(kxCCollation::kCase, names.m_Comparer.Collation().Kind());

  kxSegAddress_t address{};
  kxCNameComparer comparer;
  ASSERT_EQ(KX_DB_OK, kxDbGetSegmentAddress(db.Session(), &a, &address, &comparer));
  EXPECT_EQ(kxCCollation::kCase, comparer.Collation().Kind());
  EXPECT_STREQ("101", address.m_Texts[0]);
  EXPECT_EQ(KX_DB_OK, kxDbGetSegmentAddress(db.Session(), &a, &address)) << "no comparer given";

  // A failed query leaves the comparers as they were.
  db.At(0).failAddress = true;
  // A new comparer is needed here, because the one above is already bound to the class collation
  // and couldn't show whether the failed query touched it.
  kxCNameComparer untouched;
  EXPECT_EQ(static_cast<int32_t>(KX_DB_FAILED),
            kxDbGetSegmentAddress(db.Session(), &a, &address, &untouched));
  EXPECT_EQ(kxCCollation::GetDefault().Kind(), untouched.Collation().Kind());
  ovntest::SegmentDesc eleven;
  // Eleven names make the name query itself fail, which gives the comparer inside the names block
  // its own failure case.
  for (int i = 0; i < 11; ++i) eleven.names.push_back("N" + std::to_string(i));
  const kxSegID_t many = db.AddSegment({{100, 0}, {200, 0}}, eleven);
  kxSegNames_t full;
  EXPECT_EQ(static_cast<int32_t>(KX_DB_FAILED), kxDbGetSegmentNames(db.Session(), &many, &full));
  EXPECT_EQ(kxCCollation::GetDefault().Kind(), full.m_Comparer.Collation().Kind());

  // A class without a collation of its own keeps the default.
  db.m_pClassCollation = nullptr;
  // Again a new block, as the earlier one carries the class collation from its successful query.
  kxSegNames_t plainNames;
  ASSERT_EQ(KX_DB_OK, kxDbGetSegmentNames(db.Session(), &a, &plainNames));
  EXPECT_EQ(kxCCollation::GetDefault().Kind(), plainNames.m_Comparer.Collation().Kind());
}

// The engine takes a map's collation from the place table of its street
// layer.
TEST(SegmentComparers, TheEngineReadsTheCollationOfTheMapsPlaceTable) {
  ovntest::PlaceMap map;
  ASSERT_TRUE(map.Ready());
  // One network object serves both halves: null while it has no handle, then the table's collation
  // once the handle is set.
  kxCEngineRoadNetwork net(nullptr);
  EXPECT_EQ(nullptr, net.ClassCollation(0)) << "no handle";
  net.SetHandle(map.Handle());
  const kxCCollation* collation = net.ClassCollation(0);
  ASSERT_NE(nullptr, collation);
  EXPECT_EQ(kxCCollation::kNoCase, collation->Kind()) << "the table's kind, not the default";
  EXPECT_EQ(nullptr, net.ClassCollation(77)) << "a map without layers";
}

}  // namespace
