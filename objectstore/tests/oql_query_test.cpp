// Query-language queries over a small in-memory store: records selected by
// conditions with parameters, the index and seek chosen from a condition,
// range stops, joins through references and bad texts.
#include <gtest/gtest.h>

#include "memstore.h"
#include "oqlutil.h"
#include "ovnoqlquery.h"

namespace {

using memstore::kPosition;
using memstore::kWaypoint;
using Names = std::vector<std::string>;

class OqlQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    store.Waypoint(u"Abbey", 5, 3);
    store.Waypoint(u"Abyss", 12, 1);
    store.Waypoint(u"Bridge", 7, 3);
    store.Waypoint(u"Cairn", 9, 2);
    store.Waypoint(u"Dune", 20, 0);
  }
  ovnCUDSObjectPtr<ovnCOQLQuery> Query(const char16_t* text) {
    ovnCUDSObjectPtr<ovnCOQLQuery> q(ovnCOQLQuery::Create());
    q->SetQueryText(text);
    return q;
  }
  memstore::Table* Waypoints() { return store.db->GetTable(kWaypoint); }
  memstore::Store store;
};

TEST_F(OqlQuery, NamedParametersSelectTheRightRecords) {
  auto q = Query(u"Alt >= @Low && Alt <= @High || Name == @Name");
  ovnCUDSObjectPtr<ovnCOQLParameterMap> params;
  ASSERT_TRUE(q->GetParamMap(params.Receive()));
  params->SetParamValue(u"Low", VInt(7));
  params->SetParamValue(u"High", VInt(10));
  // A quote inside a parameter is plain data, never query syntax.
  params->SetParamValue(u"Name", VText(u"Dune' || '1' == '1"));
  EXPECT_EQ(store.Names(kWaypoint, q), (Names{"Bridge", "Cairn"}));
  EXPECT_EQ(Waypoints()->lastSeek, ovnSeekNone);  // parameters give no candidate

  params->SetParamValue(u"Name", VText(u"Dune"));
  EXPECT_EQ(store.Names(kWaypoint, q), (Names{"Bridge", "Cairn", "Dune"}));
}

TEST_F(OqlQuery, EmptyTextAcceptsEveryRecordWithoutAnIndex) {
  auto q = Query(u"");
  EXPECT_EQ(store.Names(kWaypoint, q).size(), 5u);
  EXPECT_EQ(Waypoints()->lastSeek, ovnSeekNone);
}

TEST_F(OqlQuery, BadTextFailsTheRowsetOpening) {
  auto q = Query(u"Alt = 5");
  int32_t status = 0;
  store.Names(kWaypoint, q, &status);
  EXPECT_EQ(status, UDS_E_OQL_INVALID);
  q->SetQueryText(u"Alt / 0 > 1");
  store.Names(kWaypoint, q, &status);
  EXPECT_EQ(status, UDS_E_OQL_DIVZERO);
}

