// Map record operations, map context entries and the place registries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kx/heap.h"
#include "kx/layers/nametree.h"
#include "kx/maps/layerareas.h"
#include "kx/maps/mapset.h"
#include "kx/places/maprecord.h"
#include "kx/places/placelayer.h"

namespace {

// Checks map records, the per-map context entries and the shared name pools. A record gets its
// outline, scales and place layers through setters, and its queries then depend on its mode and
// layer count. Engine options, name pools and allocators outlive a single test, so the tests that
// change them also put them back or empty them. The pools are emptied when a map set they listen
// to is deleted.
TEST(MapRecord, OutlineFromPointsOrFromTheRectangle) {
  kxCMapRecord r;
  EXPECT_EQ(r.firstLayer, -1);
  EXPECT_EQ(r.mode, 2);
  EXPECT_EQ(r.pairs[3].value, -1);
  ASSERT_NE(r.Classifier(), nullptr);
  EXPECT_EQ(r.Classifier()->Kind(), 6);
  EXPECT_EQ(r.Classifier()->FirstOffset(100), 112);

  // No points: the rectangle's four corners, its own box.
  const double rect[4] = {10.0, 11.5, 50.0, 52.0};
  // The rectangle is given as low x, high x, low y, high y, the same order as the outline box.
  r.SetOutline(25000.0, rect, nullptr, 0);
  ASSERT_EQ(r.Outline().size(), 4u);
  EXPECT_TRUE(r.OutlineIsDefault());
  const kxDblPoint_t corners[4] = {{10.0, 50.0}, {11.5, 50.0}, {11.5, 52.0}, {10.0, 52.0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.Outline()[i].x, corners[i].x);
    EXPECT_EQ(r.Outline()[i].y, corners[i].y);
  }
  EXPECT_EQ(std::vector<double>(r.OutlineBox(), r.OutlineBox() + 4),
            std::vector<double>(rect, rect + 4));
  // The one scale passed in fills all five slots.
  EXPECT_EQ(std::vector<double>(r.Scales(), r.Scales() + 5), std::vector<double>(5, 25000.0));
  for (int which = 0; which < 2; ++which) {
    // There is one more offset than points, the last one closing the final entry: four corners
    // give five offsets, the triangle below gives four.
    EXPECT_EQ(r.Ring(which).offsets, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(r.Ring(which).flags, (std::vector<uint8_t>{1, 1, 1, 1}));
  }

  // Given points: their box, whatever the rectangle says.
  const kxDblPoint_t triangle[3] = {{5.0, 1.0}, {7.0, -2.0}, {6.0, 3.0}};
  // The second call replaces the outline and its box, but the rectangle is still stored as given.
  r.SetOutline(1000.0, rect, triangle, 3);
  EXPECT_FALSE(r.OutlineIsDefault());
  EXPECT_EQ(std::vector<double>(r.OutlineBox(), r.OutlineBox() + 4),
            (std::vector<double>{5.0, 7.0, -2.0, 3.0}));
  EXPECT_EQ(std::vector<double>(r.Rectangle(), r.Rectangle() + 4),
            std::vector<double>(rect, rect + 4));
  EXPECT_EQ(r.Ring(1).offsets.size(), 4u);
}

TEST(MapRecord, ScaleTestInModeTwoOnly) {
  kxCMapRecord r;
  const double rect[4] = {0, 1, 0, 1};
  r.SetOutline(5000.0, rect, nullptr, 0);
  // Option 0 picks which of the five scales is the limit. All five hold 5000, so each slot must
  // give the same answers, and the limit itself is still within scale.
  for (uint8_t slot : {uint8_t{0}, uint8_t{3}, uint8_t{200}}) {  // 200 clamps to the last
    kxSetEngineOption(0, &slot);
    EXPECT_TRUE(r.IsWithinScale(4999.0));
    EXPECT_TRUE(r.IsWithinScale(5000.0));
    EXPECT_FALSE(r.IsWithinScale(5001.0));
  }
  // Mode 1 ignores the stored 5000 and accepts any scale tried here.
  r.mode = 1;
  EXPECT_TRUE(r.IsWithinScale(1e9));
  // Without this, slot 200 would stay set for later tests in the same process.
  kxResetEngineOptions();
}

TEST(MapRecord, PlaceLayersAndTheAddressLayer) {
  kxCPlaceLayerGroup plain, address;
  address.addressInfo = 1;
  // The answer carries the layer index in its upper 16 bits, so index 2 reads as 0x20000.
  struct Case {
    std::vector<const kxCPlaceLayerGroup*> layers;
    uint16_t count;
    uint32_t found;
  } cases[] = {
      {{nullptr, &plain, &address}, 3, 2u << 16},
      {{&address, &plain}, 2, 0},          // layer 0 answers 0 << 16, as "none" does
      {{&plain, &plain, &address}, 2, 0},  // the address layer past the count
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    // Each case needs a new record, because an address layer is reported by the first call only
    // and the next call gives 0xFFFF.
    kxCMapRecord r;
    r.layerCount = c.count;
    r.SetPlaceLayers(c.layers);
    EXPECT_EQ(r.FindAddressLayer(), c.found);
    if (c.found) {
      EXPECT_EQ(r.FindAddressLayer(), 0xFFFFu) << "named once";
    }
  }
  kxCMapRecord r;
  r.layerCount = 2;
  // Three layers are given but layerCount is 2, so index 2 answers null below.
  r.SetPlaceLayers({&plain, &address, &address});
  EXPECT_EQ(r.GetPlaceLayerInfo(1), &address);
  EXPECT_EQ(r.GetPlaceLayerInfo(2), nullptr);
  // The result is dropped; the check that follows reads the layer from the classifier instead.
  r.FindAddressLayer();
  EXPECT_EQ(r.Classifier()->AddressLayer(), 1);
}

TEST(MapContextEntries, MadeFreshAndFreedWithTheTables) {
  kxCMapContextEntries e;
  ASSERT_TRUE(e.AllocateEntries(3));
  ASSERT_EQ(e.Count(), 3u);
  kxMapContextEntry_t* x = e.Entry(2);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->first, -1);
  EXPECT_EQ(x->second, -1);
  EXPECT_EQ(x->state, 1);
  EXPECT_EQ(x->link, -1);
  EXPECT_EQ(x->owned, nullptr);
  for (const auto& table : x->bits)
    for (const kxAttrBitDesc_t& d : table) EXPECT_EQ(d, (kxAttrBitDesc_t{0, 1, 255, 0}));
  EXPECT_EQ(e.Entry(3), nullptr);

  // The entry, a table and the list are filled so that the next allocation has something to
  // release.
  x->owned.reset(new uint8_t[16]);
  e.tables[0].reset(new std::vector<uint8_t>(4));
  e.list = {1, 2};
  // Allocating again starts over and does not shrink in place. Entry 2 is gone, so x must not be
  // used from here on.
  ASSERT_TRUE(e.AllocateEntries(1));
  EXPECT_EQ(e.Count(), 1u);
  EXPECT_EQ(e.tables[0], nullptr);
  EXPECT_TRUE(e.list.empty());
  EXPECT_EQ(e.Entry(0)->owned, nullptr);
  e.FreeEntries();
  EXPECT_EQ(e.Count(), 0u);
  EXPECT_EQ(e.Entry(0), nullptr);
}

TEST(PlaceRegistries, PoolsEmptiedAtMapSetTeardown) {
  kxCStringPool& groups = kxPlaceRegistries::Pool(kxPlaceRegistries::kGroupNames);
  const char* a = groups.Intern("Cities");
  ASSERT_NE(a, nullptr);
  // Equal texts in one pool share one pointer, while each pool keeps its own copy, as the next
  // check shows.
  EXPECT_EQ(groups.Intern("Cities"), a);
  EXPECT_NE(kxPlaceRegistries::Pool(kxPlaceRegistries::kCategoryNames).Intern("Cities"), a);
  kxPlaceFieldNames::Add("PHONE");

  kxCMapSet* set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
  ASSERT_NE(set, nullptr);
  kxPlaceRegistries::ListenTo(set);
  kxPlaceRegistries::ListenTo(set);  // once only
  kxCMapSet::Delete(set);
  EXPECT_EQ(groups.Tree(), nullptr) << "emptied";
  // Here 0 is the index of PHONE, not a failure; an unknown name gives -1.
  EXPECT_EQ(kxPlaceFieldNames::Find("PHONE"), 0) << "the field names stay until exit";

  // A later map set is listened to afresh.
  groups.Intern("Towns");
  // The pool was refilled just before, so finding it empty again proves that the second set was
  // listened to as well.
  set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
  ASSERT_NE(set, nullptr);
  kxPlaceRegistries::ListenTo(set);
  kxCMapSet::Delete(set);
  EXPECT_EQ(groups.Tree(), nullptr);

  // Unlike a map set's end, this drops the field names too.
  kxPlaceRegistries::ReleaseAll();
  EXPECT_EQ(kxPlaceFieldNames::Find("PHONE"), -1);
}

// The pools are process-wide: the engine's allocators made and destroyed
// under them (as a map set that owns its memory does at its end) take none
// of their storage with them.
TEST(PlaceRegistries, PooledNamesOutliveTheEnginesAllocators) {
  // Names left by earlier tests would be found again and not stored anew, so the pools start empty
  // and all 45 are stored while the allocators exist.
  kxPlaceRegistries::EmptyPools();
  ASSERT_EQ(kxGetAllocator(kxAllocEngineHeap), nullptr) << "no map set made them";
  kxCreateAllocators(nullptr, nullptr);
  std::vector<const char*> names;
  for (int i = 0; i < 45; ++i) {  // three node pages
    const std::string text = "Label " + std::to_string(i);
    names.push_back(kxPlaceRegistries::Intern(kxPlaceRegistries::kFieldLabels, text.c_str()));
    ASSERT_NE(names.back(), nullptr);
  }
  kxDestroyAllocators();
  // Interning the same texts must find the stored names and return the same pointers, which needs
  // both the tree and its texts to have survived.
  for (int i = 0; i < 45; ++i) {
    const std::string text = "Label " + std::to_string(i);
    EXPECT_EQ(kxPlaceRegistries::Intern(kxPlaceRegistries::kFieldLabels, text.c_str()), names[i]);
  }
  // Leaves nothing in the shared pools for a later test to find.
  kxPlaceRegistries::EmptyPools();
  EXPECT_EQ(kxPlaceRegistries::Pool(kxPlaceRegistries::kFieldLabels).Tree(), nullptr);
}

}  // namespace
