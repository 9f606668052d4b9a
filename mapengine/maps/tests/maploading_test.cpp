// Map loading over generated map sets: result codes of each step, the
// layer table and catalogue a load leaves, the post-load hook, and handles
// over the loaded registry.
#include <gtest/gtest.h>

#include "kx/catalog/catalog.h"
#include "kx/core/growarray.h"
#include "kx/layers/layertable.h"
#include "kx/maps/drawsetup.h"
#include "kx/maps/namedentries.h"
#include "loading_fixture.h"

namespace {

using ld::LoadingTest;

// Layers are numbered through all maps in load order: the base map has 0 to 9, the second 10 to
// 13, the third 14 to 19. The ids start again at 100 in each map, so a lookup needs the map as
// well as the id.
TEST_F(LoadingTest, AGeneratedSetLoads) {
  ThreeMaps();
  ASSERT_EQ(Load(), kxCMapSet::kLoadOk);
  EXPECT_TRUE(set->IsLoaded());
  kxCMapCatalog* catalog = set->Catalog();
  ASSERT_EQ(catalog, kxCMapCatalog::Current());
  EXPECT_EQ(catalog->MapCount(), 3);
  EXPECT_EQ(catalog->LayerCount(), 20);
  kxCLayerRegistry* r = set->Registry();
  ASSERT_NE(r->m_pLayerTable, nullptr);
  EXPECT_EQ(r->m_pLayerTable->GetCount(), 20);
  EXPECT_TRUE(r->IsComplete());
  // Id 103 is the second map's fourth layer, 10 + 3 = 13. Id 105 in the third map is 14 + 5 = 19.
  EXPECT_EQ(r->m_pLayerTable->FindLayerById(1, 103), r->m_pLayerTable->GetLayer(13));
  EXPECT_EQ(r->m_pLayerTable->FindLayerById(2, 105), r->m_pLayerTable->GetLayer(19));
  EXPECT_EQ(catalog->Layers()[12].layerClass, 13) << "the opened layer's kind";
  EXPECT_EQ(r->m_pLayerTable->GetLayer(0)->cacheSize, 20) << "the default queue size";
  EXPECT_TRUE(r->m_pDrawSetup->IsUsable());
  EXPECT_EQ(r->m_metresPerDegree, 111111.111111);
  // The union of the three boxes: x from -5 (second map) to 10 (base), y from 0 (base) to 20
  // (second map). The third map lies inside and changes nothing.
  const double want[4] = {-5, 10, 0, 20};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(catalog->worldBounds[i], want[i]) << i;
  // Every map is loaded and draws in the stages of its draw groups.
  for (uint16_t m = 0; m < 3; ++m) {
    const kxMapInfo_t* info = catalog->GetMapInfo(m);
    EXPECT_TRUE(info->loaded) << m;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(info->stages[i].start, info->drawGroups[i].start) << m << " " << i;
      EXPECT_EQ(info->stages[i].count, info->drawGroups[i].count) << m << " " << i;
    }
    // There are three draw groups for four stages; -1 marks the last stage as having no layers.
    EXPECT_EQ(info->stages[3].start, -1);
  }
  EXPECT_GT(catalog->GetMapInfo(0)->stages[0].count + catalog->GetMapInfo(0)->stages[1].count +
                catalog->GetMapInfo(0)->stages[2].count,
            0)
      << "the base map draws its layers in some stage";

  // A second load replaces the first.
  ASSERT_EQ(Load(), kxCMapSet::kLoadOk);
  // Still 20, not 40: the layers of the first load are gone.
  EXPECT_EQ(set->Registry()->m_pLayerTable->GetCount(), 20);
}

TEST_F(LoadingTest, NoMapLeavesTheLoadedMapsInPlace) {
  ThreeMaps();
  ASSERT_EQ(Load(), 0);
  // An empty map list is turned down before anything is unloaded. A list whose map has no layers
  // gives the same code but does lose the loaded maps, as the first crafted fault shows.
  EXPECT_EQ(set->Load(nullptr, 0), kxCMapSet::kLoadNothing);
  EXPECT_TRUE(set->IsLoaded());
  EXPECT_EQ(set->Registry()->m_pLayerTable->GetCount(), 20);
}