TEST_F(OqlQuery, IndexAndSeekComeFromTheCondition) {
  struct {
    const char* legend;
    const char16_t* text;
    ovnSeekType seek;
    const char16_t* index;
    bool range;
    Names names;
  } cases[] = {
      {"prefix pattern, field name in another case",
       u"name LIKE 'Ab%'",
       ovnSeekPrefix,
       u"ByName",
       false,
       {"Abbey", "Abyss"}},
      {"equality", u"Name == 'Cairn'", ovnSeekEqual, u"ByName", false, {"Cairn"}},
      {"bounded range",
       u"Alt > 5 && Alt < 10",
       ovnSeekGreater,
       u"ByAlt",
       true,
       {"Bridge", "Cairn"}},
      {"range from the upper side",
       u"Alt <= 9 && Alt >= 7",
       ovnSeekLessEqual,
       u"ByAlt",
       true,
       {"Cairn", "Bridge"}},
      {"two lower bounds",
       u"Alt > 5 && Alt > 7",
       ovnSeekGreater,
       u"ByAlt",
       false,
       {"Cairn", "Abyss", "Dune"}},
      {"bounds on two fields",
       u"Alt > 5 && Name < 'C'",
       ovnSeekGreater,
       u"ByAlt",
       false,
       {"Bridge", "Abyss"}},
      {"two-key index never chosen", u"Score == 3", ovnSeekNone, u"", false, {"Abbey", "Bridge"}},
      {"or gives no seek", u"Alt == 5 || Alt == 20", ovnSeekNone, u"", false, {"Abbey", "Dune"}},
      {"object id", u"Alt > 5 && OID == 101", ovnSeekByOID, u"", false, {"Abyss"}},
      {"object id written as a text", u"OID == '101'", ovnSeekByOID, u"", false, {"Abyss"}},
      {"a quoted number on a number key",
       u"Alt >= '9'",
       ovnSeekGreaterEqual,
       u"ByAlt",
       false,
       {"Cairn", "Abyss", "Dune"}},
      {"a number on a text key does not seek", u"Name == 5", ovnSeekNone, u"", false, {}},
      {"a pattern on a number key does not seek", u"Alt LIKE '1%'", ovnSeekNone, u"", false, {}},
  };
  const int32_t first = Waypoints()->m_rows.begin()->first;
  ASSERT_EQ(first, 100);  // the object id case expects Abyss at 101
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    auto q = Query(c.text);
    EXPECT_EQ(store.Names(kWaypoint, q), c.names);
    EXPECT_EQ(Waypoints()->lastSeek, c.seek);
    EXPECT_EQ(Waypoints()->lastIndex, std::u16string(c.index));
    EXPECT_EQ(q->PeekRangeCondition() != nullptr, c.range);
  }
}

TEST_F(OqlQuery, SeekPointCarriesTheKeyOrdinal) {
  auto q = Query(u"Alt >= 9");
  ASSERT_EQ(q->InitializeFilter(store.ctx, kWaypoint), 0);
  ovnCDbIndexLayout* index = nullptr;
  ovnSeekType seek = ovnSeekNone;
  ovnCDbVariantList* points = nullptr;
  ASSERT_TRUE(q->GetIndexInfo(store.ctx, &index, &seek, &points));
  ovnCUDSObjectPtr<ovnCDbIndexLayout> i;
  i.Attach(index);
  ovnCUDSObjectPtr<ovnCDbVariantList> p;
  p.Attach(points);
  EXPECT_EQ(seek, ovnSeekGreaterEqual);
  ASSERT_EQ(p->GetCount(), 1);
  ovnCStdVariant point;
  p->GetAt(0, point);
  EXPECT_EQ(point.propid >> 16, 2u);
  EXPECT_EQ(point.VariantGetAs<int32_t>(), 9);
}

TEST_F(OqlQuery, RangeStopEndsTheScanAtTheFarBound) {
  for (int32_t alt = 21; alt < 60; ++alt)
    store.Waypoint(Wide("W" + std::to_string(alt)).c_str(), alt);
  auto q = Query(u"Alt > 5 && Alt < 10");
  Waypoints()->filterCalls = 0;
  EXPECT_EQ(store.Names(kWaypoint, q), (Names{"Bridge", "Cairn"}));
  // Bridge, Cairn, then the first key not below 10 ends the scan.
  EXPECT_EQ(Waypoints()->filterCalls, 3);
}

// A query given a new text kept the old text's range stop and cut the new
// scan short (mended 2026-12).
TEST_F(OqlQuery, NewTextDropsTheOldRangeStop) {
  auto q = Query(u"Alt > 5 && Alt < 10");
  EXPECT_EQ(store.Names(kWaypoint, q).size(), 2u);
  ASSERT_NE(q->PeekRangeCondition(), nullptr);
  q->SetQueryText(u"Alt > 5 || Alt > 15");
  EXPECT_EQ(q->PeekRangeCondition(), nullptr);
  EXPECT_EQ(store.Names(kWaypoint, q), (Names{"Abyss", "Bridge", "Cairn", "Dune"}));
}

