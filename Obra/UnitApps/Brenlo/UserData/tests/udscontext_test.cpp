// Context holder: opening from the [UDS] keys, clones per thread,
// transactions, the empty holder's answers and the OrThrow forms.
#include <mutex>
#include <thread>

#include "userstorefixture.h"

namespace {

using ContextHolder = UserStoreTest;

// A default-constructed holder has no context. Its status calls report UDS_E_INTERNAL, its two
// state queries plainly answer false, and the throwing form carries the same status together with
// a text.
TEST_F(ContextHolder, EmptyHolderAnswersInternalErrorAndThrowsWithText) {
  UdsContextPtr empty;
  EXPECT_TRUE(empty.IsNull());
  EXPECT_EQ(UDS_E_INTERNAL, empty.BeginTrans());
  EXPECT_EQ(UDS_E_INTERNAL, empty.Commit());
  EXPECT_EQ(UDS_E_INTERNAL, empty.Abort());
  EXPECT_EQ(UDS_E_INTERNAL, empty.Flush());
  EXPECT_EQ(UDS_E_INTERNAL, empty.SetSystemVariable(u"a", u"b"));
  UdsContextPtr out;
  EXPECT_EQ(UDS_E_INTERNAL, empty.Clone(out));
  EXPECT_FALSE(empty.IsOpened());
  EXPECT_FALSE(empty.IsInTransaction());
  try {
    empty.CommitOrThrow();
    // FAIL ends the test function here, so the missing exception is reported once and the catch
    // block is not needed.
    FAIL() << "no exception";
  } catch (const ovnCUDSException& e) {
    EXPECT_EQ(UDS_E_INTERNAL, e.GetStatus());
    EXPECT_STREQ("Internal error occurred", e.what());
  }
}

// The store's own status must come through the exception unchanged, and the failed open must leave
// the holder null rather than half opened.
TEST_F(ContextHolder, OpenOfAMissingLayoutThrowsTheStoreStatus) {
  UdsContextPtr other;
  try {
    other.OpenOrThrow(u"\\HDD\\USER", u"other.uds", u"missing.lay", 0, 0, u"", false, u"", u"");
    FAIL() << "no exception";
  } catch (const ovnCUDSException& e) {
    EXPECT_EQ(UDS_E_LAYOUTNOTFOUND, e.GetStatus());
  }
  EXPECT_TRUE(other.IsNull());
}

TEST_F(ContextHolder, TransactionsCommitAndAbortThroughTheClone) {
  ASSERT_TRUE(ctx_.IsOpened());
  // The fixture's ctx_ is a context of its own, not a second handle on the master's.
  EXPECT_NE(master_.GetContext(), ctx_.GetContext());
  ctx_.BeginTransOrThrow();
  EXPECT_TRUE(ctx_.IsInTransaction());
  // A second begin on the same context is refused, and the first transaction survives the refusal:
  // the write and commit below still go through it.
  EXPECT_EQ(UDS_E_NESTEDTRANS, ctx_.BeginTrans());
  WaypointRecord kept;
  ASSERT_EQ(0, CreateWaypointRecord(ctx_, kept));
  ASSERT_TRUE(kept.GetName().Set(u"Kept"));
  kept.WriteOrThrow();
  ctx_.CommitOrThrow();
  EXPECT_FALSE(ctx_.IsInTransaction());

  // The same context takes a new transaction after the commit. This one writes in the same way but
  // is aborted.
  ctx_.BeginTransOrThrow();
  WaypointRecord dropped;
  ASSERT_EQ(0, CreateWaypointRecord(ctx_, dropped));
  ASSERT_TRUE(dropped.GetName().Set(u"Dropped"));
  dropped.WriteOrThrow();
  ctx_.AbortOrThrow();

  WaypointRecordSet all;
  // Reading through the master shows what reached the shared store, not just what the writing
  // clone remembers.
  OpenWaypointSet(master_, all);
  ASSERT_TRUE(all.Next());
  EXPECT_EQ(u"Kept", std::u16string(all.GetCurrent().GetName().Get().c_str()));
  // A single row proves both halves: the committed waypoint is there and the aborted one is not.
  EXPECT_FALSE(all.Next());
}

TEST_F(ContextHolder, EachThreadWorksOnItsOwnClone) {
  // Clones are made on this thread (the master serves one thread at a
  // time); each thread then stores and finds through its own. The volume
  // takes one writer at a time: the write transactions take turns.
  std::vector<UdsContextPtr> clones(3);
  for (auto& clone : clones) master_.CloneOrThrow(clone);
  // Sized up front so that each thread writes its own element. No element is shared or moved, so
  // these two vectors need no lock.
  std::vector<int32_t> oids(3, 0);
  std::vector<int32_t> found(3, 0);
  std::mutex writer;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    // The index is captured by value because the loop goes on changing it. The vectors and the
    // mutex are captured by reference, which holds because the threads are joined before they go
    // out of scope.
    threads.emplace_back([&clones, &oids, &found, &writer, t] {
      try {
        WaypointDetails details;
        WaypointRecord wp;
        const std::u16string name = u"T" + std::u16string(1, static_cast<char16_t>(u'0' + t));
        {
          // The lock spans begin to commit, so no two of these transactions overlap. It is
          // released before the search below, and also when a call throws.
          std::lock_guard<std::mutex> turn(writer);
          clones[t].BeginTransOrThrow();
          StoreNewWaypoint(details, clones[t], name.c_str(), {100 * t, 200 * t}, u"Flag", wp);
          clones[t].CommitOrThrow();
        }
        oids[t] = wp.GetOID();
        found[t] = FindWaypointByName(clones[t], name.c_str()).GetOID();
      } catch (const ovnCUDSException& e) {
        // An exception leaving a thread function would end the whole process, so it is turned into
        // a test failure here.
        ADD_FAILURE() << e.GetStatus() << " " << e.what();
      }
    });
  }
  // The results may be read only after the joins, which also make the threads' writes visible to
  // this one.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 3; ++t) {
    EXPECT_NE(0, oids[t]);
    EXPECT_EQ(oids[t], found[t]);
  }
  for (auto& clone : clones) clone.Close();
  WaypointRecordSet all;
  // Counted through ctx_, which made none of the three writes.
  EXPECT_EQ(3, Count(OpenWaypointSet(ctx_, all)));
}