// Each case first loads three good maps and then a broken set, so the checks prove that a failure
// also clears what was loaded before. Bad headers are either 88 bytes without the signature or 40
// bytes, less than a whole header. Empty bytes make Write leave the file out while the list still
// names it. Id 100 on base2 repeats the id of base0.
TEST_F(LoadingTest, CraftedFaultsGiveTheirStepCodes) {
  const float b[4] = {0, 1, 0, 1};
  struct Case {
    const char* legend;
    std::vector<ld::MapDesc> maps;
    std::map<std::string, kxtest::Bytes> bad;
    int32_t code;
  };
  const Case cases[] = {
      {"no layer", {{"base", 0}}, {}, kxCMapSet::kLoadNothing},
      {"a layer header that does not parse",
       {{"base", 3}},
       {{"base1", kxtest::Bytes(88, 7)}},
       kxCMapSet::kLoadOpenLayer},
      {"a layer file shorter than its header",
       {{"base", 3}},
       {{"base2", kxtest::Bytes(40, 0)}},
       kxCMapSet::kLoadOpenLayer},
      {"two layers of one map with one id",
       {{"base", 3}},
       {{"base2", ld::LayerHeader(100, 13, b)}},
       kxCMapSet::kLoadOpenLayer},
      {"a layer list naming a missing file",
       {{"base", 3}},
       {{"base1", kxtest::Bytes()}},
       kxCMapSet::kLoadLayerInfo},
  };
  // Built apart because `mapInfo` is no constructor argument. The case array is const, so it is
  // copied into a vector that can take one more.
  ld::MapDesc noInfo("base", 2);
  noInfo.mapInfo = false;
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({"a map without its information box", {noInfo}, {}, kxCMapSet::kLoadMapRecords});
  for (const auto& c : all) {
    SCOPED_TRACE(c.legend);
    ThreeMaps();
    ASSERT_EQ(Load(), 0);
    // The image has to be unmounted and the path table cleared before Write puts a different image
    // under the same path and mounts it.
    ImageMount::Shutdown();
    kxCPathTable::Clear();
    Write(c.maps, c.bad);
    // Write has refilled `entries` and `count`, so this loads the faulty maps.
    EXPECT_EQ(Load(), c.code);
    EXPECT_FALSE(set->IsLoaded()) << "nothing of a failed load survives";
    EXPECT_EQ(set->Registry()->m_pLayerTable, nullptr);
    EXPECT_EQ(kxCMapCatalog::Current(), nullptr);
    ImageMount::Shutdown();
    kxCPathTable::Clear();
  }
}

TEST_F(LoadingTest, CacheSizesAreLimitedTo200) {
  // SIZEQUEUES gives one size per layer in order: 250 is cut to 200, 200 is the largest value
  // kept, and 7 passes unchanged.
  Write({{"base", 3, {0, 1, 0, 1}, true, {{"SIZEQUEUES", "250 200 7"}}}});
  ASSERT_EQ(Load(), 0);
  kxCLayerTable* t = set->Registry()->m_pLayerTable;
  EXPECT_EQ(t->GetLayer(0)->cacheSize, 200);
  EXPECT_EQ(t->GetLayer(1)->cacheSize, 200);
  EXPECT_EQ(t->GetLayer(2)->cacheSize, 7);
  kxMapInfo_t* only = set->Catalog()->GetMapInfo(0);
  EXPECT_EQ(only->firstLayer, 0) << "one map covers every layer";
  EXPECT_EQ(only->layerCount, 3);
}

TEST_F(LoadingTest, WithoutConfiguredBoundsTheLayersGiveThem) {
  // With the fourth value false no BOUNDRECT is written, and the union must come from the boxes in
  // the layer headers.
  Write({{"base", 2, {0, 10, 0, 10}, false}, {"add", 1, {-5, 5, 2, 20}, false}});
  ASSERT_EQ(Load(), 0);
  const double want[4] = {-5, 10, 0, 20};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(set->Catalog()->worldBounds[i], want[i]) << i;
}

