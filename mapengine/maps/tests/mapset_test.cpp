// The map set: creation steps and their failures, the engine locks around
// its life, handles over shallow and deep registries, listener notices, and
// the platform services object.
#include "kx/maps/mapset.h"

#include <vector>

#include "kx/enginelock.h"
#include "kx/filehooks.h"
#include "kx/layers/objcache.h"
#include "kx/names/affixes.h"
#include "kx/typedalloc.h"
#include "kx/names/collation.h"
#include "maps_fixture.h"

namespace {

// Stands apart from MapsTest because creating the set is itself under test. The fixture only
// prepares the heap and a lock table that is not initialised, and each test makes its own set.
class MapSet : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lock state is process-wide, so it is put back to "not initialised" here; the first test
    // relies on starting from that.
    kxEngineLockTableFreeStandalone();
    kxEngineLockTableClear();
    // The heap works inside `region`, a member of the fixture, so TearDown() has to reset the
    // memory hooks before the member is destroyed.
    heap.regionStart = region.data();
    heap.regionEnd = region.data() + region.size();
    kxMemConfigure(&heap, 0xFFFFFFFFu);
  }
  void TearDown() override {
    // Picks up a set that a test left behind or could not delete after a failed assertion. With
    // none alive this passes null, which Delete() accepts. The set goes first, while the services
    // and the heap are still there.
    kxCMapSet::Delete(kxCMapSet::Current());
    kxCPlatformServices::Release();
    kxMemResetHooks();
  }
  std::vector<uint8_t> region = std::vector<uint8_t>(1 << 20);
  kxHeapConfig_t heap{};
};

TEST_F(MapSet, LivesOnceAndBringsTheEngineLocksWithIt) {
  EXPECT_FALSE(kxEngineLockTableInitialised()) << "locks do nothing before the map set";
  EngineLock(3);  // a no-op: nothing to leave afterwards
  kxCMapSet* set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(kxCMapSet::Current(), set);
  // A second Create() answers null and leaves the first set current; it neither replaces nor
  // returns the existing one.
  EXPECT_EQ(kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0), nullptr) << "a second one";
  EXPECT_EQ(kxCMapSet::Current(), set);
  EXPECT_TRUE(kxEngineLockTableInitialised());
  EXPECT_EQ(kxLayerLockSlotCount(), 5) << "the layer lock pool with five slots";
  EXPECT_NE(kxCMutexTable::Service(), nullptr);
  EXPECT_EQ(set->TextBufferBytes(), kxSharedConfigBufferBytes);
  EXPECT_EQ(set->PageCount(), 8);
  EXPECT_NE(set->Clock().ticks, nullptr);
  EXPECT_NE(FileHooks::Get(), nullptr) << "the set's file hooks are the global table";
  kxCMapSet::Delete(set);
  EXPECT_EQ(kxCMapSet::Current(), nullptr);
  // Found 2026-12: the global table kept pointing into the deleted set.
  EXPECT_EQ(FileHooks::Get(), nullptr) << "the table went with the set";
  EXPECT_FALSE(kxEngineLockTableInitialised()) << "and nothing after it";
  EXPECT_EQ(kxLayerLockSlotCount(), -1);
  EXPECT_EQ(kxCMutexTable::Service(), nullptr) << "the released sync service is not kept";
  // The lock table is gone again, so this unlock without a matching lock must do nothing, like the
  // lock before creation.
  EngineUnlock(3);
  kxCMapSet::Delete(nullptr);
  set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
  EXPECT_NE(set, nullptr) << "a new one after the teardown";
}

// Found 2026-12: typed allocations of the layer kinds answered null until
// some layer code had run. (Each test runs in a process of its own, so no
// earlier layer code ran here.)
TEST_F(MapSet, CreationInstallsTheLayerKindsOfTypedAllocation) {
  kxCMapSet* set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
  ASSERT_NE(set, nullptr);
  for (int32_t kind : {kxKindLoadedMap, kxKindLayerCursor, kxKindBlockCursor, kxKindDecoder}) {
    // A size of 0 would mean that the kind is not installed, and allocation by kind could then
    // only answer null.
    EXPECT_NE(kxMemKindSize(kind), 0u) << kind;
    void* block = kxMemAllocTyped(kind, 2);
    EXPECT_NE(block, nullptr) << kind;
    kxMemFreeTyped(kind, block);
  }
  kxCMapSet::Delete(set);
}

TEST_F(MapSet, TeardownEmptiesTheSharedNameTables) {
  kxCMapSet* set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
  ASSERT_NE(set, nullptr);
  auto* list = new kxCAffixList();
  list->words = {"ST", "RD"};
  kxCAffixListCache::Store("streets.txt", list);
  // Gives up the creator's reference. The list stays alive through the cache's own, so the count
  // below is still 1, and the set's teardown has to release that last one.
  kxCNameAffixes::ReleaseList(list);  // the cache keeps its own reference
  ASSERT_EQ(kxCAffixListCache::Count(), 1);
  kxCMapSet::Delete(set);
  EXPECT_EQ(kxCAffixListCache::Count(), 0);
  EXPECT_EQ(kxCSortOrderTable::Count(), 0);
}

TEST_F(MapSet, ASharedTextBufferUnder2000BytesFailsCreation) {
  // The limit is inclusive: 1999 bytes fail and exactly 2000 are enough.
  const struct {
    uint32_t bytes;
    bool made;
  } cases[] = {{1999, false}, {2000, true}};
  for (const auto& c : cases) {
    // Installed before Create(), because creation is where the shared buffer's size is checked.
    kxCPlatformServices::Install(new mt::SizedIniServices(c.bytes));
    kxCMapSet* set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
    EXPECT_EQ(set != nullptr, c.made) << c.bytes;
    // Null in the failing case. In the other the set must go before the next Create(), which
    // answers null while one is alive.
    kxCMapSet::Delete(set);
  }
}

TEST_F(MapSet, AnImageThatCannotBeMountedFailsCreation) {
  kxImageListEntry images[1];
  images[0].path.AssignCStr("\\Nowhere\\missing.img");
  EXPECT_EQ(kxCMapSet::Create(kxEngineConfig_t{}, images, 1), nullptr);
  images[0].path.Release();
  // A failed creation undoes its earlier steps: no set stays current and the locks are off again,
  // so a later Create() does not meet half a set.
  EXPECT_EQ(kxCMapSet::Current(), nullptr);
  EXPECT_FALSE(kxEngineLockTableInitialised());
}

TEST_F(MapSet, PlatformServicesAreMadeOnceAndReleasedWithTheirObject) {
  kxCPlatformServices* p = kxCPlatformServices::Instance();
  ASSERT_NE(p, nullptr);
  // Making the services object makes none of its services; the ini service appears with the first
  // Ini() call and is then reused.
  EXPECT_EQ(p->m_pIniService, nullptr) << "made on first request";
  kxCIniService* ini = kxCPlatformServices::Ini();
  ASSERT_NE(ini, nullptr);
  EXPECT_EQ(kxCPlatformServices::Ini(), ini);
  EXPECT_EQ(kxCPlatformServices::Instance(), p);
  // The mutex table now holds a pointer to a service owned by the services object. Release() has
  // to clear it, or the table would keep a pointer to a destroyed service.
  kxCMutexTable::SetService(kxCPlatformServices::Sync());
  kxCPlatformServices::Release();
  EXPECT_EQ(kxCMutexTable::Service(), nullptr);
  EXPECT_NE(kxCPlatformServices::Instance(), nullptr) << "made again on the next request";
}

}  // namespace
