// IN queries, primary-key queries and the C entry points over the small
// in-memory store: membership through references, set building, the IN
// query cache and the trace file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "memstore.h"
#include "oqlutil.h"
#include "ovnedbprovider.h"
#include "ovnoqlquery.h"
#include "ovnsetquery.h"
#include "ovnudsapi.h"

namespace {

using memstore::kPosition;
using memstore::kWaypoint;
using Names = std::vector<std::string>;

class SetQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    north = store.Waypoint(u"North", 1);
    south = store.Waypoint(u"South", 2);
    lone = store.Waypoint(u"Lone", 3);
    store.Position(north, 61.0);
    store.Position(north, 40.0);
    store.Position(south, -33.0);
    stray = store.New(kPosition);  // refers to no waypoint
    stray->SetField(1, VInt(999));
    stray->SetField(2, VDouble(7.0));
    stray->Write();
  }
  memstore::Store store;
  ovnCUDSRecordPtr north, south, lone, stray;
};

TEST_F(SetQuery, RecordsConnectedToTheSetPass) {
  ovnCUDSObjectPtr<ovnCUDSInQuery> q(ovnCUDSInQuery::Create(false));
  ASSERT_EQ(q->AddRecordToRowset(north), 0);
  EXPECT_EQ(store.Names(kPosition, q), (Names{"61", "40"}));
  ASSERT_EQ(q->AddRecordToRowset(south), 0);  // set changed after the tree was built
  EXPECT_EQ(store.Names(kPosition, q), (Names{"61", "40", "-33"}));
  EXPECT_EQ(q->AddRecordToRowset(stray), UDS_E_INVALIDARG);
  EXPECT_EQ(q->GetSetCount(), 2);
  EXPECT_EQ(q->AddRecordToRowset(nullptr), UDS_E_INVALIDARG);
}

TEST_F(SetQuery, RecordsOfTheSetsOwnTableMatchByObjectId) {
  ovnCUDSObjectPtr<ovnCUDSInQuery> q(ovnCUDSInQuery::Create(false));
  ASSERT_EQ(q->SetRowset(lone.get()), 0);
  EXPECT_EQ(store.Names(kWaypoint, q), (Names{"Lone"}));
}

TEST_F(SetQuery, SetFromARowsetInDescendingOrderFindsEveryMember) {
  auto byAlt = ovnCUDSObjectPtr<ovnCOQLQuery>(ovnCOQLQuery::Create());
  byAlt->SetQueryText(u"Alt <= 2");  // a descending seek: South, then North
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  ASSERT_EQ(store.ctx->OpenRowset(kWaypoint, byAlt, rs.Receive()), 0);
  ovnCUDSObjectPtr<ovnCUDSInQuery> q(ovnCUDSInQuery::Create(false));
  ASSERT_EQ(q->SetRowset(rs.get()), 0);
  EXPECT_EQ(q->GetSetCount(), 2);
  EXPECT_EQ(q->GetSetTable(), kWaypoint);
  EXPECT_EQ(store.Names(kPosition, q), (Names{"61", "40", "-33"}));
  // The rowset was rewound for its owner.
  ovnCUDSRecordPtr first;
  ASSERT_EQ(rs->GetRecord(first.Receive()), 0);
  EXPECT_EQ(first->GetOID(), south->GetOID());
}

TEST_F(SetQuery, EmptyRowsetLeavesTheQueryUninitialisable) {
  auto none = ovnCUDSObjectPtr<ovnCOQLQuery>(ovnCOQLQuery::Create());
  none->SetQueryText(u"Alt > 100");
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  ASSERT_EQ(store.ctx->OpenRowset(kWaypoint, none, rs.Receive()), 0);
  ovnCUDSObjectPtr<ovnCUDSInQuery> q(ovnCUDSInQuery::Create(false));
  EXPECT_EQ(q->SetRowset(rs.get()), UDS_S_NOMOREROWS);
  EXPECT_EQ(q->InitializeFilter(store.ctx, kPosition), UDS_E_INVALIDARG);
  EXPECT_EQ(q->InitializeFilter(nullptr, kPosition), UDS_E_INVALIDARG);
  EXPECT_EQ(q->SetRowset(static_cast<ovnCUDSRowset*>(nullptr)), UDS_E_INVALIDARG);
}

class NoKeys : public IUDSEnumVariant {
 public:
  bool Next(ovnCStdVariant*) override { return false; }
};