// Three boxes are kept apart: the first map's BOUNDRECT, its BND_BOX, and the union over all maps.
// They have different values here so that a mix-up would show.
TEST_F(LoadingTest, TheFirstMapsBoundsAndInformationBoxReachTheCatalogue) {
  ld::MapDesc base("base", 2, {0, 10, 0, 10});
  // Turns off the box that Write would derive from the layer bounds, so that the section added
  // next is the map's single MAP_INFO.
  base.mapInfo = false;
  base.more.push_back({"MAP_INFO", {{"BND_BOX", "1 9 2 8"}}});
  Write({base, {"add", 1, {-5, 5, 2, 20}}});
  EXPECT_FALSE(set->Catalog()->boundsComputed);
  ASSERT_EQ(Load(), 0);
  // The reference is used again after the second load below, so the test relies on the map set
  // keeping one catalogue object across loads.
  const kxCMapCatalog& c = *set->Catalog();
  const double bounds[4] = {0, 10, 0, 10}, box[4] = {1, 9, 2, 8}, world[4] = {-5, 10, 0, 20};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c.firstMapBounds[i], bounds[i]) << i;
    EXPECT_EQ(c.firstMapBox[i], box[i]) << i;
    EXPECT_EQ(c.worldBounds[i], world[i]) << i;
  }
  EXPECT_TRUE(c.boundsComputed);

  // A first map without its own bounds: the defaults stand for them.
  ImageMount::Shutdown();
  // Only the base map loses its BOUNDRECT. Its BND_BOX is written again from the layer bounds, so
  // the box becomes 0 10 0 10 while the bounds fall back to the whole range of degrees.
  Write({{"base", 2, {0, 10, 0, 10}, false}, {"add", 1, {-5, 5, 2, 20}}});
  ASSERT_EQ(Load(), 0);
  const double none[4] = {-180, 180, -90, 90};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c.firstMapBounds[i], none[i]) << i;
    EXPECT_EQ(c.firstMapBox[i], bounds[i]) << i;
  }
}

// Runs within Load and hands back `answer`, which decides between kLoadOk and kLoadHookDeclined.
// The reader and the layer table must both still exist at that point.
struct Hook : kxIPostLoadHook {
  int32_t answer = 0;
  int32_t calls = 0;
  uint16_t maps = 0;
  int32_t Run(kxCMapInfoReader* reader, kxCLayerTable* table, kxMapInfo_t*,
              uint16_t mapCount) override {
    ++calls;
    maps = mapCount;
    EXPECT_NE(reader, nullptr);
    EXPECT_NE(table, nullptr);
    return answer;
  }
};

TEST_F(LoadingTest, APostLoadHookAnsweringZeroGivesOne) {
  ThreeMaps();
  Hook hook;
  set->SetPostLoadHook(&hook);
  EXPECT_EQ(Load(), kxCMapSet::kLoadHookDeclined);
  EXPECT_TRUE(set->IsLoaded()) << "still a success";
  EXPECT_EQ(hook.maps, 3);
  hook.answer = 9;
  EXPECT_EQ(Load(), kxCMapSet::kLoadOk);
  // A nonzero answer is kept as it is, not reduced to a yes.
  EXPECT_EQ(set->PostLoadAnswer(), 9);
  EXPECT_EQ(hook.calls, 2);
  // The hook is a local object, so it is taken off before it goes out of scope; the set itself
  // lives until TearDown.
  set->SetPostLoadHook(nullptr);
}

