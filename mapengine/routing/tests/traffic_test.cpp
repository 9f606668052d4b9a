// The traffic database set (entries, location databases, opening all
// databases in one task) and the segment details of a road segment.
#include <gtest/gtest.h>

#include "dbengine/dbengine.h"
#include "routing_db.h"
#include "kx/imagepath.h"
#include "kx/ossvc.h"
#include "kx/routing/traffic.h"
#include "kxtest/enginefiles.h"

namespace {

// Checks the traffic database set and the segment detail store against small databases built in
// memory and mounted as a map image. A set takes entries by map index, opens the named ones
// together, and hands out accesses that share its task and mutex. Set and store each publish
// themselves or their lock through static functions while they live, so the tests use inner scopes
// to see that state appear and vanish.
class TrafficSetTest : public kxtest::EngineFilesTest {
 protected:
  void SetUp() override {
    EngineFilesTest::SetUp();
    ASSERT_TRUE(rtest::InstallDbHooks());
  }
  kxtest::DeviceRoot root;
};

TEST_F(TrafficSetTest, EntriesOnlyForMapsOfTheTable) {
  kxCTrafficDbSet set(2);
  EXPECT_EQ(kxCTrafficDbSet::Current(), &set);
  // Two maps allow indexes 0 and 1. A refused index creates nothing, so Entry(0) is still null on
  // the next line.
  EXPECT_EQ(set.SetEntry(2, "x", 1, 0, 0), 0);
  EXPECT_EQ(set.Entry(0), nullptr);  // nothing created
  EXPECT_EQ(set.Open(), 0);          // no entries
  EXPECT_EQ(set.AddLocationDb(2, {}), 0);
  ASSERT_EQ(set.SetEntry(1, "x", 1, 1, 0), 1);
  for (int i = 0; i < 12; ++i) ASSERT_EQ(set.AddLocationDb(1, {i, 5, 3, 10}), 1);
  ASSERT_NE(set.Entry(1), nullptr);
  EXPECT_EQ(set.Entry(1)->locations.size(), 12u);
  EXPECT_EQ(set.Entry(1)->atLeast3, 1);
  // Setting entry 1 also created entry 0, which stays unnamed.
  EXPECT_TRUE(set.Entry(0)->name.empty());
}

TEST_F(TrafficSetTest, OpensEveryNamedDatabaseInOneTask) {
  std::vector<kxtest::ImageMember> members;
  rtest::AddSmallDatabase(members, "trfa");
  rtest::AddSmallDatabase(members, "trfb");
  root.Write("\\Maps\\Trf.imi", kxtest::BuildMapImage(members));
  ASSERT_GE(ImageMount::Mount("\\Maps\\Trf.imi"), 0);
  // A database inside an image is named by the image path, a bar and the member name.
  std::string dir = "\\\\.\\\\Maps\\Trf.imi|";
  std::string a = dir + "trfa", b = dir + "trfb";
  {
    kxCTrafficDbSet set(3);
    set.SetEntry(0, a.c_str(), 0, 0, 0);
    // Index 1 is left without a name; opening skips it, and its number stays -1.
    set.SetEntry(2, b.c_str(), 1, 1, 1);
    ASSERT_EQ(set.Open(), 1);
    EXPECT_TRUE(kxCTrafficDbSet::IsOpen());
    EXPECT_EQ(set.Open(), 1);  // already open
    EXPECT_GE(set.Entry(0)->dbNumber, 0);
    EXPECT_NE(set.Entry(2)->dbNumber, set.Entry(0)->dbNumber);
    EXPECT_EQ(set.Entry(1)->dbNumber, -1);
    kxCTrafficDbAccess* access = set.CreateAccess(this);
    EXPECT_EQ(access->task, set.Task());
    EXPECT_EQ(access->mutex, set.Mutex());
    // The access borrows the set's task and mutex, so it is destroyed while the set still exists.
    kxCTrafficDbSet::DestroyAccess(access);
  }
  EXPECT_FALSE(kxCTrafficDbSet::IsOpen());
  EXPECT_EQ(kxCTrafficDbSet::Current(), nullptr);

  // One name that is no database: the open fails and keeps nothing open.
  kxCTrafficDbSet bad(2);
  bad.SetEntry(0, a.c_str(), 0, 0, 0);
  // The first name is valid, so the failure has to undo a database that could be opened.
  bad.SetEntry(1, (dir + "missing").c_str(), 0, 0, 0);
  EXPECT_EQ(bad.Open(), 0);
  EXPECT_FALSE(kxCTrafficDbSet::IsOpen());
  EXPECT_EQ(bad.Task(), nullptr);
}

TEST_F(TrafficSetTest, SegmentDetailsMeetTheNodeRange) {
  kxCSegmentDetailStore store(4);
  EXPECT_EQ(kxCSegmentDetailStore::CurrentLock() != nullptr, true);
  kxCLayerItemTable& b = store.TableB();
  // Map 3 gets a row of two cells, for sub-levels 0 and 1.
  ASSERT_TRUE(b.AddRow(3, 2));
  kxDetailRecord* rec = b.Insert(3, 1, 900);
  kxDetailSet& set = rec->sets[6];
  set.Add({1, 11, 0, 5, 0});    // from 0 to 5: meets 4..10
  set.Add({2, 12, 10, 12, 0});  // from 10: not below 10
  set.Add({3, 13, 2, 4, 0});    // to 4: not above 4
  set.Add({4, 14, 9, 11, 0});   // meets

  kxSegID_t seg;
  seg.Reset();
  seg.m_nFeature = 900;
  seg.m_nPart = 6;
  // The map sits in the low 7 bits and the sub-level starts at bit 7: 3 | 128 = 131.
  seg.m_nClassWord = 3 | 1 << 7;  // map 3, sub-level 1
  // The start lies above the end, so the lookup must order them into 4..10 before it compares. An
  // entry meets the range when its from is below 10 and its to is above 4.
  seg.m_nStartWord = 10;
  seg.m_nEndWord = 4;
  kxCPairList out;
  ASSERT_EQ(store.SegmentDetails(seg, &out), 1);
  ASSERT_EQ(out.Count(), 2u);
  EXPECT_EQ(out.items[0].value, 1u);
  EXPECT_EQ(out.items[0].value16, 11);
  EXPECT_EQ(out.items[1].value, 4u);

  seg.m_nPart = 7;  // no such sub-identifier
  EXPECT_EQ(store.SegmentDetails(seg, &out), 0);
  // The failed lookup also emptied the two pairs left from the call before.
  EXPECT_EQ(out.Count(), 0u);
  seg.m_nPart = 6;
  seg.m_nClassWord = 2 | 1 << 7;  // a map whose row is absent
  EXPECT_EQ(store.SegmentDetails(seg, &out), 0);
  seg.m_nClassWord = 3 | 5 << 7;  // a sub-level beyond the row's cells
  EXPECT_EQ(store.SegmentDetails(seg, &out), 0);
}

TEST(SegmentDetailStore, TakesItsLockFromTheEnginesSyncService) {
  struct Counting : kxCSyncService {
    int made = 0;
    kxCRWLock* last = nullptr;
    kxCRWLock* CreateRWLock() override {
      ++made;
      return last = new kxCRWLock();
    }
  } sync;
  // The service is global and sync is a local object, so the earlier service is saved here and put
  // back before the test returns.
  kxCSyncService* before = kxCMutexTable::Service();
  kxCMutexTable::SetService(&sync);
  {
    kxCSegmentDetailStore store(2);
    EXPECT_EQ(sync.made, 1);
    EXPECT_EQ(kxCSegmentDetailStore::CurrentLock(), sync.last);
    store.LockShared();
    store.UnlockShared();
  }
  EXPECT_EQ(kxCSegmentDetailStore::CurrentLock(), nullptr) << "gone with its store";
  kxCMutexTable::SetService(nullptr);
  {
    kxCSegmentDetailStore store(2);  // no service: a plain lock of its own
    EXPECT_NE(kxCSegmentDetailStore::CurrentLock(), nullptr);
  }
  kxCMutexTable::SetService(before);
}

}  // namespace