TEST_F(ContextHolder, ClonesOnThreadsWriteAtOnceAndTheStoreTakesTurns) {
  // No turn-taking of the callers' own: a clone's BeginTrans waits while
  // another clone's transaction holds the volume.
  std::vector<UdsContextPtr> clones(3);
  for (auto& clone : clones) master_.CloneOrThrow(clone);
  // Despite the name, this counts stored waypoints per thread; it holds no object ids.
  std::vector<int32_t> oids(3, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&clones, &oids, t] {
      try {
        WaypointDetails details;
        // Five short transactions per thread make the clones meet at the store again and again. A
        // single one each could pass by luck of timing.
        for (int i = 0; i < 5; ++i) {
          WaypointRecord wp;
          // Thread and round digits make the names distinct, from C00 to C24, so no two threads
          // store the same name.
          const std::u16string name = u"C" + std::u16string(1, static_cast<char16_t>(u'0' + t)) +
                                      std::u16string(1, static_cast<char16_t>(u'0' + i));
          clones[t].BeginTransOrThrow();
          StoreNewWaypoint(details, clones[t], name.c_str(), {10 * t, 20 * i}, u"Flag", wp);
          clones[t].CommitOrThrow();
          if (wp.GetOID() != 0) ++oids[t];
        }
      } catch (const ovnCUDSException& e) {
        ADD_FAILURE() << e.GetStatus() << " " << e.what();
      }
    });
  }
  for (auto& th : threads) th.join();
  // Five from each thread means that no begin was refused and no write was lost while the clones
  // competed; 3 times 5 gives the 15 rows counted below.
  EXPECT_EQ(oids, (std::vector<int32_t>{5, 5, 5}));
  for (auto& clone : clones) clone.Close();
  WaypointRecordSet all;
  EXPECT_EQ(15, Count(OpenWaypointSet(ctx_, all)));
}

// A holder taken from a record shares the record's context but knows no store. Transactions
// therefore work through it, while cloning, which needs the store, is refused.
TEST_F(ContextHolder, RecordContextHolderRunsTransactionsWithoutTheStore) {
  WaypointRecord wp;
  ASSERT_EQ(0, CreateWaypointRecord(ctx_, wp));
  UdsContextPtr fromRecord = wp.GetContext();
  ASSERT_FALSE(fromRecord.IsNull());
  EXPECT_EQ(nullptr, fromRecord.GetStore());
  fromRecord.BeginTransOrThrow();
  EXPECT_TRUE(ctx_.IsInTransaction()) << "the same context";
  ASSERT_TRUE(wp.GetName().Set(u"Via record"));
  wp.WriteOrThrow();
  fromRecord.CommitOrThrow();
  UdsContextPtr clone;
  EXPECT_EQ(UDS_E_INTERNAL, fromRecord.Clone(clone)) << "a record's holder has no store";
  // The master sees the record, so the commit made through the record's holder was a real one.
  EXPECT_EQ(1, Count(FindWaypointsByName(master_, ovnSeekEqual, Text(u"Via record"))));
}