// The first handle works on the set's own layer table and has just a view of its own; later ones
// get a clone of the table. In the option bits, bit 0 asks for private files and bit 1 for private
// databases, so 2 gives a clone with shared files and 1 a clone with private ones.
TEST_F(LoadingTest, HandlesOverTheLoadedRegistry) {
  ThreeMaps();
  ASSERT_EQ(Load(), 0);
  kxCDbHandle* first = set->CreateHandle(0);
  kxCDbHandle* second = set->CreateHandle(2);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->SharesRegistry());
  EXPECT_EQ(first->Registry()->m_pLayerTable, set->Registry()->m_pLayerTable);
  EXPECT_NE(first->Registry()->m_pView, set->Registry()->m_pView) << "its own view transform";
  EXPECT_EQ(first->Registry()->m_deep, 0);
  kxCLayerTable* clone = second->Registry()->m_pLayerTable;
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone, set->Registry()->m_pLayerTable);
  EXPECT_EQ(clone->GetCount(), 20);
  EXPECT_EQ(clone->deep, 0) << "option bit 0 clear: shared files";
  // The handle that shares the registry cannot be destroyed singly; it stays until the maps are
  // unloaded.
  EXPECT_FALSE(set->DestroyHandle(first));
  EXPECT_TRUE(set->DestroyHandle(second));
  kxCDbHandle* third = set->CreateHandle(1);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->Registry()->m_pLayerTable->deep, 1) << "private files";
  EXPECT_NE(third->Registry()->m_pDrawSetup, set->Registry()->m_pDrawSetup);
  EXPECT_TRUE(third->Registry()->m_pDrawSetup->IsClone());
  // The shallow copy goes with its handle at unload; the map set's objects
  // stay usable until then.
  EXPECT_NE(set->Registry()->m_pLayerTable->GetLayer(5), nullptr);
  set->Unload(true);
  EXPECT_EQ(set->HandleCount(), 0);
}

// Follows the handle count through refusal, removal and unload. Before a load there is no registry
// to share or copy, so no handle is made, and the same holds again after the unload.
TEST_F(LoadingTest, FirstHandleSharesTheRegistryLaterOnesGetDeepCopies) {
  EXPECT_EQ(set->CreateHandle(0), nullptr) << "maps not loaded";
  ThreeMaps();
  ASSERT_EQ(Load(), 0);
  kxCDbHandle* first = set->CreateHandle(0);
  kxCDbHandle* second = set->CreateHandle(1);
  kxCDbHandle* third = set->CreateHandle(2);
  ASSERT_TRUE(first && second && third);
  EXPECT_TRUE(first->SharesRegistry());
  EXPECT_FALSE(second->SharesRegistry());
  EXPECT_EQ(second->Registry()->m_deep, 1);
  EXPECT_EQ(third->Registry()->m_ownsDatabases, 1) << "option bit 1: private databases";
  EXPECT_EQ(second->Registry()->m_ownsDatabases, 0);
  EXPECT_EQ(set->FirstHandle(), first) << "the first stays first";
  // A deep copy's drawing set-up is attached to the catalogue's layer and
  // map records, so it draws without the view attaching it again.
  for (kxCDbHandle* h : {second, third}) {
    const kxCDrawSetup* copy = h->Registry()->m_pDrawSetup;
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, set->Registry()->m_pDrawSetup);
    EXPECT_TRUE(copy->IsUsable());
    EXPECT_EQ(copy->Layers(), set->Catalog()->Layers());
    EXPECT_EQ(copy->Maps(), set->Catalog()->GetMapInfo(0));
    EXPECT_EQ(copy->MapCount(), 3);
    EXPECT_EQ(h->Registry()->m_drawStatus, 1);
  }

  EXPECT_FALSE(set->DestroyHandle(first));
  EXPECT_EQ(set->HandleCount(), 3);
  EXPECT_TRUE(set->DestroyHandle(second));
  EXPECT_EQ(set->HandleCount(), 2);
  // The freed place does not bring sharing back: while the first handle lives, a new one gets a
  // copy even with no option set.
  kxCDbHandle* fourth = set->CreateHandle(0);
  ASSERT_NE(fourth, nullptr);
  EXPECT_FALSE(fourth->SharesRegistry()) << "the first still shares";

  set->Unload(true);
  EXPECT_EQ(set->HandleCount(), 0) << "unloading destroys every handle (ASan checks)";
  EXPECT_FALSE(set->IsLoaded());
  EXPECT_EQ(set->CreateHandle(0), nullptr);
}