TEST_F(SetQuery, PrimaryKeysQuerySeeksByEnumeratedIds) {
  ovnCUDSObjectPtr<ovnCUDSPrimaryKeysQuery> q(ovnCUDSPrimaryKeysQuery::Create());
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  EXPECT_EQ(store.ctx->OpenRowset(kWaypoint, q, rs.Receive()), UDS_E_CATASTROPHIC);
  NoKeys keys;
  q->SetPKeyEnumerator(&keys);
  ovnCUDSObjectPtr<ovnCUDSRestriction> r(ovnCUDSRestriction::Create());
  ASSERT_EQ(q->FillRestriction(nullptr, r), 0);
  EXPECT_EQ(r->GetSeekType(), ovnSeekByOID);
  EXPECT_EQ(r->GetPKeyEnumerator(), &keys);
  EXPECT_EQ(r->PeekFilter(), nullptr);
  EXPECT_EQ(r->PeekIndexLayout(), nullptr);
}

TEST_F(SetQuery, IsObjectInCollectionFollowsReferences) {
  EXPECT_EQ(UDSIsObjectInCollection(nullptr, kWaypoint, false), UDS_E_INVALIDARG);
  ovnCUDSRecordPtr loose(ovnCUDSRecord::Create());
  EXPECT_EQ(UDSIsObjectInCollection(loose, kWaypoint, false), UDS_E_INTERNAL);

  const int32_t before = ovnInQueryCacheCount();
  ovnCUDSRecordPtr pos = store.db->GetTable(kPosition)->m_rows.begin()->second;
  EXPECT_EQ(UDSIsObjectInCollection(pos, kWaypoint, false), 0);
  EXPECT_EQ(UDSIsObjectInCollection(stray, kWaypoint, false), UDS_S_FALSE);
  // One IN query per context, table pair and path mode.
  EXPECT_EQ(ovnInQueryCacheCount(), before + 1);
  EXPECT_EQ(UDSIsObjectInCollection(pos, kWaypoint, true), 0);
  EXPECT_EQ(ovnInQueryCacheCount(), before + 2);
  EXPECT_EQ(UDSIsObjectInCollection(lone, kWaypoint, false), 0);
  EXPECT_EQ(ovnInQueryCacheCount(), before + 3);
}

// A freed context's address is handed out again by the pool, so its cached
// queries must go with it; else the next context there finds a stale entry.
TEST(UDSIsObjectInCollection, AContextThatGoesTakesItsCachedQueriesWithIt) {
  const int32_t before = ovnInQueryCacheCount();
  {
    memstore::Store other;
    ovnCUDSRecordPtr wp = other.Waypoint(u"West", 4);
    ovnCUDSRecordPtr pos = other.Position(wp, 12.0);
    EXPECT_EQ(UDSIsObjectInCollection(pos, kWaypoint, false), 0);
    EXPECT_EQ(UDSIsObjectInCollection(pos, kWaypoint, true), 0);
    EXPECT_EQ(ovnInQueryCacheCount(), before + 2);
  }
  EXPECT_EQ(ovnInQueryCacheCount(), before);
}

// Stores on several threads at once share the cache map; each test must see
// its own answers.
TEST(UDSIsObjectInCollection, ConcurrentStoresKeepTheirOwnAnswers) {
  std::vector<std::thread> threads;
  std::vector<int32_t> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      memstore::Store store;
      ovnCUDSRecordPtr wp = store.Waypoint(u"W", t);
      ovnCUDSRecordPtr in = store.Position(wp, 1.0);
      ovnCUDSRecordPtr out = store.New(kPosition);
      out->SetField(1, VInt(-1));
      out->Write();
      for (int i = 0; i < 25; ++i) {
        if (UDSIsObjectInCollection(in, kWaypoint, (i & 1) != 0) != 0) ++wrong[t];
        if (UDSIsObjectInCollection(out, kWaypoint, (i & 1) != 0) != UDS_S_FALSE) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int32_t>(4, 0));
}

TEST(UDSWriteDebugString, WritesOnlyWhileATraceFileIsOpen) {
  std::string dir = ::testing::TempDir() + "udstraceXXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/trace.txt";
  UDSWriteDebugString(u"dropped %d\n", 1);
  ASSERT_TRUE(ovnOpenTraceFile(path.c_str()));
  UDSWriteDebugString(u"%s=%d\n", u"oid", 42);
  ovnCloseTraceFile();
  UDSWriteDebugString(u"dropped %d\n", 2);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "oid=42\n");
  unlink(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace
