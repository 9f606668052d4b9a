// The map engine instance over an image written by the tests: creation and
// its parameter record, initialisation, the handle limit (also under
// concurrent callers), the map collection and shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kx/layers/catalogue.h"
#include "kx/maps/dbengine.h"
#include "kx/routing/provider.h"
#include "loading_fixture.h"

namespace {

using ld::LoadingTest;

// Tests here create the engine themselves, because several of them check what happens before or
// without it. The map set from the base fixture is removed so that Initialise starts with none.
class DbEngine : public LoadingTest {
 protected:
  void SetUp() override {
    LoadingTest::SetUp();
    // The engine makes its own map set.
    kxCMapSet::Delete(set);
    set = nullptr;
  }
  void TearDown() override {
    // Shuts down whatever engine a test left behind before the base fixture goes. A test that
    // deleted the engine itself leaves a null instance, and deleting null does nothing.
    delete kxCDbEngine::Instance();
    LoadingTest::TearDown();
  }
  // Three maps listed by the image's "add_maps.cfg".
  void WriteImage() {
    // The number of names comes first, then the configuration files in load order.
    const std::string list = "3 base.ini add.ini more.ini";
    Write({{"base", 2, {0, 10, 0, 10}}, {"add", 2, {-5, 5, 2, 20}}, {"more", 1, {1, 2, 3, 4}}}, {},
          {{"add_maps.cfg", kxtest::Bytes(list.begin(), list.end())}});
  }
  // The engine works inside the fixture's 8 MiB block, which is a member so that it outlives the
  // engine deleted in TearDown.
  kxCDbEngine* Make() {
    kxEngineMemory_t heap{block.data(), static_cast<uint32_t>(block.size())};
    return kxCDbEngine::Create(&heap, 0, nullptr, nullptr);
  }
  std::vector<uint8_t> block = std::vector<uint8_t>(8 << 20);
};

TEST_F(DbEngine, CreateFillsTheParameterRecordOnce) {
  std::vector<uint8_t> small(1000000);
  kxEngineMemory_t none{small.data(), 0};
  // The refused creation must leave no instance behind, since a later Create hands back an
  // existing engine instead of reading its arguments.
  EXPECT_EQ(kxCDbEngine::Create(&none, 0, nullptr, nullptr), nullptr) << "size 0";
  kxEngineMemory_t heap{small.data(), 1000000};
  kxEngineMemory_t second{block.data(), 4096};
  kxCDbEngine* e = kxCDbEngine::Create(&heap, 1, &second, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(kxCDbEngine::Instance(), e);
  EXPECT_EQ(kxCDbEngine::Create(&heap, 0, nullptr, nullptr), e) << "the one instance";
  const kxEngineParams_t& p = e->Params();
  // For a first block of 1000000 bytes the expected limit is 900000, and regions 1 and 2 span
  // 200000 and 300000: 90, 20 and 30 per cent of the block.
  EXPECT_EQ(p.usageLimit, 900000);
  EXPECT_EQ(p.regions[0].start, small.data());
  EXPECT_EQ(p.regions[0].end, small.data() + 1000000);
  EXPECT_EQ(p.regions[1].end - p.regions[1].start, 200000);
  EXPECT_EQ(p.regions[2].end - p.regions[2].start, 300000);
  EXPECT_EQ(p.regions[3].start, block.data());
  EXPECT_EQ(p.regions[4].start, nullptr) << "no third block";
  EXPECT_EQ(p.databasePages, 8);
  EXPECT_STREQ(e->GetVersion(), "41");
  EXPECT_FALSE(e->IsInitialised());
  // Create alone gives an engine without maps. Handles need a successful Initialise first.
  EXPECT_EQ(e->CreateHandle(0), nullptr) << "no map set";
  EXPECT_FALSE(e->HasMapOfKind2());
  delete e;
  EXPECT_EQ(kxCDbEngine::Instance(), nullptr);
}

TEST_F(DbEngine, SeventeenthHandleWaitsForOneToBeDestroyed) {
  WriteImage();
  kxCDbEngine* e = Make();
  ASSERT_NE(e, nullptr);
  const char* paths[] = {ld::kImage};
  ASSERT_EQ(e->Initialise(paths, 1, 0), 0);
  ASSERT_TRUE(e->IsInitialised());
  ASSERT_NE(e->MapSet(), nullptr);
  EXPECT_EQ(e->MapSet()->Catalog()->MapCount(), 3);

  std::vector<kxCDbHandle*> handles;
  // Fills every slot: with kMaxHandles at 16 the next request has to fail, and giving one back
  // leaves 15 open.
  for (int i = 0; i < kxCDbEngine::kMaxHandles; ++i) {
    handles.push_back(e->CreateHandle(0));
    ASSERT_NE(handles.back(), nullptr) << i;
  }
  EXPECT_EQ(e->CreateHandle(0), nullptr) << "the 17th";
  // A refused destroy must not free a slot, otherwise the count below would be 14 rather than 15.
  EXPECT_FALSE(e->DestroyHandle(handles[0])) << "the first lives until the maps go";
  EXPECT_TRUE(e->DestroyHandle(handles[5]));
  EXPECT_EQ(e->OpenHandles(), 15);
  // Takes the one slot that was freed, so the request after it fails again.
  kxCDbHandle* again = e->CreateHandle(0);
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(e->CreateHandle(0), nullptr);

  // Shutting down also ends the first handle, which DestroyHandle refused, so the pointers
  // collected above are dead from here on.
  EXPECT_EQ(e->ShutDown(), 0);
  EXPECT_FALSE(e->IsInitialised());
  EXPECT_EQ(e->OpenHandles(), 0);
  EXPECT_EQ(e->CreateHandle(0), nullptr);
  // A new map set after a shutdown.
  ASSERT_EQ(e->Initialise(paths, 1, 0), 0);
  EXPECT_NE(e->CreateHandle(0), nullptr);
}

TEST_F(DbEngine, HandleLimitHoldsUnderConcurrentCreateAndDestroy) {
  WriteImage();
  kxCDbEngine* e = Make();
  const char* paths[] = {ld::kImage};
  ASSERT_EQ(e->Initialise(paths, 1, 0), 0);
  // Taken before the threads start, so that no worker receives the handle that cannot be
  // destroyed. It is the 1 that live and most start from and the one handle still open at the end.
  kxCDbHandle* first = e->CreateHandle(0);  // the map set's own, kept
  ASSERT_NE(first, nullptr);
  std::atomic<int> live{1}, most{1};
  auto worker = [&] {
    for (int i = 0; i < 20; ++i) {
      kxCDbHandle* h = e->CreateHandle(0);
      if (!h) continue;
      // Counted after the handle exists and uncounted before it is destroyed, so live does not run
      // ahead of the handles really open.
      const int n = ++live;
      int m = most.load();
      // Raises the maximum without a lock. A failed exchange reloads m, so the loop ends once the
      // stored maximum is at least n, whichever thread wrote it.
      while (n > m && !most.compare_exchange_weak(m, n)) {
      }
      --live;
      e->DestroyHandle(h);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  EXPECT_LE(most.load(), kxCDbEngine::kMaxHandles);
  // If a destroy were lost in a race the count would stay above 1, and if one were counted twice
  // it would fall below.
  EXPECT_EQ(e->OpenHandles(), 1);
}

TEST_F(DbEngine, CollectionListsTheLoadedMaps) {
  WriteImage();
  kxCDbEngine* e = Make();
  const char* paths[] = {ld::kImage};
  ASSERT_EQ(e->Initialise(paths, 1, 0), 0);
  kxCMapCollection* maps = e->GetMapCollection();
  ASSERT_NE(maps, nullptr);
  ASSERT_EQ(maps->Count(), 1) << "one group per image";
  // The collection has two levels: the outer one holds a group for each image, and the group holds
  // that image's three maps.
  kxCMapCollection* group = maps->First()->AsCollection();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Count(), 3);
  EXPECT_FALSE(e->HasMapOfKind4()) << "the test maps have no kind";
  ASSERT_NE(e->GetMapSet(), nullptr);
  EXPECT_STREQ(e->GetMapSet()->GetFirstImage()->GetPath(), ld::kImage);
  // A walk by index leaves the shared walk where it is.
  ASSERT_NE(e->GetMapSet()->GetImageAt(0), nullptr);
  EXPECT_STREQ(e->GetMapSet()->GetImageAt(0)->GetPath(), ld::kImage);
  EXPECT_EQ(e->GetMapSet()->GetImageAt(1), nullptr);
  // GetFirstImage left the shared walk on the single image, so the next step ends it. Had
  // GetImageAt moved or reset the walk, this could answer differently.
  EXPECT_EQ(e->GetMapSet()->GetNextImage(), nullptr);
}

TEST_F(DbEngine, MapListLookupsByIdAndPosition) {
  // Has to run before Make, as it checks the lookups while no engine exists.
  EXPECT_EQ(nullptr, kxFindMapById(0)) << "no instance";
  EXPECT_EQ(-1, kxGetMapPosition(nullptr));
  WriteImage();
  kxCDbEngine* e = Make();
  const char* paths[] = {ld::kImage};
  ASSERT_EQ(e->Initialise(paths, 1, 0), 0);
  kxCMapCollection* maps = e->GetMapCollection();
  ASSERT_NE(maps, nullptr);
  kxCMapCollection* group = maps->At(0)->AsCollection();
  ASSERT_NE(group, nullptr);
  // The ids 0 to 2 are the three maps of one image, so each of them leads to the same group.
  for (uint16_t id = 0; id < 3; ++id) EXPECT_EQ(group, kxFindMapById(id)) << id;
  EXPECT_EQ(nullptr, kxFindMapById(3)) << "no such map";
  EXPECT_EQ(0, kxGetMapPosition(group));
  // The two position functions work on different levels: one accepts groups, the other the items
  // inside a group, and each answers -1 for the other's objects.
  EXPECT_EQ(-1, kxGetMapPosition(group->At(0))) << "an item is not a map of the list";
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(k, kxGetItemPosition(group->At(k))) << k;
  EXPECT_EQ(-1, kxGetItemPosition(group)) << "a map is no item";
  EXPECT_EQ(-1, kxGetItemPosition(nullptr));
}

// The engine puts the route planner's set-up behind its load and installs
// the routing detail provider; maps without routing leave the routing mark
// off.
TEST_F(DbEngine, TheRoutePlannersSetUpRunsAfterTheEnginesLoad) {
  // Cleared first, so that the provider found further down must have been installed by Initialise.
  kxInstallRoutingDetailProvider(nullptr);
  WriteImage();
  kxCDbEngine* e = Make();
  const char* paths[] = {ld::kImage};
  ASSERT_EQ(e->Initialise(paths, 1, 0), 0);
  kxCMapSet* maps = kxCMapSet::Current();
  ASSERT_NE(maps, nullptr);
  // The hook must be in place before the maps load for its answer to be recorded. With maps that
  // carry no routing it still answers 0.
  EXPECT_EQ(maps->PostLoadHook(), kxCRoutingPostLoadHook::Instance());
  EXPECT_EQ(maps->PostLoadAnswer(), 0);
  EXPECT_EQ(maps->Catalog()->GetMapInfo(0)->routingMark, 0);
  kxCRoutingDetailProvider* provider = kxRoutingDetailProvider();
  ASSERT_NE(provider, nullptr);
  kxRoutingRecord record;
  record.connections.push_back({7, 8, 0x2C85, 0x2001, 0x0003});
  // Zeroed, so the non-zero values checked below must have been written by FillConnections. The
  // request holds just pointers, so record and out have to outlive the call.
  kxRoutingConnection out{};
  kxRoutingRequest request;
  request.record = &record;
  request.connections = &out;
  EXPECT_TRUE(provider->FillConnections(&request));
  EXPECT_EQ(out.cls, 5);
  EXPECT_EQ(out.speedCategory, 3);
  EXPECT_EQ(out.node1, 1);
  EXPECT_EQ(out.flags[3], 1);
  EXPECT_EQ(e->ShutDown(), 0);
}

TEST_F(DbEngine, InitialiseFailsWithoutMaps) {
  kxCDbEngine* e = Make();
  const char* paths[] = {"\\Maps\\Missing.imi"};
  // Nothing was written for this path, so no map can load. The engine object itself stays valid
  // and is deleted in TearDown.
  EXPECT_EQ(e->Initialise(paths, 1, 0), kxCDbEngine::kFailed);
  EXPECT_FALSE(e->IsInitialised());
}

}  // namespace