TEST_F(LoadingTest, UnloadEmptiesTheNamedEntryTables) {
  ThreeMaps();
  ASSERT_EQ(Load(), 0);
  EXPECT_TRUE(kxNamedEntries::Initialised());
  int v = 0;
  ASSERT_TRUE(kxNamedEntries::Add(kxNamedEntries::Table(0), "roads", &v));
  // A null value is accepted; the name alone makes an entry. Entries keep the order in which they
  // were added, so "rivers" is at index 1.
  ASSERT_TRUE(kxNamedEntries::Add(kxNamedEntries::Table(0), "rivers", nullptr));
  ASSERT_TRUE(kxNamedEntries::Add(kxNamedEntries::Table(3), "towns", &v));
  EXPECT_STREQ(kxNamedEntries::Table(0)->entries[1].name, "rivers");
  // Tables 0 to 3 exist; an index past the last gives null.
  EXPECT_EQ(kxNamedEntries::Table(4), nullptr);
  set->Unload(true);
  // After the unload the tables themselves can still be asked for, but their entry blocks are
  // gone.
  for (int i = 0; i < kxNamedEntries::kTables; ++i) {
    EXPECT_EQ(kxNamedEntries::Table(i)->count, 0u);
    EXPECT_EQ(kxNamedEntries::Table(i)->entries, nullptr);
  }
  kxNamedEntryTable crt{nullptr, 0, 0};  // entries on the C runtime heap
  ASSERT_TRUE(kxNamedEntries::Add(&crt, "x", nullptr));
  kxNamedEntries::Empty(&crt);
  EXPECT_EQ(crt.count, 0u);
}

TEST_F(LoadingTest, LoadedMapsHoldTheSharedBlockCache) {
  ThreeMaps();
  EXPECT_EQ(kxGetSharedBlockCache(), nullptr);
  ASSERT_EQ(Load(), 0);
  ASSERT_NE(kxGetSharedBlockCache(), nullptr);
  // A pooled array takes its block from the cache and gives it back.
  kxCGrowArray pooled(0, 1);
  ASSERT_EQ(pooled.Init(32, 32 * 1000, 320, 1), 1);
  EXPECT_EQ(pooled.m_bPooled, 1);
  EXPECT_EQ(kxGetSharedBlockCache()->EntryCount(), 2) << "the block and the rest";
  // The block goes back while the cache it came from is still there; the unload at the end removes
  // the cache.
  pooled.FreeData();
  // A second load keeps one; unloading leaves none.
  ASSERT_EQ(Load(), 0);
  EXPECT_NE(kxGetSharedBlockCache(), nullptr);
  set->Unload(true);
  EXPECT_EQ(kxGetSharedBlockCache(), nullptr);
}

struct Recorder : kxCMapSetListener {
  std::vector<int32_t> events;
  void Notify(int32_t event) override { events.push_back(event); }
};

// In the recorded events 2 is unloading, 1 loading and 0 teardown. The load gives 2 and 1, Unload
// gives 2, and Delete gives 2 and 0. The second listener is taken off after the load and so hears
// the first two.
TEST_F(LoadingTest, ListenersHearLoadingUnloadingAndTeardown) {
  ThreeMaps();
  Recorder a, b;
  set->AddListener(&a);
  set->AddListener(&b);
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(set->TakeListener(&b), &b);
  EXPECT_EQ(set->TakeListener(&b), nullptr) << "no longer linked";
  set->Unload();
  kxCMapSet::Delete(set);
  // TearDown deletes `set` too; null keeps it from deleting the same map set twice.
  set = nullptr;
  EXPECT_EQ(a.events, (std::vector<int32_t>{2, 1, 2, 2, 0}))
      << "a load starts with an unload; teardown unloads first";
  EXPECT_EQ(b.events, (std::vector<int32_t>{2, 1}));
  // Teardown also unlinks the listeners still attached, so this one keeps no pointer into the old
  // list.
  EXPECT_EQ(a.m_pNext, nullptr);
}

}  // namespace