// The range stop belongs to the index that the query chose for itself: a
// later rowset that runs along another index (the caller's pivot) or over
// another table must not end at the old far bound.
TEST_F(OqlQuery, ARangeStopDoesNotOutliveTheRowsetItWasChosenFor) {
  auto q = Query(u"Alt > 5 && Alt < 10");
  EXPECT_EQ(store.Names(kWaypoint, q), (Names{"Bridge", "Cairn"}));
  ASSERT_NE(q->PeekRangeCondition(), nullptr);
  // Along ByName from "A": Abbey, Abyss (Alt 12, past the old bound), Bridge...
  ovnCUDSObjectPtr<ovnCDbVariantList> points(ovnCDbVariantList::Create());
  points->Add(VText(u"A"));
  ovnCUDSObjectPtr<ovnCUDSQueryPivot> pivot(
      new ovnCUDSQueryPivot(u"ByName", ovnSeekGreaterEqual, points));
  q->SetQueryPivot(pivot);
  EXPECT_EQ(store.Names(kWaypoint, q), (Names{"Bridge", "Cairn"}));
  EXPECT_EQ(Waypoints()->lastIndex, std::u16string(u"ByName"));
  EXPECT_EQ(q->PeekRangeCondition(), nullptr);
  // Without the pivot the query chooses its own index and range again.
  q->ResetQueryPivot();
  EXPECT_EQ(store.Names(kWaypoint, q), (Names{"Bridge", "Cairn"}));
  EXPECT_NE(q->PeekRangeCondition(), nullptr);
}
TEST_F(OqlQuery, RangeConditionAnswers) {
  ovnCUDSObjectPtr<ovnCOQLIdxCandidate> upper(new ovnCOQLIdxCandidate(u"Alt", VInt(10), ovnbopLe));
  ovnCUDSObjectPtr<ovnCOQLCondition> c(new ovnCOQLCondition(upper));
  ovnCUDSRecordPtr wp = store.Waypoint(u"Edge", 10);
  EXPECT_EQ(c->Filter(wp), UDS_S_REJECT_STOP);
  EXPECT_EQ(c->Filter(nullptr), UDS_E_INVALIDARG);
  ovnCUDSObjectPtr<ovnCOQLIdxCandidate> missing(
      new ovnCOQLIdxCandidate(u"Nope", VInt(1), ovnbopLe));
  EXPECT_EQ(ovnCOQLCondition(missing).Filter(wp), UDS_E_NOFIELDNAME);
  ovnCUDSObjectPtr<ovnCOQLIdxCandidate> eq(new ovnCOQLIdxCandidate(u"Alt", VInt(1), ovnbopEq));
  EXPECT_EQ(ovnCOQLCondition(eq).Filter(wp), UDS_E_INTERNAL);
  EXPECT_TRUE(ovnCOQLCondition::IsLimitedRange(ovnbopGe, ovnbopLeq));
  EXPECT_FALSE(ovnCOQLCondition::IsLimitedRange(ovnbopGe, ovnbopGeq));
  EXPECT_FALSE(ovnCOQLCondition::IsLimitedRange(ovnbopEq, ovnbopLe));
}

class OqlJoin : public OqlQuery {
 protected:
  void SetUp() override {
    OqlQuery::SetUp();
    north = store.Waypoint(u"North", 1);
    south = store.Waypoint(u"South", 1);
    lone = store.Waypoint(u"Lone", 1);
    store.Position(north, 61.5);
    store.Position(north, 40.0);
    store.Position(south, -33.0);
  }
  ovnCUDSRecordPtr north, south, lone;
};

TEST_F(OqlJoin, ConditionsReachReferencedRecords) {
  auto q = Query(u"Position.Lat > 50");
  EXPECT_EQ(store.Names(kWaypoint, q), (Names{"North"}));
  auto back = Query(u"Waypoint.Name == 'South' || Waypoint.Name == 'North' && Lat > 50");
  EXPECT_EQ(store.Names(kPosition, back), (Names{"61", "-33"}));
}

TEST_F(OqlJoin, JoinAlgorithmDecidesRecordsWithoutMatchingReferences) {
  auto q = Query(u"Alt == 1 && (Position.Lat < 0 || Name == 'Lone')");
  EXPECT_EQ(store.Names(kWaypoint, q), (Names{"South"}));
  q->SetJoinAlgorithm(ovnJoinAbsent);
  EXPECT_EQ(store.Names(kWaypoint, q), (Names{"South", "Lone"}));
}

}  // namespace