TEST_F(ContextHolder, SystemVariablesAndSyncLogForms) {
  ctx_.SetSystemVariableOrThrow(u"Owner", u"Ann");
  ovnstring_t value;
  EXPECT_TRUE(ctx_.GetSystemVariableOrThrow(u"Owner", value));
  EXPECT_EQ(u"Ann", std::u16string(value.c_str()));
  // An unknown variable is an ordinary false answer even in the throwing form; exceptions are left
  // for real errors.
  EXPECT_FALSE(ctx_.GetSystemVariableOrThrow(u"Never", value));

  // The first number is the local id and the second the remote id. The lookups below go both ways
  // between 5 and 500.
  ctx_.AddSyncLogEntryOrThrow(5, 500);
  UdsSyncPair byRemote{0, 500};
  EXPECT_TRUE(ctx_.FindSyncLogEntryOrThrow(&byRemote)) << "local id 0 looks up the remote id";
  EXPECT_EQ(5, byRemote.localOid);
  // A non-zero local id is the search key here. No entry has local id 7, so the answer is false
  // without a throw.
  UdsSyncPair missing{7, 0};
  EXPECT_FALSE(ctx_.FindSyncLogEntryOrThrow(&missing));
  int32_t remote = 0;
  EXPECT_TRUE(ctx_.GetRemoteOIDOrThrow(5, &remote));
  EXPECT_EQ(500, remote);
  EXPECT_FALSE(ctx_.GetRemoteOIDOrThrow(6, &remote));
  EXPECT_TRUE(ctx_.DeleteSyncLogEntryOrThrow(5));
  // The second delete finds nothing and says so with false, which shows that the first one really
  // removed the entry.
  EXPECT_FALSE(ctx_.DeleteSyncLogEntryOrThrow(5));
}

// A new list has -1 in both leads and in its last slot. Switching the leads on gives them
// different values, -2 for the first and 0 for the second, so the two must not be treated alike.
TEST(UdsFieldList, NewListAndLeadEntries) {
  UdsFieldList list;
  EXPECT_EQ(-1, list.m_nLead1);
  EXPECT_EQ(-1, list.m_nLead2);
  EXPECT_EQ(0, list.m_nCount);
  EXPECT_EQ(-1, list.m_aOrdinals[63]);
  list.SetFirstLead(true);
  list.SetSecondLead(true);
  EXPECT_EQ(-2, list.m_nLead1);
  EXPECT_EQ(0, list.m_nLead2);
  const int32_t ordinals[] = {4, 1};
  list.SetOrdinals(ordinals, 2);
  EXPECT_EQ(2, list.m_nCount);
  // The caller's order is kept: 4 stays in front of 1.
  EXPECT_EQ(4, list.m_aOrdinals[0]);
}

// Counts its calls and returns a value set by the test, so an answer seen at the sink can be
// traced back to this client.
struct CountingClient : UdsNotifyClient {
  int32_t OnNotification(ovnCUDSEventArgs*) override {
    ++calls;
    return answer;
  }
  int calls = 0;
  int32_t answer = 0;
};

TEST(UdsNotifyClient, NotificationAfterTheClientIsGoneReachesNobody) {
  ovnCUDSObjectPtr<ovnCUDSNotificationSink> sink;
  {
    CountingClient client;
    client.answer = 7;
    // The test's own reference keeps the sink alive after the client is destroyed at the end of
    // this block.
    sink = client.GetSink();
    ovnCUDSObjectPtr<ovnCUDSEventArgs> args(new ovnCUDSEventArgs(nullptr, ovnNotifyBeforeWrite));
    // The client's 7 comes back unchanged, so the sink passes on the answer as well as the event.
    EXPECT_EQ(7, sink->OnNotify(args));
    EXPECT_EQ(1, client.calls);
  }
  ovnCUDSObjectPtr<ovnCUDSEventArgs> args(new ovnCUDSEventArgs(nullptr, ovnNotifyBeforeWrite));
  // The sink has outlived its client. It must answer a neutral 0 without calling into the
  // destroyed object; 7 here would mean that it still did.
  EXPECT_EQ(0, sink->OnNotify(args));
}

}  // namespace
